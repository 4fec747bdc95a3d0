/*
 * Checks the INI reader and writer through a platform that works on files in a temporary folder.
 * The reading tests copy a fixture there, flatten the records into strings and compare them with a
 * table, once with the default buffer and again with tiny ones. The writing tests close or destroy
 * the file first and then compare its exact bytes, because text may still sit in the buffer until
 * then. Others take away heap, reads or writes, and check that failures are reported and that
 * buffers and handles are given back.
 */
#include "database/ini_file.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fixture_files.h"

namespace vx::database {
namespace {

// One record as the reader hands it out: "[Section]" for a header, "Section|Key|Value" else.
std::vector<std::string> ReadAll(Platform& platform, const std::string& name,
                                 std::uint16_t buffer_bytes = IniFile::kBufferSize) {
  std::vector<std::string> records;
  auto file = IniFile::Open(platform, name, IniFile::Mode::kRead, buffer_bytes);
  // A failed open yields a text that no case expects, so it can't pass for an empty file, whose
  // list is empty.
  if (!file) return {"(no file)"};
  while (const IniRecord* record = file->ReadNext()) {
    // A header comes back from ReadNext until its flag is cleared, so without ClearNewSection this
    // loop would push the same header again and again.
    if (file->NewSectionSeen()) {
      records.push_back("[" + record->Section + "]");
      file->ClearNewSection();
    } else {
      records.push_back(record->Section + "|" + record->Key + "|" + record->Value);
    }
    // Stops a reader that doesn't end: 101 records match no case, so the test fails instead of
    // hanging.
    if (records.size() > 100) break;
  }
  return records;
}

struct ReaderCase {
  const char* fixture;
  std::vector<std::string> records;
};

TEST(IniFileReader, HandsOutRecordsAsTheFileHasThem) {
  const std::string s32(32, 'S');
  // Records before the first header have an empty section, hence the leading bar in "|A|1". In the
  // long line, "A=" and 253 characters of value make 255 together. The text with NUL bytes is
  // built with its length, 9, because a plain literal would end at the first NUL.
  const ReaderCase cases[] = {
      {"reader_comments_and_blanks.ini", {"[One]", "One|A|1", "[Two]", "Two|B|2"}},
      {"reader_headers.ini", {"[]", "[]", "[" + s32 + "]", s32 + "|A|1"}},
      {"reader_equals_edges.ini", {"||value", "|key|"}},
      {"reader_no_equals.ini", {"|A|1", "|A|1", "|B|2"}},
      {"reader_comment_with_equals.ini", {"|;x|y", "|A|1"}},
      {"reader_last_line_comment.ini", {"|A|1", "|A|1"}},
      {"reader_trimming.ini", {"|A|padded", "|B| ", "|C|\tx\t", "|Key |v", "|D|"}},
      {"reader_line_ends.ini", {"|A|1", "|B|2", "|C|3", "|D|4"}},
      {"reader_ctrl_z.ini", {"|A|1"}},
      {"reader_long_line.ini", {"|A|" + std::string(253, 'v'), "|B|2"}},
      {"reader_nul_and_cp437.ini", {std::string("|N\0me|a\0b", 9), "|\x82t\xe9|\xb0\xb1", "|A|1"}},
      {"import_empty.ini", {}},
  };
  for (const auto& c : cases) {
    vx::testing::HostFilesPlatform platform;
    CopyFixture(platform, c.fixture);
    EXPECT_EQ(ReadAll(platform, c.fixture), c.records) << c.fixture;
    // Lines that cross buffer loads, CR LF split between two loads included, read the same.
    for (const std::uint16_t buffer : {1, 2, 3, 7}) {
      EXPECT_EQ(ReadAll(platform, c.fixture, buffer), c.records) << c.fixture << " " << buffer;
    }
    // ReadAll's file is a local, so its destructor must have closed the handle by now.
    EXPECT_EQ(platform.files().open_count(), 0) << c.fixture;
  }
}

TEST(IniFileReader, RepeatsTheHeaderUntilTheFlagIsCleared) {
  vx::testing::HostFilesPlatform platform;
  CopyFixture(platform, "reader_comments_and_blanks.ini");
  auto file = IniFile::Open(platform, "reader_comments_and_blanks.ini", IniFile::Mode::kRead);
  ASSERT_TRUE(file);
  EXPECT_FALSE(file->NewSectionSeen());
  const IniRecord* first = file->ReadNext();
  ASSERT_TRUE(first);
  EXPECT_TRUE(file->NewSectionSeen());
  // The same pointer comes back: the record belongs to the file and is reused, so callers must
  // copy what they want to keep beyond the next read.
  EXPECT_EQ(file->ReadNext(), first);
  EXPECT_EQ(first->Section, "One");
  EXPECT_EQ(first->Key, "");
  file->ClearNewSection();
  const IniRecord* key = file->ReadNext();
  ASSERT_TRUE(key);
  EXPECT_EQ(key->Key, "A");
}

TEST(IniFileReader, AReadErrorEndsReading) {
  vx::testing::HostFilesPlatform platform;
  CopyFixture(platform, "reader_comments_and_blanks.ini");
  auto file = IniFile::Open(platform, "reader_comments_and_blanks.ini", IniFile::Mode::kRead);
  ASSERT_TRUE(file);
  // Reads start failing after Open has succeeded, so the error has to surface in ReadNext. The
  // second call checks that the reader stays ended.
  platform.FailReads(true);
  EXPECT_EQ(file->ReadNext(), nullptr);
  EXPECT_EQ(file->ReadNext(), nullptr);
}

TEST(IniFileOpen, FailsCleanlyWithoutTheFileOrMemory) {
  vx::testing::HostFilesPlatform platform;
  // Taken before the four refused opens, which cover a missing file, a folder opened both ways and
  // a missing parent folder. A buffer kept by one of them would show up as less free heap.
  const std::uint32_t heap = platform.HeapTotalFree();
  EXPECT_FALSE(IniFile::Open(platform, "missing.ini", IniFile::Mode::kRead));
  std::filesystem::create_directory(platform.folder() / "dir.ini");
  EXPECT_FALSE(IniFile::Open(platform, "dir.ini", IniFile::Mode::kRead));
  EXPECT_FALSE(IniFile::Open(platform, "dir.ini", IniFile::Mode::kRewrite));
  EXPECT_FALSE(IniFile::Open(platform, "no\\such\\dir.ini", IniFile::Mode::kRewrite));
  EXPECT_EQ(platform.HeapTotalFree(), heap) << "a failed open leaves nothing allocated";
  // With no heap not even a one-byte buffer fits, and the refused rewrite must not leave an empty
  // new.ini behind.
  platform.SetHeap(0);
  EXPECT_FALSE(IniFile::Open(platform, "new.ini", IniFile::Mode::kRewrite));
  EXPECT_FALSE(platform.Exists("new.ini"));
}

TEST(IniFileOpen, HalvesTheBufferUntilItFitsAndReturnsIt) {
  // The buffer starts at 18432 bytes and is halved until it is smaller than the free heap; an
  // exact fit is not enough. So 18433 free bytes give 18432, but 18432 give 9216. With 100 free,
  // 144 is too large and 72 fits; with 2 free, the halving goes down to 1.
  const struct {
    std::uint32_t free_bytes;
    std::uint16_t buffer;
  } cases[] = {{400000, 18432}, {18433, 18432}, {18432, 9216}, {10000, 9216},
               {9216, 4608},    {100, 72},      {2, 1}};
  for (const auto& c : cases) {
    vx::testing::HostFilesPlatform platform;
    platform.SetHeap(c.free_bytes);
    auto file = IniFile::Open(platform, "out.ini", IniFile::Mode::kRewrite);
    ASSERT_TRUE(file) << c.free_bytes;
    EXPECT_EQ(file->buffer_size(), c.buffer) << c.free_bytes;
    EXPECT_EQ(platform.HeapTotalFree(), c.free_bytes - c.buffer);
    file.reset();
    EXPECT_EQ(platform.HeapTotalFree(), c.free_bytes) << "closing releases the buffer";
  }
}

TEST(IniFileWriter, WritesLinesWithTheirLimits) {
  vx::testing::HostFilesPlatform platform;
  auto file = IniFile::Open(platform, "out.ini", IniFile::Mode::kRewrite);
  ASSERT_TRUE(file);
  file->WriteComment("note");
  // The remark goes on a comment line between the empty line and the header, and the 40-character
  // name is cut to 32, as is the long key below.
  file->WriteSection(std::string(40, 'S'), "about it");
  file->WriteSection("Plain");
  file->WriteKey(std::string(40, 'K'), "v");
  // The value is cut so that the line holds 255 characters before its line end: "Long=" takes 5,
  // which leaves 250 of the 300.
  file->WriteKey("Long", std::string(300, 'x'));
  // The literal is split after \x1a because a hex escape takes in all hex digits that follow, and
  // the d would become part of it.
  file->WriteKey("Broken",
                 "a\rb\nc\x1a"
                 "d");
  EXPECT_TRUE(file->Close());
  const std::string expected = ";note\r\n\r\n;about it\r\n[" + std::string(32, 'S') +
                               "]\r\n\r\n[Plain]\r\n" + std::string(32, 'K') +
                               "=v\r\nLong=" + std::string(250, 'x') + "\r\nBroken=a b c d\r\n\r\n";
  EXPECT_EQ(platform.GetFile("out.ini"), expected);
}

TEST(IniFileWriter, LineEndsInsideValuesBecomeBlanksWherever) {
  for (std::size_t at = 0; at < 24; ++at) {
    // These three bytes would end a line or the whole file when read back, so each is tried at all
    // 24 positions, first and last included.
    for (const char bad : {'\r', '\n', '\x1a'}) {
      vx::testing::HostFilesPlatform platform;
      auto file = IniFile::Open(platform, "out.ini", IniFile::Mode::kRewrite);
      ASSERT_TRUE(file);
      std::string value(24, 'v');
      value[at] = bad;
      file->WriteKey("K", value);
      EXPECT_TRUE(file->Close());
      std::string expected(24, 'v');
      expected[at] = ' ';
      EXPECT_EQ(platform.GetFile("out.ini"), "K=" + expected + "\r\n\r\n") << at << int(bad);
    }
  }
}

TEST(IniFileWriter, AnEmptyFileHoldsOneEmptyLineAndAppendAddsAtTheEnd) {
  vx::testing::HostFilesPlatform platform;
  auto file = IniFile::Open(platform, "out.ini", IniFile::Mode::kRewrite);
  ASSERT_TRUE(file);
  EXPECT_TRUE(file->Close());
  EXPECT_EQ(platform.GetFile("out.ini"), "\r\n");
  // Appending keeps the empty line written by the earlier Close, so the result holds one empty
  // line before the new key and another after it.
  file = IniFile::Open(platform, "out.ini", IniFile::Mode::kAppend);
  ASSERT_TRUE(file);
  file->WriteKey("A", "1");
  file.reset();  // closing on destruction writes the final line too
  EXPECT_EQ(platform.GetFile("out.ini"), "\r\nA=1\r\n\r\n");
  file = IniFile::Open(platform, "fresh.ini", IniFile::Mode::kAppend);
  ASSERT_TRUE(file) << "append to a missing file creates it";
  EXPECT_TRUE(file->Close());
  EXPECT_EQ(platform.GetFile("fresh.ini"), "\r\n");
}

TEST(IniFileWriter, AFailedWriteIsReportedAtClose) {
  vx::testing::HostFilesPlatform platform;
  platform.SetHeap(200);  // a small buffer makes the writer flush often
  auto file = IniFile::Open(platform, "out.ini", IniFile::Mode::kRewrite);
  ASSERT_TRUE(file);
  platform.FailWritesAfter(300);
  // Each line takes 11 bytes, so 1100 bytes go through a 144-byte buffer. The limit of 300 is
  // therefore passed inside the loop, and write_failed is already set before Close.
  for (int i = 0; i < 100; ++i) file->WriteKey("Key", "value");
  EXPECT_TRUE(file->write_failed());
  EXPECT_FALSE(file->Close());
  EXPECT_EQ(platform.files().open_count(), 0);
}

}  // namespace
}  // namespace vx::database
