/*
 * Calls the PCI BIOS functions directly on a services object whose profile has a host bridge, and
 * checks the returned registers and the carry flag. Call clears the flags before each request.
 * Configuration writes, by contrast, last for the rest of a test, which lets a later read check
 * them.
 */
#include "pc/bios/pci_services.h"

#include <gtest/gtest.h>

#include "pc/memory/memory.h"

namespace vx::pc {
namespace {

MachineProfile WithBridge() {
  MachineProfile profile = DefaultProfile();
  profile.bios.pci_host_bridge = HostBridge::k82443Bx;
  return profile;
}

class PciServicesTest : public ::testing::Test {
 protected:
  CpuState Call(std::uint16_t ax, std::uint16_t bx = 0, std::uint16_t cx = 0, std::uint16_t dx = 0,
                std::uint16_t di = 0) {
    CpuState r;
    r.set_ax(ax), r.set_bx(bx), r.set_cx(cx), r.set_dx(dx), r.set_di(di);
    flags = {};
    services.Call(r, flags);
    return r;
  }

  MachineProfile profile = WithBridge();
  Memory memory;
  BiosContext context{profile, memory, nullptr};
  PciServices services{context};
  ServiceFlags flags;
};

TEST_F(PciServicesTest, PresentWithItsSignature) {
  ASSERT_TRUE(services.present());
  const CpuState r = Call(0xB101);
  EXPECT_EQ(r.ax() >> 8, 0);
  EXPECT_EQ(r.bx(), 0x0210);
  // The lowest byte of EDX comes first in the text: 50h is P.
  EXPECT_EQ(r.gpr[kEdx], 0x20494350u);  // "PCI "
  EXPECT_FALSE(flags.carry);
}

TEST_F(PciServicesTest, FindsTheBridgeByItsIdentifiersOnly) {
  EXPECT_EQ(Call(0xB102, 0xFFFF, 0x7190, 0x8086).bx(), 0x0000);
  EXPECT_FALSE(flags.carry);
  // A device number that is slightly off finds nothing: AH = 86h, device not found, with carry
  // set.
  EXPECT_EQ(Call(0xB102, 0, 0x7192, 0x8086).ax() >> 8, 0x86);
  EXPECT_TRUE(flags.carry);
}

TEST_F(PciServicesTest, ConfigurationSpaceReadsAndWrites) {
  EXPECT_EQ(Call(0xB109, 0, 0, 0, 0x00).cx(), 0x8086);
  EXPECT_EQ(Call(0xB108, 0, 0, 0, 0x7A).cx() & 0xFF, 0x40);
  Call(0xB10B, 0, 0x0000, 0, 0x7A);
  EXPECT_EQ(Call(0xB108, 0, 0, 0, 0x7A).cx() & 0xFF, 0x00);
  Call(0xB10C, 0, 0x1234, 0, 0x00);  // the identifiers stay
  EXPECT_EQ(Call(0xB109, 0, 0, 0, 0x00).cx(), 0x8086);
  EXPECT_EQ(Call(0xB109, 0, 0, 0, 0x7B).ax() >> 8, 0x87);       // a word at an odd register
  // BL holds the device number from bit 3 up, so 0008h addresses device 1.
  EXPECT_EQ(Call(0xB108, 0x0008, 0, 0, 0x7A).ax() >> 8, 0x86);  // no device 1
}

}  // namespace
}  // namespace vx::pc
