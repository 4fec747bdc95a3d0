// The [processor] section, and what the processor allows of the rest of the machine.
#include <string>
#include <string_view>

#include "base/text.h"
#include "pc/profile/profile_keys.h"

namespace vx::pc::loader {
namespace {

bool ModelIntegratesFpu(Processor model) { return ModelOf(model).fpu != OnChipFpu::kNone; }

// "an 8088", "an Am386DX", "an MII" but "a V20", "a MediaGX", "a U5S": by the sound the name
// is spoken with, a letter said on its own ("em", "en") included.
std::string WithArticle(Processor model) {
  const std::string_view name = NameOf(model);
  // An empty name is replaced by a blank, which keeps name[0] from being read and leads to the
  // article "a".
  const char first = name.empty() ? ' ' : LowerAscii(name[0]);
  const bool vowel = first == '8' || std::string_view("aeio").find(first) != std::string_view::npos;
  const bool letter_said = std::string_view("fhlmnrsx").find(first) != std::string_view::npos &&
                           name.size() > 1 &&
                           std::string_view("aeiou").find(name[1]) == std::string_view::npos;
  return (vowel || letter_said ? "an " : "a ") + std::string(name);
}

// Ranks the families by what they can do, so that FinishProcessor can ask for a minimum: 2 for
// memory beyond 1 MB, 3 for virtual-8086 mode.
int ModelGeneration(Processor model) {
  switch (ModelOf(model).family) {
    case CpuFamily::k8086:
    case CpuFamily::kNecV:
      return 0;
    case CpuFamily::k80186:
      return 1;
    case CpuFamily::k80286:
      return 2;
    case CpuFamily::k80386:
      return 3;
    case CpuFamily::k80486:
      return 4;
    case CpuFamily::kPentium:
      return 5;
  }
  // Reached only by a value outside the cases above, which then counts as the least capable
  // generation.
  return 0;
}

}  // namespace

// Checks each value on its own only. Whether the values fit together is left to FinishProcessor,
// so the model may be named after the coprocessor.
Outcome ApplyProcessor(const Entry& entry, State& state) {
  auto& cpu = state.profile.processor;
  if (entry.name == "model") {
    auto model = ProcessorByName(entry.value);
    if (!model) {
      std::string names;
      for (const ProcessorModel& known : ProcessorCatalogue()) {
        names += (names.empty() ? "" : ", ") + std::string(known.name);
      }
      return Fail(entry, "unknown processor \"" + entry.value + "\" (known: " + names + ")");
    }
    cpu.model = *model;
    return std::nullopt;
  }
  if (entry.name == "clock") {
    auto hz = ParseClock(entry.value);
    // The lower bound also catches a forgotten unit: "8" means 8 Hz and is refused, while "8 MHz"
    // gives 8000000.
    if (!hz || *hz < 1'000'000 || *hz > kMaxClockHz) {
      return Fail(entry,
                  "\"" + entry.value +
                      "\" is not a clock from 1 MHz to 4000 MHz (write 4772727 or 4.77 MHz)");
    }
    cpu.clock_hz = *hz;
    return std::nullopt;
  }
  if (entry.name == "coprocessor") {
    auto value = ParseCoprocessor(entry.value);
    if (!value) {
      return Fail(entry, "unknown coprocessor \"" + entry.value +
                             "\" (known: " + Choices(CoprocessorNames()) + ")");
    }
    cpu.coprocessor = *value;
    // Lets FinishProcessor tell a coprocessor the profile chose from one it merely inherited.
    state.coprocessor_given = true;
    return std::nullopt;
  }
  if (entry.name == "virtual_8086") return SetFlag(entry, cpu.virtual_8086);
  return Fail(entry, "unknown key in [processor]");
}

// Needs the [memory] values as well as the processor's, so it must run after the entries of both
// sections have been applied. The first conflict found is the one reported.
Outcome FinishProcessor(State& state) {
  auto& profile = state.profile;
  auto& cpu = profile.processor;
  const int generation = ModelGeneration(cpu.model);
  // Only a silent profile gets the on-chip unit filled in. A coprocessor that was named stays as
  // it is and has to pass the Fits check below. This must come first, or a model with its own FPU
  // would be judged by the inherited default.
  if (!state.coprocessor_given && ModelIntegratesFpu(cpu.model)) {
    cpu.coprocessor = Coprocessor::kIntegrated;
  }
  const bool fits = Fits(cpu.coprocessor, ModelOf(cpu.model));
  if (!fits) {
    return Failure{LineOf(state, "processor.coprocessor"), "coprocessor",
                   WithArticle(cpu.model) + " cannot work with the coprocessor " +
                       std::string(NameOf(cpu.coprocessor))};
  }
  if (cpu.virtual_8086 && generation < 3) {
    return Failure{LineOf(state, "processor.virtual_8086"), "virtual_8086",
                   WithArticle(cpu.model) + " has no virtual-8086 mode"};
  }
  if (profile.memory.extended_kb > 0 && generation < 2) {
    return Failure{LineOf(state, "memory.extended_kb"), "extended_kb",
                   WithArticle(cpu.model) + " addresses no memory beyond 1 MB"};
  }
  return std::nullopt;
}

}  // namespace vx::pc::loader
