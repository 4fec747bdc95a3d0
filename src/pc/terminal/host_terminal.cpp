#include "pc/terminal/host_terminal.h"

#include <curses.h>
#include <langinfo.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <clocale>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "pc/terminal/cp437.h"
#include "pc/terminal/key_delivery.h"
#include "pc/terminal/key_parser.h"

namespace vx::pc {

namespace {

// How long the rest of a key sequence may take after its ESC.
constexpr int kSequenceWaitMs = 30;
// Graphics use at most one braille dot per pixel of a 640x200 screen.
constexpr int kMaxGraphicsColumns = 320;
constexpr int kMaxGraphicsRows = 50;

volatile std::sig_atomic_t resized = 0;
extern "C" void OnWindowChange(int) { resized = 1; }

// Standard input as keys; shared by both kinds of terminal.
class InputReader {
 public:
  InputReader(KeySink& sink) : delivery_(sink), is_tty_(isatty(STDIN_FILENO) == 1) {}

  // `blind`: the user cannot see the screen, so the keys read are dropped, not acted on.
  void Pump(int wait_ms, bool blind = false) {
    if (blind) delivery_.Drop();
    delivery_.Deliver();
    if (eof_) return;
    // While keys are still waiting for the PC, reading more only piles them up.
    if (delivery_.waiting() > 0 && !is_tty_) return;
    for (bool first = true;; first = false) {
      const int wait = first ? wait_ms : (parser_.pending() ? kSequenceWaitMs : 0);
      pollfd fd{STDIN_FILENO, POLLIN, 0};
      const int ready = poll(&fd, 1, wait);
      if (ready < 0 && errno == EINTR) continue;
      if (ready <= 0) break;
      std::array<char, 4096> buffer{};
      const ssize_t count = read(STDIN_FILENO, buffer.data(), buffer.size());
      if (count < 0 && (errno == EINTR || errno == EAGAIN)) continue;
      if (count <= 0) {
        eof_ = true;
        delivery_.Add(parser_.Flush());
        delivery_.EndInput();
        break;
      }
      delivery_.Add(parser_.Feed({buffer.data(), static_cast<std::size_t>(count)}));
      if (!is_tty_) break;  // a pipe is read a buffer at a time, as the PC takes the keys
    }
    // A lone ESC with nothing after it is the Esc key.
    if (parser_.pending() && is_tty_) delivery_.Add(parser_.Flush());
    if (blind) delivery_.Drop();
    delivery_.Deliver();
  }

  bool ended() const { return delivery_.end_delivered(); }

 private:
  KeyDelivery delivery_;
  KeyParser parser_;
  bool is_tty_;
  bool eof_ = false;
};

// A terminal on standard input without ncurses still has to give keys one at a time, unechoed.
class KeyboardMode {
 public:
  KeyboardMode() {
    if (isatty(STDIN_FILENO) != 1 || tcgetattr(STDIN_FILENO, &saved_) != 0) return;
    termios raw = saved_;
    raw.c_lflag &= static_cast<tcflag_t>(~(ICANON | ECHO));
    raw.c_cc[VMIN] = 1;
    raw.c_cc[VTIME] = 0;
    active_ = tcsetattr(STDIN_FILENO, TCSANOW, &raw) == 0;
  }
  ~KeyboardMode() {
    if (active_) tcsetattr(STDIN_FILENO, TCSANOW, &saved_);
  }
  KeyboardMode(const KeyboardMode&) = delete;
  KeyboardMode& operator=(const KeyboardMode&) = delete;

 private:
  termios saved_{};
  bool active_ = false;
};

// No terminal on standard output: keys only.
class QuietTerminal : public HostTerminal {
 public:
  explicit QuietTerminal(KeySink& sink) : input_(sink) {}
  void Pump(int wait_ms) override { input_.Pump(wait_ms); }
  void Invalidate() override {}
  bool drawing() const override { return false; }
  bool input_ended() const override { return input_.ended(); }

