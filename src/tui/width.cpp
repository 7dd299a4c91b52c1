/*
 * Splits terminal text into tokens (an escape sequence, a line break, a space or a piece of
 * visible text), each with its width in cells, and builds measuring, cutting and wrapping on that
 * stream. Segmenter::Next is the core: it leaves escapes to EscapeLength, handles simple ASCII
 * itself, and takes the rest either by code point through RuneWidth or by cluster through ICU and
 * clusterWidth. Tokens are views into the input, which must outlive them. Widths from different
 * calls agree only when the same Method is passed. Strip works without tokens, straight from
 * EscapeLength.
 */
#include "tui/width.h"

#include <unicode/ubrk.h>
#include <unicode/uchar.h>
#include <unicode/utext.h>

#include <algorithm>
#include <utility>
#include <vector>

#include "platform/path.h"
#include "tui/segment.h"

namespace dornic::tui {
namespace {

using platform::DecodeRune;

constexpr char kEsc = '\x1b';

// One character break iterator per thread: opening one costs far more than
// pointing it at a new run of text.
class BreakIterator {
 public:
  ~BreakIterator() {
    if (it_) ubrk_close(it_);
  }
  // The cluster boundaries of text after 0, in byte offsets; the last is
  // text.size().
  void Boundaries(std::string_view text, std::vector<std::size_t>& out) {
    out.clear();
    UErrorCode status = U_ZERO_ERROR;
    // Opened on first use and kept for the thread's lifetime. A failure here leaves status failed,
    // so the ICU steps below are skipped and the fallback fills out.
    if (!it_) it_ = ubrk_open(UBRK_CHARACTER, "", nullptr, 0, &status);
    UText ut = UTEXT_INITIALIZER;
    if (U_SUCCESS(status)) utext_openUTF8(&ut, text.data(), static_cast<int64_t>(text.size()), &status);
    if (U_SUCCESS(status)) ubrk_setUText(it_, &ut, &status);
    if (U_SUCCESS(status)) {
      // Offsets in a UTF-8 UText are byte offsets, so b can index text directly. Asking for the
      // boundary after 0 leaves out the start itself.
      for (int32_t b = ubrk_following(it_, 0); b != UBRK_DONE; b = ubrk_next(it_))
        out.push_back(static_cast<std::size_t>(b));
    }
    // UTEXT_INITIALIZER makes this close valid even when the text was never opened.
    utext_close(&ut);
    // Without ICU every code point stands alone.
    if (out.empty() || out.back() != text.size()) {
      // A list that stops short of the end is thrown away whole, so cluster and code point
      // boundaries are never mixed.
      out.clear();
      for (std::size_t i = 0; i < text.size();) {
        i += DecodeRune(text.substr(i)).size;
        out.push_back(i);
      }
    }
  }

