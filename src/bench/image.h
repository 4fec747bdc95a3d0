// The benchmark's machine-code image: the bytes assembled from bench.asm and the table at its
// start that names every routine and data cell, so that no address is hard-coded here.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

namespace vx::bench {

// In the order of the image's symbol table.
enum class Symbol : std::uint8_t {
  // far routines
  kMemoryTest,
  kMemEATest,
  kVidramTest,
  kOpcodeTest,
  k3DGameTest,
  kTimerStartFar,
  kTimerStopFar,
  kEmptyTiming,
  kQuickScoreLoop,
  kFingerprintScoreLoop,
  kTickHandler,  // an interrupt handler
  kScorePassFar,
  kRunMemoryTestBody,
  kRunMemEATestBody,
  kRunVidramTestBody,
  kRunOpcodeTestBody,
  kRun3DGameTestBody,
  // the stubs the bodies call
  kNearReturn,
  kFarReturn,
  kInterruptReturn,
  // near routines
  kPrecisionTimerStart,
  kPrecisionTimerStop,
  kReferenceStart,
  kReferenceStop,
  kScorePass,
  // data
  kWorkBuffer,
  kScratchByte,
  kScratchWord,
  kBlockAPointer,
  kBlockBPointer,
  kVideoPointer,
  kSavedInterruptFlag,
  kTimedCount,
  kReferenceCount,
  kTimerOverflow,
  kTickCount,
  kSavedTickVector,
  kScoreCount,
  kCount
};

enum class Body : std::uint8_t { kMemoryTest, kMemEATest, kVidramTest, kOpcodeTest, k3DGameTest };
inline constexpr std::size_t kBodyCount = 5;

// Every body is emitted three times: in its timed test, in ScorePass, and bare.
enum class BodyCopy : std::uint8_t { kTimed, kScorePass, kBare };
inline constexpr std::size_t kBodyCopyCount = 3;

// Offsets of a body's first byte and of the byte after its last instruction.
struct BodyRange {
  std::uint16_t start = 0;
  std::uint16_t end = 0;
};

class BenchImage {
 public:
  // The image built into the program.
  static const BenchImage& Embedded();
  // Checks the header and every offset in it; none when the bytes are not a usable image.
  static std::optional<BenchImage> Parse(std::span<const std::uint8_t> bytes);

  std::span<const std::uint8_t> bytes() const { return bytes_; }
  std::uint16_t Offset(Symbol symbol) const { return symbols_[static_cast<std::size_t>(symbol)]; }
  BodyRange Range(Body body, BodyCopy copy) const;
  // Offsets of the words that must hold the segment the image is loaded at.
  std::span<const std::uint16_t> relocations() const {
    return std::span(relocations_).first(relocation_count_);
  }

 private:
  static constexpr std::size_t kSymbolCount = static_cast<std::size_t>(Symbol::kCount);
  static constexpr std::size_t kRangeWords = kBodyCount * kBodyCopyCount * 2;
  static constexpr std::size_t kMaxRelocations = 64;

  std::span<const std::uint8_t> bytes_;
  std::array<std::uint16_t, kSymbolCount> symbols_{};
  std::array<std::uint16_t, kRangeWords> ranges_{};
  std::array<std::uint16_t, kMaxRelocations> relocations_{};
  std::size_t relocation_count_ = 0;
};

}  // namespace vx::bench
