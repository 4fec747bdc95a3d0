/*
 * Opens a progress window over a painted display, writes until it scrolls, and checks that leaving
 * the scope puts the display back.
 */
#include "toolkit/progress_window.h"

#include <gtest/gtest.h>

#include "toolkit/screen.h"
#include "toolkit_fixture.h"

namespace vx::toolkit {
namespace {

TEST(ProgressWindow, WritesLinesBelowEachOtherAndScrollsWhenFull) {
  test::ToolkitFixture f;
  f.Paint();
  const Screen before = Screen::Capture(f.toolkit.display());
  {
    ProgressWindow progress(f.toolkit, {4, 4, 40, 8}, "Working");
    EXPECT_EQ(f.Attribute(5, 5), 0x07);
    progress.WriteLine("one");
    progress.WriteLine("two");
    // The inside is 35 columns by 3 rows, so 50 characters are cut to 35 and this line fills the
    // last row; the next one scrolls "one" away.
    progress.WriteLine(std::string(50, 'x'));
    EXPECT_EQ(f.Text(5, 5, 4), "one ");
    EXPECT_EQ(f.Text(7, 5, 36), std::string(35, 'x') + "\xBA");
    progress.WriteLine("four");
    EXPECT_EQ(f.Text(5, 5, 4), "two ");
    EXPECT_EQ(f.Text(7, 5, 4), "four");
  }
  const Screen after = Screen::Capture(f.toolkit.display());
  EXPECT_TRUE(std::equal(before.cells().begin(), before.cells().end(), after.cells().begin()));
}

}  // namespace
}  // namespace vx::toolkit
