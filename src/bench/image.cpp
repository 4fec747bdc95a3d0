/*
 * Checks a benchmark image and turns its header and tables into symbol offsets, body ranges and
 * relocation positions. Parse refuses the image at the first inconsistency, so later lookups can
 * use the stored offsets without further bounds checks. Embedded parses the built-in image once
 * and shares the result.
 */
#include "bench/image.h"

namespace vx::images {
extern const std::uint8_t kBenchImage[];
extern const std::size_t kBenchImageSize;
}  // namespace vx::images

namespace vx::bench {
namespace {

constexpr std::uint8_t kMagic[4] = {'V', 'X', 'B', 'N'};
constexpr std::uint16_t kFormatVersion = 1;
constexpr std::size_t kHeaderBytes = 14;

std::uint16_t WordAt(std::span<const std::uint8_t> bytes, std::size_t offset) {
  // Words are stored low byte first. The caller must make sure that offset + 1 is still inside the
  // bytes.
  return static_cast<std::uint16_t>(bytes[offset] | bytes[offset + 1] << 8);
}

}  // namespace

const BenchImage& BenchImage::Embedded() {
  static const BenchImage image = [] {
    auto parsed = Parse({images::kBenchImage, images::kBenchImageSize});
    // A built-in image that fails to parse becomes an empty one, which Bench::Load then turns
    // down.
    return parsed ? *parsed : BenchImage{};
  }();
  return image;
}

std::optional<BenchImage> BenchImage::Parse(std::span<const std::uint8_t> bytes) {
  // 0x10000 bytes is one full real-mode segment, the most that 16-bit offsets can reach.
  if (bytes.size() < kHeaderBytes || bytes.size() > 0x10000) return std::nullopt;
  for (std::size_t i = 0; i < 4; ++i) {
    if (bytes[i] != kMagic[i]) return std::nullopt;
  }
  if (WordAt(bytes, 4) != kFormatVersion) return std::nullopt;
  const std::size_t symbol_count = WordAt(bytes, 6);
  const std::size_t symbol_table = WordAt(bytes, 8);
  const std::size_t relocation_count = WordAt(bytes, 10);
  const std::size_t relocation_table = WordAt(bytes, 12);
  // One table holds the symbol offsets followed by the range words, so its length must match both
  // together.
  if (symbol_count != kSymbolCount + kRangeWords) return std::nullopt;
  // The sum is formed in size_t, so a table near offset 0xFFFF cannot wrap around and pass.
  if (symbol_table + symbol_count * 2 > bytes.size()) return std::nullopt;
  if (relocation_count > kMaxRelocations) return std::nullopt;
  if (relocation_table + relocation_count * 2 > bytes.size()) return std::nullopt;

  BenchImage image;
  image.bytes_ = bytes;
  for (std::size_t i = 0; i < symbol_count; ++i) {
    const std::uint16_t offset = WordAt(bytes, symbol_table + i * 2);
    // An end offset may point just past the last byte.
    if (offset > bytes.size()) return std::nullopt;
    if (i < kSymbolCount) {
      image.symbols_[i] = offset;
    } else {
      image.ranges_[i - kSymbolCount] = offset;
    }
  }
  for (std::size_t i = 0; i < kRangeWords; i += 2) {
    // Range words come in pairs of start and end; equal values make an empty range and are
    // accepted.
    if (image.ranges_[i] > image.ranges_[i + 1]) return std::nullopt;
  }
  for (std::size_t i = 0; i < relocation_count; ++i) {
    const std::uint16_t offset = WordAt(bytes, relocation_table + i * 2);
    // The whole two-byte word must lie inside the image, because Bench::Load overwrites it with
    // the segment.
    if (std::size_t{offset} + 2 > bytes.size()) return std::nullopt;
    image.relocations_[i] = offset;
  }
  image.relocation_count_ = relocation_count;
  return image;
}

BodyRange BenchImage::Range(Body body, BodyCopy copy) const {
  // Pairs are grouped by body, then by copy: body 1, copy 0 comes after the kBodyCopyCount pairs
  // of body 0, and doubling turns the pair number into a word index.
  const std::size_t index =
      (static_cast<std::size_t>(body) * kBodyCopyCount + static_cast<std::size_t>(copy)) * 2;
  return {ranges_[index], ranges_[index + 1]};
}

}  // namespace vx::bench
