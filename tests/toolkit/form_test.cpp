/*
 * Feeds scripted keys to text fields, radio groups and whole forms and checks the resulting text,
 * selection, exit code and screen cells. Single controls get their keys through HandleKey and are
 * then drawn explicitly, while form tests queue all keys first and let Form::Run read them until
 * one ends the form. Cursor position and shape are not screen cells, so tests catch them by
 * serving interrupt 10h on the fixture's platform.
 */
#include "toolkit/form.h"

#include <gtest/gtest.h>

#include "toolkit_fixture.h"

namespace vx::toolkit {
namespace {

struct EditCase {
  // Becomes part of the test's name, so it must be unique in the list and use only letters, digits
  // or underscores.
  const char* name;
  const char* initial;
  std::size_t max_length;
  std::vector<Key> keys;
  const char* expected;
};

class TextFieldEditing : public ::testing::TestWithParam<EditCase> {};

TEST_P(TextFieldEditing, EditsAsTyped) {
  test::ToolkitFixture f;
  const EditCase& c = GetParam();
  TextField field(10, 5, 8, c.max_length, c.initial);
  for (Key key : c.keys) field.HandleKey(f.toolkit, key);
  EXPECT_EQ(field.text(), c.expected);
}

// A field starts in insert mode with its cursor before the first character, so a and b typed into
// xyz give abxyz. After the Insert key they replace x and y, giving abz. A full field refuses
// insertion but still takes overwriting, which does not lengthen it.
INSTANTIATE_TEST_SUITE_P(
    Keys, TextFieldEditing,
    ::testing::Values(
        EditCase{"TypesIntoEmpty", "", 10, {'a', 'b', 'c'}, "abc"},
        EditCase{"InsertsAtTheStart", "xyz", 10, {'a', 'b'}, "abxyz"},
        EditCase{"InsertKeyTogglesOverwrite", "xyz", 10, {kKeyInsert, 'a', 'b'}, "abz"},
        EditCase{"OverwritePastTheEndAppends", "xy", 10, {kKeyInsert, kKeyEnd, 'a'}, "xya"},
        EditCase{"InsertAgainGoesBackToInserting", "xy", 10, {kKeyInsert, kKeyInsert, 'a'}, "axy"},
        EditCase{"StopsAtTheMaximumLength", "", 3, {'a', 'b', 'c', 'd'}, "abc"},
        EditCase{"InsertIntoAFullFieldDoesNothing", "abc", 3, {kKeyEnd, 'd', kKeyHome, 'e'}, "abc"},
        EditCase{"OverwriteInAFullFieldStillWorks", "abc", 3, {kKeyInsert, 'd'}, "dbc"},
        EditCase{"Backspace", "abc", 10, {kKeyEnd, kKeyBackspace, kKeyBackspace}, "a"},
        EditCase{"BackspaceAtTheStartDoesNothing", "abc", 10, {kKeyBackspace}, "abc"},
        EditCase{"DeleteUnderTheCursor", "abc", 10, {kKeyRight, kKeyDelete}, "ac"},
        EditCase{"LeftAndRight", "ac", 10, {kKeyRight, kKeyRight, kKeyLeft, 'b'}, "abc"},
        EditCase{"ControlCharactersAreNotText", "", 10, {1, 7, 'a', 0x1A}, "a"},
        EditCase{"CodePageLettersAreText", "", 10, {0x82, 0x94}, "\x82\x94"},
        EditCase{"InitialTextIsCut", "abcdefgh", 5, {}, "abcde"}),
    [](const auto& test_case) { return std::string(test_case.param.name); });

TEST(TextField, ShowsTheEndOfALongTextAndItsCursorInTheField) {
  test::ToolkitFixture f;
  std::vector<std::pair<int, int>> cursor;
  f.platform->OnInterrupt(0x10, [&](Registers& r) {
    // BIOS function 02h counts columns and rows from 0, the toolkit from 1.
    if (r.ah() == 0x02) cursor.emplace_back(r.dl() + 1, r.dh() + 1);
  });
  TextField field(10, 5, 4, 20, "");
  for (char c : std::string("abcdef")) field.HandleKey(f.toolkit, c);
  field.Draw(f.toolkit, true);
  field.PlaceCursor(f.toolkit);
  // The cursor stands after the sixth character and needs a cell of its own, so three characters
  // scroll out and it lands on column 10 + 3 = 13.
  EXPECT_EQ(f.Text(5, 10, 4), "def ");
  ASSERT_FALSE(cursor.empty());
  EXPECT_EQ(cursor.back(), std::make_pair(13, 5));
  field.HandleKey(f.toolkit, kKeyHome);
  field.Draw(f.toolkit, true);
  EXPECT_EQ(f.Text(5, 10, 4), "abcd");
  // Attribute takes column then row, while Text takes row, column and length.
  EXPECT_EQ(f.Attribute(10, 5), f.toolkit.colour(Role::kFieldFocus));
  field.Draw(f.toolkit, false);
  EXPECT_EQ(f.Attribute(10, 5), f.toolkit.colour(Role::kField));
}

TEST(TextField, AFullFieldAsWideAsItsLengthKeepsItsFirstCharacterInView) {
  test::ToolkitFixture f;
  std::pair<int, int> cursor;
  f.platform->OnInterrupt(0x10, [&](Registers& r) {
    if (r.ah() == 0x02) cursor = {r.dl() + 1, r.dh() + 1};
  });
  TextField field(10, 5, 4, 4, "");
  for (char c : std::string("abcdef")) field.HandleKey(f.toolkit, c);
  EXPECT_EQ(field.text(), "abcd");
  field.Draw(f.toolkit, true);
  field.PlaceCursor(f.toolkit);
  // Four characters fill both the field and its limit, so the cursor stays on the last one, column
  // 13, rather than scrolling a out for an empty cell.
  EXPECT_EQ(f.Text(5, 10, 4), "abcd");
  EXPECT_EQ(cursor, std::make_pair(13, 5));
  // Focus lost while scrolled, then back: the cursor is still inside the field.
  TextField wide(10, 6, 3, 10, "");
  for (char c : std::string("abcdefg")) wide.HandleKey(f.toolkit, c);
  wide.Draw(f.toolkit, false);
  // Without focus the field shows its start; with focus it scrolls by five again to fg and a
  // blank, with the cursor at column 10 + 2 = 12.
  EXPECT_EQ(f.Text(6, 10, 3), "abc");
  wide.Draw(f.toolkit, true);
  wide.PlaceCursor(f.toolkit);
  EXPECT_EQ(f.Text(6, 10, 3), "fg ");
  EXPECT_EQ(cursor, std::make_pair(12, 6));
}

TEST(TextField, CursorShapeShowsInsertOrOverwrite) {
  test::ToolkitFixture f;
  std::uint16_t shape = 0;
  f.platform->OnInterrupt(0x10, [&](Registers& r) {
    // CH and CL are the cursor's first and last scan line: 0607h is an underline for inserting,
    // 0007h a full block for overwriting.
    if (r.ah() == 0x01) shape = r.cx;
  });
  TextField field(1, 1, 10, 10);
  field.PlaceCursor(f.toolkit);
  EXPECT_EQ(shape, 0x0607);
  field.HandleKey(f.toolkit, kKeyInsert);
  field.PlaceCursor(f.toolkit);
  EXPECT_EQ(shape, 0x0007);
}

// A small form in the shape of the system editor.
struct EditorForm {
  // The order of the Add calls is the order Tab follows, with the label passed over. The form's 4
  // is also the Cancel button's code, and the Escape cases expect it. The saved pointers are used
  // after later Add calls, so a control's address must not change when others are added.
  explicit EditorForm(test::ToolkitFixture& f) : form(4) {
    name = &form.Add<TextField>(20, 5, 20, 128, "Old name");
    name->set_hint("Enter system name");
    speed = &form.Add<RealField>(20, 6, 8, 8, "4.77");
    speed->set_hint("Enter CPU speed");
    form.Add<Label>(2, 7, "Label", Role::kLabel);
    video = &form.Add<RadioGroup>(Rect{2, 8, 13, 14}, "Video System",
                                  std::vector<std::string>{"MDA", "CGA", "EGA", "MCGA", "VGA"},
                                  std::nullopt);
    video->set_hint("Pick one");
    form.Add<FormButton>(55, 10, "   ~O~K   ", 3, AltKey('O'));
    form.Add<FormButton>(55, 12, " ~C~ancel ", 4, AltKey('C'));
    form.SetHintLine(2, 20, 60);
    (void)f;
  }
  Form form;
  TextField* name = nullptr;
  RealField* speed = nullptr;
  RadioGroup* video = nullptr;
};

struct FormCase {
  const char* name;
  std::vector<Key> keys;
  int exit_code;
  const char* name_text;
  // Index of the chosen option, counted from 0; nullopt when none was chosen.
  std::optional<std::size_t> video;
};

class FormRun : public ::testing::TestWithParam<FormCase> {};

TEST_P(FormRun, EndsWithTheButtonsCode) {
  test::ToolkitFixture f;
  EditorForm editor(f);
  for (Key key : GetParam().keys) f.keys.Push(key);
  EXPECT_EQ(editor.form.Run(f.toolkit), GetParam().exit_code);
  EXPECT_FALSE(f.keys.ran_dry());
  EXPECT_EQ(editor.name->text(), GetParam().name_text);
  EXPECT_EQ(editor.video->selected(), GetParam().video);
}

// Built from scan codes, 18h for O and 2Eh for C, so the cases also check the AltKey values given
// to the buttons.
const Key kAltO = kExtended + 0x18;
const Key kAltC = kExtended + 0x2E;

// In EnterMovesToTheNextField two Enters go from the name over the speed to the radio group, where
// Down picks option 0 because nothing was chosen; Alt+O then returns 3 from there. A second Down,
// as in RadioDownSelects, moves to option 1.
INSTANTIATE_TEST_SUITE_P(
    Keys, FormRun,
    ::testing::Values(
        FormCase{"AltOkFromTheFirstField", {'X', kAltO}, 3, "XOld name", std::nullopt},
        FormCase{"AltCancel", {kAltC}, 4, "Old name", std::nullopt},
        FormCase{"EscapeIsCancel", {'a', kKeyEsc}, 4, "aOld name", std::nullopt},
        // The letter O alone is text in a field, not the button.
        FormCase{"PlainLetterIsText", {'O', kKeyEsc}, 4, "OOld name", std::nullopt},
        FormCase{
            "TabToOkAndEnter", {kKeyTab, kKeyTab, kKeyTab, kKeyEnter}, 3, "Old name", std::nullopt},
        FormCase{"TabPastTheLabelToCancel",
                 {kKeyTab, kKeyTab, kKeyTab, kKeyTab, kKeySpace},
                 4,
                 "Old name",
                 std::nullopt},
        FormCase{"ShiftTabWrapsToCancel", {kKeyShiftTab, kKeyEnter}, 4, "Old name", std::nullopt},
        FormCase{
            "EnterMovesToTheNextField", {kKeyEnter, kKeyEnter, kKeyDown, kAltO}, 3, "Old name", 0},
        FormCase{
            "RadioDownSelects", {kKeyTab, kKeyTab, kKeyDown, kKeyDown, kAltO}, 3, "Old name", 1},
        FormCase{
            "RadioSpaceSelectsTheFirst", {kKeyTab, kKeyTab, kKeySpace, kAltO}, 3, "Old name", 0},
        FormCase{"PassingThroughTheRadioSelectsNothing",
                 {kKeyTab, kKeyTab, kKeyTab, kKeyEnter},
                 3,
                 "Old name",
                 std::nullopt},
        FormCase{"ShiftTabBackToTheName",
                 {kKeyTab, kKeyShiftTab, kKeyEnd, 'Z', kAltO},
                 3,
                 "Old nameZ",
                 std::nullopt}),
    [](const auto& test_case) { return std::string(test_case.param.name); });

TEST(Form, ShowsTheHintOfTheFocusedControl) {
  test::ToolkitFixture f;
  EditorForm editor(f);
  std::vector<std::string> hints;
  // Runs before each key is read, so four keys give four pictures and the first shows the form
  // before any Tab.
  f.keys.before_read = [&] { hints.push_back(f.Text(20, 2, 20)); };
  f.keys.Push(kKeyTab);
  f.keys.Push(kKeyTab);
  f.keys.Push(kKeyTab);
  f.keys.Push(kKeyEsc);
  editor.form.Run(f.toolkit);
  ASSERT_EQ(hints.size(), 4u);
  EXPECT_EQ(hints[0], "Enter system name   ");
  EXPECT_EQ(hints[1], "Enter CPU speed     ");
  EXPECT_EQ(hints[2], "Pick one            ");
  // The OK button has no hint, so the line must be cleared of the previous one.
  EXPECT_EQ(hints[3], std::string(20, ' '));
  EXPECT_EQ(f.Attribute(2, 20), f.toolkit.colour(Role::kHint));
}

TEST(Form, RadioGroupShowsItsTitleAndTheSelection) {
  test::ToolkitFixture f;
  // The box spans columns 2 to 13 and rows 8 to 14, leaving ten columns for the title and rows 9
  // to 13 for the five options.
  RadioGroup group({2, 8, 13, 14}, "Video System", {"MDA", "CGA", "EGA", "MCGA", "VGA"}, 1);
  group.Draw(f.toolkit, false);
  EXPECT_EQ(f.Text(8, 2, 12), "\xDAVideo Syst\xBF");  // the title is cut to the border
  EXPECT_EQ(f.Text(9, 3, 7), "( ) MDA");
  EXPECT_EQ(f.Text(10, 3, 7), "(\x07) CGA");
  EXPECT_EQ(f.Text(13, 3, 7), "( ) VGA");
}

TEST(Form, RadioGroupScrollsWhenItsBoxIsShort) {
  test::ToolkitFixture f;
  RadioGroup group({2, 8, 13, 12}, "Video", {"MDA", "CGA", "EGA", "MCGA", "VGA"}, std::nullopt);
  // The first Down picks option 0 and the fifth option 4. Only rows 9 to 11 are inside the box, so
  // the list scrolls by two to EGA, MCGA and VGA.
  for (int i = 0; i < 5; ++i) group.HandleKey(f.toolkit, kKeyDown);
  group.Draw(f.toolkit, true);
  EXPECT_EQ(group.selected(), 4u);
  EXPECT_EQ(f.Text(11, 3, 7), "(\x07) VGA");
  EXPECT_EQ(f.Text(9, 3, 7), "( ) EGA");
}

struct RealCase {
  const char* text;
  std::optional<double> value;
};

class RealParsing : public ::testing::TestWithParam<RealCase> {};

TEST_P(RealParsing, ReadsPlainNumbersOnly) {
  const auto value = ParseReal(GetParam().text);
  ASSERT_EQ(value.has_value(), GetParam().value.has_value()) << GetParam().text;
  if (value) {
    EXPECT_DOUBLE_EQ(*value, *GetParam().value);
  }
}

// Outer spaces, a sign and missing digits on one side of the point are accepted; a lone point, a
// comma, an exponent or nan gives no value.
INSTANTIATE_TEST_SUITE_P(
    Texts, RealParsing,
    ::testing::Values(RealCase{"4.77", 4.77}, RealCase{" 33 ", 33.0}, RealCase{"-1.5", -1.5},
                      RealCase{"+8", 8.0}, RealCase{".5", 0.5}, RealCase{"7.", 7.0},
                      RealCase{"", std::nullopt}, RealCase{".", std::nullopt},
                      RealCase{"1.2.3", std::nullopt}, RealCase{"4,77", std::nullopt},
                      RealCase{"1e3", std::nullopt}, RealCase{"--1", std::nullopt},
                      RealCase{"nan", std::nullopt}));

TEST(RealField, AcceptsOnlyNumberCharacters) {
  test::ToolkitFixture f;
  RealField field(1, 1, 8, 8, "");
  // The x and the space are refused as typed, although ParseReal itself accepts spaces around a
  // number.
  for (Key key : {'1', 'x', '2', '.', ' ', '5'}) field.HandleKey(f.toolkit, key);
  EXPECT_EQ(field.text(), "12.5");
  EXPECT_DOUBLE_EQ(*field.value(), 12.5);
}

}  // namespace
}  // namespace vx::toolkit
