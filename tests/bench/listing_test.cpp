// The assembled bodies against their listings: every instruction, in order, with its operand
// forms, prefixes and encodings, read back with ndisasm.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "bench/image.h"
#include "disassembly.h"

namespace vx::bench {
namespace {

using testing::Disassemble;
using testing::Instruction;

// Checks the assembled bench code byte by byte and instruction by instruction, without running it.
// RowsFile expands a compact fixture into a flat list of expected instructions, while Normalise
// rewrites disassembled code into the same notation, with named data and jump targets as
// instruction indices, so the two can be compared as strings. The parameterised body tests use
// both, and also compare the copies of each body and their encodings. The remaining tests look at
// what surrounds the bodies: the timer calls, the delays between port accesses and the Score
// loops. Those scan a fixed window of bytes from a symbol and stop at the first return.
struct Expected {
  std::string text;
  int row = 0;
};

// Strips spaces only; tabs and other white space stay. Text that is empty or all spaces gives an
// empty string.
std::string Trim(std::string_view text) {
  const auto first = text.find_first_not_of(' ');
  if (first == std::string_view::npos) return {};
  const auto last = text.find_last_not_of(' ');
  return std::string(text.substr(first, last - first + 1));
}

// Splits at " ; " outside parentheses.
std::vector<std::string> SplitItems(const std::string& row) {
  std::vector<std::string> items;
  // Parenthesis depth keeps a group whole: "a ; (b ; c) *2" gives "a" and "(b ; c) *2". The group
  // is split later, when ExpandItem removes its parentheses and calls Expand.
  int depth = 0;
  std::size_t begin = 0;
  for (std::size_t i = 0; i < row.size(); ++i) {
    if (row[i] == '(') ++depth;
    if (row[i] == ')') --depth;
    if (depth == 0 && row.compare(i, 3, " ; ") == 0) {
      items.push_back(Trim(row.substr(begin, i - begin)));
      begin = i + 3;
      // Together with the loop's own increment this steps over the three characters of the
      // separator.
      i += 2;
    }
  }
  // The text after the last separator is always added, so a row without separators gives one item.
  items.push_back(Trim(row.substr(begin)));
  return items;
}

// Reads a fixture once, in its constructor, and holds the expanded instructions. Rows are expanded
// as they are read, so the forms a row uses must stand above it in the file.
class RowsFile {
 public:
  explicit RowsFile(const std::string& name) {
    std::ifstream in(std::string(VX_SOURCE_DIR) + "/tests/bench/fixtures/" + name);
    // This failure does not stop the constructor: a file that cannot be opened leaves an object
    // with no rows and no instructions.
    EXPECT_TRUE(in.good()) << name;
    std::string line;
    bool in_template = false;
    int row = 0;
    while (std::getline(in, line)) {
      // Blank lines and "#" lines are dropped before counting, so they do not shift the row
      // numbers shown in failure messages.
      if (line.empty() || line[0] == '#') continue;
      // "= forms16" opens a template block and a lone "=" closes it. Lines between them define
      // forms and are not counted as rows.
      if (line == "= forms16") {
        in_template = true;
        continue;
      }
      if (line == "=") {
        in_template = false;
        continue;
      }
      if (in_template) {
        // Each template line replaces the list, so the last one before a row applies. The "forms "
        // lines below add to theirs instead.
        forms16_ = SplitItems(line);
        continue;
      }
      if (line.starts_with("forms ")) {
        for (auto& form : SplitItems(line.substr(6))) ea_forms_.push_back(form);
        continue;
      }
      ++row;
      ExpandRow(line, row);
    }
  }

  // The reference points into this object, so the RowsFile must outlive its use.
  const std::vector<Expected>& instructions() const { return instructions_; }
  int rows() const { return rows_; }