 private:
  UBreakIterator* it_ = nullptr;
};

// The iterator holds a current text and position, so threads cannot share it. Several Segmenters
// in one thread can take turns, because Boundaries copies out every offset before it returns.
thread_local BreakIterator breakIterator;

// "e" with U+0301 gives 1, from the letter. U+2764 with U+FE0F gives 2, although the heart alone
// takes 1. A single regional indicator keeps its own RuneWidth.
int clusterWidth(std::string_view cluster) {
  int width = 0, regional = 0;
  bool emoji = false;
  for (std::size_t i = 0; i < cluster.size();) {
    auto [r, size] = DecodeRune(cluster.substr(i));
    i += size;
    // Regional indicators count only in pairs, though they have emoji
    // presentation of their own.
    if (u_hasBinaryProperty(static_cast<UChar32>(r), UCHAR_REGIONAL_INDICATOR))
      ++regional;
    else if (r == 0xFE0F || u_hasBinaryProperty(static_cast<UChar32>(r), UCHAR_EMOJI_PRESENTATION))
      emoji = true;
    if (width == 0) width = RuneWidth(r);
  }
  if (emoji || regional >= 2) return 2;
  return width;
}

// Testing the last byte covers both "\n" and the "\r\n" cluster. Only the plain blank is a Space,
// so a tab or a no-break space is Text and gives the word wrap no place to break.
TokenKind kindOf(std::string_view bytes) {
  if (bytes == " ") return TokenKind::Space;
  if (!bytes.empty() && bytes.back() == '\n') return TokenKind::Newline;
  return TokenKind::Text;
}

// Where a string sequence ends: after BEL or ESC "\", or at the end.
std::size_t stringEnd(std::string_view s, std::size_t from) {
  for (std::size_t i = from; i < s.size(); ++i) {
    if (s[i] == '\a') return i + 1;
    // An ESC before any other byte does not end the string, so a control sequence inside it is
    // swallowed with it.
    if (s[i] == kEsc && i + 1 < s.size() && s[i + 1] == '\\') return i + 2;
  }
  return s.size();
}

}  // namespace

int RuneWidth(char32_t r) {
  // ASCII and the controls are settled before any ICU lookup, so the common case costs only
  // comparisons.
  if (r < 0x20 || (r >= 0x7F && r < 0xA0)) return 0;
  if (r < 0x7F) return 1;
  if ((r >= 0xFE00 && r <= 0xFE0F) || (r >= 0xE0100 && r <= 0xE01EF)) return 0;
  const auto c = static_cast<UChar32>(r);
  switch (u_charType(c)) {
    case U_NON_SPACING_MARK:
    case U_ENCLOSING_MARK:
    case U_FORMAT_CHAR:
    case U_CONTROL_CHAR:
      return 0;
    default:
      break;
  }
  // Ambiguous-width characters fall in the one-cell group, for example U+2026, the ellipsis.
  const auto eaw = u_getIntPropertyValue(c, UCHAR_EAST_ASIAN_WIDTH);
  return eaw == U_EA_WIDE || eaw == U_EA_FULLWIDTH ? 2 : 1;
}

std::size_t EscapeLength(std::string_view s) {
  if (s.size() < 2) return s.size();
  const unsigned char intro = static_cast<unsigned char>(s[1]);
  switch (intro) {
    case '[':
      for (std::size_t i = 2; i < s.size(); ++i) {
        const auto b = static_cast<unsigned char>(s[i]);
        // Parameter and intermediate bytes lie below 0x40, so the first byte in this range is the
        // final one. In ESC "[31mx" that is the "m" at index 4, which gives a length of 5.
        if (b >= 0x40 && b <= 0x7E) return i + 1;
      }
      return s.size();
    case ']':
    case 'P':
    case '_':
    case '^':
    case 'X':
      return stringEnd(s, 2);
    default:
      break;
  }
  // ESC, intermediate bytes, one final byte.
  std::size_t i = 1;
  while (i < s.size() && static_cast<unsigned char>(s[i]) >= 0x20 && static_cast<unsigned char>(s[i]) <= 0x2F) ++i;
  // ESC "(B" gives 3: the loop passes "(" and the "B" is the final byte. ESC "7" has no
  // intermediate byte and gives 2.
  return i < s.size() ? i + 1 : s.size();
}

Segmenter::Segmenter(std::string_view s, Method method) : s_(s), method_(method) {}

// Returns false only at the end of the text. Every other call moves pos_ forward by the bytes of
// its token, so the tokens joined together give the input back.
bool Segmenter::Next(Token& t) {
  if (pos_ >= s_.size()) return false;
  const std::size_t start = pos_;
  const auto b = static_cast<unsigned char>(s_[start]);
  if (b == kEsc) {
    const std::size_t len = EscapeLength(s_.substr(start));
    pos_ += len;
    t = {s_.substr(start, len), 0, TokenKind::Escape};
    return true;
  }
  // ASCII that no following byte can join (a plain ASCII byte before
  // another ASCII byte or an escape): the fast path, one cell or none.
  const bool nextIsAscii = start + 1 >= s_.size() || static_cast<unsigned char>(s_[start + 1]) < 0x80;
  if (b < 0x80 && (nextIsAscii || method_ == Method::WideChar)) {
    // With the grapheme method CR LF is one cluster and must stay one line break. The
    // wide-character method yields the CR as zero-width Text and the LF as the Newline.
    if (method_ == Method::Grapheme && b == '\r' && start + 1 < s_.size() && s_[start + 1] == '\n') {
      pos_ += 2;
      t = {s_.substr(start, 2), 0, TokenKind::Newline};
      return true;
    }
    pos_ += 1;
    const auto bytes = s_.substr(start, 1);
    t = {bytes, (b >= 0x20 && b < 0x7F) ? 1 : 0, kindOf(bytes)};
    return true;
  }
  if (method_ == Method::WideChar) {
    auto [r, size] = DecodeRune(s_.substr(start));
    pos_ += size;
    const auto bytes = s_.substr(start, size);
    t = {bytes, RuneWidth(r), TokenKind::Text};
    return true;
  }
  // Grapheme clusters of the text run up to the next escape sequence.
  if (start >= runEnd_) {
    // Boundaries are found once for the whole run up to the next escape, not once per token. A
    // cluster therefore never reaches across an escape sequence.
    std::size_t end = s_.find(kEsc, start);
    if (end == std::string_view::npos) end = s_.size();
    breakIterator.Boundaries(s_.substr(start, end - start), bounds_);
    // Boundaries counts from the start of the run, while pos_ and runEnd_ count from the start of
    // s_.
    for (auto& x : bounds_) x += start;
    runEnd_ = end;
    next_ = 0;
  }
  while (next_ < bounds_.size() && bounds_[next_] <= start) ++next_;
  // The loop above passes boundaries the ASCII path has already walked over. In "éabé" the run's
  // boundaries are 2, 3, 4 and 6; "a" goes by the fast path, so at "b" (start 3) the entries 2 and
  // 3 are skipped and the token ends at 4.
  const std::size_t end = next_ < bounds_.size() ? bounds_[next_] : runEnd_;
  pos_ = end;
  const auto bytes = s_.substr(start, end - start);
  t = {bytes, clusterWidth(bytes), kindOf(bytes)};
  return true;
}

int Width(std::string_view s, Method method) {
  int w = 0;
  std::size_t i = 0;
  // Printable ASCII needs no decoding; widths are measured on every paint.
  while (i < s.size()) {
    const auto b = static_cast<unsigned char>(s[i]);
    if (b >= 0x20 && b < 0x7F) {
      ++w;
      ++i;
    } else if (b < 0x20 && b != 0x1b) {
      ++i;
    } else {
      break;
    }
  }
  if (i == s.size()) return w;
  // Back up one byte: a combining mark may join the last ASCII character.
  if (i > 0 && static_cast<unsigned char>(s[i - 1]) >= 0x20 && static_cast<unsigned char>(s[i - 1]) < 0x7F) {
    --i;
    // The segmenter counts this character again within its token. For "ae" and U+0301 the scan
    // reaches 2, drops back to 1, and the cluster adds 1, for a total of 2.
    --w;
  }
  Segmenter seg(s.substr(i), method);
  Token t;
  while (seg.Next(t)) w += t.width;
  return w;
}

std::string Strip(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  for (std::size_t i = 0; i < s.size();) {
    const std::size_t esc = s.find(kEsc, i);
    if (esc == std::string_view::npos) {
      out.append(s.substr(i));
      break;
    }
    out.append(s.substr(i, esc - i));
    // EscapeLength is at least 1 here because the text starts with ESC, so the loop always
    // advances.
    i = esc + EscapeLength(s.substr(esc));
  }
  return out;
}

std::string Truncate(std::string_view s, int length, std::string_view tail, Method method) {
  if (Width(s, method) <= length) return std::string(s);
  const int tailWidth = Width(tail, method);
  const bool withTail = tailWidth <= length;
  // Truncating "abcdef" to 4 with the tail "…" leaves a budget of 3 and gives "abc…". With a tail
  // wider than length the whole length goes to the text.
  const int budget = withTail ? length - tailWidth : length;
  std::string out;
  out.reserve(s.size() + tail.size());
  int cur = 0;
  bool cut = false;
  Segmenter seg(s, method);
  Token t;
  while (seg.Next(t)) {
    if (t.kind == TokenKind::Escape) {
      out.append(t.bytes);
    } else if (!cut && cur + t.width <= budget) {
      out.append(t.bytes);
      cur += t.width;
    } else if (!cut) {
      // From here on only escape sequences pass. A narrower character after the cut is not let in
      // even if it would fit: "a日b" cut to 2 with no tail is "a".
      cut = true;
      if (withTail) out.append(tail);
    }
  }
  if (!cut && withTail) out.append(tail);
  return out;
}

std::string TruncateLeft(std::string_view s, int n, Method method) {
  if (n <= 0) return std::string(s);
  std::string out;
  out.reserve(s.size());
  int cur = 0;
  Segmenter seg(s, method);
  Token t;
  while (seg.Next(t)) {
    if (t.kind == TokenKind::Escape || cur >= n) {
      out.append(t.bytes);
    } else {
      // The whole token is dropped even when it passes n: removing 1 cell from "日b" leaves "b",
      // one cell less than the difference suggests.
      cur += t.width;
    }
  }
  return out;
}

std::string Cut(std::string_view s, int left, int right, Method method) {
  if (left >= right) return {};
  // The right side goes first because both bounds count from the start of s. Cut of "abcdef" from
  // 2 to 4 makes "abcd", then "cd"; cutting the left first would shift the right bound.
  std::string kept = Truncate(s, right, "", method);
  if (left > 0) return TruncateLeft(kept, left, method);
  return kept;
}

namespace {

// The word wrap of Wrap and Wordwrap. Escape sequences join the word being
// gathered, so they stay next to the text they style; spaces wait until the
// next word shows whether the line breaks before it.
class WordWrapper {
 public:
  WordWrapper(int limit, std::string_view breakpoints, bool breakLong)
      : limit_(limit), breakpoints_(breakpoints), breakLong_(breakLong) {}

