#include "pc/dos/dos_wildcard.h"

#include <gtest/gtest.h>

namespace vx::pc {
namespace {

struct MatchCase {
  const char* pattern;
  const char* name;
  bool matches;
};

TEST(MatchesDosPattern, MatchesNameAndExtensionApart) {
  const MatchCase cases[] = {
      {"*.INI", "DATABASE.INI", true},
      {"*.ini", "Database.Ini", true},  // case does not matter
      {"*.INI", "DATABASE.IN", false},
      {"*.INI", "DATABASE.INIX", false},
      {"*.*", "README", true},  // no extension still matches "*"
      {"*.*", "A.B", true},
      {"*", "README", true},
      {"*", "DATABASE.INI", false},  // "*" alone covers only the name part
      {"DATA*", "DATABASE", true},
      {"DATA*", "DATABASE.INI", false},
      {"DATA*.INI", "DATA.INI", true},
      {"D*E.INI", "DXYZ.INI", true},  // what follows "*" in a part is ignored
      {"?.INI", "A.INI", true},
      {"?.INI", "AB.INI", false},
      {"OUT???.INI", "OUT1.INI", true},  // "?" also matches the end of a short part
      {"OUT?.INI", "OUT.INI", true},
      {"OUTPUT.INI", "output.ini", true},
      {"OUTPUT.INI", "OUTPUT.INI.BAK", false},
      {"*.BAK", "OUTPUT.INI.BAK", true},  // the extension is after the last dot
      {"*.*", ".", true},
      {"", "A", false},
      {"*.INI", "", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(MatchesDosPattern(c.pattern, c.name), c.matches) << c.pattern << " " << c.name;
  }
}

TEST(DirectoryPart, EndsAtTheLastSeparatorOfEitherKind) {
  const struct {
    const char* path;
    const char* directory;
    const char* name;
  } cases[] = {
      {"*.INI", "", "*.INI"},
      {"DATA\\*.INI", "DATA\\", "*.INI"},
      {"A\\B/C\\*.*", "A\\B/C\\", "*.*"},
      {"a/b/*.ini", "a/b/", "*.ini"},
      {"DIR\\", "DIR\\", ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(DirectoryPart(c.path), c.directory) << c.path;
    EXPECT_EQ(NamePart(c.path), c.name) << c.path;
  }
}

}  // namespace
}  // namespace vx::pc
