/*
 * Checks the table of adapter names, the factory that turns configurations into adapters, and the
 * step that attaches them to a port bus. BuildAdapters either yields one adapter per configuration
 * in the same order or an empty set with an error text. AttachAdapters then claims the ports and
 * returns an empty string on success, so a set has to pass both steps before it can be used.
 */
#include "pc/devices/adapter_catalogue.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

#include "pc/devices/video_adapter.h"

namespace vx::pc {
namespace {

constexpr ClockRate kRate{4772728};

TEST(AdapterCatalogueTest, EveryKindHasOneNameAndParsesBack) {
  const auto names = AdapterNames();
  // The count relies on kVga being the last enumerator; a kind placed after it needs this line
  // changed.
  ASSERT_EQ(names.size(), std::size_t(AdapterKind::kVga) + 1);
  std::set<std::string> seen;
  for (std::size_t i = 0; i < names.size(); ++i) {
    EXPECT_EQ(std::size_t(names[i].kind), i) << "table in enum order";
    EXPECT_TRUE(seen.insert(std::string(names[i].name)).second) << names[i].name;
    EXPECT_EQ(AdapterKindName(names[i].kind), names[i].name);
    EXPECT_EQ(ParseAdapterKind(names[i].name), names[i].kind);
  }
}

// Names come out in lower case, but parsing ignores case. Unknown and empty text give nullopt, not
// a default kind.
TEST(AdapterCatalogueTest, NamesAreTheProfileTexts) {
  EXPECT_EQ(AdapterKindName(AdapterKind::kMda), "mda");
  EXPECT_EQ(AdapterKindName(AdapterKind::kHercules), "hercules");
  EXPECT_EQ(AdapterKindName(AdapterKind::kHerculesPlus), "hercules-plus");
  EXPECT_EQ(AdapterKindName(AdapterKind::kHerculesInColor), "incolor");
  EXPECT_EQ(AdapterKindName(AdapterKind::kCga), "cga");
  EXPECT_EQ(AdapterKindName(AdapterKind::kEga), "ega");
  EXPECT_EQ(AdapterKindName(AdapterKind::kMcga), "mcga");
  EXPECT_EQ(AdapterKindName(AdapterKind::kVga), "vga");
  EXPECT_EQ(ParseAdapterKind("VGA"), AdapterKind::kVga);
  EXPECT_EQ(ParseAdapterKind("Hercules-Plus"), AdapterKind::kHerculesPlus);
  EXPECT_EQ(ParseAdapterKind("svga"), std::nullopt);
  EXPECT_EQ(ParseAdapterKind(""), std::nullopt);
}

struct BuildCase {
  const char* name;
  std::vector<AdapterConfig> configs;
  bool ok;
};

// Zero memory and no monitor leave both choices to the factory.
AdapterConfig Config(AdapterKind kind, std::uint32_t memory_kb = 0,
                     std::optional<Monitor> monitor = std::nullopt) {
  AdapterConfig config;
  config.kind = kind;
  config.memory_kb = memory_kb;
  config.monitor = monitor;
  return config;
}

// Two adapters may share a machine when one takes the monochrome side and the other the colour
// side, which is why an EGA pairs with an MDA, or with a CGA once its monitor is monochrome. A VGA
// is refused beside a CGA and even beside a monochrome EGA. Memory sizes and monitors that do not
// suit the kind are refused too.
TEST(AdapterCatalogueTest, FactoryRefusesClashesAndOddMemory) {
  const BuildCase cases[] = {
      {"CGA alone", {Config(AdapterKind::kCga)}, true},
      {"MDA and CGA", {Config(AdapterKind::kMda), Config(AdapterKind::kCga)}, true},
      {"VGA and Hercules", {Config(AdapterKind::kVga), Config(AdapterKind::kHercules)}, true},
      {"EGA colour and MDA", {Config(AdapterKind::kEga), Config(AdapterKind::kMda)}, true},
      {"EGA mono and CGA",
       {Config(AdapterKind::kEga, 128, Monitor::kMonochrome), Config(AdapterKind::kCga)},
       true},
      {"VGA with 1 MB", {Config(AdapterKind::kVga, 1024)}, true},
      {"two monochrome cards", {Config(AdapterKind::kMda), Config(AdapterKind::kHercules)}, false},
      {"CGA and VGA", {Config(AdapterKind::kCga), Config(AdapterKind::kVga)}, false},
      {"EGA and VGA",
       {Config(AdapterKind::kEga, 0, Monitor::kMonochrome), Config(AdapterKind::kVga)},
       false},
      {"EGA with 100 KB", {Config(AdapterKind::kEga, 100)}, false},
      {"CGA with 64 KB", {Config(AdapterKind::kCga, 64)}, false},
      {"VGA with 8 MB", {Config(AdapterKind::kVga, 8192)}, false},
      {"CGA on a monochrome display", {Config(AdapterKind::kCga, 0, Monitor::kMonochrome)}, false},
  };
  for (const BuildCase& test : cases) {
    SCOPED_TRACE(test.name);
    const AdapterSet set = BuildAdapters(test.configs, kRate);
    EXPECT_EQ(set.ok(), test.ok) << set.error;
    if (set.ok()) {
      ASSERT_EQ(set.adapters.size(), test.configs.size());
      for (std::size_t i = 0; i < set.adapters.size(); ++i) {
        EXPECT_EQ(set.adapters[i]->kind(), test.configs[i].kind);
      }
      // A new bus for each case, so an accepted set can only collide with itself.
      PortBus bus;
      EXPECT_EQ(AttachAdapters(set.adapters, bus), "");
    } else {
      // A refusal is total: the adapters that were valid on their own are not handed out.
      EXPECT_TRUE(set.adapters.empty());
      EXPECT_FALSE(set.error.empty());
    }
  }
}

// This overload takes bare kinds and one memory size. No monitor is named, yet the EGA must come
// out monochrome because the CGA already holds the colour ports; otherwise attaching would fail.
TEST(AdapterCatalogueTest, KindListShorthandPutsAnEgaBesideACgaOnTheMonochromePorts) {
  const AdapterKind kinds[] = {AdapterKind::kCga, AdapterKind::kEga};
  const AdapterSet set = BuildAdapters(kinds, 256, kRate);
  ASSERT_TRUE(set.ok()) << set.error;
  EXPECT_EQ(set.adapters[1]->memory_kb(), 256u);
  EXPECT_TRUE(set.adapters[1]->State().monochrome);
  PortBus bus;
  EXPECT_EQ(AttachAdapters(set.adapters, bus), "");
}

TEST(AdapterCatalogueTest, TakenPortsAreReportedByName) {
  PortBus bus;
  // Occupies a single port that the CGA needs. It reads as 0, so the 0xFF expected at the end
  // cannot come from it.
  struct Squatter : PortHandler {
    std::uint8_t In(std::uint16_t, Cycles) override { return 0; }
    void Out(std::uint16_t, std::uint8_t, Cycles) override {}
  } squatter;
  // Declared after the bus and the handler, so it is destroyed before either of them.
  auto registration = bus.Register({0x3D8, 0x3D8}, squatter);
  ASSERT_TRUE(registration);
  const AdapterSet set = BuildAdapters(std::vector{Config(AdapterKind::kCga)}, kRate);
  // Building succeeds because the factory never sees the bus; the conflict appears only on
  // attaching.
  ASSERT_TRUE(set.ok());
  const std::string error = AttachAdapters(set.adapters, bus);
  EXPECT_NE(error.find("cga"), std::string::npos) << error;
  // 0x3D5 is another CGA port, free before the attempt, so a claim left over from the failed
  // attach would show here.
  EXPECT_EQ(bus.In8(0x3D5, {}), 0xFF);  // nothing of the adapter stays attached
}

}  // namespace
}  // namespace vx::pc