 private:
  KeyboardMode keyboard_mode_;
  InputReader input_;
};

enum class ColourDepth : std::uint8_t { kNone, kEight, kSixteen, k256, kDirect };

// The PC's 16 colours as the colour adapters show them.
constexpr std::array<int, 16> kRgb = {0x000000, 0x0000AA, 0x00AA00, 0x00AAAA, 0xAA0000, 0xAA00AA,
                                      0xAA5500, 0xAAAAAA, 0x555555, 0x5555FF, 0x55FF55, 0x55FFFF,
                                      0xFF5555, 0xFF55FF, 0xFFFF55, 0xFFFFFF};
// The same in the xterm 256-colour palette (cube and grey ramp).
constexpr std::array<short, 16> kXterm256 = {16,  19, 34, 37, 124, 127, 130, 248,
                                             240, 63, 83, 87, 203, 207, 227, 231};
// PC colour order (blue, green, red bits) to the ANSI order (red, green, blue bits).
constexpr std::array<short, 8> kAnsi = {COLOR_BLACK, COLOR_BLUE,    COLOR_GREEN,  COLOR_CYAN,
                                        COLOR_RED,   COLOR_MAGENTA, COLOR_YELLOW, COLOR_WHITE};

// Terminals of the xterm family take a window title; others could show its bytes instead.
bool TerminalHasTitle() {
  const char* type = std::getenv("TERM");
  if (type == nullptr) return false;
  const std::string_view name(type);
  for (const std::string_view family :
       {"xterm", "screen", "tmux", "rxvt", "alacritty", "foot", "kitty", "wezterm", "vte", "gnome",
        "konsole", "putty", "st-"}) {
    if (name.substr(0, family.size()) == family) return true;
  }
  return false;
}

// The terminal's own device, when standard output goes elsewhere; closed with the terminal.
struct CloseFile {
  void operator()(std::FILE* file) const { std::fclose(file); }
};
using OwnedFile = std::unique_ptr<std::FILE, CloseFile>;

class CursesTerminal : public HostTerminal {
 public:
  // `output` is where the screen is drawn: standard output, or `device` when that is owned.
  CursesTerminal(ScreenSource& source, KeySink& sink, SCREEN* screen, std::FILE* output,
                 OwnedFile device)
      : source_(source),
        input_(sink),
        screen_(screen),
        output_(output),
        device_(std::move(device)) {
    cbreak();
    noecho();
    nonl();
    keypad(stdscr, FALSE);
    leaveok(stdscr, FALSE);
    SetUpColours();
    std::signal(SIGWINCH, OnWindowChange);
  }
  ~CursesTerminal() override {
    std::signal(SIGWINCH, SIG_DFL);
    endwin();
    delscreen(screen_);
    if (!title_.empty()) WriteControl(kPopTitle);
  }
  CursesTerminal(const CursesTerminal&) = delete;
  CursesTerminal& operator=(const CursesTerminal&) = delete;

  void Pump(int wait_ms) override {
    // The screen is brought up to date first, so keys are taken only when the user sees it.
    Refresh();
    input_.Pump(wait_ms, too_small_);
    Refresh();
    UpdateTitle();
  }
  void Invalidate() override {
    valid_ = false;
    shown_ = Frame{};
    clearok(stdscr, TRUE);
  }
  bool drawing() const override { return true; }
  bool input_ended() const override { return input_.ended(); }

 private:
  // xterm's title stack: the user's title is saved before the first change and put back at
  // the end.
  static constexpr std::string_view kPushTitle = "\x1b[22;0t";
  static constexpr std::string_view kPopTitle = "\x1b[23;0t";

  void WriteControl(std::string_view text) {
    std::fwrite(text.data(), 1, text.size(), output_);
    std::fflush(output_);
  }

  void UpdateTitle() {
    if (!titles_) return;
    const std::string title = source_.title();
    if (title.empty() || title == title_) return;
    if (title_.empty()) WriteControl(kPushTitle);
    title_ = title;
    WriteControl("\x1b]2;" + title_ + "\x07");
  }

  void Refresh() {
    if (resized) {
      resized = 0;
      winsize size{};
      if (ioctl(fileno(output_), TIOCGWINSZ, &size) == 0 && size.ws_row > 0 && size.ws_col > 0) {
        resizeterm(size.ws_row, size.ws_col);
      }
      Invalidate();
    }
    const std::uint64_t counter = source_.change_counter();
    if (valid_ && counter == last_counter_) return;
    last_counter_ = counter;
    Draw();
  }

