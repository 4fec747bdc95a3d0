// The program's only result.
#pragma once

namespace vx {

enum class ExitCode : int {
  kNormal = 0,             // end of the interactive mode
  kFatal = 1,              // a fatal message was logged
  kStarfieldRefused = 2,   // COSMOTEST on a monochrome adapter or without memory
  kStarfieldFinished = 3,  // COSMOTEST ended by a key
  kProfileOnce = 4,        // after -i
  kProfileContinuous = 5,  // after -l, and after the protected-mode refusal
  kHostFile = 6,           // a host file (machine profile, standard output) failed
  kHelp = 10,              // after the help text
};

}  // namespace vx