  std::string Run(std::string_view s, Method method) {
    Segmenter seg(s, method);
    Token t;
    while (seg.Next(t)) {
      switch (t.kind) {
        case TokenKind::Escape:
          word_.append(t.bytes);
          break;
        case TokenKind::Newline:
          // The word and any waiting blanks belong to the line that ends here, so they go out
          // before the break and before lineWidth_ is reset.
          flushWord();
          out_.append(t.bytes);
          lineWidth_ = 0;
          break;
        case TokenKind::Space:
          // Escape sequences between blanks wait with the blanks.
          if (wordWidth_ > 0)
            flushWord();
          else
            space_.append(std::exchange(word_, {}));
          space_.append(t.bytes);
          spaceWidth_ += t.width;
          break;
        case TokenKind::Text:
          addText(t);
          // The hyphen or breakpoint is already part of the word, so it stays at the end of the
          // line: "well-known" at limit 6 becomes "well-" and "known".
          if (t.bytes == "-" || isBreakpoint(t.bytes)) flushWord();
          break;
      }
    }
    flushWord();
    return std::move(out_);
  }

 private:
  bool isBreakpoint(std::string_view bytes) const {
    return !bytes.empty() && !breakpoints_.empty() && breakpoints_.find(bytes) != std::string_view::npos;
  }

