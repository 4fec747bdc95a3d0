/*
 * Builds, copies, edits and orders the records of profiled machines while keeping each record's
 * heap charge in step with its texts. The constructors charge Footprint() bytes once the texts are
 * in place; later text changes go through SetText or assignment, which end in Recharge. The number
 * fields do not affect the size, so writing them directly needs no recharge. The comparisons give
 * three-way results, and CompareByName hands equal names on to CompareBySpeed.
 */
#include "database/system_entry.h"

#include "base/text.h"

namespace vx::database {

std::string_view VideoSystemName(std::uint8_t index) {
  return index < kVideoSystemNames.size() ? kVideoSystemNames[index] : std::string_view{};
}

// Footprint() reads the text members, so charge_ has to be declared after them to be initialised
// last. The default texts are one to four characters long and take 8 bytes each, which makes the
// first charge 64 + 7 * 8 = 120 bytes.
SystemEntry::SystemEntry(Platform* heap) : heap_(heap), charge_(heap, Footprint()) {}

SystemEntry::SystemEntry(Platform* heap, std::string_view uid, std::uint16_t usec_mem_test,
                         std::uint16_t usec_mem_ea, std::uint16_t usec_opcodes,
                         std::uint16_t usec_vid_mem, std::uint16_t usec_3d_games,
                         std::int32_t score, std::string_view name, std::string_view cpu,
                         double cpu_speed, std::uint8_t video_system,
                         std::string_view video_adapter, std::string_view bios_info,
                         std::int32_t bios_date, std::uint16_t bios_crc16,
                         std::string_view description, std::string_view submitter)
    : usecMemTest(usec_mem_test),
      usecMemEA(usec_mem_ea),
      usecOpcodes(usec_opcodes),
      usecVidMem(usec_vid_mem),
      usec3DGames(usec_3d_games),
      Score(score),
      CPUspeed(cpu_speed),
      VideoSystem(video_system),
      BIOSdate(bios_date),
      BIOSCRC16(bios_crc16),
      heap_(heap) {
  // Fills the texts without going through SetText, which would recharge the heap after each of the
  // seven; the one charge at the end covers them all.
  auto store = [](std::string& field, std::string_view text) {
    field = text.empty() ? std::string(" ") : CutTo(text);
  };
  store(uid_, uid);
  store(name_, name);
  store(cpu_, cpu);
  store(video_adapter_, video_adapter);
  store(bios_info_, bios_info);
  store(description_, description);
  store(submitter_, submitter);
  charge_ = HeapCharge(heap_, Footprint());
}

SystemEntry::SystemEntry(const SystemEntry& other)
    : usecMemTest(other.usecMemTest),
      usecMemEA(other.usecMemEA),
      usecOpcodes(other.usecOpcodes),
      usecVidMem(other.usecVidMem),
      usec3DGames(other.usec3DGames),
      Score(other.Score),
      CPUspeed(other.CPUspeed),
      VideoSystem(other.VideoSystem),
      BIOSdate(other.BIOSdate),
      BIOSCRC16(other.BIOSCRC16),
      heap_(other.heap_),
      uid_(other.uid_),
      name_(other.name_),
      cpu_(other.cpu_),
      video_adapter_(other.video_adapter_),
      bios_info_(other.bios_info_),
      description_(other.description_),
      submitter_(other.submitter_),
      charge_(heap_, Footprint()) {}

// heap_ is not assigned: the target stays on the heap it was created with, and only the size of
// its charge follows the copied texts.
SystemEntry& SystemEntry::operator=(const SystemEntry& other) {
  if (this == &other) return *this;
  usecMemTest = other.usecMemTest;
  usecMemEA = other.usecMemEA;
  usecOpcodes = other.usecOpcodes;
  usecVidMem = other.usecVidMem;
  usec3DGames = other.usec3DGames;
  Score = other.Score;
  CPUspeed = other.CPUspeed;
  VideoSystem = other.VideoSystem;
  BIOSdate = other.BIOSdate;
  BIOSCRC16 = other.BIOSCRC16;
  uid_ = other.uid_;
  name_ = other.name_;
  cpu_ = other.cpu_;
  video_adapter_ = other.video_adapter_;
  bios_info_ = other.bios_info_;
  description_ = other.description_;
  submitter_ = other.submitter_;
  Recharge();
  return *this;
}

void SystemEntry::SetText(std::string& field, std::string_view text) {
  field = text.empty() ? std::string(" ") : CutTo(text);
  Recharge();
}

void SystemEntry::Recharge() {
  // Without room on the heap the entry keeps working; it only stops being fully accounted.
  if (!charge_.Resize(Footprint())) charge_ = HeapCharge(heap_, Footprint());
}

std::uint16_t SystemEntry::TotalMicroseconds() const {
  // The operands are promoted to int, so the sum itself cannot overflow and only the cast drops
  // bits: five timings of 20000 add up to 100000 and give 34464.
  return std::uint16_t(usecMemTest + usecMemEA + usecOpcodes + usecVidMem + usec3DGames);
}

std::uint32_t SystemEntry::Footprint() const {
  std::uint32_t bytes = kRecordBytes;
  for (const std::string* text :
       {&uid_, &name_, &cpu_, &video_adapter_, &bios_info_, &description_, &submitter_}) {
    // Rounds up to a multiple of 8 that is always larger than the length: 7 characters take 8
    // bytes, 8 characters take 16.
    bytes += (std::uint32_t(text->size()) | 7) + 1;
  }
  return bytes;
}

std::unique_ptr<SystemEntry> NewDefaultEntry(Platform* heap) {
  return std::make_unique<SystemEntry>(heap);
}

std::uint16_t TotalMicroseconds(const SystemEntry& entry) { return entry.TotalMicroseconds(); }

std::uint32_t EntryFootprint(const SystemEntry& entry) { return entry.Footprint(); }

int CompareBySpeed(const SystemEntry& a, const SystemEntry& b) {
  // The order is ascending by Score but descending by time, so the two tests look reversed. Zero
  // means equal keys, not equal entries.
  if (a.Score < b.Score) return -1;
  if (a.Score > b.Score) return 1;
  const std::uint16_t ta = a.TotalMicroseconds();
  const std::uint16_t tb = b.TotalMicroseconds();
  if (ta > tb) return -1;
  if (ta < tb) return 1;
  if (a.BIOSCRC16 < b.BIOSCRC16) return -1;
  if (a.BIOSCRC16 > b.BIOSCRC16) return 1;
  return 0;
}

int CompareByName(const SystemEntry& a, const SystemEntry& b) {
  const std::string& na = a.Name();
  const std::string& nb = b.Name();
  const std::size_t common = na.size() < nb.size() ? na.size() : nb.size();
  for (std::size_t i = 0; i < common; ++i) {
    // Plain char may be signed, which would put bytes from 80h up before the ASCII letters.
    const auto ca = static_cast<unsigned char>(na[i]);
    const auto cb = static_cast<unsigned char>(nb[i]);
    if (ca < cb) return -1;
    if (ca > cb) return 1;
  }
  if (na.size() < nb.size()) return -1;
  if (na.size() > nb.size()) return 1;
  return CompareBySpeed(a, b);
}

}  // namespace vx::database
