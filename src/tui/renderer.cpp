/*
 * Compares the view's lines, once cut to size, with those kept from the last call and builds the
 * bytes for the rows that changed. The caller must write out each result in order, or lines_ no
 * longer matches the screen.
 */
#include "tui/renderer.h"

#include <fmt/format.h>

namespace dornic::tui {

void Renderer::SetSize(int width, int height) {
  if (width == width_ && height == height_) return;
  width_ = width;
  height_ = height;
  full_ = true;
}

void Renderer::SetMethod(Method method) {
  if (method == method_) return;
  method_ = method;
  full_ = true;
}

std::string Renderer::Frame(std::string_view view) {
  std::vector<std::string> lines;
  for (std::size_t i = 0;;) {
    if (height_ > 0 && static_cast<int>(lines.size()) == height_) break;
    const std::size_t nl = view.find('\n', i);
    auto line = view.substr(i, nl == std::string_view::npos ? std::string_view::npos : nl - i);
    if (width_ > 0 && Width(line, method_) > width_)
      lines.push_back(Truncate(line, width_, "", method_));
    else
      lines.emplace_back(line);
    if (nl == std::string_view::npos) break;
    i = nl + 1;
  }
  std::string out;
  if (full_) {
    out += "\x1b[H\x1b[2J";
    lines_.clear();
  }
  for (std::size_t row = 0; row < lines.size(); ++row) {
    if (!full_ && row < lines_.size() && lines_[row] == lines[row]) continue;
    // The clear above has already left this row blank.
    if (full_ && lines[row].empty()) continue;
    out += fmt::format("\x1b[{};1H\x1b[m{}\x1b[m\x1b[K", row + 1, lines[row]);
  }
  // After five lines, a frame of three clears from row 4 down, as terminal rows count from 1.
  if (!full_ && lines.size() < lines_.size()) out += fmt::format("\x1b[{};1H\x1b[m\x1b[J", lines.size() + 1);
  full_ = false;
  lines_ = std::move(lines);
  return out;
}

}  // namespace dornic::tui