  void addText(const Token& t) {
    // A word that can fit on no line is broken where the limit falls.
    if (breakLong_ && wordWidth_ > 0 && wordWidth_ + t.width > limit_) {
      // At limit 4 "abcdefgh" goes out as "abcd" when "e" arrives, and "efgh" follows on a new
      // line. The test for a non-empty word lets a character wider than the limit through instead
      // of breaking before it forever.
      flushWord();
      newline();
    }
    word_.append(t.bytes);
    wordWidth_ += t.width;
  }

  void newline() {
    out_ += '\n';
    lineWidth_ = 0;
  }

  // Decides where the gathered word goes, then empties word and blanks. "ab cd" needs 2 + 1 + 2 =
  // 5 cells: at limit 5 the blank and "cd" join the line, at limit 4 the blank is dropped and "cd"
  // starts a new one.
  void flushWord() {
    if (wordWidth_ == 0) {
      // Only escape sequences (or nothing): the blanks that fit, then them.
      if (lineWidth_ + spaceWidth_ <= limit_) {
        out_.append(space_);
        lineWidth_ += spaceWidth_;
      } else {
        out_.append(Escapes(space_));
      }
    } else if (lineWidth_ + spaceWidth_ + wordWidth_ <= limit_) {
      out_.append(space_);
      lineWidth_ += spaceWidth_ + wordWidth_;
    } else {
      // The blanks at the break are dropped, their escape sequences kept.
      out_.append(Escapes(space_));
      // On an empty line a break would only add a blank line, so a word longer than the limit, or
      // one after too many leading blanks, starts right here.
      if (lineWidth_ > 0) newline();
      lineWidth_ = wordWidth_;
    }
    out_.append(word_);
    word_.clear();
    space_.clear();
    wordWidth_ = spaceWidth_ = 0;
  }

