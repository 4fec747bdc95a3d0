// The reference database: for each machine profile, the entry that Add this system commits on
// that virtual PC, written as a database file the import reads. The program's own start-up and
// collection make every entry, so the file follows the code.
#pragma once

#include <filesystem>
#include <memory>
#include <span>
#include <string>
#include <string_view>

#include "database/system_entry.h"
#include "pc/profile/profile.h"

namespace vx::tools {

inline constexpr std::string_view kReferenceSubmitter = "VELOXTAR virtual PC";
// The file name the database is written under before it replaces the target; a DOS name.
inline constexpr std::string_view kReferenceScratchName = "REFERENC.INI";

struct ReferenceMachine {
  std::string label;  // the profile's file name without ".ini", or "default"
  pc::MachineProfile profile;
};

// "Profile <label> of the VELOXTAR virtual PC: <machine name>"
std::string ReferenceDescription(const ReferenceMachine& machine);

// The entry Add this system commits on a fresh boot of the machine, with the reference's
// Description and Submitter; none (and `error` said) when the machine does not boot or the
// benchmark does not load.
std::unique_ptr<database::SystemEntry> ReferenceEntry(const ReferenceMachine& machine,
                                                      std::string& error);

// Writes every machine's entry to `file`, replacing it only once the whole file is written.
// False with `error` said when a machine fails, two machines give entries the database holds
// as duplicates, or the file cannot be written.
bool WriteReferenceDatabase(std::span<const ReferenceMachine> machines,
                            const std::filesystem::path& file, std::string& error);

}  // namespace vx::tools