  void SetUpColours() {
    if (!has_colors() || start_color() == ERR) return;
    if (COLORS >= 0x1000000 && COLOR_PAIRS >= 257) {
      depth_ = ColourDepth::kDirect;
    } else if (COLORS >= 256 && COLOR_PAIRS >= 257) {
      depth_ = ColourDepth::k256;
    } else if (COLORS >= 16 && COLOR_PAIRS >= 257) {
      depth_ = ColourDepth::kSixteen;
    } else if (COLOR_PAIRS >= 65) {
      depth_ = ColourDepth::kEight;
    } else {
      return;
    }
    const int count = depth_ == ColourDepth::kEight ? 8 : 16;
    for (int foreground = 0; foreground < count; ++foreground) {
      for (int background = 0; background < count; ++background) {
        init_extended_pair(1 + foreground * count + background, Colour(foreground),
                           Colour(background));
      }
    }
  }

  int Colour(int pc) const {
    switch (depth_) {
      case ColourDepth::kDirect:
        return kRgb[static_cast<std::size_t>(pc)];
      case ColourDepth::k256:
        return kXterm256[static_cast<std::size_t>(pc)];
      case ColourDepth::kSixteen:
        return kAnsi[static_cast<std::size_t>(pc & 7)] + (pc & 8);
      default:
        return kAnsi[static_cast<std::size_t>(pc & 7)];
    }
  }

  // The curses attributes and colour pair of a cell.
  std::pair<attr_t, short> Look(const FrameCell& cell) const {
    attr_t attributes = A_NORMAL;
    short pair = 0;
    if (cell.blink) attributes |= A_BLINK;
    if (cell.underline) attributes |= A_UNDERLINE;
    switch (depth_) {
      case ColourDepth::kDirect:
      case ColourDepth::k256:
      case ColourDepth::kSixteen:
        pair = static_cast<short>(1 + cell.foreground * 16 + cell.background);
        break;
      case ColourDepth::kEight:
        pair = static_cast<short>(1 + (cell.foreground & 7) * 8 + (cell.background & 7));
        if (cell.foreground & 8) attributes |= A_BOLD;
        break;
      case ColourDepth::kNone:
        if (cell.foreground & 8) attributes |= A_BOLD;
        if (cell.background != 0 && cell.foreground == 0) attributes |= A_REVERSE;
        break;
    }
    return {attributes, pair};
  }

  void Draw() {
    int lines = 0;
    int columns = 0;
    getmaxyx(stdscr, lines, columns);
    Frame frame;
    if (source_.mode() == ScreenMode::kText) {
      frame = RenderText(source_);
      too_small_ = frame.columns > columns || frame.rows > lines;
      if (too_small_) {
        ShowTooSmall(frame.columns, frame.rows, columns, lines);
        return;
      }
    } else {
      too_small_ = false;
      frame = RenderGraphics(source_, std::min(columns, kMaxGraphicsColumns),
                             std::min(lines, kMaxGraphicsRows));
    }
    if (!valid_ || frame.columns != shown_.columns || frame.rows != shown_.rows) {
      erase();
      shown_ = Frame{};
    }
    for (int row = 0; row < frame.rows; ++row) {
      if (RowEqual(frame, shown_, row)) continue;
      DrawRow(frame, row);
    }
    if (frame.cursor.visible) {
      curs_set(1);
      move(frame.cursor.row, frame.cursor.column);
    } else {
      curs_set(0);
    }
    refresh();
    shown_ = std::move(frame);
    valid_ = true;
  }

  static bool RowEqual(const Frame& a, const Frame& b, int row) {
    if (a.columns != b.columns || row >= b.rows) return false;
    const auto begin = static_cast<std::ptrdiff_t>(row * a.columns);
    return std::equal(a.cells.begin() + begin, a.cells.begin() + begin + a.columns,
                      b.cells.begin() + begin);
  }

