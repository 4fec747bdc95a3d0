// The system editor: a modal form in which the user corrects or completes the descriptive
// fields of one entry (name, processor and clock, BIOS text, description, submitter, video
// adapter and system). Timings, Score, UID, BIOS date and CRC are not editable.
#pragma once

#include <cstddef>
#include <string_view>

#include "database/database.h"
#include "screens/entry_list.h"
#include "toolkit/toolkit.h"

namespace vx::screens {

inline constexpr int kEditorOk = 3;
inline constexpr int kEditorCancel = 4;
inline constexpr std::size_t kMaxNameField = 128;
inline constexpr std::size_t kMaxCpuField = 60;
inline constexpr std::size_t kMaxSpeedField = 8;
inline constexpr std::size_t kMaxLongField = 254;
inline constexpr std::string_view kEditorNoMemoryText =
    "Not enough memory to keep these changes; shorten them or cancel.";

// True when the user confirmed (the entry then holds the form's values and the database counts
// as changed), false when the user cancelled (nothing changed). Changes the heap cannot hold
// are refused with a message box and the form stays open.
bool EditSystem(toolkit::Toolkit& toolkit, database::Database& database, const EntryList& list,
                int index, bool show_cancel);

}  // namespace vx::screens
