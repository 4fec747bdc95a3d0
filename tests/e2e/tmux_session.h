// The real program in a terminal of its own: a tmux server on a private socket runs it in a
// fresh working folder; the test types at it and reads the pane back. When the program ends
// its exit status lands in a file and the pane stays, so the last screen can still be read.
#pragma once

#include <unistd.h>

#include <array>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <thread>

namespace vx::testing {

inline std::string RunShell(const std::string& command) {
  std::string output;
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) return output;
  std::array<char, 4096> buffer{};
  while (std::fgets(buffer.data(), buffer.size(), pipe) != nullptr) output += buffer.data();
  pclose(pipe);
  return output;
}

// Single quotes for sh.
inline std::string Quoted(const std::string& text) {
  std::string quoted = "'";
  for (const char c : text) {
    if (c == '\'') {
      quoted += "'\\''";
    } else {
      quoted.push_back(c);
    }
  }
  return quoted + "'";
}

inline std::string ReadFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

class TmuxSession {
 public:
  static constexpr std::string_view kStatusFile = ".exit-status";

  // `folder` is emptied and made the working folder; `environment` is a list of NAME=value
  // words put before the command.
  TmuxSession(const std::string& name, const std::filesystem::path& folder)
      : socket_("vx-e2e-" + name + "-" + std::to_string(getpid())), folder_(folder) {
    std::error_code ignored;
    std::filesystem::remove_all(folder_, ignored);
    std::filesystem::create_directories(folder_, ignored);
  }
  ~TmuxSession() { Tmux("kill-server"); }
  TmuxSession(const TmuxSession&) = delete;
  TmuxSession& operator=(const TmuxSession&) = delete;

  // Whether tmux can run a session here at all.
  static bool Available() {
    if (RunShell("command -v tmux").empty()) return false;
    const std::string socket = "vx-e2e-probe-" + std::to_string(getpid());
    RunShell("tmux -L " + socket + " -f /dev/null new-session -d -s probe 'sleep 5' 2>/dev/null");
    const bool up =
        RunShell("tmux -L " + socket + " has-session -t probe 2>/dev/null && echo up").find("up") !=
        std::string::npos;
    RunShell("tmux -L " + socket + " kill-server 2>/dev/null");
    return up;
  }

  void Start(const std::string& program, const std::string& arguments = "",
             const std::string& environment = "") {
    const std::string script = "cd " + Quoted(folder_.string()) +
                               " && env -u VELOXTAR_MACHINE TERM=xterm-256color " + environment +
                               " " + Quoted(program) + " " + arguments + "; echo $? > " +
                               std::string(kStatusFile) + "; exec sleep 600";
    Tmux("-f /dev/null new-session -d -s vx -x 80 -y " + std::to_string(rows_) + " " +
         Quoted(script));
  }
  // The terminal's height for the next Start (80 columns always).
  void SetRows(int rows) { rows_ = rows; }
  // The title the program gave the terminal.
  std::string Title() {
    std::string title = Tmux("display -p -t vx '#{pane_title}'");
    if (!title.empty() && title.back() == '\n') title.pop_back();
    return title;
  }

  // Keys by tmux name (Escape, Enter, Up...) or a single character.
  void Key(const std::string& key) { Tmux("send-keys -t vx " + Quoted(key)); }
  // Text typed literally.
  void Type(const std::string& text) { Tmux("send-keys -t vx -l " + Quoted(text)); }

  std::string Screen() { return Tmux("capture-pane -p -t vx"); }

  // Waits a bounded while until the pane shows the text.
  bool WaitFor(const std::string& text, std::chrono::seconds limit = std::chrono::seconds(30)) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < deadline) {
      if (Screen().find(text) != std::string::npos) return true;
      if (exit_status() && Screen().find(text) == std::string::npos) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
  }
  // Waits until the pane no longer shows the text.
  bool WaitForNo(const std::string& text, std::chrono::seconds limit = std::chrono::seconds(30)) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < deadline) {
      if (Screen().find(text) == std::string::npos) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
  }
  // Waits until the program has ended; its exit status, or none when it is still running.
  std::optional<int> WaitForExit(std::chrono::seconds limit = std::chrono::seconds(30)) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < deadline) {
      if (const auto status = exit_status()) return status;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return exit_status();
  }
  std::optional<int> exit_status() const {
    const std::string text = ReadFile(folder_ / kStatusFile);
    if (text.empty() || text.back() != '\n') return std::nullopt;
    return std::stoi(text);
  }

  const std::filesystem::path& folder() const { return folder_; }
  std::string File(const std::string& name) const { return ReadFile(folder_ / name); }
  void PutFile(const std::string& name, const std::string& bytes) const {
    std::ofstream(folder_ / name, std::ios::binary) << bytes;
  }

 private:
  std::string Tmux(const std::string& arguments) {
    return RunShell("tmux -L " + socket_ + " " + arguments + " 2>/dev/null");
  }

  std::string socket_;
  std::filesystem::path folder_;
  int rows_ = 25;
};

}  // namespace vx::testing
