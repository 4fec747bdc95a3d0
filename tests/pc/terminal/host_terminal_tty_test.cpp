// The ncurses path on a real terminal: the check program runs inside tmux, on a server of its
// own, and the test reads the pane back.
#include <unistd.h>

#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <cstdio>
#include <string>
#include <thread>

namespace {

// Returns what the command printed and drops its exit status. A pipe that cannot be opened gives
// the same empty string as a command that prints nothing, so callers can judge by the text alone.
std::string RunCommand(const std::string& command) {
  std::string output;
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) return output;
  std::array<char, 4096> buffer{};
  while (std::fgets(buffer.data(), buffer.size(), pipe) != nullptr) output += buffer.data();
  pclose(pipe);
  return output;
}

class TmuxPane {
 public:
  // The process id in the socket name keeps test processes that run at the same time on separate
  // servers, and killing the server at the end takes its sessions along.
  TmuxPane() : socket_("vx-terminal-" + std::to_string(getpid())) {}
  ~TmuxPane() { Tmux("kill-server"); }

  std::string Tmux(const std::string& arguments) {
    return RunCommand("tmux -L " + socket_ + " " + arguments + " 2>/dev/null");
  }
  std::string Capture(bool escapes = false) {
    // Here -p prints the pane to standard output, where RunCommand reads it, and -e keeps the
    // colour sequences that are otherwise left out.
    return Tmux(std::string("capture-pane -p") + (escapes ? " -e" : "") + " -t vx");
  }
  // Waits (a bounded while) until the pane shows the text.
  bool WaitFor(const std::string& text, bool escapes = false) {
    // At most 100 looks with 50 ms between them, so about five seconds plus the time tmux itself
    // takes.
    for (int i = 0; i < 100; ++i) {
      if (Capture(escapes).find(text) != std::string::npos) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
  }

 private:
  std::string socket_;
};

TEST(HostTerminalOnATty, DrawsTheScreenTakesKeysAndFollowsResizes) {
  if (RunCommand("command -v tmux").empty()) GTEST_SKIP() << "tmux is not installed";
  TmuxPane pane;
  // First whether tmux works here at all, with a session that certainly stays up.
  pane.Tmux("new-session -d -s probe 'sleep 5'");
  // The echo runs only if has-session succeeds, which turns an exit status into text that
  // RunCommand can return.
  if (pane.Tmux("has-session -t probe && echo up").find("up") == std::string::npos) {
    GTEST_SKIP() << "tmux cannot start a session here";
  }
  pane.Tmux(std::string("new-session -d -s vx -x 100 -y 30 'TERM=xterm-256color ") + VX_TTY_CHECK +
            "'");
  // Nothing below can hold before the check program has drawn its screen, so a failure stops the
  // test here.
  ASSERT_TRUE(pane.WaitFor("Hello")) << pane.Capture();
  const std::string screen = pane.Capture();
  EXPECT_NE(screen.find("\u2554\u2550\u2557 Hello \u2591\u2592\u2593"), std::string::npos);
  EXPECT_NE(screen.find("bottom row"), std::string::npos);
  // Bright white on blue, in the 256-colour palette.
  const std::string coloured = pane.Capture(true);
  // In these sequences 38;5 picks a foreground and 48;5 a background by palette number. The 6x6x6
  // colour cube starts at 16: 231 is 16 + 215, its white corner, and 19 is 16 + 3, a blue without
  // red or green.
  EXPECT_NE(coloured.find("38;5;231"), std::string::npos) << coloured.substr(0, 300);
  EXPECT_NE(coloured.find("48;5;19"), std::string::npos);

  struct KeyCase {
    const char* keys;
    const char* shown;
  };
  // The program writes each code over the last one, so neighbouring cases need different codes: a
  // repeated one would be found on the pane even if the second key were lost.
  for (const KeyCase& c :
       {KeyCase{"Up", "key 4800"}, KeyCase{"M-o", "key 1800"}, KeyCase{"F5", "key 3F00"},
        KeyCase{"BTab", "key 0F00"}, KeyCase{"PageDown", "key 5100"}, KeyCase{"x", "key 2D78"},
        KeyCase{"C-F11", "key 8900"}, KeyCase{"C-F12", "key 8A00"}, KeyCase{"M--", "key 8200"},
        KeyCase{"M-=", "key 8300"}}) {
    pane.Tmux(std::string("send-keys -t vx ") + c.keys);
    EXPECT_TRUE(pane.WaitFor(c.shown)) << c.keys << "\n" << pane.Capture();
  }

  // The source's title becomes the pane's, and follows it.
  EXPECT_EQ(pane.Tmux("display -p -t vx '#{pane_title}'"), "tty check\n");
  pane.Tmux("send-keys -t vx n");
  // The title is not part of the captured pane text, so WaitFor cannot see it and this loop polls
  // it instead.
  for (int i = 0; i < 100 && pane.Tmux("display -p -t vx '#{pane_title}'") != "renamed\n"; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  EXPECT_EQ(pane.Tmux("display -p -t vx '#{pane_title}'"), "renamed\n");

  // 60x20 is too small for the 80x25 screen, so the message takes its place; growing again must
  // bring the screen back without a restart.
  pane.Tmux("resize-window -t vx -x 60 -y 20");
  EXPECT_TRUE(pane.WaitFor("needs a terminal of at least")) << pane.Capture();
  pane.Tmux("resize-window -t vx -x 100 -y 30");
  EXPECT_TRUE(pane.WaitFor("Hello")) << pane.Capture();

  pane.Tmux("send-keys -t vx g");
  // U+2801 is the Braille pattern with just the top left dot, which comes from the pixel plotted
  // at (0, 0).
  EXPECT_TRUE(pane.WaitFor("\u2801")) << pane.Capture();
  pane.Tmux("send-keys -t vx t");
  EXPECT_TRUE(pane.WaitFor("back to text")) << pane.Capture();
  pane.Tmux("send-keys -t vx q");
}

}  // namespace
