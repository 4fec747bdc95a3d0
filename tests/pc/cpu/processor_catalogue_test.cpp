/*
 * Checks the table of processor models as plain data, without running any emulated instruction.
 * Two tests walk the whole catalogue for rules that hold for each entry, so a newly added model is
 * covered by them at once. The others pin chosen models to literal values, and a model missing
 * from those lists goes unchecked there. CPUID answers are computed straight from a model's cpuid
 * data and a level.
 */
#include "pc/cpu/processor_catalogue.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace vx::pc {
namespace {

TEST(ProcessorCatalogue, EveryModelIsInItsPlaceAndFoundByItsName) {
  std::set<std::string> names;
  for (std::size_t i = 0; i < ProcessorCatalogue().size(); ++i) {
    const ProcessorModel& model = ProcessorCatalogue()[i];
    SCOPED_TRACE(std::string(model.name));
    // The enum value must equal the position in the table, so reordering either one without the
    // other fails here.
    EXPECT_EQ(static_cast<std::size_t>(model.id), i);
    EXPECT_TRUE(names.insert(std::string(model.name)).second);
    EXPECT_EQ(ProcessorByName(model.name), model.id);
    // Compares addresses, not contents: a lookup must return the catalogue's own entry, and an
    // equal copy would fail.
    EXPECT_EQ(&ModelOf(model.id), &model);
  }
}

struct ShapeCase {
  Processor processor;
  const char* name;
  CpuFamily family;
  int bus_bits;
  int queue_bytes;
};

// Bus width is 8 or 16 here even for the 80386DX and later, so it isn't the real part's external
// data width. A queue of 0 means that no stale prefetched bytes run: the prefetch tests expect the
// old byte only when distance < queue.
constexpr ShapeCase kShapes[] = {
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
    {Processor::kCx486DLC, "Cx486DLC", CpuFamily::k80486, 16, 32},
    {Processor::kK6_2, "K6-2", CpuFamily::kPentium, 16, 0},
};

TEST(ProcessorCatalogue, ModelsHaveTheirFamilyBusAndQueue) {
  for (const auto& c : kShapes) {
    SCOPED_TRACE(c.name);
    const ProcessorModel& model = ModelOf(c.processor);
    EXPECT_EQ(NameOf(c.processor), c.name);
    EXPECT_EQ(model.family, c.family);
    EXPECT_EQ(model.bus_bits, c.bus_bits);
    EXPECT_EQ(model.queue_bytes, c.queue_bytes);
  }
}

TEST(ProcessorCatalogue, NamesAreMatchedWithoutRegardToCase) {
  EXPECT_EQ(ProcessorByName("v20"), Processor::kV20);
  EXPECT_EQ(ProcessorByName("80386dx"), Processor::k80386DX);
  EXPECT_EQ(ProcessorByName("PENTIUM"), Processor::kPentium);
  EXPECT_EQ(ProcessorByName("k6-2"), Processor::kK6_2);
}

TEST(ProcessorCatalogue, UnknownNamesAreRefused) {
  // Near misses show that the whole name must match: "80386" begins two names yet picks neither,
  // and the space in "Pentium " isn't trimmed.
  for (const char* name : {"", "8087", "80386", "V 20", "Pentium ", "808", "K6-2 "}) {
    EXPECT_EQ(ProcessorByName(name), std::nullopt) << name;
  }
}

// The undocumented UMOV belongs to Intel's 386 and 486 alone; Cyrix parts leave the flags of
// a division alone and carry their configuration registers.
TEST(ProcessorCatalogue, MakersKeepTheirOwnBehaviours) {
  for (const ProcessorModel& model : ProcessorCatalogue()) {
    SCOPED_TRACE(std::string(model.name));
    if (model.umov) {
      EXPECT_TRUE(model.family == CpuFamily::k80386 || model.family == CpuFamily::k80486);
      // The family check alone would let the Cx486DLC through, as it shares k80486 with Intel's
      // parts.
      EXPECT_FALSE(model.cyrix.present);
    }
    // Equality of two booleans checks both directions: neither trait may appear without the other.
    EXPECT_EQ(model.cyrix.present, model.divide_flags == DivideFlags::kUnchanged);
    if (model.has_cpuid) {
      EXPECT_EQ(model.cpuid.vendor.size(), 12u);
      // Bit 21 is the ID flag, which software toggles to detect CPUID, so it must be writable.
      EXPECT_NE(model.flags_writable & (1u << 21), 0u);
    }
    if (model.has_rdtsc) {
      EXPECT_TRUE(model.has_32bit);
    }
  }
}

struct CpuidCase {
  Processor processor;
  std::uint32_t level;
  CpuidAnswer expected;
};

class CpuidAnswerTest : public ::testing::TestWithParam<CpuidCase> {};

TEST_P(CpuidAnswerTest, AnswersAsThePartDoes) {
  const CpuidCase& c = GetParam();
  const CpuidAnswer got = AnswerCpuid(ModelOf(c.processor).cpuid, c.level);
  EXPECT_EQ(got.eax, c.expected.eax);
  EXPECT_EQ(got.ebx, c.expected.ebx);
  EXPECT_EQ(got.ecx, c.expected.ecx);
  EXPECT_EQ(got.edx, c.expected.edx);
}

// Expected values are in the order EAX, EBX, ECX, EDX, with text stored low byte first: 0x756E6547
// holds 47 65 6E 75, "Genu".
INSTANTIATE_TEST_SUITE_P(
    Levels, CpuidAnswerTest,
    ::testing::Values(
        // "GenuineIntel" in EBX, EDX, ECX.
        CpuidCase{Processor::kPentium, 0, {1, 0x756E6547, 0x6C65746E, 0x49656E69}},
        CpuidCase{Processor::kPentium, 1, {0x052C, 0, 0, 0x01BF}},
        CpuidCase{Processor::kPentium, 2, {}},  // beyond its highest level
        CpuidCase{Processor::kPentiumAStep, 0, {0x0501, 0x756E6547, 0x6C65746E, 0x49656E69}},
        CpuidCase{Processor::kPentiumII, 2, {0x03020101, 0, 0, 0x0C040843}},
        CpuidCase{Processor::kPentiumIII, 3, {0, 0, 0x0019C60B, 0x0000A3F1}},
        CpuidCase{Processor::kWinChipC6, 0xC0000000, {0xC0000000, 0, 0, 0}},
        CpuidCase{Processor::kPentium, 0xC0000000, {}},
        // "AuthenticAMD" again at the extended level, then "AMD-K6(tm) 3D processor".
        CpuidCase{Processor::kK6_2, 0x80000000, {0x80000005, 0x68747541, 0x444D4163, 0x69746E65}},
        CpuidCase{Processor::kK6_2, 0x80000002, {0x2D444D41, 0x7428364B, 0x3320296D, 0x72702044}},
        CpuidCase{Processor::kAthlon, 0x80000001, {0x0721, 0, 0, 0xC1C3F9FF}},
        CpuidCase{Processor::kAthlon, 0x80000007, {}}),
    [](const ::testing::TestParamInfo<CpuidCase>& param) {
      // Test names may not contain the hyphen of "K6-2", so the prefix is written out with an
      // underscore. The index keeps names unique: the first K6-2 case becomes "K6_8", the first
      // Athlon case "10".
      return std::string(NameOf(param.param.processor)).substr(0, 2) == "K6"
                 ? "K6_" + std::to_string(param.index)
                 : std::to_string(param.index);
    });

}  // namespace
}  // namespace vx::pc