 private:
  // One row: its items expanded, then its labels and "skip" targets resolved to indices.
  void ExpandRow(const std::string& line, int row) {
    rows_ = row;
    std::vector<std::string> texts;
    Expand(line, texts);
    // Labels belong to a single row: the map starts empty for each one, and the same label may be
    // used again in another row.
    std::map<std::string, std::size_t> labels;
    // Indices count from the start of the whole body, not of the row, to agree with those
    // Normalise gives. If 40 instructions came before, the third text of this row has index 42.
    const std::size_t base = instructions_.size();
    for (std::size_t i = 0; i < texts.size(); ++i) {
      static const std::regex kLabel(R"(^(L\d+): (.*)$)");
      std::smatch match;
      if (std::regex_match(texts[i], match, kLabel)) {
        // The label must be stored before the text is overwritten, because the match refers into
        // that string. All labels are collected before any jump is resolved, so that jumps can go
        // forward.
        labels[match[1]] = base + i;
        texts[i] = match[2];
      }
    }
    for (std::size_t i = 0; i < texts.size(); ++i) {
      static const std::regex kJump(R"(^(j\w+|loop|jmp short) (L\d+|skip)$)");
      std::smatch match;
      std::string text = texts[i];
      if (std::regex_match(text, match, kJump)) {
        const std::string target = match[2];
        // "skip" jumps over exactly one instruction: from index 10 it goes to 12.
        std::size_t index = base + i + 2;
        if (target != "skip") {
          EXPECT_TRUE(labels.count(target)) << "row " << row << ": " << target;
          // An unknown label has already been reported above; the lookup then yields index 0 and
          // expansion goes on.
          index = labels[target];
        }
        text = std::string(match[1]) + " @" + std::to_string(index);
      }
      instructions_.push_back({text, row});
    }
  }

  // Expand and ExpandItem call each other, so groups and repeats may be nested to any depth.
  void Expand(const std::string& text, std::vector<std::string>& out) {
    for (const std::string& item : SplitItems(text)) ExpandItem(item, out);
  }

  void ExpandItem(const std::string& item, std::vector<std::string>& out) {
    // A trailing "*n" repeats the item before it: "nop *3" gives three instructions, and "(a ; b)
    // *2" gives a, b, a, b.
    static const std::regex kRepeat(R"(^(.*) \*(\d+)$)");
    std::smatch match;
    if (std::regex_match(item, match, kRepeat)) {
      for (int i = 0; i < std::stoi(match[2]); ++i) ExpandItem(match[1], out);
      return;
    }
    if (item.starts_with("(") && item.ends_with(")")) {
      Expand(item.substr(1, item.size() - 2), out);
      return;
    }
    if (item.starts_with("forms16 ")) {
      const std::string op = item.substr(8);
      // The first two characters of each template stand for the operation and are replaced by it.
      // A template "OP ax,bx" under "forms16 add" would become "add ax,bx".
      for (const std::string& form : forms16_) out.push_back(op + form.substr(2));
      return;
    }
    static const std::regex kEach(R"(^each (\w+) (\S+)$)");
    if (std::regex_match(item, match, kEach)) {
      const std::string reg = match[1];
      // A "-" means no segment prefix. Otherwise the prefix is pasted in as written, so it has to
      // include its colon.
      const std::string segment = match[2] == "-" ? "" : std::string(match[2]);
      // Every form gives a load and then a store, so one "each" item adds twice as many
      // instructions as there are forms.
      for (const std::string& form : ea_forms_) {
        out.push_back("mov " + reg + ",[" + segment + form + "]");
        out.push_back("mov [" + segment + form + "]," + reg);
      }
      return;
    }
    out.push_back(item);
  }

