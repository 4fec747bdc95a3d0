#include "screens/editor.h"

#include <algorithm>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "base/text.h"
#include "database/value_conversions.h"
#include "shell/dialogs.h"
#include "toolkit/form.h"
#include "toolkit/window.h"

namespace vx::screens {

namespace {

using database::SystemEntry;
using toolkit::Role;

constexpr int kOkColumn = 55;
constexpr int kMhzColumn = 60;
constexpr std::string_view kMhzText = " MHz";

// What a text field starts with: the blank that stands for "not given" shows as nothing.
std::string Shown(const std::string& text) { return text.size() > 1 ? text : std::string(); }

// A text field of the form, the entry's field it edits and what it showed at first.
struct TextBinding {
  toolkit::TextField* field = nullptr;
  const std::string* current = nullptr;
  std::function<void(SystemEntry&, std::string_view)> store;
  std::string initial;
};

// The heap block a text takes once stored (an empty text is stored as one blank).
std::uint32_t TextBlock(std::string_view text) {
  return (static_cast<std::uint32_t>(std::max<std::size_t>(text.size(), 1)) | 7) + 1;
}

}  // namespace

bool EditSystem(toolkit::Toolkit& toolkit, database::Database& database, const EntryList& list,
                int index, bool show_cancel) {
  if (index < 0 || index >= list.Count()) return false;
  SystemEntry& entry = list.At(index);
  toolkit::Display& display = toolkit.display();
  const int sw = display.columns();
  const int sh = display.rows();
  const int l = sw / 2 - 35;
  const int t = sh / 2 - 8;
  const int f = l + 16;
  const int wide = 74 - f;
  toolkit::Window window(toolkit, toolkit::Rect{l, t, sw / 2 + 35, sh / 2 + 8},
                         toolkit::FrameStyle::kSingle, "Editing System " + entry.UID());

  toolkit::Form form(kEditorCancel);
  std::vector<TextBinding> texts;
  auto add_text = [&](std::string_view label, int column, int row, int width, std::size_t max,
                      const std::string& current, std::string_view hint,
                      std::function<void(SystemEntry&, std::string_view)> store) {
    form.Add<toolkit::Label>(l + 2, row, label, Role::kLabel);
    auto& field = form.Add<toolkit::TextField>(column, row, width, max, Shown(current));
    field.set_hint(hint);
    texts.push_back({&field, &current, std::move(store), field.text()});
  };
  add_text("System", f, t + 1, wide, kMaxNameField, entry.Name(), "Enter system name",
           [](SystemEntry& e, std::string_view s) { e.SetName(s); });
  add_text("CPU", f, t + 2, 28, kMaxCpuField, entry.CPU(), "Enter CPU",
           [](SystemEntry& e, std::string_view s) { e.SetCPU(s); });
  form.Add<toolkit::Label>(f + 29, t + 2, "@", Role::kLabel);
  const std::string speed_text = database::FormatCpuSpeed(entry.CPUspeed);
  auto& speed = form.Add<toolkit::RealField>(f + 31, t + 2, 8, kMaxSpeedField, speed_text);
  speed.set_hint("Enter CPU speed in MHz (fractional ok, like 4.77)");
  const std::string speed_initial = speed.text();
  form.Add<toolkit::Label>(kMhzColumn, t + 2, kMhzText, Role::kLabel);
  add_text("BIOS", f, t + 3, wide, kMaxLongField, entry.BIOSinfo(),
           "You can correct mangled BIOS copyright guesses here",
           [](SystemEntry& e, std::string_view s) { e.SetBIOSinfo(s); });
  add_text("Description", f, t + 4, wide, kMaxLongField, entry.Description(),
           "(Optional) Enter a short description of the system",
           [](SystemEntry& e, std::string_view s) { e.SetDescription(s); });
  add_text("Submitter", f, t + 5, wide, static_cast<std::size_t>(wide), entry.Submitter(),
           "(Optional) Enter the person/handle/email who contributed this entry",
           [](SystemEntry& e, std::string_view s) { e.SetSubmitter(s); });
  add_text("Video Adapter", f, t + 7, wide, kMaxLongField, entry.VideoAdapter(),
           "Enter the exact video adapter",
           [](SystemEntry& e, std::string_view s) { e.SetVideoAdapter(s); });
  std::vector<std::string> systems;
  for (std::size_t i = 1; i < database::kVideoSystemNames.size(); ++i) {
    systems.emplace_back(database::kVideoSystemNames[i]);
  }
  std::optional<std::size_t> selected;
  if (entry.VideoSystem >= 1 && entry.VideoSystem < database::kVideoSystemNames.size()) {
    selected = entry.VideoSystem - 1u;
  }
  // Five items of up to 12 cells inside a frame whose corner is at the stated place.
  auto& video = form.Add<toolkit::RadioGroup>(toolkit::Rect{l + 2, t + 8, l + 15, t + 14},
                                              "Video System", std::move(systems), selected);
  video.set_hint("Pick the basic video subsystem from the list");
  form.Add<toolkit::FormButton>(kOkColumn, t + 10, "   ~O~K   ", kEditorOk, toolkit::AltKey('O'));
  if (show_cancel) {
    form.Add<toolkit::FormButton>(kOkColumn, t + 12, " ~C~ancel ", kEditorCancel,
                                  toolkit::AltKey('C'));
  }
  form.SetHintLine(l + 1, t + 15, window.inner().width());

  for (;;) {
    if (form.Run(toolkit) != kEditorOk) {
      database.log().Log(LogLevel::kInformation, "User aborted changes to " + entry.UID());
      return false;
    }
    // A field left as it was shown keeps the entry's value, so a text longer than its field
    // or a clock with more decimals than the field shows is not cut by a mere OK.
    std::vector<const TextBinding*> changed;
    std::uint32_t footprint = entry.Footprint();
    for (const TextBinding& binding : texts) {
      if (binding.field->text() == binding.initial) continue;
      changed.push_back(&binding);
      footprint = footprint - TextBlock(*binding.current) + TextBlock(binding.field->text());
    }
    // A text that grows is reallocated: its new block is taken while the old one is held.
    if (footprint > entry.Footprint() && footprint > database.platform().HeapLargestFree()) {
      shell::MessageBox(toolkit, database.log(), shell::MessageKind::kError, kEditorNoMemoryText);
      continue;
    }
    // Texts that shrink go first, so the entry never holds more than it will in the end.
    std::stable_sort(changed.begin(), changed.end(),
                     [](const TextBinding* a, const TextBinding* b) {
                       return std::int64_t{TextBlock(a->field->text())} - TextBlock(*a->current) <
                              std::int64_t{TextBlock(b->field->text())} - TextBlock(*b->current);
                     });
    for (const TextBinding* binding : changed) binding->store(entry, binding->field->text());
    if (video.selected()) entry.VideoSystem = static_cast<std::uint8_t>(*video.selected() + 1);
    if (speed.text() != speed_initial) entry.CPUspeed = speed.value().value_or(0);
    database.SetDatabaseChanged(true);
    database.log().Log(LogLevel::kInformation, "User committed changes to " + entry.UID());
    return true;
  }
}

}  // namespace vx::screens
