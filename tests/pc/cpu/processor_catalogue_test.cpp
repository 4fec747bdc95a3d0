#include "pc/cpu/processor_catalogue.h"

#include <gtest/gtest.h>

#include <string>

namespace vx::pc {
namespace {

struct NameCase {
  Processor processor;
  const char* name;
  CpuFamily family;
  int bus_bits;
  int queue_bytes;
};

constexpr NameCase kNames[] = {
    {Processor::k8088, "8088", CpuFamily::k8086, 8, 4},
    {Processor::k8086, "8086", CpuFamily::k8086, 16, 6},
    {Processor::k80C88, "80C88", CpuFamily::k8086, 8, 4},
    {Processor::k80C86, "80C86", CpuFamily::k8086, 16, 6},
    {Processor::k80188, "80188", CpuFamily::k80186, 8, 4},
    {Processor::k80186, "80186", CpuFamily::k80186, 16, 6},
    {Processor::kV20, "V20", CpuFamily::kNecV, 8, 4},
    {Processor::kV30, "V30", CpuFamily::kNecV, 16, 6},
    {Processor::k80286, "80286", CpuFamily::k80286, 16, 6},
    {Processor::k80386SX, "80386SX", CpuFamily::k80386, 16, 16},
    {Processor::k80386DX, "80386DX", CpuFamily::k80386, 16, 16},
    {Processor::k80486SX, "80486SX", CpuFamily::k80486, 16, 32},
    {Processor::k80486DX, "80486DX", CpuFamily::k80486, 16, 32},
    {Processor::kPentium, "Pentium", CpuFamily::kPentium, 16, 0},
};

TEST(ProcessorCatalogue, EveryModelHasItsNameAndShape) {
  ASSERT_EQ(ProcessorCatalogue().size(), std::size(kNames));
  for (const auto& c : kNames) {
    SCOPED_TRACE(c.name);
    const ProcessorModel& model = ModelOf(c.processor);
    EXPECT_EQ(model.id, c.processor);
    EXPECT_EQ(NameOf(c.processor), c.name);
    EXPECT_EQ(model.family, c.family);
    EXPECT_EQ(model.bus_bits, c.bus_bits);
    EXPECT_EQ(model.queue_bytes, c.queue_bytes);
    EXPECT_EQ(ProcessorByName(c.name), c.processor);
  }
}

TEST(ProcessorCatalogue, NamesAreMatchedWithoutRegardToCase) {
  EXPECT_EQ(ProcessorByName("v20"), Processor::kV20);
  EXPECT_EQ(ProcessorByName("80386dx"), Processor::k80386DX);
  EXPECT_EQ(ProcessorByName("PENTIUM"), Processor::kPentium);
}

TEST(ProcessorCatalogue, UnknownNamesAreRefused) {
  for (const char* name : {"", "8087", "80386", "V 20", "Pentium ", "808"}) {
    EXPECT_EQ(ProcessorByName(name), std::nullopt) << name;
  }
}

TEST(ProcessorCatalogue, OnlyThePentiumClassHasCpuidAndRdtsc) {
  for (const auto& model : ProcessorCatalogue()) {
    const bool pentium = model.id == Processor::kPentium;
    EXPECT_EQ(model.has_cpuid, pentium) << model.name;
    EXPECT_EQ(model.has_rdtsc, pentium) << model.name;
  }
  EXPECT_EQ(ModelOf(Processor::kPentium).cpuid.vendor, "GenuineIntel");
  EXPECT_EQ((ModelOf(Processor::kPentium).cpuid.signature >> 8) & 0xF, 5u);
}

}  // namespace
}  // namespace vx::pc
