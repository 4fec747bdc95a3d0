// The 16 exports, each under the library's lock, over the one shared Library.
#include "procid16/procid16.h"

#include "procid16/library.h"
#include "procid16/serial_number.h"

namespace {

using vx::procid16::Library;

constexpr std::uint16_t kVersion = 0x0215;
// The bit where CPUID level 1 reports the processor serial number in EDX.
constexpr std::uint32_t kSerialNumberFeature = 1u << 18;

// The identification runs when the library is loaded.
__attribute__((constructor)) void IdentifyAtLoad() { Library::Instance(); }

// Members initialise in this order: the library, then its lock, then the identification fetched
// under that lock. The lock is released when the export returns, after its result has been
// computed.
struct Locked {
  Library& library = Library::Instance();
  std::lock_guard<std::mutex> guard{library.mutex()};
  vx::cpuid::Identification& id = library.identification();
};

}  // namespace

extern "C" {

int16_t WEP(int16_t exit_code) {
  Locked locked;
  // Only the exit code is stored; the result is 1 whatever the code.
  locked.library.set_exit_code(exit_code);
  return 1;
}

const char* CPU_TYPE(void) {
  Locked locked;
  // The caller reads this pointer after the lock is gone, so the storage behind Text must outlive
  // the call.
  return locked.library.Text(locked.id.CPU_TYPE());
}

const char* FPU_TYPE(void) {
  Locked locked;
  return locked.library.Text(locked.id.FPU_TYPE());
}

uint16_t CPU_SPEED(void) {
  Locked locked;
  return locked.id.CPU_SPEED();
}

uint16_t NCPU_SPEED(void) {
  Locked locked;
  return locked.id.NCPU_SPEED();
}

double FCPU_SPEED(void) {
  Locked locked;
  return locked.id.FCPU_SPEED();
}

void GETCPUID(uint32_t level, uint32_t record[4]) {
  Locked locked;
  if (record == nullptr) return;
  // When the library does not allow CPUID, the caller gets a value-initialised answer and the
  // instruction is not requested.
  const vx::cpuid::CpuidRegisters answer =
      locked.library.MayRunCpuid() ? locked.id.GETCPUID(level) : vx::cpuid::CpuidRegisters{};
  // The caller must supply room for four values: the [4] in the parameter is not enforced by the
  // language.
  record[0] = answer.eax;
  record[1] = answer.ebx;
  record[2] = answer.ecx;
  record[3] = answer.edx;
}

void CXCPUIDENABLE(void) {
  Locked locked;
  locked.id.CXCPUIDENABLE();
  locked.library.set_cpuid_switched_on();
}

uint8_t GETCPU(void) {
  Locked locked;
  return locked.id.processor_code();
}

uint8_t GETFPU(void) {
  Locked locked;
  return locked.id.coprocessor_code();
}

const char* GETVENDORSTRING(void) {
  Locked locked;
  return locked.library.Text(locked.id.vendor_string());
}

uint32_t GETSTEPPINGINFO(void) {
  Locked locked;
  return locked.id.stepping_info();
}

uint32_t GETCPUFEATURES(void) {
  Locked locked;
  return locked.id.cpu_features();
}

uint16_t GETEXTRAFLAGS(void) {
  Locked locked;
  return locked.id.extra_flags();
}

const char* GETCPUSERIALNUMBER(void) {
  Locked locked;
  // Without the feature bit the answer is an empty text, and level 3 is not queried.
  if ((locked.id.cpu_features() & kSerialNumberFeature) == 0) return locked.library.Text("");
  const vx::cpuid::CpuidRegisters level1 = locked.id.GETCPUID(1);
  const vx::cpuid::CpuidRegisters level3 = locked.id.GETCPUID(3);
  // The 96-bit number runs from high to low: the level 1 signature, then level 3 EDX, then ECX.
  return locked.library.Text(vx::procid16::SerialNumberText(level1.eax, level3.edx, level3.ecx));
}

// Needs no lock, since it reads only a constant.
uint16_t GETVERSION(void) { return kVersion; }

}  // extern "C"