  void DrawRow(const Frame& frame, int row) {
    int column = 0;
    while (column < frame.columns) {
      const auto look = Look(frame.at(column, row));
      std::string run;
      const int start = column;
      while (column < frame.columns && Look(frame.at(column, row)) == look) {
        run += EncodeUtf8(frame.at(column, row).glyph);
        ++column;
      }
      attr_set(look.first, look.second, nullptr);
      mvaddstr(row, start, run.c_str());
    }
    attr_set(A_NORMAL, 0, nullptr);
  }

  void ShowTooSmall(int needed_columns, int needed_rows, int columns, int lines) {
    erase();
    attr_set(A_BOLD, 0, nullptr);
    const std::string message = TooSmallMessage(needed_columns, needed_rows, columns, lines);
    // Broken into lines that fit, in the middle of what there is.
    std::vector<std::string> pieces;
    std::string rest = message;
    const std::size_t width = static_cast<std::size_t>(std::max(columns, 1));
    while (rest.size() > width) {
      std::size_t cut = rest.rfind(' ', width);
      if (cut == std::string::npos || cut == 0) cut = width;
      pieces.push_back(rest.substr(0, cut));
      rest.erase(0, cut == width ? cut : cut + 1);
    }
    pieces.push_back(rest);
    const int top = std::max(0, (lines - static_cast<int>(pieces.size())) / 2);
    for (std::size_t i = 0; i < pieces.size() && top + static_cast<int>(i) < lines; ++i) {
      const int left = std::max(0, (columns - static_cast<int>(pieces[i].size())) / 2);
      mvaddstr(top + static_cast<int>(i), left, pieces[i].c_str());
    }
    attr_set(A_NORMAL, 0, nullptr);
    curs_set(0);
    refresh();
    shown_ = Frame{};
    valid_ = true;
  }

  ScreenSource& source_;
  InputReader input_;
  SCREEN* screen_;
  std::FILE* output_;
  OwnedFile device_;
  bool titles_ = TerminalHasTitle();
  std::string title_;  // what the title shows now; empty until it was first set
  ColourDepth depth_ = ColourDepth::kNone;
  Frame shown_;
  bool valid_ = false;
  bool too_small_ = false;
  std::uint64_t last_counter_ = 0;
};

// Glyphs need a UTF-8 locale; the user's is taken when it is one.
void UseUtf8Locale() {
  std::setlocale(LC_ALL, "");
  const char* codeset = nl_langinfo(CODESET);
  if (codeset != nullptr && std::strcmp(codeset, "UTF-8") == 0) return;
  if (std::setlocale(LC_CTYPE, "C.UTF-8") == nullptr) std::setlocale(LC_CTYPE, "C.utf8");
}

}  // namespace

std::string TooSmallMessage(int needed_columns, int needed_rows, int columns, int rows) {
  return "The PC's screen needs a terminal of at least " + std::to_string(needed_columns) + "x" +
         std::to_string(needed_rows) + " characters; this one has " + std::to_string(columns) +
         "x" + std::to_string(rows) + ". Please make it larger.";
}

std::unique_ptr<HostTerminal> OpenHostTerminal(ScreenSource& source, KeySink& sink) {
  std::FILE* output = stdout;
  OwnedFile device;
  // Output sent elsewhere while someone types at the terminal: the screen goes to the terminal
  // itself, so that no key acts on a screen nobody sees.
  if (isatty(STDOUT_FILENO) != 1 && isatty(STDIN_FILENO) == 1) {
    device.reset(std::fopen("/dev/tty", "w"));
    if (device) output = device.get();
  }
  if (isatty(fileno(output)) == 1) {
    UseUtf8Locale();
    // The user's terminal type first; an unknown one falls back on common descriptions.
    for (const char* type :
         {static_cast<const char*>(nullptr), "xterm-256color", "xterm", "vt100"}) {
      if (SCREEN* screen = newterm(type, output, stdin); screen != nullptr) {
        set_term(screen);
        return std::make_unique<CursesTerminal>(source, sink, screen, output, std::move(device));
      }
    }
  }
  return std::make_unique<QuietTerminal>(sink);
}

std::unique_ptr<HostTerminal> OpenKeyboardOnly(KeySink& sink) {
  return std::make_unique<QuietTerminal>(sink);
}

}  // namespace vx::pc
