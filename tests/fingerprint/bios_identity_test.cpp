/*
 * Checks the helpers for the BIOS CRC, date, revision, identity text and system UID on a fake PC
 * whose memory the tests fill by linear address. A test first writes its ROM bytes or BIOS data
 * words, adds an interrupt 15h handler where a configuration table matters, and then calls the
 * helper. Segment F000h starts at linear F0000h, so offset E000h is written as FE000h.
 * ReadBiosInfo brings the parts together: its text ends in the date and revision that other tests
 * cover alone.
 */
#include "fingerprint/bios_identity.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "support/fake_platform.h"

namespace vx {
namespace {

using testing::FakePlatform;

std::span<const std::uint8_t> Bytes(std::string_view text) {
  return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

// Copies the text without a terminating NUL and without a bounds check, so the caller must keep
// linear + size inside the fake's memory.
void Put(FakePlatform& platform, std::uint32_t linear, std::string_view text) {
  std::memcpy(platform.memory().data() + linear, text.data(), text.size());
}

TEST(Crc16UpdateTest, KnownVectors) {
  EXPECT_EQ(Crc16Update(0, Bytes("abc")), 0x1EE4);
  EXPECT_EQ(Crc16Update(0, Bytes("123456789")), 0xBEEF);
  EXPECT_EQ(Crc16Update(0, Bytes("")), 0);
}

TEST(Crc16UpdateTest, ChainsAcrossCalls) {
  EXPECT_EQ(Crc16Update(Crc16Update(0, Bytes("1234")), Bytes("56789")), 0xBEEF);
}

// Of the nine bytes from 2000:FFFE, two lie at 2FFFEh and 2FFFFh; then the offset wraps and seven
// come from 20000h, not from 30000h.
TEST(Crc16UpdateTest, FarMemoryWrapsWithinTheSegment) {
  FakePlatform platform;
  Put(platform, 0x2FFFE, "12");       // 2000:FFFE
  Put(platform, 0x20000, "3456789");  // 2000:0000, where the offset wraps to
  EXPECT_EQ(Crc16Update(platform, 0, {0x2000, 0xFFFE}, 9), 0xBEEF);
}

// The bytes EA F0 FF 00 F0 are a far jump with the offset stored before the segment, so the entry
// is F000:FFF0. The length is FFFFh - FFF0h = 15 bytes, FFFF0h to FFFFEh.
TEST(ComputeBiosCrc16Test, CoversEntryPointToFFFEh) {
  FakePlatform platform;
  // JMP F000:FFF0 at the reset vector; "abc" from the entry, the last byte of the segment left out.
  Put(platform, 0xFFFF0, std::string("\xEA\xF0\xFF\x00\xF0", 5));
  const std::uint8_t* rom = platform.memory().data() + 0xFFFF0;
  const std::uint16_t expected = Crc16Update(0, {rom, 15});
  EXPECT_EQ(ComputeBiosCrc16(platform), expected);
  platform.memory()[0xFFFFF] ^= 0xFF;  // FFFF:000F = F000:FFFF is outside the range
  EXPECT_EQ(ComputeBiosCrc16(platform), expected);
  platform.memory()[0xFFFFE] ^= 0xFF;
  EXPECT_NE(ComputeBiosCrc16(platform), expected);
}

TEST(ComputeBiosCrc16Test, EntryAtOffsetFFFFhCoversNothing) {
  FakePlatform platform;
  Put(platform, 0xFFFF0, std::string("\xEA\xFF\xFF\x00\xF0", 5));
  EXPECT_EQ(ComputeBiosCrc16(platform), 0);
}

struct DateCase {
  const char* text;
  std::int32_t number;
};

class BiosDateNumberTest : public ::testing::TestWithParam<DateCase> {};

TEST_P(BiosDateNumberTest, ReadsPositionsNotSeparators) {
  EXPECT_EQ(BiosDateNumber(GetParam().text), GetParam().number) << GetParam().text;
}

// Month, day and year are two characters each at positions 0, 3 and 6. Year 70 becomes 2070 and 71
// becomes 1971; a month or day out of range becomes 1, and an unreadable field counts as 0. In
// "-1/05/-1" both -1 wrap to 255: the month becomes 1 and the year 1900 + 255 = 2155.
INSTANTIATE_TEST_SUITE_P(
    Dates, BiosDateNumberTest,
    ::testing::Values(DateCase{"12/26-87", 19871226}, DateCase{"01/15&88", 19880115},
                      DateCase{"07/04/70", 20700704}, DateCase{"07/04/71", 19710704},
                      DateCase{"00/00/00", 20000101}, DateCase{"13/45/99", 19990101},
                      DateCase{"ABCDEFGH", 20000101},
                      DateCase{" 1/ 2/ 3", 20030102},  // leading blanks
                      DateCase{"1 /2 /3 ", 20000101},  // trailing blanks
                      DateCase{"$C/$1/$F", 20151201},  // hexadecimal
                      DateCase{"-1/05/-1", 21550105},  // 8-bit wrap
                      DateCase{"06/30", 20000630}));   // short text

TEST(BiosDateTest, ReadsTheEightBytesAtFFF5h) {
  FakePlatform platform;
  Put(platform, 0xFFFF5, "04/24/81");
  EXPECT_EQ(BiosDateText(platform), "04/24/81");
  EXPECT_EQ(ReadBiosDate(platform), 19810424);
}

TEST(BiosRevisionTest, ReadsOffsetFourOfTheConfigurationTable) {
  FakePlatform platform;
  EXPECT_EQ(BiosRevision(platform), 0);  // no configuration call at all
  platform.memory()[0xFE6F5 + 4] = 3;
  platform.OnInterrupt(0x15, [](Registers& r) {
    ASSERT_EQ(r.ah(), 0xC0);
    r.es = 0xF000;
    r.bx = 0xE6F5;
    r.carry = false;
  });
  EXPECT_EQ(BiosRevision(platform), 3);
  // The 3 is still in memory at this point, so the 0 expected below comes from the failed call and
  // not from the table.
  platform.OnInterrupt(0x15, [](Registers& r) {
    r.ax = 0x8600;
    r.carry = true;
  });
  EXPECT_EQ(BiosRevision(platform), 0);
}

struct InfoCase {
  const char* name;
  std::uint32_t at;  // offset within F000h
  std::string rom_text;
  std::string expected;  // before the date and revision suffix
};

class ReadBiosInfoTest : public ::testing::TestWithParam<InfoCase> {};

TEST_P(ReadBiosInfoTest, FindsTheRunAroundTheFirstKeyword) {
  FakePlatform platform;
  Put(platform, 0xF0000 + GetParam().at, GetParam().rom_text);
  Put(platform, 0xFFFF5, "10/27/82");
  EXPECT_EQ(ReadBiosInfo(platform), GetParam().expected + " (10/27/82, rev. 0)");
}

INSTANTIATE_TEST_SUITE_P(
    Keywords, ReadBiosInfoTest,
    ::testing::Values(
        InfoCase{"MiddleOfRun", 0xE100, std::string("\0XY COPR. 1981\0", 15), "XY COPR. 1981"},
        InfoCase{"LowerCaseMark", 0xE200, "Award (c) 1990", "Award (c) 1990"},
        InfoCase{"MarkBeforeCopyright", 0xE300,
                 "COPYRIGHT IBM" + std::string(20, '\0') + "Phoenix (C)", "Phoenix (C)"},
        InfoCase{"MarkSearchedFirstOverWholeRange", 0xE300,
                 std::string("COPYRIGHT IBM\0", 14) + std::string(0x1000, '\0') + "(C) Late",
                 "(C) Late"},
        InfoCase{"Toshiba", 0xF000, "\x01TOSHIBA T1000\x02", "TOSHIBA T1000"}));

TEST(ReadBiosInfoTest, LongRunLeavesNoRoomForTheSuffix) {
  FakePlatform platform;
  Put(platform, 0xFE000, "(C)" + std::string(400, 'x'));
  Put(platform, 0xFFFF5, "10/27/82");
  EXPECT_EQ(ReadBiosInfo(platform), "(C)" + std::string(252, 'x'));
}

// The keyword is matched across the segment end, with its last character at offset 0. The run
// copied from there stops at FFFFh, so the closing bracket is missing from the text.
TEST(ReadBiosInfoTest, KeywordAtLastStartWrapsToOffsetZero) {
  FakePlatform platform;
  Put(platform, 0xFFFFE, "(C");
  Put(platform, 0xF0000, ")");
  Put(platform, 0xFFFF5, "10/27/82");
  EXPECT_EQ(ReadBiosInfo(platform), "(C (10/27/82, rev. 0)");
}

TEST(ReadBiosInfoTest, BelowE000hIsNotSearched) {
  FakePlatform platform;
  Put(platform, 0xFD000, "(C) IBM 1981");
  EXPECT_EQ(ReadBiosInfo(platform), "unknown");
}

// Only the keyword must lie at E000h or above: here it starts at FDFF8h + 9 = FE001h, and the run
// is followed back below the limit.
TEST(ReadBiosInfoTest, RunMayStartBelowE000h) {
  FakePlatform platform;
  Put(platform, 0xFDFF8, "IBM Corp (C) 1981");
  EXPECT_EQ(ReadBiosInfo(platform).substr(0, 17), "IBM Corp (C) 1981");
}

TEST(ReadBiosInfoTest, PrintableSegmentStillEnds) {
  FakePlatform platform;
  std::memset(platform.memory().data() + 0xF0000, 'A', 0x10000);
  Put(platform, 0xFE000, "(C)");
  const std::string info = ReadBiosInfo(platform);
  EXPECT_EQ(info.size(), 255u);
  EXPECT_EQ(info.substr(0, 4), "AAAA");
}

TEST(ReadBiosInfoTest, SuffixCarriesRevision) {
  FakePlatform platform;
  Put(platform, 0xFE000, "(C) X");
  Put(platform, 0xFFFF5, "01/10/86");
  platform.memory()[0xFE6F9] = 12;
  platform.OnInterrupt(0x15, [](Registers& r) {
    r.es = 0xF000;
    r.bx = 0xE6F5;
    r.carry = false;
  });
  EXPECT_EQ(ReadBiosInfo(platform), "(C) X (01/10/86, rev. 12)");
}

// The two words form the tick count 000A1B2Ch, printed as A1B2C straight after the CRC. A zero
// still prints one digit, hence UID00.
TEST(MakeSystemUidTest, CrcAndTicksInHexWithoutLeadingZeros) {
  FakePlatform platform;
  platform.Write16({0x40, 0x6C}, 0x1B2C);
  platform.Write16({0x40, 0x6E}, 0x000A);
  EXPECT_EQ(MakeSystemUid(platform, 0x1EE4), "UID1EE4A1B2C");
  platform.Write16({0x40, 0x6C}, 0);
  platform.Write16({0x40, 0x6E}, 0);
  EXPECT_EQ(MakeSystemUid(platform, 0), "UID00");
}

}  // namespace
}  // namespace vx
