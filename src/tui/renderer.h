#pragma once
// The renderer turns each frame (the view's lines) into the bytes that bring
// the screen from the last frame to this one: only the lines that differ are
// written (cursor to the row, reset, the line, reset, erase to the end of
// the line), the rows below a shorter frame are cleared, and the whole screen
// is drawn after Repaint, a new size or a new width method. Every line is cut
// to the terminal width so the terminal never wraps it, and a frame keeps to
// the terminal height.

#include <string>
#include <string_view>
#include <vector>

#include "tui/width.h"

namespace dornic::tui {

class Renderer {
 public:
  // A width or height of 0 is unknown: lines are not cut (or not dropped).
  void SetSize(int width, int height);
  void SetMethod(Method method);
  Method GetMethod() const { return method_; }
  // The next frame clears the screen and draws every line.
  void Repaint() { full_ = true; }
  // The bytes for the view (lines split at line feeds); empty when the screen
  // already shows it.
  std::string Frame(std::string_view view);

 private:
  int width_ = 0, height_ = 0;
  Method method_ = Method::WideChar;
  bool full_ = true;
  std::vector<std::string> lines_;
};

}  // namespace dornic::tui