  static std::string Escapes(std::string_view s) {
    std::string out;
    for (std::size_t i = s.find(kEsc); i != std::string_view::npos; i = s.find(kEsc, i)) {
      const std::size_t n = EscapeLength(s.substr(i));
      out.append(s.substr(i, n));
      i += n;
    }
    return out;
  }

  int limit_;
  std::string_view breakpoints_;
  bool breakLong_;
  std::string out_, word_, space_;
  int lineWidth_ = 0, wordWidth_ = 0, spaceWidth_ = 0;
};

}  // namespace

std::string Wrap(std::string_view s, int limit, std::string_view breakpoints, Method method) {
  if (limit < 1) return std::string(s);
  return WordWrapper(limit, breakpoints, true).Run(s, method);
}

std::string Wordwrap(std::string_view s, int limit, std::string_view breakpoints, Method method) {
  if (limit < 1) return std::string(s);
  return WordWrapper(limit, breakpoints, false).Run(s, method);
}

std::string Hardwrap(std::string_view s, int limit, bool preserveSpace, Method method) {
  if (limit < 1) return std::string(s);
  std::string out;
  out.reserve(s.size() + s.size() / std::max(limit, 1));
  int lineWidth = 0;
  bool continued = false;
  Segmenter seg(s, method);
  Token t;
  while (seg.Next(t)) {
    if (t.kind == TokenKind::Escape) {
      out.append(t.bytes);
      continue;
    }
    if (t.kind == TokenKind::Newline) {
      out.append(t.bytes);
      lineWidth = 0;
      continued = false;
      continue;
    }
    // The test for a non-empty line puts a character wider than the limit on a line of its own
    // instead of leaving an empty line before it.
    if (lineWidth > 0 && lineWidth + t.width > limit) {
      out += '\n';
      lineWidth = 0;
      continued = true;
    }
    // "abc  de" at limit 3 becomes "abc" and "de": both blanks meet an empty continued line.
    // Blanks after a line break of the text itself stay, because continued is false there.
    if (continued && lineWidth == 0 && !preserveSpace && t.kind == TokenKind::Space) continue;
    out.append(t.bytes);
    lineWidth += t.width;
  }
  return out;
}

}  // namespace dornic::tui
