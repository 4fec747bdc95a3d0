/*
 * Chains the parser, the key queue and the renderers without a real terminal. Bytes become keys
 * and are offered to the sink at once; pictures are made afresh from the source on each request.
 */
#include "pc/terminal/headless_terminal.h"

namespace vx::pc {

HeadlessTerminal::HeadlessTerminal(ScreenSource& source, KeySink& sink, int columns, int rows)
    : source_(source), delivery_(sink), columns_(columns), rows_(rows) {}

void HeadlessTerminal::Type(std::string_view bytes) {
  delivery_.Add(parser_.Feed(bytes));
  // Flushing ends the sequence with the call: ESC in one call and "[A" in the next do not make Up.
  delivery_.Add(parser_.Flush());
  delivery_.Deliver();
}

void HeadlessTerminal::EndInput() {
  delivery_.Add(parser_.Flush());
  delivery_.EndInput();
  delivery_.Deliver();
}

Frame HeadlessTerminal::Render() {
  if (source_.mode() == ScreenMode::kText) return RenderText(source_);
  return RenderGraphics(source_, columns_, rows_);
}

std::vector<std::string> HeadlessTerminal::Snapshot() {
  const Frame frame = Render();
  std::vector<std::string> rows;
  for (int row = 0; row < frame.rows; ++row) rows.push_back(frame.RowText(row));
  return rows;
}

std::string HeadlessTerminal::SnapshotText() {
  std::string text;
  for (const std::string& row : Snapshot()) text += row + "\n";
  return text;
}

}  // namespace vx::pc
