/*
 * Turns console output in code page 437 into UTF-8 and passes it to a host stream. Each byte goes
 * through a 256-entry table, except carriage return and line feed, which steer the line. A
 * carriage return is held back until the next byte shows whether it belongs to a line end; that
 * one flag is the state shared by Write, Flush and the destructor. Because the flag lives in the
 * object, a pair split over two Write calls is still joined.
 */
#include "shell/host_echo.h"

#include <array>

namespace vx {

namespace {

// Byte 0 shows as a blank; 01h-1Fh and 7Fh are the PC's graphic characters, not controls.
constexpr std::array<std::string_view, 256> kCp437 = {
    " ",
    "\xE2\x98\xBA",
    "\xE2\x98\xBB",
    "\xE2\x99\xA5",
    "\xE2\x99\xA6",
    "\xE2\x99\xA3",
    "\xE2\x99\xA0",
    "\xE2\x80\xA2",  // 00h
    "\xE2\x97\x98",
    "\xE2\x97\x8B",
    "\xE2\x97\x99",
    "\xE2\x99\x82",
    "\xE2\x99\x80",
    "\xE2\x99\xAA",
    "\xE2\x99\xAB",
    "\xE2\x98\xBC",  // 08h
    "\xE2\x96\xBA",
    "\xE2\x97\x84",
    "\xE2\x86\x95",
    "\xE2\x80\xBC",
    "\xC2\xB6",
    "\xC2\xA7",
    "\xE2\x96\xAC",
    "\xE2\x86\xA8",  // 10h
    "\xE2\x86\x91",
    "\xE2\x86\x93",
    "\xE2\x86\x92",
    "\xE2\x86\x90",
    "\xE2\x88\x9F",
    "\xE2\x86\x94",
    "\xE2\x96\xB2",
    "\xE2\x96\xBC",  // 18h
    " ",
    "!",
    "\"",
    "#",
    "$",
    "%",
    "&",
    "'",  // 20h
    "(",
    ")",
    "*",
    "+",
    ",",
    "-",
    ".",
    "/",  // 28h
    "0",
    "1",
    "2",
    "3",
    "4",
    "5",
    "6",
    "7",  // 30h
    "8",
    "9",
    ":",
    ";",
    "<",
    "=",
    ">",
    "?",  // 38h
    "@",
    "A",
    "B",
    "C",
    "D",
    "E",
    "F",
    "G",  // 40h
    "H",
    "I",
    "J",
    "K",
    "L",
    "M",
    "N",
    "O",  // 48h
    "P",
    "Q",
    "R",
    "S",
    "T",
    "U",
    "V",
    "W",  // 50h
    "X",
    "Y",
    "Z",
    "[",
    "\\",
    "]",
    "^",
    "_",  // 58h
    "`",
    "a",
    "b",
    "c",
    "d",
    "e",
    "f",
    "g",  // 60h
    "h",
    "i",
    "j",
    "k",
    "l",
    "m",
    "n",
    "o",  // 68h
    "p",
    "q",
    "r",
    "s",
    "t",
    "u",
    "v",
    "w",  // 70h
    "x",
    "y",
    "z",
    "{",
    "|",
    "}",
    "~",
    "\xE2\x8C\x82",  // 78h
    "\xC3\x87",
    "\xC3\xBC",
    "\xC3\xA9",
    "\xC3\xA2",
    "\xC3\xA4",
    "\xC3\xA0",
    "\xC3\xA5",
    "\xC3\xA7",  // 80h
    "\xC3\xAA",
    "\xC3\xAB",
    "\xC3\xA8",
    "\xC3\xAF",
    "\xC3\xAE",
    "\xC3\xAC",
    "\xC3\x84",
    "\xC3\x85",  // 88h
    "\xC3\x89",
    "\xC3\xA6",
    "\xC3\x86",
    "\xC3\xB4",
    "\xC3\xB6",
    "\xC3\xB2",
    "\xC3\xBB",
    "\xC3\xB9",  // 90h
    "\xC3\xBF",
    "\xC3\x96",
    "\xC3\x9C",
    "\xC2\xA2",
    "\xC2\xA3",
    "\xC2\xA5",
    "\xE2\x82\xA7",
    "\xC6\x92",  // 98h
    "\xC3\xA1",
    "\xC3\xAD",
    "\xC3\xB3",
    "\xC3\xBA",
    "\xC3\xB1",
    "\xC3\x91",
    "\xC2\xAA",
    "\xC2\xBA",  // A0h
    "\xC2\xBF",
    "\xE2\x8C\x90",
    "\xC2\xAC",
    "\xC2\xBD",
    "\xC2\xBC",
    "\xC2\xA1",
    "\xC2\xAB",
    "\xC2\xBB",  // A8h
    "\xE2\x96\x91",
    "\xE2\x96\x92",
    "\xE2\x96\x93",
    "\xE2\x94\x82",
    "\xE2\x94\xA4",
    "\xE2\x95\xA1",
    "\xE2\x95\xA2",
    "\xE2\x95\x96",  // B0h
    "\xE2\x95\x95",
    "\xE2\x95\xA3",
    "\xE2\x95\x91",
    "\xE2\x95\x97",
    "\xE2\x95\x9D",
    "\xE2\x95\x9C",
    "\xE2\x95\x9B",
    "\xE2\x94\x90",  // B8h
    "\xE2\x94\x94",
    "\xE2\x94\xB4",
    "\xE2\x94\xAC",
    "\xE2\x94\x9C",
    "\xE2\x94\x80",
    "\xE2\x94\xBC",
    "\xE2\x95\x9E",
    "\xE2\x95\x9F",  // C0h
    "\xE2\x95\x9A",
    "\xE2\x95\x94",
    "\xE2\x95\xA9",
    "\xE2\x95\xA6",
    "\xE2\x95\xA0",
    "\xE2\x95\x90",
    "\xE2\x95\xAC",
    "\xE2\x95\xA7",  // C8h
    "\xE2\x95\xA8",
    "\xE2\x95\xA4",
    "\xE2\x95\xA5",
    "\xE2\x95\x99",
    "\xE2\x95\x98",
    "\xE2\x95\x92",
    "\xE2\x95\x93",
    "\xE2\x95\xAB",  // D0h
    "\xE2\x95\xAA",
    "\xE2\x94\x98",
    "\xE2\x94\x8C",
    "\xE2\x96\x88",
    "\xE2\x96\x84",
    "\xE2\x96\x8C",
    "\xE2\x96\x90",
    "\xE2\x96\x80",  // D8h
    "\xCE\xB1",
    "\xC3\x9F",
    "\xCE\x93",
    "\xCF\x80",
    "\xCE\xA3",
    "\xCF\x83",
    "\xC2\xB5",
    "\xCF\x84",  // E0h
    "\xCE\xA6",
    "\xCE\x98",
    "\xCE\xA9",
    "\xCE\xB4",
    "\xE2\x88\x9E",
    "\xCF\x86",
    "\xCE\xB5",
    "\xE2\x88\xA9",  // E8h
    "\xE2\x89\xA1",
    "\xC2\xB1",
    "\xE2\x89\xA5",
    "\xE2\x89\xA4",
    "\xE2\x8C\xA0",
    "\xE2\x8C\xA1",
    "\xC3\xB7",
    "\xE2\x89\x88",  // F0h
    "\xC2\xB0",
    "\xE2\x88\x99",
    "\xC2\xB7",
    "\xE2\x88\x9A",
    "\xE2\x81\xBF",
    "\xC2\xB2",
    "\xE2\x96\xA0",
    "\xC2\xA0",  // F8h
};

}  // namespace

// The table has one entry for each value of an unsigned char, so no range check is needed. The
// views point at string literals and stay valid for the whole run.
std::string_view Cp437ToUtf8(unsigned char byte) { return kCp437[byte]; }

// Flushing here sends out a carriage return that is still held and would otherwise be lost. It
// writes to the stream, so the stream must outlive this object.
HostEcho::~HostEcho() { Flush(); }

// Builds the whole converted text first and hands it to the stream in one piece. It does not flush
// the stream, so a caller that needs the text to show at once must call Flush.
void HostEcho::Write(std::string_view text) {
  std::string utf8;
  // This is a lower bound: a byte can become up to three bytes of UTF-8, and the string then grows
  // by itself.
  utf8.reserve(text.size());
  for (const char byte : text) {
    // The held carriage return is settled before the current byte is looked at. "A\r\nB" comes out
    // as "A\nB", while in "10%\r20%" the return is written just before the "2", so the second
    // figure overwrites the first.
    if (carriage_return_pending_) {
      carriage_return_pending_ = false;
      if (byte == '\n') {
        utf8 += '\n';
        // The line feed has been used up as part of the pair; without this jump it would be
        // written a second time below.
        continue;
      }
      // The current byte is still to be handled after this. In "\r\r\n" the first return is
      // written here, the second becomes the held one, and the line feed then completes it, giving
      // "\r\n".
      utf8 += '\r';
    }
    if (byte == '\r') {
      // Nothing is written yet, so text ending in a carriage return leaves it waiting for the next
      // Write or Flush.
      carriage_return_pending_ = true;
    } else if (byte == '\n') {
      utf8 += '\n';
    } else {
      // The two line-control bytes never get here, so their graphic entries are reachable only by
      // calling Cp437ToUtf8 directly. The cast matters because char may be signed: 80h to FFh must
      // index 128 to 255.
      utf8 += Cp437ToUtf8(static_cast<unsigned char>(byte));
    }
  }
  out_ << utf8;
}

void HostEcho::Flush() {
  // A line that is about to be overwritten must reach its start before anything else shows.
  if (carriage_return_pending_) {
    // Clearing the flag keeps the return from being written twice. A line feed that arrives after
    // this flush is then written as a line end of its own, following the return already sent.
    carriage_return_pending_ = false;
    out_ << '\r';
  }
  out_.flush();
}

}  // namespace vx
