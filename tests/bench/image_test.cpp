/*
 * Checks the embedded benchmark image in two ways. The layout tests make sure that the code bodies
 * lie inside it and that cells in use during a run stay clear of the memory the bodies write. The
 * parser tests damage or shorten a copy of the image and expect Parse to refuse it.
 */
#include "bench/image.h"

#include <gtest/gtest.h>

#include <set>
#include <vector>

namespace vx::bench {
namespace {

// A writable copy, so that a test can damage bytes without touching the shared embedded image.
std::vector<std::uint8_t> EmbeddedCopy() {
  const auto bytes = BenchImage::Embedded().bytes();
  return {bytes.begin(), bytes.end()};
}

TEST(BenchImage, EmbeddedImageIsUsable) {
  const BenchImage& image = BenchImage::Embedded();
  EXPECT_FALSE(image.bytes().empty());
  EXPECT_EQ(image.Offset(Symbol::kWorkBuffer) % 2, 0);
  // Every body copy lies inside the image and is not empty.
  for (std::size_t body = 0; body < kBodyCount; ++body) {
    for (std::size_t copy = 0; copy < kBodyCopyCount; ++copy) {
      const BodyRange range = image.Range(Body(body), BodyCopy(copy));
      EXPECT_LT(range.start, range.end);
      EXPECT_LE(range.end, image.bytes().size());
    }
  }
}

// MemEATest loads and stores back words at these offsets; a cell that the tick handler or the
// engine writes meanwhile would have the write undone.
TEST(BenchImage, CellsWrittenWhileBodiesRunAreNotTouchedByMemEATest) {
  const BenchImage& image = BenchImage::Embedded();
  const unsigned buffer = image.Offset(Symbol::kWorkBuffer);
  std::set<unsigned> touched;
  // Each base and displacement pair touches a word, hence two bytes, and the sum wraps at 64 KB as
  // a 16-bit address does. Base 0101h with displacement 0101h touches 0202h and 0203h.
  for (const unsigned base : {buffer, 2 * buffer, 0x0101u}) {
    for (const unsigned displacement : {0u, 1u, 0x0101u}) {
      touched.insert((base + displacement) & 0xFFFF);
      touched.insert((base + displacement + 1) & 0xFFFF);
    }
  }
  for (const Symbol cell :
       {Symbol::kTickCount, Symbol::kSavedTickVector, Symbol::kScoreCount, Symbol::kTimedCount,
        Symbol::kReferenceCount, Symbol::kTimerOverflow, Symbol::kSavedInterruptFlag,
        Symbol::kBlockAPointer, Symbol::kBlockBPointer, Symbol::kVideoPointer}) {
    const unsigned at = image.Offset(cell);
    // Four bytes are checked for each cell, enough for a far pointer; for a smaller cell this also
    // covers the bytes after it.
    for (unsigned byte = at; byte < at + 4; ++byte) {
      EXPECT_FALSE(touched.count(byte)) << "cell " << int(cell) << " at " << at;
    }
  }
}

TEST(BenchImage, WorkBufferHoldsBothBlocksClearOfTheOtherData) {
  const BenchImage& image = BenchImage::Embedded();
  const unsigned begin = image.Offset(Symbol::kWorkBuffer);
  for (std::size_t symbol = 0; symbol < std::size_t(Symbol::kCount); ++symbol) {
    const unsigned at = image.Offset(Symbol(symbol));
    if (Symbol(symbol) == Symbol::kWorkBuffer) continue;
    // The reserved range is 515 bytes long: a symbol at begin + 514 fails, one at begin + 515
    // passes.
    EXPECT_FALSE(at >= begin && at < begin + 515) << symbol;
  }
}

struct Corruption {
  // Becomes part of the test's name, so it must be unique and made of letters, digits and
  // underscores.
  const char* name;
  std::size_t at;
  std::uint8_t value;
};

class CorruptImage : public ::testing::TestWithParam<Corruption> {};

// One changed byte in an otherwise good image must be enough for a refusal.
TEST_P(CorruptImage, IsRefused) {
  auto bytes = EmbeddedCopy();
  bytes[GetParam().at] = GetParam().value;
  EXPECT_FALSE(BenchImage::Parse(bytes).has_value());
}

INSTANTIATE_TEST_SUITE_P(Header, CorruptImage,
                         ::testing::Values(Corruption{"magic", 0, 'X'}, Corruption{"version", 4, 2},
                                           Corruption{"symbol_count", 6, 3},
                                           Corruption{"symbol_table", 9, 0xFF},
                                           Corruption{"relocation_count", 11, 0x40},
                                           Corruption{"relocation_table", 13, 0xFF}),
                         [](const auto& param_info) { return param_info.param.name; });

TEST(BenchImage, TruncatedOrOutOfRangeImagesAreRefused) {
  auto bytes = EmbeddedCopy();
  // The untouched copy must parse first, or the refusals below would prove nothing about the
  // damage.
  EXPECT_TRUE(BenchImage::Parse(bytes).has_value());
  EXPECT_FALSE(BenchImage::Parse(std::span(bytes).first(10)).has_value());
  EXPECT_FALSE(BenchImage::Parse(std::span(bytes).first(bytes.size() / 2)).has_value());
  // A symbol pointing past the end.
  const std::size_t table = bytes[8] | bytes[9] << 8;
  // Bytes 8 and 9 hold the symbol table's offset, low byte first. Overwriting the table's first
  // word makes that symbol point to FFFFh while the header stays intact.
  bytes[table] = 0xFF;
  bytes[table + 1] = 0xFF;
  EXPECT_FALSE(BenchImage::Parse(bytes).has_value());
}

}  // namespace
}  // namespace vx::bench
