#pragma once
// The units the width engine walks: escape sequences, line breaks, blanks
// and visible characters (code points or grapheme clusters by the method).
// Shared by the cuts and wraps of width.cpp and the line input.

#include <cstddef>
#include <string_view>
#include <vector>

#include "tui/width.h"

namespace dornic::tui {

enum class TokenKind { Escape, Newline, Space, Text };

struct Token {
  std::string_view bytes;
  int width = 0;
  TokenKind kind = TokenKind::Text;
};

// Splits a text into tokens from left to right; the views point into it.
class Segmenter {
 public:
  Segmenter(std::string_view s, Method method);
  bool Next(Token& t);

 private:
  std::string_view s_;
  Method method_;
  std::size_t pos_ = 0;
  // With the grapheme method: the cluster ends of the current text run.
  std::vector<std::size_t> bounds_;
  std::size_t runEnd_ = 0, next_ = 0;
};

}  // namespace dornic::tui
