/*
 * Runs the INT 21h services against 640 KB of guest memory and a temporary host folder that serves
 * as the disk. Call loads the registers, issues one service and returns the carry flag, so true
 * means failure, with the error code in AX. Names and buffers pass through guest memory at a
 * scratch segment. Calls within a test build on one another, because handles, memory blocks,
 * vectors and the transfer area persist in the services object.
 */
#include "pc/dos/dos_services.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>

namespace vx::pc {
namespace {

class DosServicesTest : public ::testing::Test {
 protected:
  // The folder name includes the seed and the test name to keep tests apart. The comma expression
  // creates the folder before HostFiles receives it. The initialisers run in declaration order, so
  // dos_ must stay declared after the profile, memory and files it is given.
  DosServicesTest()
      : folder_(std::filesystem::temp_directory_path() /
                ("veloxtar_dos_" +
                 std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + "_" +
                 ::testing::UnitTest::GetInstance()->current_test_info()->name())),
        files_((std::filesystem::create_directories(folder_), folder_)),
        dos_(profile_, memory_, files_, nullptr) {
    // RAM has to be mapped before Install, which writes the environment, the PSP and the entry
    // code into it.
    memory_.MapRam(0, 640 * 1024);
    dos_.Install();
  }
  ~DosServicesTest() override { std::filesystem::remove_all(folder_); }

  // INT 21h with the registers given; returns the carry flag.
  bool Call(std::uint16_t ax, std::uint16_t bx = 0, std::uint16_t cx = 0, std::uint16_t dx = 0) {
    state_.set_ax(ax);
    state_.set_bx(bx);
    state_.set_cx(cx);
    state_.set_dx(dx);
    // ES is left alone, so a test whose service takes a segment there sets it before calling.
    state_.sreg[kDs] = kData;
    ServiceFlags flags;
    EXPECT_EQ(dos_.Call(state_, flags), ServiceResult::kDone);
    return flags.carry;
  }
  void PutText(std::uint16_t offset, const std::string& text) {
    // Runs one step past the text to write the terminating zero.
    for (std::size_t i = 0; i <= text.size(); ++i) {
      memory_.Write8((std::uint32_t(kData) << 4) + offset + std::uint32_t(i),
                     i < text.size() ? std::uint8_t(text[i]) : 0);
    }
  }
  // Stops at a zero byte or at the limit; the limit matters for text such as a command tail, which
  // ends in a carriage return instead.
  std::string TextAt(std::uint32_t linear, std::size_t limit = 64) {
    std::string text;
    for (std::size_t i = 0; i < limit && memory_.Read8(linear + std::uint32_t(i)) != 0; ++i) {
      text += char(memory_.Read8(linear + std::uint32_t(i)));
    }
    return text;
  }

