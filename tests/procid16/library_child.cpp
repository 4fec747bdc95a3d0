/*
 * Runs a test body against a freshly loaded library in a forked child and carries the answers back
 * through a pipe. RunInChild makes the pipes and forks; the child sets its environment, loads the
 * library, looks up the exports and runs the body, then sends a status byte and the raw Report.
 * The parent reads until the child's ends close, collects the exit status and turns the message
 * into a ChildResult. The environment must be in place before dlopen, because the library
 * identifies the machine as it loads. AskEveryExport is the ready-made body.
 */
#include "library_child.h"

#include <dlfcn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>

namespace vx::procid16::testing {
namespace {

// Ends at end of file, which comes only when no process holds the write end any more; a read error
// ends it too, with what has arrived so far.
std::string ReadAll(int fd) {
  std::string data;
  char buffer[4096];
  for (;;) {
    const ssize_t got = read(fd, buffer, sizeof buffer);
    if (got <= 0) break;
    data.append(buffer, static_cast<std::size_t>(got));
  }
  return data;
}

// A pipe may take fewer bytes than offered, so the rest is offered again. On an error it gives up,
// and the parent notices the short message.
void WriteAll(int fd, const void* data, std::size_t size) {
  const char* bytes = static_cast<const char*>(data);
  while (size > 0) {
    const ssize_t put = write(fd, bytes, size);
    if (put <= 0) return;
    bytes += put;
    size -= static_cast<std::size_t>(put);
  }
}

// The child's message: a status byte (1 loaded, 0 not), then the report or the failure text.
[[noreturn]] void Child(int out, const std::string& library,
                        const std::map<std::string, std::string>& environment,
                        const std::function<void(const Exports&, Report&)>& body) {
  // A value inherited from the shell that runs the tests would otherwise choose the machine for a
  // test that names none.
  unsetenv("VELOXTAR_MACHINE");
  for (const auto& [name, value] : environment) setenv(name.c_str(), value.c_str(), 1);
  // Ends the child, so the code after a call to it never runs with a null handle or symbol. The
  // exit code is 0 even so: the status byte tells the parent that loading failed, and a non-zero
  // code is left to mean a broken child.
  auto fail = [out](const std::string& why) {
    const char status = 0;
    WriteAll(out, &status, 1);
    WriteAll(out, why.data(), why.size());
    _exit(0);
  };
  void* handle = dlopen(library.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (handle == nullptr) fail(std::string("dlopen: ") + dlerror());
  Exports exports{};
  auto find = [&](auto& function, const char* name) {
    void* symbol = dlsym(handle, name);
    if (symbol == nullptr) fail(std::string("no export ") + name);
    // The cast takes its type from the field, so the signature declared in Exports is the one
    // used. Nothing checks it against the library.
    function = reinterpret_cast<std::remove_reference_t<decltype(function)>>(symbol);
  };
  find(exports.WEP, "WEP");
  find(exports.CPU_TYPE, "CPU_TYPE");
  find(exports.FPU_TYPE, "FPU_TYPE");
  find(exports.CPU_SPEED, "CPU_SPEED");
  find(exports.NCPU_SPEED, "NCPU_SPEED");
  find(exports.FCPU_SPEED, "FCPU_SPEED");
  find(exports.GETCPUID, "GETCPUID");
  find(exports.CXCPUIDENABLE, "CXCPUIDENABLE");
  find(exports.GETCPU, "GETCPU");
  find(exports.GETFPU, "GETFPU");
  find(exports.GETVENDORSTRING, "GETVENDORSTRING");
  find(exports.GETSTEPPINGINFO, "GETSTEPPINGINFO");
  find(exports.GETCPUFEATURES, "GETCPUFEATURES");
  find(exports.GETEXTRAFLAGS, "GETEXTRAFLAGS");
  find(exports.GETCPUSERIALNUMBER, "GETCPUSERIALNUMBER");
  find(exports.GETVERSION, "GETVERSION");
  Report report;
  body(exports, report);
  const char status = 1;
  WriteAll(out, &status, 1);
  // Raw bytes are enough because both ends are the same program with the same layout. Report must
  // therefore hold no pointers or strings that own memory.
  WriteAll(out, &report, sizeof report);
  // Skips the exit handlers and the flushing of stdio buffers copied from the test program by the
  // fork, which could otherwise print its pending output twice.
  _exit(0);
}

// Copies at most 255 characters, so the last byte stays zero and AsString finds an end. A longer
// text is cut.
void Copy(Text& into, const char* text) {
  into.fill('\0');
  std::strncpy(into.data(), text, into.size() - 1);
}

}  // namespace

std::string AsString(const Text& text) { return std::string(text.data()); }

ChildResult RunInChild(const std::string& library,
                       const std::map<std::string, std::string>& environment,
                       const std::function<void(const Exports&, Report&)>& body) {
  ChildResult result;
  int out[2], err[2];
  if (pipe(out) != 0 || pipe(err) != 0) {
    result.failure = "no pipe";
    return result;
  }
  const pid_t child = fork();
  if (child == 0) {
    close(out[0]);
    close(err[0]);
    dup2(err[1], 2);
    close(err[1]);
    Child(out[1], library, environment, body);
  }
  // The parent has to drop its own write ends first, or ReadAll would wait forever for an end of
  // file.
  close(out[1]);
  close(err[1]);
  const std::string message = ReadAll(out[0]);
  result.err = ReadAll(err[0]);
  close(out[0]);
  close(err[0]);
  int status = 0;
  waitpid(child, &status, 0);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0 || message.empty()) {
    result.failure = "the child ended with status " + std::to_string(status) + ": " + result.err;
  } else if (message[0] == 0) {
    result.failure = message.substr(1);
  } else if (message.size() != 1 + sizeof(Report)) {
    result.failure = "a short report";
  } else {
    std::memcpy(&result.report, message.data() + 1, sizeof(Report));
    result.loaded = true;
  }
  return result;
}

// Texts may come back in a shared buffer, so each is copied before the next call can overwrite it.
// The accessors come before CPU_TYPE, which may change what they return.
void AskEveryExport(const Exports& e, Report& r) {
  r.cpu_at_load = e.GETCPU();
  r.fpu_at_load = e.GETFPU();
  r.extra_flags = e.GETEXTRAFLAGS();
  const char* vendor = e.GETVENDORSTRING();
  Copy(r.vendor, vendor);
  r.stepping_info = e.GETSTEPPINGINFO();
  r.features = e.GETCPUFEATURES();
  const char* serial = e.GETCPUSERIALNUMBER();
  Copy(r.serial, serial);
  const char* first = e.CPU_TYPE();
  Copy(r.cpu_type, first);
  const char* second = e.CPU_TYPE();
  r.cpu_type_twice_in_one_buffer = first == second && AsString(r.cpu_type) == second;
  const char* fpu = e.FPU_TYPE();
  Copy(r.fpu_type, fpu);
  // True when the FPU name came back at the same address and the earlier CPU pointer now reads as
  // the FPU name.
  r.fpu_type_took_its_buffer = fpu == first && AsString(r.fpu_type) == first;
  r.every_text_in_one_buffer = vendor == first && serial == first;
  r.cpu_speed = e.CPU_SPEED();
  r.ncpu_speed = e.NCPU_SPEED();
  r.fcpu_speed = e.FCPU_SPEED();
  e.GETCPUID(0, r.cpuid0.data());
  e.GETCPUID(1, r.cpuid1.data());
  r.version = e.GETVERSION();
  r.wep = e.WEP(0);
  e.CXCPUIDENABLE();
  Copy(r.cpu_type_after_enable, e.CPU_TYPE());
}

}  // namespace vx::procid16::testing
