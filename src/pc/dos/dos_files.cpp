// INT 21h's handle functions and find-first/next, over the host file services.
#include "pc/dos/dos_services.h"

namespace vx::pc {
namespace {

constexpr std::uint32_t Linear(std::uint16_t segment, std::uint16_t offset) {
  return ((std::uint32_t{segment} << 4) + offset) & Memory::kAddressMask;
}

// DOS error codes.
constexpr std::uint16_t kInvalidFunction = 0x01;
constexpr std::uint16_t kFileNotFound = 0x02;
constexpr std::uint16_t kPathNotFound = 0x03;
constexpr std::uint16_t kAccessDenied = 0x05;
constexpr std::uint16_t kInvalidHandle = 0x06;
constexpr std::uint16_t kInvalidAccess = 0x0C;
constexpr std::uint16_t kNoMoreFiles = 0x12;

// The standard devices' handles: input, output, error, auxiliary, printer.
constexpr std::uint16_t kStandardInput = 0;
constexpr std::uint16_t kStandardOutput = 1;
constexpr std::uint16_t kStandardError = 2;

}  // namespace

void DosServices::FillDta(const FoundFile& found) {
  const std::uint32_t base = dta_.Linear();
  for (std::uint32_t i = 0; i < 0x2B; ++i) memory_.Write8(base + i, 0);
  memory_.Write8(base + 0x15, found.attributes);
  memory_.Write16(base + 0x1A, std::uint16_t(found.size));
  memory_.Write16(base + 0x1C, std::uint16_t(found.size >> 16));
  const std::string name = found.name.substr(0, 12);
  for (std::size_t i = 0; i < name.size(); ++i) {
    memory_.Write8(base + 0x1E + std::uint32_t(i), std::uint8_t(name[i]));
  }
}

void DosServices::FileCall(std::uint8_t ah, CpuState& r, ServiceFlags& flags) {
  const std::uint8_t al = std::uint8_t(r.ax());
  auto fail = [&](std::uint16_t code) {
    r.set_ax(code);
    flags.carry = true;
  };
  auto succeed = [&](std::uint16_t ax) {
    r.set_ax(ax);
    flags.carry = false;
  };
  const bool device = r.bx() < HostFiles::kFirstHandle;
  switch (ah) {
    case 0x3C:    // create DS:DX
    case 0x3D: {  // open DS:DX, AL access: 0 read, 1 write, 2 both
      const auto name = ReadName(r.ds(), r.dx());
      if (!name) {
        fail(kPathNotFound);
        break;
      }
      const std::uint8_t access = al & 0x07;
      if (ah == 0x3D && access > 2) {
        fail(kInvalidAccess);
        break;
      }
      const OpenMode mode = ah == 0x3C    ? OpenMode::kRewrite
                            : access == 0 ? OpenMode::kRead
                                          : OpenMode::kUpdate;
      const auto handle = files_.OpenFile(*name, mode);
      if (handle) {
        succeed(*handle);
        break;
      }
      // A file that is there but could not be had for writing is denied, not missing.
      const auto path = files_.HostPath(*name);
      std::error_code error;
      const bool exists = path && std::filesystem::exists(*path, error);
      fail(ah == 0x3C || (access != 0 && exists) ? kAccessDenied : kFileNotFound);
      break;
    }
    case 0x3E:  // close BX
      if (device || files_.CloseFile(r.bx())) {
        succeed(r.ax());
      } else {
        fail(kInvalidHandle);
      }
      break;
    case 0x3F: {  // read CX bytes of BX to DS:DX
      if (r.bx() == kStandardInput) {
        succeed(0);  // no keyboard line to give: the end of the input
        break;
      }
      std::vector<std::uint8_t> buffer(r.cx());
      const auto count = device ? std::optional<std::size_t>(0) : files_.ReadFile(r.bx(), buffer);
      if (!count) {
        fail(kInvalidHandle);
        break;
      }
      for (std::size_t i = 0; i < *count; ++i) {
        memory_.Write8(Linear(r.ds(), std::uint16_t(r.dx() + i)), buffer[i]);
      }
      succeed(std::uint16_t(*count));
      break;
    }
    case 0x40: {  // write CX bytes of DS:DX to BX; none at all ends the file there
      std::vector<std::uint8_t> buffer(r.cx());
      for (std::size_t i = 0; i < buffer.size(); ++i) {
        buffer[i] = memory_.Read8(Linear(r.ds(), std::uint16_t(r.dx() + i)));
      }
      if (r.bx() == kStandardOutput || r.bx() == kStandardError) {
        WriteConsole(std::string(buffer.begin(), buffer.end()));
        succeed(r.cx());
      } else if (device) {
        succeed(r.cx());
      } else if (buffer.empty() ? files_.Truncate(r.bx()) : files_.WriteFile(r.bx(), buffer)) {
        succeed(r.cx());
      } else {
        fail(kAccessDenied);
      }
      break;
    }
    case 0x41: {  // delete DS:DX
      const auto name = ReadName(r.ds(), r.dx());
      if (name && files_.DeleteFile(*name)) {
        succeed(r.ax());
      } else {
        fail(kFileNotFound);
      }
      break;
    }
    case 0x42: {  // move BX's position by CX:DX from AL (0 start, 1 here, 2 end): DX:AX := it
      if (al > 2) {
        fail(kInvalidFunction);
        break;
      }
      const std::int64_t distance =
          al == 0 ? std::int64_t{std::uint32_t(r.cx() << 16 | r.dx())}
                  : std::int64_t{std::int32_t(std::uint32_t(r.cx()) << 16 | r.dx())};
      const auto position = device ? std::optional<std::uint32_t>(0)
                                   : files_.Seek(r.bx(), distance, HostFiles::SeekFrom(al));
      if (!position) {
        fail(kInvalidHandle);
        break;
      }
      r.set_dx(std::uint16_t(*position >> 16));
      succeed(std::uint16_t(*position));
      break;
    }
    case 0x4E:    // find first: DS:DX pattern, CX attributes
    case 0x4F: {  // find next
      std::optional<FoundFile> found;
      if (ah == 0x4E) {
        const auto pattern = ReadName(r.ds(), r.dx());
        if (!pattern) {
          fail(kPathNotFound);
          break;
        }
        found = files_.FindFirst(*pattern, std::uint8_t(r.cx()));
      } else {
        found = files_.FindNext();
      }
      if (!found) {
        fail(kNoMoreFiles);
        break;
      }
      FillDta(*found);
      succeed(0);
      break;
    }
    default:
      break;
  }
}

}  // namespace vx::pc
