// One profiled machine: its five timings, its Score and its identity. Texts are never empty
// (an empty text is stored as one blank) and hold at most 255 characters. The entry's record
// and texts are accounted on the program's heap for as long as it lives.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "database/heap_charge.h"
#include "platform/platform.h"

namespace vx::database {

inline constexpr std::string_view kDefaultUid = "UID0";
inline constexpr std::int32_t kDefaultBiosDate = 19810812;

// Video-system names by index; index 0 (not determined) has no name.
inline constexpr std::array<std::string_view, 6> kVideoSystemNames = {"",    "MDA",  "CGA",
                                                                      "EGA", "MCGA", "VGA"};
// The name for an index, empty for 0 and for anything beyond the table.
std::string_view VideoSystemName(std::uint8_t index);

class SystemEntry {
 public:
  // The record itself, as the heap holds it, before its texts.
  static constexpr std::uint32_t kRecordBytes = 64;
  static constexpr int kTextFields = 7;

  // An entry with the defaults; `heap` (may be null) accounts its memory.
  explicit SystemEntry(Platform* heap);
  // Every field in table order; texts pass through the setters.
  SystemEntry(Platform* heap, std::string_view uid, std::uint16_t usec_mem_test,
              std::uint16_t usec_mem_ea, std::uint16_t usec_opcodes, std::uint16_t usec_vid_mem,
              std::uint16_t usec_3d_games, std::int32_t score, std::string_view name,
              std::string_view cpu, double cpu_speed, std::uint8_t video_system,
              std::string_view video_adapter, std::string_view bios_info, std::int32_t bios_date,
              std::uint16_t bios_crc16, std::string_view description, std::string_view submitter);
  SystemEntry(const SystemEntry& other);
  SystemEntry& operator=(const SystemEntry& other);
  ~SystemEntry() = default;

  const std::string& UID() const { return uid_; }
  const std::string& Name() const { return name_; }
  const std::string& CPU() const { return cpu_; }
  const std::string& VideoAdapter() const { return video_adapter_; }
  const std::string& BIOSinfo() const { return bios_info_; }
  const std::string& Description() const { return description_; }
  const std::string& Submitter() const { return submitter_; }

  void SetUID(std::string_view text) { SetText(uid_, text); }
  void SetName(std::string_view text) { SetText(name_, text); }
  void SetCPU(std::string_view text) { SetText(cpu_, text); }
  void SetVideoAdapter(std::string_view text) { SetText(video_adapter_, text); }
  void SetBIOSinfo(std::string_view text) { SetText(bios_info_, text); }
  void SetDescription(std::string_view text) { SetText(description_, text); }
  void SetSubmitter(std::string_view text) { SetText(submitter_, text); }

  // The sum of the five timings in 16 bits (it wraps past 65535).
  std::uint16_t TotalMicroseconds() const;
  // Bytes the entry takes on the heap: the record plus each text rounded to 8-byte blocks.
  std::uint32_t Footprint() const;
  // Whether the heap had room for everything the entry holds.
  bool accounted() const { return charge_.ok(); }

  std::uint16_t usecMemTest = 0;
  std::uint16_t usecMemEA = 0;
  std::uint16_t usecOpcodes = 0;
  std::uint16_t usecVidMem = 0;
  std::uint16_t usec3DGames = 0;
  std::int32_t Score = 0;
  double CPUspeed = 0;  // MHz; 0 means not measured
  std::uint8_t VideoSystem = 0;
  std::int32_t BIOSdate = kDefaultBiosDate;
  std::uint16_t BIOSCRC16 = 0;

 private:
  void SetText(std::string& field, std::string_view text);
  void Recharge();

  Platform* heap_ = nullptr;
  std::string uid_ = std::string(kDefaultUid);
  std::string name_ = " ";
  std::string cpu_ = " ";
  std::string video_adapter_ = " ";
  std::string bios_info_ = " ";
  std::string description_ = " ";
  std::string submitter_ = " ";
  HeapCharge charge_;
};

// A new entry with the defaults.
std::unique_ptr<SystemEntry> NewDefaultEntry(Platform* heap);

std::uint16_t TotalMicroseconds(const SystemEntry& entry);
std::uint32_t EntryFootprint(const SystemEntry& entry);

// Score, then the larger total time first, then BIOSCRC16: -1, 0 or 1.
int CompareBySpeed(const SystemEntry& a, const SystemEntry& b);
// Name as unsigned bytes (a prefix first), then CompareBySpeed.
int CompareByName(const SystemEntry& a, const SystemEntry& b);

}  // namespace vx::database
