/*
 * Describes the floating-point units a machine can have and decides which processors accept which.
 * Small constexpr builders start from FpuModel's defaults, change a few fields and fill a constant
 * table indexed by the Coprocessor value. Lookups by value or name read that table, while FpuOf
 * turns a choice into the unit to run, taking on-chip units from the processor's own kind instead.
 * Fits answers separately whether a choice suits a processor; FpuOf does not consult it.
 */
#include "pc/cpu/coprocessor_catalogue.h"

#include <array>

#include "base/text.h"

namespace vx::pc {
namespace {

constexpr FpuModel Unit8087() {
  FpuModel unit;
  unit.init_control = 0x03FF;
  unit.control_mask = 0x1FFF;
  unit.disi = true;
  unit.projective = true;
  unit.clocks = 100;
  return unit;
}

constexpr FpuModel Unit287(bool projective, std::uint16_t clocks) {
  FpuModel unit;
  unit.projective = projective;
  unit.clocks = clocks;
  return unit;
}

// Takes the unit by value and returns the changed copy, so that builders can be nested inside a
// table entry.
constexpr FpuModel With(FpuModel unit, F2xm1Beyond f2xm1) {
  unit.f2xm1 = f2xm1;
  return unit;
}

constexpr FpuModel Iit(FpuModel unit, bool extension) {
  unit.denormal_flag = false;
  unit.iit_extension = extension;
  return unit;
}

constexpr FpuModel Emc87() {
  FpuModel unit = With(Unit287(false, 30), F2xm1Beyond::kHalfSingle);
  unit.control_mask = 0x9F7F;  // its memory-mapped mode bit
  return unit;
}

constexpr FpuModel Ulsi() {
  FpuModel unit = Unit287(false, 30);
  unit.precision_control = false;
  return unit;
}

constexpr FpuModel Emulator() {
  FpuModel unit = Unit287(false, 600);
  unit.emulated = true;
  return unit;
}

constexpr FpuModel OnChipIntel() {
  FpuModel unit;
  unit.bcd_indefinite_byte7 = 0xC0;
  unit.clocks = 8;
  return unit;
}

// The entries for none and integrated hold a default unit that FpuOf never hands out: it answers
// both choices before it reads the table.
constexpr std::array<CoprocessorModel, 17> kCatalogue = {{
    {Coprocessor::kNone, "none", {}},
    {Coprocessor::k8087, "8087", Unit8087()},
    {Coprocessor::k80287, "80287", Unit287(true, 90)},
    {Coprocessor::k80387, "80387", Unit287(false, 30)},
    {Coprocessor::kIntegrated, "integrated", {}},
    {Coprocessor::k80287Xl, "80287XL", Unit287(false, 40)},
    {Coprocessor::kCyrix82S87, "82S87", With(Unit287(false, 40), F2xm1Beyond::kHalfSingle)},
    {Coprocessor::kCyrix83D87, "83D87", With(Unit287(false, 25), F2xm1Beyond::kHalfSingle)},
    {Coprocessor::kCyrixEmc87, "EMC87", Emc87()},
    {Coprocessor::kIit2C87, "2C87", Iit(Unit287(true, 60), false)},
    {Coprocessor::kIit3C87, "3C87", Iit(Unit287(false, 25), false)},
    {Coprocessor::kIit4C87Dlc, "4C87DLC", Iit(Unit287(false, 20), true)},
    {Coprocessor::kUlsi83C87, "83C87", Ulsi()},
    {Coprocessor::kCt38700, "38700", With(Unit287(false, 30), F2xm1Beyond::kHalf)},
    {Coprocessor::kNexGenNx587, "Nx587", Unit287(false, 10)},
    {Coprocessor::kEmulated, "emulated", Emulator()},
    {Coprocessor::k80487SX, "80487SX", OnChipIntel()},
}};

// ModelOf indexes the table by enum value without searching, so an entry out of place would
// silently give another model's unit; here it stops the build. Only the table is walked, so an
// enumerator added after the last one needs its own entry as well.
constexpr bool InEnumOrder() {
  for (std::size_t i = 0; i < kCatalogue.size(); ++i) {
    if (static_cast<std::size_t>(kCatalogue[i].id) != i) return false;
  }
  return true;
}
static_assert(InEnumOrder());

// FpuOf rules out kNone before calling this, so the default case serves the remaining on-chip
// kinds. The kCyrix case keeps the default bcd_indefinite_byte7, where the other two set 0xC0.
FpuModel OnChip(OnChipFpu fpu) {
  FpuModel unit;
  switch (fpu) {
    case OnChipFpu::kCyrix:
      unit = With(unit, F2xm1Beyond::kHalfSingle);
      unit.clocks = 8;
      break;
    case OnChipFpu::kRapidCad:
      unit.bcd_indefinite_byte7 = 0xC0;
      unit.clocks = 15;
      break;
    default:
      unit = OnChipIntel();
      break;
  }
  return unit;
}

bool Has387Socket(const ProcessorModel& processor) {
  return processor.fpu == OnChipFpu::kNone &&
         (processor.family == CpuFamily::k80386 || processor.for_386_boards);
}

}  // namespace

std::span<const CoprocessorModel> CoprocessorCatalogue() { return kCatalogue; }

// The value must be one of the table's, as the index is not checked. The reference stays valid for
// the whole run, since the table is static.
const CoprocessorModel& ModelOf(Coprocessor coprocessor) {
  return kCatalogue[static_cast<std::size_t>(coprocessor)];
}

std::string_view NameOf(Coprocessor coprocessor) { return ModelOf(coprocessor).name; }

// Case is ignored for ASCII letters, so "80287xl" finds k80287Xl. The whole name must match, and
// an unknown one gives nullopt.
std::optional<Coprocessor> CoprocessorByName(std::string_view name) {
  for (const CoprocessorModel& model : kCatalogue) {
    if (EqualsIgnoringAsciiCase(model.name, name)) return model.id;
  }
  return std::nullopt;
}

// An empty answer means no unit at all: either none was chosen, or the integrated one was chosen
// on a processor that has none.
std::optional<FpuModel> FpuOf(Coprocessor choice, const ProcessorModel& processor) {
  if (choice == Coprocessor::kNone) return std::nullopt;
  if (choice == Coprocessor::kIntegrated) {
    if (processor.fpu == OnChipFpu::kNone) return std::nullopt;
    return OnChip(processor.fpu);
  }
  return ModelOf(choice).unit;
}

// With an on-chip unit, kNone is refused and kIntegrated accepted; without one it is the other way
// round. So one of these two always fits, whatever the processor.
bool Fits(Coprocessor choice, const ProcessorModel& processor) {
  const bool on_chip = processor.fpu != OnChipFpu::kNone;
  const CpuFamily family = processor.family;
  const bool early =
      family == CpuFamily::k8086 || family == CpuFamily::k80186 || family == CpuFamily::kNecV;
  switch (choice) {
    case Coprocessor::kNone:
      return !on_chip;
    case Coprocessor::kIntegrated:
      return on_chip;
    case Coprocessor::k8087:
      return early;
    case Coprocessor::k80287:
    case Coprocessor::k80287Xl:
    case Coprocessor::kCyrix82S87:
    case Coprocessor::kIit2C87:
      // 80286 boards, and the 386 boards that kept a 287 socket.
      return family == CpuFamily::k80286 || (family == CpuFamily::k80386 && !on_chip);
    case Coprocessor::k80387:
    case Coprocessor::kCyrix83D87:
    case Coprocessor::kCyrixEmc87:
    case Coprocessor::kIit3C87:
    case Coprocessor::kUlsi83C87:
    case Coprocessor::kCt38700:
      return Has387Socket(processor);
    // Being made for 386 boards is not enough here: the processor must have its cyrix part present
    // too.
    case Coprocessor::kIit4C87Dlc:
      return processor.for_386_boards && processor.cyrix.present;
    case Coprocessor::kNexGenNx587:
      return processor.id == Processor::kNx586;
    case Coprocessor::kEmulated:
      return !on_chip && processor.has_32bit;
    case Coprocessor::k80487SX:
      return processor.id == Processor::k80486SX;
  }
  return false;
}

}  // namespace vx::pc
