// The library's one state, shared by every caller in the process: the processor it asks (the
// host, a virtual PC, or none it can reach), the identification over it, and TextBuffer.
#pragma once

#include <array>
#include <memory>
#include <mutex>
#include <string_view>

#include "cpuid/identification.h"
#include "cpuid/processor_port.h"
#include "procid16/virtual_processor.h"

namespace vx::procid16 {

class Library {
 public:
  // Built, and the processor identified, on the first call; the load-time constructor makes
  // that call.
  static Library& Instance();

  Library(const Library&) = delete;
  Library& operator=(const Library&) = delete;

  // Held around every export: callers on several threads take turns.
  std::mutex& mutex() { return mutex_; }
  cpuid::Identification& identification() { return *identification_; }

  // Zero-fills the first 255 bytes of TextBuffer and copies the text into it (cut to 255
  // bytes) with a closing zero.
  const char* Text(std::string_view text);

  void set_exit_code(std::int16_t code) { exit_code_ = code; }

  // CPUID runs when detection found it, or once CXCPUIDENABLE has been asked to switch it on;
  // otherwise GETCPUID gives zeros rather than execute an instruction the processor lacks.
  bool MayRunCpuid() const;
  void set_cpuid_switched_on() { cpuid_switched_on_ = true; }

 private:
  Library();

  std::unique_ptr<VirtualProcessor> virtual_processor_;
  std::unique_ptr<cpuid::ProcessorPort> own_port_;  // the host's, or one that runs nothing
  std::unique_ptr<cpuid::Identification> identification_;
  std::array<char, 256> text_buffer_{};
  std::int16_t exit_code_ = 0;
  bool cpuid_switched_on_ = false;
  std::mutex mutex_;
};

}  // namespace vx::procid16
