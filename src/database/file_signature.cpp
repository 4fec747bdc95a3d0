/*
 * Fingerprints a file by its presence, size and a 64-bit hash, reading it in 16 KB pieces, so that
 * two readings can be compared with ==.
 */
#include "database/file_signature.h"

#include <array>

namespace vx::database {

FileSignature ReadFileSignature(Platform& platform, std::string_view name) {
  constexpr std::uint64_t kFnvOffset = 0xCBF29CE484222325ULL;
  constexpr std::uint64_t kFnvPrime = 0x100000001B3ULL;
  FileSignature signature;
  signature.present = platform.FileAttributes(name).has_value();
  if (!signature.present) return signature;
  const auto file = platform.OpenFile(name, OpenMode::kRead);
  if (!file) return signature;
  std::array<std::uint8_t, 16384> buffer{};
  std::uint64_t hash = kFnvOffset;
  for (;;) {
    const auto got = platform.ReadFile(*file, buffer);
    // A read error midway returns readable false and hash 0, while size keeps the bytes counted so
    // far.
    if (!got) {
      platform.CloseFile(*file);
      return signature;
    }
    if (*got == 0) break;
    for (std::size_t i = 0; i < *got; ++i) hash = (hash ^ buffer[i]) * kFnvPrime;
    signature.size += *got;
  }
  platform.CloseFile(*file);
  signature.readable = true;
  signature.hash = hash;
  return signature;
}

}  // namespace vx::database