  static constexpr std::uint16_t kData = 0x5000;
  MachineProfile profile_ = DefaultProfile();
  Memory memory_;
  std::filesystem::path folder_;
  HostFiles files_;
  DosServices dos_;
  CpuState state_;
};

TEST_F(DosServicesTest, InstallLaysOutEnvironmentPspAndEntry) {
  const std::uint32_t environment = std::uint32_t(DosServices::kEnvironmentSegment) << 4;
  EXPECT_EQ(TextAt(environment), "COMSPEC=C:\\COMMAND.COM");
  const std::uint32_t psp = std::uint32_t(dos_.psp_segment()) << 4;
  // Stored low byte first, this is CD 20, the INT 20h instruction.
  EXPECT_EQ(memory_.Read16(psp), 0x20CD);
  EXPECT_EQ(memory_.Read16(psp + 2), 0xA000);  // top of 640 KB
  EXPECT_EQ(memory_.Read16(psp + 0x2C), DosServices::kEnvironmentSegment);
  // The PSP takes 256 bytes, which is 0x10 paragraphs.
  EXPECT_EQ(dos_.program_segment(), dos_.psp_segment() + 0x10);
  EXPECT_EQ(dos_.GetVector(0x21), dos_.Entry());
  // EAh is the opcode of a far jump.
  EXPECT_EQ(memory_.Read8(std::uint32_t(DosServices::kKernelSegment) << 4), 0xEA);
}

TEST_F(DosServicesTest, VectorsVersionAndMemory) {
  // AH=25h sets the vector numbered in AL from DS:DX, and AH=35h returns it in ES:BX.
  EXPECT_FALSE(Call(0x2560, 0, 0, 0x1234));
  EXPECT_EQ(dos_.GetVector(0x60), (FarPointer{kData, 0x1234}));
  EXPECT_FALSE(Call(0x3560));
  EXPECT_EQ(state_.es(), kData);
  EXPECT_EQ(state_.bx(), 0x1234);
  Call(0x3000);
  EXPECT_EQ(state_.ax(), 0x1E03);  // 3.30
  Call(0x6200);
  EXPECT_EQ(state_.bx(), dos_.psp_segment());
}

TEST_F(DosServicesTest, FilesThroughTheHostFolder) {
  PutText(0x100, "RESULT.INI");
  ASSERT_FALSE(Call(0x3C00, 0, 0, 0x100));
  const std::uint16_t handle = state_.ax();
  PutText(0x200, "[x]");
  EXPECT_FALSE(Call(0x4000, handle, 3, 0x200));
  EXPECT_EQ(state_.ax(), 3);
  EXPECT_FALSE(Call(0x3E00, handle));
  EXPECT_TRUE(Call(0x3E00, handle));  // closed already
  EXPECT_EQ(state_.ax(), 0x06);

  std::ifstream written(folder_ / "RESULT.INI");
  std::string content;
  std::getline(written, content);
  EXPECT_EQ(content, "[x]");

  ASSERT_FALSE(Call(0x3D00, 0, 0, 0x100));
  const std::uint16_t reader = state_.ax();
  EXPECT_FALSE(Call(0x3F00, reader, 10, 0x300));
  EXPECT_EQ(state_.ax(), 3);
  EXPECT_EQ(memory_.Read8((std::uint32_t(kData) << 4) + 0x301), 'x');
  EXPECT_FALSE(Call(0x3F00, reader, 10, 0x300));
  EXPECT_EQ(state_.ax(), 0);  // the end
  Call(0x3E00, reader);

  // Opened for both: appended at the end, then cut back to where the old contents ended.
  ASSERT_FALSE(Call(0x3D02, 0, 0, 0x100));
  const std::uint16_t updater = state_.ax();
  // AL=2 seeks from the end, with the signed offset in CX:DX; the new position returns in DX:AX.
  EXPECT_FALSE(Call(0x4202, updater, 0, 0));
  EXPECT_EQ(state_.ax(), 3);
  EXPECT_EQ(state_.dx(), 0);
  EXPECT_FALSE(Call(0x4000, updater, 3, 0x200));
  EXPECT_EQ(std::filesystem::file_size(folder_ / "RESULT.INI"), 6u);
  EXPECT_FALSE(Call(0x4200, updater, 0, 4));
  EXPECT_EQ(state_.ax(), 4);
  // Writing zero bytes sets the file's length to the current position, cutting 6 bytes to 4.
  EXPECT_FALSE(Call(0x4000, updater, 0, 0x200));
  EXPECT_EQ(std::filesystem::file_size(folder_ / "RESULT.INI"), 4u);
  EXPECT_FALSE(Call(0x4201, updater, 0xFFFF, 0xFFFE));  // back by 2
  EXPECT_EQ(state_.ax(), 2);
  // The offset is -16 from position 2, which would be negative.
  EXPECT_TRUE(Call(0x4201, updater, 0xFFFF, 0xFFF0));  // not before the start
  EXPECT_TRUE(Call(0x4203, updater));
  EXPECT_EQ(state_.ax(), 0x01);
  EXPECT_FALSE(Call(0x3E00, updater));
  EXPECT_TRUE(Call(0x3D03, 0, 0, 0x100));
  EXPECT_EQ(state_.ax(), 0x0C);
  EXPECT_FALSE(Call(0x4100, 0, 0, 0x100));
  EXPECT_TRUE(Call(0x3D02, 0, 0, 0x100));
  EXPECT_EQ(state_.ax(), 0x02);
  EXPECT_TRUE(Call(0x3D00, 0, 0, 0x100));
  EXPECT_EQ(state_.ax(), 0x02);
}

TEST_F(DosServicesTest, MemoryBlocksShareWhatIsAboveTheProgramWithItsHeap) {
  // The program keeps 0x10 paragraphs of PSP and 0x1000 of its own 64 KB; blocks start right
  // above.
  const std::uint16_t above = std::uint16_t(dos_.psp_segment() + 0x1010);
  const std::uint32_t heap = dos_.HeapTotalFree();
  ASSERT_FALSE(Call(0x4800, 0x0FFF));  // the star table's 65520 bytes
  const std::uint16_t block = state_.ax();
  EXPECT_EQ(block, above);
  EXPECT_EQ(dos_.HeapTotalFree(), heap - 0xFFF0);
  EXPECT_TRUE(Call(0x4800, 0xFFFF));  // more than there is: the largest is told
  EXPECT_EQ(state_.ax(), 0x08);
  // Everything from the end of the first block up to A000h; no paragraph is set aside for a block
  // header.
  EXPECT_EQ(state_.bx(), 0xA000 - above - 0x0FFF);
  state_.sreg[kEs] = block;
  EXPECT_FALSE(Call(0x4A00, 0x0010));  // shrunk in place
  EXPECT_TRUE(Call(0x4A00, 0xFFFF));
  // A failed resize reports the most this block could grow to, which includes the space it already
  // holds.
  EXPECT_EQ(state_.bx(), 0xA000 - above);
  EXPECT_FALSE(Call(0x4900));
  EXPECT_TRUE(Call(0x4900));  // freed already
  EXPECT_EQ(state_.ax(), 0x09);
  EXPECT_EQ(dos_.HeapTotalFree(), heap);
  // The heap's bytes come off the top, where no block may then go.
  ASSERT_TRUE(dos_.HeapAllocate(heap - 0x100));
  // The heap left 0x100 bytes, or 0x10 paragraphs, so 0x20 cannot fit and BX tells what can.
  EXPECT_TRUE(Call(0x4800, 0x0020));
  EXPECT_EQ(state_.bx(), 0x0010);
}

TEST_F(DosServicesTest, AComProgramGetsItsTailAndLeavesThroughItsTerminateAddress) {
  // The machine code for MOV AH,4Ch followed by INT 21h.
  const std::uint8_t image[] = {0xB4, 0x4C, 0xCD, 0x21};
  const auto entry = dos_.LoadComProgram(image, " /P:5");
  ASSERT_TRUE(entry);
  const std::uint32_t psp = std::uint32_t(dos_.psp_segment()) << 4;
  EXPECT_EQ(memory_.Read8(psp + 0x80), 5);
  EXPECT_EQ(TextAt(psp + 0x81, 5), " /P:5");
  // The tail has five characters starting at 81h, so the carriage return sits at 86h.
  EXPECT_EQ(memory_.Read8(psp + 0x86), 0x0D);
  EXPECT_EQ(memory_.Read8(psp + 0x100), 0xB4);
  EXPECT_EQ(dos_.blocks().LargestFree(), 0) << "a .COM program owns all memory";
  EXPECT_FALSE(dos_.LoadComProgram(std::vector<std::uint8_t>(0x10000), ""));
  // The 128 bytes from 80h also hold the length byte and the carriage return, leaving room for 126
  // characters.
  EXPECT_FALSE(dos_.LoadComProgram(image, std::string(127, 'x')));

  // INT 21h AH=4Ch from machine code: the vectors the PSP saved come back and the IRET frame
  // the stub returns through goes to the terminate address.
  const FarPointer break_handler = dos_.GetVector(0x23);
  dos_.SetVector(0x23, {0x1234, 0x5678});
  state_.sreg[kSs] = kData;
  // The frame starts at SS:SP, with the offset at 0x800 and the segment at 0x802; the exit call
  // rewrites both.
  state_.set_sp(0x0800);
  state_.set_ax(0x4C07);
  ServiceFlags flags;
  dos_.Call(state_, flags, DosCaller::kMachineCode);
  EXPECT_EQ(dos_.exit_code(), 7);
  EXPECT_EQ(dos_.GetVector(0x23), break_handler);
  const std::uint32_t frame = (std::uint32_t(kData) << 4) + 0x800;
  EXPECT_EQ((FarPointer{memory_.Read16(frame + 2), memory_.Read16(frame)}), dos_.GetVector(0x22));
}

TEST_F(DosServicesTest, FindFirstAndNextFillTheTransferArea) {
  for (const char* name : {"A.INI", "B.INI", "C.TXT"}) {
    std::ofstream(folder_ / name) << "12345";
  }
  PutText(0x100, "*.INI");
  EXPECT_FALSE(Call(0x1A00, 0, 0, 0x400));  // DTA at kData:0400
  const std::uint32_t dta = (std::uint32_t(kData) << 4) + 0x400;
  std::vector<std::string> found;
  ASSERT_FALSE(Call(0x4E00, 0, 0, 0x100));
  found.push_back(TextAt(dta + 0x1E));
  // The transfer area holds the file size at 1Ah and the name at 1Eh.
  EXPECT_EQ(memory_.Read16(dta + 0x1A), 5);
  while (!Call(0x4F00)) found.push_back(TextAt(dta + 0x1E));
  EXPECT_EQ(state_.ax(), 0x12);
  // The host may list files in any order, so the names are sorted before comparing.
  std::sort(found.begin(), found.end());
  EXPECT_EQ(found, (std::vector<std::string>{"A.INI", "B.INI"}));
}

TEST_F(DosServicesTest, NamesWithoutAnEndAreRefused) {
  for (std::uint16_t i = 0; i < 200; ++i) {
    memory_.Write8((std::uint32_t(kData) << 4) + 0x100 + i, 'A');
  }
  EXPECT_TRUE(Call(0x3D00, 0, 0, 0x100));
  EXPECT_EQ(state_.ax(), 0x03);
}

TEST_F(DosServicesTest, UnknownFunctionsSetCarryAndAreNotedOnce) {
  EXPECT_TRUE(Call(0x5700));
  EXPECT_TRUE(Call(0x5700));
  EXPECT_EQ(dos_.unknown_functions().size(), 1u);
}

TEST_F(DosServicesTest, ImagesStayBelowTheStackReserve) {
  // Fills the allowed space exactly. Loads add up, so one further byte is refused.
  std::vector<std::uint8_t> image(0x10000 - DosServices::kStackReserveBytes, 0x90);
  EXPECT_TRUE(dos_.LoadImage(image));
  EXPECT_FALSE(dos_.LoadImage(std::vector<std::uint8_t>(1, 0x90)));
}

}  // namespace
}  // namespace vx::pc