  std::vector<std::string> forms16_;
  std::vector<std::string> ea_forms_;
  std::vector<Expected> instructions_;
  int rows_ = 0;
};

// The disassembler's text with the work data named and jump targets as instruction indices.
std::vector<std::string> Normalise(const std::vector<Instruction>& code) {
  const BenchImage& image = BenchImage::Embedded();
  const std::map<std::uint32_t, std::string> data = {
      {image.Offset(Symbol::kScratchWord), "W"},
      {image.Offset(Symbol::kScratchByte), "B"},
      {image.Offset(Symbol::kBlockAPointer), "BlockAPointer"},
      {image.Offset(Symbol::kBlockBPointer), "BlockBPointer"},
      {image.Offset(Symbol::kVideoPointer), "VideoPointer"},
      {image.Offset(Symbol::kWorkBuffer), "WorkBuffer"}};
  const std::map<std::uint32_t, std::string> stubs = {
      {image.Offset(Symbol::kNearReturn), "NearReturn"},
      {image.Offset(Symbol::kFarReturn), "FarReturn"},
      {image.Offset(Symbol::kInterruptReturn), "InterruptReturn"}};
  // Holds only addresses at which an instruction of this range starts. A jump into the middle of
  // one, or out of the range, is therefore shown as "outside".
  std::map<std::uint32_t, std::size_t> index_of;
  for (std::size_t i = 0; i < code.size(); ++i) index_of[code[i].address] = i;

  std::vector<std::string> result;
  static const std::regex kDirect(R"(\[((?:[cdes]s:)?)0x([0-9a-f]+)\])");
  static const std::regex kNear(R"(^(j\w+|loop|jmp short|call) 0x([0-9a-f]+)$)");
  static const std::regex kFar(R"(^call 0x0:0x([0-9a-f]+)$)");
  for (const Instruction& instruction : code) {
    std::string text = instruction.text;
    std::smatch match;
    if (std::regex_match(text, match, kFar)) {
      const auto found = stubs.find(std::stoul(match[1], nullptr, 16));
      // A call to an address that is not one of the stubs becomes "?", so it cannot pass for a
      // named one.
      text = "call far " + (found == stubs.end() ? std::string("?") : found->second);
    } else if (std::regex_match(text, match, kNear)) {
      const std::uint32_t target = std::stoul(match[2], nullptr, 16);
      const std::string op = match[1];
      if (op == "call") {
        const auto found = stubs.find(target);
        text = "call " + (found == stubs.end() ? std::string("?") : found->second);
      } else {
        const auto found = index_of.find(target);
        text = op + " @" + (found == index_of.end() ? "outside" : std::to_string(found->second));
      }
    } else if (std::regex_search(text, match, kDirect)) {
      // Only an exact symbol offset gets a name. With W at 0x1234, "mov ax,[es:0x1234]" becomes
      // "mov ax,[es:W]", while other addresses stay as numbers.
      const auto found = data.find(std::stoul(match[2], nullptr, 16));
      if (found != data.end()) {
        text = std::string(match.prefix()) + "[" + std::string(match[1]) + found->second + "]" +
               std::string(match.suffix());
      }
    }
    result.push_back(text);
  }
  return result;
}

// One body with its fixture and the number of instructions expected after expansion. The number is
// stated separately so that fixture and code cannot both lose an instruction unnoticed.
struct BodyCase {
  Body body;
  const char* fixture;
  std::size_t instructions;
};

// GoogleTest finds this overload by its name and prints the fixture's name for a parameter instead
// of its raw bytes.
void PrintTo(const BodyCase& body_case, std::ostream* out) { *out << body_case.fixture; }

class BodyListing : public ::testing::TestWithParam<BodyCase> {};

TEST_P(BodyListing, BareCopyFollowsTheListingInstructionByInstruction) {
  const BodyCase& param = GetParam();
  const RowsFile rows(param.fixture);
  const auto actual =
      Normalise(Disassemble(BenchImage::Embedded().Range(param.body, BodyCopy::kBare)));
  const auto& expected = rows.instructions();
  // Both sizes are checked before the loop, which indexes both lists up to the fixture's length.
  ASSERT_EQ(expected.size(), param.instructions) << "fixture " << param.fixture;
  ASSERT_EQ(actual.size(), param.instructions);
  for (std::size_t i = 0; i < expected.size(); ++i) {
    // Stops at the first difference, since one extra or absent instruction would shift all that
    // follow.
    ASSERT_EQ(actual[i], expected[i].text)
        << "instruction " << i << " in row " << expected[i].row << " of " << param.fixture;
  }
}

TEST_P(BodyListing, TimedAndScorePassCopiesAreTheSameCode) {
  const BenchImage& image = BenchImage::Embedded();
  // The copies lie at different addresses, so their raw text could differ at jumps. Normalised
  // text holds indices and names instead and can be compared directly.
  const auto bare = Normalise(Disassemble(image.Range(GetParam().body, BodyCopy::kBare)));
  for (const BodyCopy copy : {BodyCopy::kTimed, BodyCopy::kScorePass}) {
    const BodyRange range = image.Range(GetParam().body, copy);
    EXPECT_EQ(Normalise(Disassemble(range)), bare);
    const BodyRange bare_range = image.Range(GetParam().body, BodyCopy::kBare);
    // Equal text could still hide a longer encoding of the same instruction, so the lengths in
    // bytes are compared too.
    EXPECT_EQ(range.end - range.start, bare_range.end - bare_range.start);
  }
}

// The range of a displacement byte that the processor sign-extends: 127 and -128 fit, 128 needs a
// full word.
bool Fits8(long value) { return value >= -128 && value <= 127; }

TEST_P(BodyListing, ShortestStandardEncodings) {
  static const std::regex kAccumulatorImmediate(
      R"(^(add|or|adc|sbb|and|sub|xor|cmp|test) (ax|al),0x[0-9a-f]+$)");
  static const std::regex kAccumulatorDirect(
      R"(^mov (ax|al),\[(es:)?(0x[0-9a-f]+|W|B)\]$|^mov \[(es:)?(0x[0-9a-f]+|W|B)\],(ax|al)$)");
  static const std::regex kDisplacement(
      R"(\[(?:[cdes]s:)?(?:bx|bp|si|di)(?:\+(?:si|di))?([+-])0x([0-9a-f]+)\])");
  static const std::regex kRegisterOnly(R"(\[(?:[cdes]s:)?(bx|bp|si|di)(\+(si|di))?\])");
  const auto code = Disassemble(BenchImage::Embedded().Range(GetParam().body, BodyCopy::kBare));
  const auto names = Normalise(code);
  for (std::size_t i = 0; i < code.size(); ++i) {
    std::size_t at = 0;
    // Steps over segment overrides (26, 2E, 36, 3E) and repeat prefixes (F2, F3), so that `at` is
    // the opcode and, where there is one, `at + 1` the ModRM byte.
    while (at < code[i].bytes.size() &&
           (code[i].bytes[at] == 0x26 || code[i].bytes[at] == 0x2E || code[i].bytes[at] == 0x36 ||
            code[i].bytes[at] == 0x3E || code[i].bytes[at] == 0xF2 || code[i].bytes[at] == 0xF3)) {
      ++at;
    }
    ASSERT_LT(at, code[i].bytes.size());
    const std::uint8_t opcode = code[i].bytes[at];
    const std::string& text = names[i];
    if (std::regex_match(text, kAccumulatorImmediate)) {
      // The accumulator forms of the eight arithmetic operations lie below 40h with low bits 4 for
      // AL and 5 for AX, as in 04h ADD AL and 3Dh CMP AX. TEST has A8h and A9h.
      const bool short_form = (opcode < 0x40 && (opcode & 0x07) >= 4 && (opcode & 0x07) <= 5) ||
                              opcode == 0xA8 || opcode == 0xA9;
      EXPECT_TRUE(short_form) << i << ": " << text;
    }
    if (std::regex_match(text, kAccumulatorDirect)) {
      // A0h to A3h are the MOV forms between AL or AX and a direct address, which need no ModRM
      // byte.
      EXPECT_TRUE(opcode >= 0xA0 && opcode <= 0xA3) << i << ": " << text;
    }
    std::smatch match;
    if (std::regex_search(text, match, kDisplacement)) {
      ASSERT_LT(at + 1, code[i].bytes.size());
      long value = std::stol(match[2], nullptr, 16);
      if (match[1] == "-") value = -value;
      // The top two bits of ModRM give the displacement's size: 1 for a byte, 2 for a word. So
      // +0x7f must give 1 and +0x80 must give 2.
      const int mod = code[i].bytes[at + 1] >> 6;
      EXPECT_EQ(mod, Fits8(value) ? 1 : 2) << i << ": " << text;
    } else if (std::regex_search(text, match, kRegisterOnly) &&
               text.find("[bp") == std::string::npos) {
      // Mod 0 means no displacement bytes. Operands starting with "[bp" are left out because BP
      // alone has no such form: its place in mod 0 encodes a direct address.
      EXPECT_EQ(code[i].bytes[at + 1] >> 6, 0) << i << ": " << text;
    }
  }
}

std::string BodyName(const ::testing::TestParamInfo<BodyCase>& param_info) {
  // Indexed by the value of Body, so the order here must follow the enumerators.
  static const char* const kBodyNames[] = {"MemoryTest", "MemEATest", "VidramTest", "OpcodeTest",
                                           "Game3DTest"};
  return kBodyNames[static_cast<int>(param_info.param.body)];
}

// The numbers count expanded instructions, not rows: the 11 rows of memory_test.rows give 30.
INSTANTIATE_TEST_SUITE_P(Bodies, BodyListing,
                         ::testing::Values(BodyCase{Body::kMemoryTest, "memory_test.rows", 30},
                                           BodyCase{Body::kMemEATest, "mem_ea_test.rows", 392},
                                           BodyCase{Body::kVidramTest, "vidram_test.rows", 20},
                                           BodyCase{Body::kOpcodeTest, "opcode_test.rows", 407},
                                           BodyCase{Body::k3DGameTest, "game3d_test.rows", 463}),
                         BodyName);

TEST(BodyListing, RowCountsMatchTheListings) {
  EXPECT_EQ(RowsFile("memory_test.rows").rows(), 11);
  EXPECT_EQ(RowsFile("vidram_test.rows").rows(), 3);
  EXPECT_EQ(RowsFile("opcode_test.rows").rows(), 43);
  EXPECT_EQ(RowsFile("game3d_test.rows").rows(), 16);
}

// Nothing runs between the timer's start frame and the body or between the body and the stop
// frame: the instruction before a timed body is the POPF of the start frame, the one after it
// the PUSHF of the stop frame.
TEST(TimedFrame, BodyFollowsTheStartFrameAndPrecedesTheStopFrame) {
  const BenchImage& image = BenchImage::Embedded();
  const auto bytes = image.bytes();
  for (std::size_t body = 0; body < kBodyCount; ++body) {
    const BodyRange range = image.Range(static_cast<Body>(body), BodyCopy::kTimed);
    ASSERT_GE(range.start, 5);
    // PUSHF ; CLI ; CALL PrecisionTimerStart ; POPF
    EXPECT_EQ(bytes[range.start - 6], 0x9C);
    EXPECT_EQ(bytes[range.start - 5], 0xFA);
    EXPECT_EQ(bytes[range.start - 4], 0xE8);
    // A near call's target is the address after the call plus a little-endian word, modulo 65536.
    // The call ends at start - 1: with start 0x200 and a displacement of 0xFF01, 0x1FF + 0xFF01
    // wraps to 0x0100.
    const auto start_call =
        std::uint16_t(range.start - 1 + (bytes[range.start - 3] | bytes[range.start - 2] << 8));
    EXPECT_EQ(start_call, image.Offset(Symbol::kPrecisionTimerStart));
    EXPECT_EQ(bytes[range.start - 1], 0x9D);
    // PUSHF ; CLI ; CALL PrecisionTimerStop ; POPF
    EXPECT_EQ(bytes[range.end], 0x9C);
    EXPECT_EQ(bytes[range.end + 1], 0xFA);
    EXPECT_EQ(bytes[range.end + 2], 0xE8);
    // The same sum for the call at end + 2, whose three bytes end at end + 5.
    const auto stop_call =
        std::uint16_t(range.end + 5 + (bytes[range.end + 3] | bytes[range.end + 4] << 8));
    EXPECT_EQ(stop_call, image.Offset(Symbol::kPrecisionTimerStop));
    EXPECT_EQ(bytes[range.end + 5], 0x9D);
  }
}

// The timer's port accesses, each with the number of prefetch-flushing delays (a short jump to
// the next instruction) run since the access before it, up to the routine's first return.
struct PortAccess {
  std::string text;
  int delays_before = 0;
};

// Reads the code in address order without following calls or jumps. Delays after the last access
// are not reported.
std::vector<PortAccess> PortAccesses(Symbol routine) {
  const std::uint16_t start = BenchImage::Embedded().Offset(routine);
  std::vector<PortAccess> accesses;
  int delays = 0;
  for (const Instruction& instruction : Disassemble({start, std::uint16_t(start + 160)})) {
    if (instruction.text == "ret") break;
    // Compared by its bytes, since the text of a short jump contains an address that differs at
    // each place.
    if (instruction.bytes == std::vector<std::uint8_t>{0xEB, 0x00}) {
      ++delays;
    } else if (instruction.text.starts_with("in ") || instruction.text.starts_with("out ")) {
      accesses.push_back({instruction.text, delays});
      delays = 0;
    }
  }
  return accesses;
}

// Port 40h carries the count of timer channel 0, and port 43h takes the control bytes.
bool IsCountAccess(const PortAccess& access) {
  return access.text == "out 0x40,al" || access.text == "in al,0x40";
}

class TimerDelays : public ::testing::TestWithParam<Symbol> {};

// Every port access is separated from the one before by at least one delay, and a control
// byte is followed by three before the next count access.
TEST_P(TimerDelays, ThreeBetweenAControlByteAndTheNextCountAccess) {
  const auto accesses = PortAccesses(GetParam());
  ASSERT_FALSE(accesses.empty());
  // Begins at the second access, as the first has none before it to be separated from.
  for (std::size_t i = 1; i < accesses.size(); ++i) {
    EXPECT_GE(accesses[i].delays_before, 1) << i << ": " << accesses[i].text;
  }
  int controls = 0;
  for (std::size_t i = 0; i < accesses.size(); ++i) {
    if (accesses[i].text != "out 0x43,al") continue;
    ++controls;
    int delays = 0;
    std::size_t next = i + 1;
    for (; next < accesses.size(); ++next) {
      // Delays add up across other accesses in between: one delay before such an access and two
      // before the count access make three.
      delays += accesses[next].delays_before;
      if (IsCountAccess(accesses[next])) break;
    }
    // The search ran off the end if `next` equals the size, meaning that no count access followed.
    ASSERT_LT(next, accesses.size()) << "no count access after control byte " << i;
    EXPECT_EQ(delays, 3) << "after control byte " << i;
  }
  // Without this a routine with no control byte at all would pass, the loop having checked
  // nothing.
  EXPECT_GE(controls, 1);
}

INSTANTIATE_TEST_SUITE_P(Routines, TimerDelays,
                         ::testing::Values(Symbol::kPrecisionTimerStart,
                                           Symbol::kPrecisionTimerStop, Symbol::kReferenceStart,
                                           Symbol::kReferenceStop),
                         [](const auto& param_info) {
                           switch (param_info.param) {
                             case Symbol::kPrecisionTimerStart:
                               return "Start";
                             case Symbol::kPrecisionTimerStop:
                               return "Stop";
                             case Symbol::kReferenceStart:
                               return "ReferenceStart";
                             // Stands for kReferenceStop. A further symbol in the list needs a
                             // case of its own, or two tests would get the same name.
                             default:
                               return "ReferenceStop";
                           }
                         });

TEST(TimerDelays, TenAfterTheFirstProgrammingOfAStart) {
  const auto accesses = PortAccesses(Symbol::kPrecisionTimerStart);
  // The exact number of accesses fixes which one index 3 refers to below.
  ASSERT_EQ(accesses.size(), 6u);
  EXPECT_EQ(accesses[3].text, "out 0x43,al");
  EXPECT_EQ(accesses[3].delays_before, 10);
}

// The reference pair carries the real timing's fixed cost: the reference start is the real
// start's second programming with its return, and both stops begin alike up to the latch.
TEST(TimerDelays, ReferencePairIsEnteredAndLeftLikeTheRealOne) {
  // The encodings, which hold no absolute address here: delays jump to the next instruction.
  using Code = std::vector<std::vector<std::uint8_t>>;
  // Collects the bytes of each instruction up to and including the first return, so the return
  // takes part in the comparison.
  const auto code = [](Symbol routine) {
    const std::uint16_t start = BenchImage::Embedded().Offset(routine);
    Code result;
    for (const Instruction& instruction : Disassemble({start, std::uint16_t(start + 160)})) {
      result.push_back(instruction.bytes);
      if (instruction.text == "ret") break;
    }
    return result;
  };
  const Code start = code(Symbol::kPrecisionTimerStart);
  // Searches whole instructions, so an FAh byte inside an operand is not taken for CLI. The
  // reference start must equal everything after the first CLI.
  const auto cli = std::find(start.begin(), start.end(), std::vector<std::uint8_t>{0xFA});
  ASSERT_NE(cli, start.end());
  EXPECT_EQ(code(Symbol::kReferenceStart), Code(cli + 1, start.end()));
  const Code latch = {{0x30, 0xC0}, {0xE6, 0x43}};  // xor al,al ; out 43h,al
  for (const Symbol stop : {Symbol::kPrecisionTimerStop, Symbol::kReferenceStop}) {
    const Code head = code(stop);
    ASSERT_GE(head.size(), 2u);
    EXPECT_EQ(Code(head.begin(), head.begin() + 2), latch);
  }
}

// The Score loop between two passes: CALL ScorePass, one compare of TickCount, the count, back.
TEST(ScoreLoop, CallsNothingButScorePass) {
  const BenchImage& image = BenchImage::Embedded();
  for (const Symbol loop : {Symbol::kQuickScoreLoop, Symbol::kFingerprintScoreLoop}) {
    const std::uint16_t start = image.Offset(loop);
    const auto code = Disassemble({start, std::uint16_t(start + 80)});
    int calls = 0;
    // Counts calls as they stand in the code, not as often as they run, up to the far return.
    for (const auto& instruction : code) {
      if (instruction.text == "retf") break;
      if (instruction.text.starts_with("call")) {
        ++calls;
        // Skips "call " and reads the hexadecimal target, which the disassembler has already
        // worked out from the displacement.
        EXPECT_EQ(std::stoul(instruction.text.substr(5), nullptr, 16),
                  image.Offset(Symbol::kScorePass));
      }
    }
    EXPECT_EQ(calls, 1);
  }
}

}  // namespace
}  // namespace vx::bench
