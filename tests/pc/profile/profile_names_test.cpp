/*
 * Checks that the profile's name tables and their parsers undo each other: a value's name parses
 * back to that value, also when written in capitals. CheckTable covers the tables made of
 * NamedValue entries, while adapters and processors get loops of their own, because their entries
 * have other types.
 */
#include "pc/profile/profile_names.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

#include "base/text.h"

namespace vx::pc {
namespace {

// Every value has one name, every name reads back as its value, in any case.
template <typename Enum, typename Parser>
void CheckTable(std::span<const NamedValue<Enum>> table, Parser parse) {
  std::set<std::string> names;
  std::set<int> values;
  for (const auto& entry : table) {
    // The second member of insert's result is false for a repeat, so a duplicate name or value
    // fails at the later entry that carries it.
    EXPECT_TRUE(names.insert(std::string(entry.name)).second) << entry.name;
    EXPECT_TRUE(values.insert(int(entry.value)).second) << entry.name;
    EXPECT_EQ(NameOf(entry.value), entry.name);
    EXPECT_EQ(parse(entry.name), entry.value);
    EXPECT_EQ(parse(UpperAscii(entry.name)), entry.value);
  }
  EXPECT_EQ(parse("nonsense"), std::nullopt);
}

TEST(ProfileNamesTest, EveryTableMapsBothWays) {
  CheckTable(CoprocessorNames(), ParseCoprocessor);
  CheckTable(MonitorNames(), ParseDisplay);
  CheckTable(RefreshNames(), ParseRefresh);
  // A coprocessor in the catalogue without a name, or a surplus name, upsets this equality.
  EXPECT_EQ(CoprocessorNames().size(), CoprocessorCatalogue().size());
  EXPECT_EQ(RefreshNames().size(), 2u);
  for (const AdapterName& entry : AdapterNames()) {
    EXPECT_EQ(NameOf(entry.kind), entry.name);  // the profile's texts are the catalogue's
    EXPECT_EQ(ParseAdapterKind(UpperAscii(entry.name)), entry.kind);
  }
  EXPECT_EQ(MonitorNames().size(), 5u);
}

TEST(ProfileNamesTest, ProcessorModelsComeBackInTheCatalogueSpelling) {
  for (const ProcessorModel& model : ProcessorCatalogue()) {
    EXPECT_EQ(ProcessorByName(UpperAscii(model.name)), model.id);
  }
  EXPECT_EQ(ProcessorByName("v20"), Processor::kV20);
  EXPECT_EQ(ProcessorByName("Z80"), std::nullopt);
}

}  // namespace
}  // namespace vx::pc
