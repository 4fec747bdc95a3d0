// NameVideoAdapter: the CGA-class machines told apart, the VGA handed to the SVGA probes and
// the other classes left as detected.
#include "fingerprint/adapter_name.h"

#include <gtest/gtest.h>

#include <string>

#include "fingerprint_machines.h"

namespace vx {
namespace {

std::string Name(pc::Machine& machine) {
  return NameVideoAdapter(machine, DetectVideoConfig(machine));
}

TEST(NameVideoAdapterTest, CgaClassMachines) {
  struct Case {
    const char* profile;  // the profile's text after [machine]
    const char* text;
  };
  const Case cases[] = {
      {"[bios]\nmodel=FDh\n", "IBM PCjr"},
      {"[bios]\nmodel=FFh\ntext_c000=!\n", "Tandy 1000"},
      {"[bios]\nmodel=FFh\ntext_c000=!\nconfiguration_table=yes\nsubmodel=01h\n",
       "Tandy 1000 SL/TL"},
      {"[bios]\nmodel=FFh\n", "CGA"},
      // The AT&T 6300: its clock call answers, the status port's upper bits give the monitor
      // and the display enhancement board (present when bits 2 and 3 of them are clear).
      {"[bios]\nmodel=00h\nint1a_fe00=CX=0001h\n[video]\nadapter=cga\nstatus_high_bits=2\n",
       "AT&T/Olivetti (Color Monitor) + DEB"},
      {"[bios]\nmodel=00h\nint1a_fe00=DX=0001h\n[video]\nadapter=cga\nstatus_high_bits=14\n",
       "AT&T/Olivetti (Color Monitor)"},
      {"[bios]\nmodel=00h\nint1a_fe00=CX=0001h\n[video]\nadapter=cga\nstatus_high_bits=7\n",
       "AT&T/Olivetti (Monochrome Monitor)"},
      // Bit 1 of the upper bits clear: no AT&T video, whatever else they say.
      {"[bios]\nmodel=00h\nint1a_fe00=CX=0001h\n[video]\nadapter=cga\nstatus_high_bits=1\n", "CGA"},
      // Without the clock call's answer the status bits are not looked at.
      {"[bios]\nmodel=00h\n[video]\nadapter=cga\nstatus_high_bits=2\n", "CGA"},
      // A Tandy with the AT&T's bits: the display text replaces the Tandy's.
      {"[bios]\nmodel=FFh\ntext_c000=!\nint1a_fe00=CX=0001h\n[video]\nadapter=cga\n"
       "status_high_bits=2\n",
       "AT&T/Olivetti (Color Monitor) + DEB"},
      {"[processor]\nmodel=80286\n[bios]\nconfiguration_table=yes\nmodel=FCh\nsubmodel=01h\n"
       "[video]\nadapter=cga\nport_1bc6=4Fh\n",
       "Compaq Portable III (Internal Plasma)"},
      {"[processor]\nmodel=80286\n[bios]\nconfiguration_table=yes\nmodel=FCh\nsubmodel=01h\n"
       "[video]\nadapter=cga\nport_1bc6=20h\n",
       "AT&T/Olivetti (Color Monitor)"},
      // Port 1BC6h counts only for the configuration key 01FCh.
      {"[processor]\nmodel=80286\n[bios]\nconfiguration_table=yes\nmodel=FCh\nsubmodel=02h\n"
       "[video]\nadapter=cga\nport_1bc6=40h\n",
       "CGA"},
  };
  for (const Case& c : cases) {
    auto machine = testing::BootText(c.profile);
    ASSERT_TRUE(machine) << c.profile;
    EXPECT_EQ(Name(*machine), c.text) << c.profile;
  }
}

TEST(NameVideoAdapterTest, ShippedMachines) {
  struct Case {
    const char* profile;
    const char* text;
  };
  const Case cases[] = {
      {"pcjr", "IBM PCjr"},
      {"tandy-1000", "Tandy 1000"},
      {"tandy-1000sl", "Tandy 1000 SL/TL"},
      {"att-6300", "AT&T/Olivetti (Color Monitor) + DEB"},
      {"compaq-portable-3", "Compaq Portable III (Internal Plasma)"},
      {"ibm-5150", "CGA"},
      {"xt-hercules", "Hercules Graphics Card"},
      {"ega-mda", "MDA"},
      {"pc-at", "EGA"},
      {"ps2-model-30", "MCGA"},
      // The VGA's text is the SVGA identification's, cut to 64 characters.
      {"386dx-33", "VGA, unknown Chipset, 256kb Video Memory (BIOS)"},
      {"et4000-486", "VGA, Tseng ET 4000 with HiColor RAMDAC, DRAM, VESA, 1024kb Video"},
  };
  for (const Case& c : cases) {
    auto machine = testing::BootShipped(c.profile);
    ASSERT_TRUE(machine) << c.profile;
    EXPECT_EQ(Name(*machine), c.text) << c.profile;
  }
}

}  // namespace
}  // namespace vx
