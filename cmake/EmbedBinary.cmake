# Writes the bytes of INPUT as a C++ array named k<SYMBOL>Image into OUTPUT.
file(READ ${INPUT} content HEX)
string(LENGTH "${content}" hex_length)
math(EXPR size "${hex_length} / 2")
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${content}")
string(REGEX REPLACE "((0x..,){16})" "\\1\n" bytes "${bytes}")
file(WRITE ${OUTPUT}
  "// Generated from ${INPUT}; do not edit.\n#include <cstddef>\n#include <cstdint>\n\n"
  "namespace vx::images {\n"
  "extern const std::uint8_t k${SYMBOL}Image[] = {\n${bytes}\n};\n"
  "extern const std::size_t k${SYMBOL}ImageSize = ${size};\n"
  "}  // namespace vx::images\n")
