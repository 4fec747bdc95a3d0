// The terminal without a terminal, for tests and scripts: host bytes in, pictures of the PC's
// screen out as UTF-8 text rows. Graphics are drawn on a grid of the size given.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "pc/terminal/frame.h"
#include "pc/terminal/key_delivery.h"
#include "pc/terminal/key_parser.h"
#include "pc/terminal/screen_source.h"

namespace vx::pc {

class HeadlessTerminal {
 public:
  HeadlessTerminal(ScreenSource& source, KeySink& sink, int columns = 80, int rows = 25);

  // The bytes a user's terminal would send; a lone ESC at the end counts as the Esc key.
  void Type(std::string_view bytes);
  // No more input: waiting keys go first, then the end of input.
  void EndInput();
  // Offers waiting keys again (after the PC has read some).
  void Deliver() { delivery_.Deliver(); }
  std::size_t waiting_keys() const { return delivery_.waiting(); }

  Frame Render();
  std::vector<std::string> Snapshot();
  // The rows joined with line ends.
  std::string SnapshotText();

 private:
  ScreenSource& source_;
  KeyParser parser_;
  KeyDelivery delivery_;
  int columns_;
  int rows_;
};

}  // namespace vx::pc
