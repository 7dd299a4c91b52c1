/*
 * Takes JSON objects and arrays apart one level at a time and puts objects together again. Each
 * value is kept as the raw text it had, so changing one member leaves the spelling of the others
 * alone, down to number formats and inner spacing. The decoders drive one scanner through
 * readList, which checks the syntax of each value while finding where it ends. Separate helpers
 * convert single values through nlohmann::json and lay out finished text with indentation.
 */
#include "hooks/json.h"

#include <fmt/format.h>

#include "platform/path.h"

namespace dornic::hooks {

using platform::Fail;
using platform::Result;

namespace {

bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

std::string quoteChar(char c) {
  if (c == '\'') return "'\\''";
  // The cursor stands on a byte, not on a decoded character, so control bytes and bytes from 0x7f
  // up are shown in hex: byte 0xc3 prints as '\xc3'.
  if (static_cast<unsigned char>(c) < 0x20 || static_cast<unsigned char>(c) >= 0x7f)
    return fmt::format("'\\x{:02x}'", static_cast<unsigned char>(c));
  return fmt::format("'{}'", c);
}

// A cursor over JSON text that reports syntax errors at their offsets.
class scanner {
 public:
  explicit scanner(std::string_view s) : s_(s) {}

  std::size_t at() const { return at_; }
  bool atEnd() const { return at_ >= s_.size(); }
  // The end reads as NUL, which the text itself may also contain, so callers pair this with
  // atEnd() where the difference matters.
  char peek() const { return at_ < s_.size() ? s_[at_] : '\0'; }
  void skipSpace() {
    while (at_ < s_.size() && isSpace(s_[at_])) ++at_;
  }

  // Reports the byte under the cursor, so a caller must leave the cursor on the offending byte
  // before calling; at the end of the text the context is not used.
  platform::Error fail(std::string_view context) const {
    if (atEnd()) return platform::Error::Make<SyntaxError>("unexpected end of JSON input", s_.size());
    return platform::Error::Make<SyntaxError>(fmt::format("invalid character {} {}", quoteChar(s_[at_]), context),
                                              at_);
  }

  // Expects c after white space.
  Result<> expect(char c, std::string_view context) {
    skipSpace();
    if (peek() != c || atEnd()) return Fail(fail(context));
    ++at_;
    return {};
  }

  // A string at the cursor, decoded.
  Result<std::string> string() {
    // On success the cursor ends just past the closing quote.
    if (peek() != '"' || atEnd()) return Fail(fail("looking for beginning of object key string"));
    ++at_;
    std::string out;
    while (!atEnd()) {
      char c = s_[at_];
      if (c == '"') {
        ++at_;
        return out;
      }
      if (static_cast<unsigned char>(c) < 0x20) return Fail(fail("in string literal"));
      if (c != '\\') {
        out += c;
        ++at_;
        continue;
      }
      ++at_;
      // A backslash as the last byte leaves the loop and is reported as an unexpected end.
      if (atEnd()) break;
      char e = s_[at_++];
      switch (e) {
        case '"': out += '"'; break;
        case '\\': out += '\\'; break;
        case '/': out += '/'; break;
        case 'b': out += '\b'; break;
        case 'f': out += '\f'; break;
        case 'n': out += '\n'; break;
        case 'r': out += '\r'; break;
        case 't': out += '\t'; break;
        case 'u': {
          auto cp = hex4();
          if (!cp) return Fail(cp.error());
          char32_t r = *cp;
          if (r >= 0xD800 && r < 0xDC00 && s_.substr(at_, 2) == "\\u") {
            std::size_t save = at_;
            at_ += 2;
            auto low = hex4();
            if (!low) return Fail(low.error());
            if (*low >= 0xDC00 && *low < 0xE000) {
              r = 0x10000 + ((r - 0xD800) << 10) + (*low - 0xDC00);
            } else {
              // The second escape is no low surrogate, so the cursor returns to it and it is
              // decoded by itself in the next round, after a replacement character for the first.
              at_ = save;
              r = 0xFFFD;
            }
          } else if (r >= 0xD800 && r < 0xE000) {
            // A surrogate without its partner is no character and becomes U+FFFD instead of
            // failing.
            r = 0xFFFD;
          }
          platform::AppendRune(out, r);
          break;
        }
        default:
          // The escape letter was already consumed; stepping back makes the error name it and its
          // offset.
          --at_;
          return Fail(fail("in string escape code"));
      }
    }
    return Fail(fail(""));
  }

  // Skips one whole value, checking its syntax, with an explicit stack of
  // the open objects and arrays.
  Result<> value() {
    // Nesting grows this vector rather than the call stack. For [1,{"a":2}] it holds '[', then '['
    // and '{' while 2 is read, and the two closing characters empty it again.
    std::vector<char> open;
    for (;;) {
      skipSpace();
      char c = peek();
      if (atEnd()) return Fail(fail(""));
      if (c == '{' || c == '[') {
        ++at_;
        skipSpace();
        // An empty container is already a complete value and goes on to the closing loop;
        // otherwise the container stays open and the outer loop reads its first element.
        if (peek() == (c == '{' ? '}' : ']') && !atEnd()) {
          ++at_;
        } else {
          open.push_back(c);
          if (c == '{') {
            if (auto r = key(); !r) return r;
          }
          continue;
        }
      } else if (c == '"') {
        if (auto r = string(); !r) return Fail(r.error());
      } else if (c == '-' || (c >= '0' && c <= '9')) {
        if (auto r = number(); !r) return r;
      } else if (c == 't' || c == 'f' || c == 'n') {
        if (auto r = literal(); !r) return r;
      } else {
        return Fail(fail("looking for beginning of value"));
      }
      // After a value: close what it ends, or go on to the next element.
      for (;;) {
        // With nothing open the value is complete. Whatever follows it is left unread for the
        // caller to judge.
        if (open.empty()) return {};
        skipSpace();
        char top = open.back();
        char n = peek();
        if (atEnd()) return Fail(fail(""));
        if (n == ',') {
          ++at_;
          if (top == '{') {
            if (auto r = key(); !r) return r;
          }
          // Back to the outer loop, which now requires a value, so "[1,]" fails at the bracket.
          break;
        }
        if (n == (top == '{' ? '}' : ']')) {
          ++at_;
          open.pop_back();
          // A closed container is itself a value that has just ended, so the same checks run again
          // for its parent.
          continue;
        }
        return Fail(fail(top == '{' ? "after object key:value pair" : "after array element"));
      }
    }
  }

 private:
  // A member name and its colon.
  Result<> key() {
    skipSpace();
    if (auto k = string(); !k) return Fail(k.error());
    return expect(':', "after object key");
  }

  Result<char32_t> hex4() {
    // Four digits cannot exceed 0xFFFF, so the sum does not overflow. The cursor must be just past
    // the "u".
    char32_t v = 0;
    for (int i = 0; i < 4; ++i) {
      char h = peek();
      if (atEnd()) return Fail(fail(""));
      int d = h >= '0' && h <= '9' ? h - '0' : h >= 'a' && h <= 'f' ? h - 'a' + 10 : h >= 'A' && h <= 'F' ? h - 'A' + 10 : -1;
      if (d < 0) return Fail(fail("in \\u hexadecimal character escape"));
      v = v * 16 + static_cast<char32_t>(d);
      ++at_;
    }
    return v;
  }

  bool digit() const { return !atEnd() && s_[at_] >= '0' && s_[at_] <= '9'; }

  Result<> number() {
    if (peek() == '-') ++at_;
    if (!digit()) return Fail(fail("in numeric literal"));
    // A leading zero stands alone: in "01" the number ends after "0", and the caller meets "1"
    // where a comma, a closing character or the end belongs.
    if (s_[at_] == '0') {
      ++at_;
    } else {
      while (digit()) ++at_;
    }
    if (!atEnd() && s_[at_] == '.') {
      ++at_;
      if (!digit()) return Fail(fail("after decimal point in numeric literal"));
      while (digit()) ++at_;
    }
    if (!atEnd() && (s_[at_] == 'e' || s_[at_] == 'E')) {
      ++at_;
      if (!atEnd() && (s_[at_] == '+' || s_[at_] == '-')) ++at_;
      if (!digit()) return Fail(fail("in exponent of numeric literal"));
      while (digit()) ++at_;
    }
    return {};
  }

  Result<> literal() {
    // The three words begin with different letters, so the first byte settles which one is
    // expected, and an error points at the first byte that departs from it.
    for (std::string_view word : {"true", "false", "null"}) {
      if (word[0] != peek()) continue;
      for (std::size_t i = 1; i < word.size(); ++i) {
        ++at_;
        if (peek() != word[i] || atEnd()) return Fail(fail(fmt::format("in literal {} (expecting '{}')", word, word[i])));
      }
      ++at_;
      return {};
    }
    return Fail(fail("looking for beginning of value"));
  }

  std::string_view s_;
  std::size_t at_ = 0;
};

std::string_view trim(std::string_view s) {
  while (!s.empty() && isSpace(s.front())) s.remove_prefix(1);
  while (!s.empty() && isSpace(s.back())) s.remove_suffix(1);
  return s;
}

// The raw elements or members of one container whose opening character is
// at the cursor; the closing character ends the list.
template <class Item, class ReadItem>
Result<std::vector<Item>> readList(scanner& sc, char close, std::string_view after, ReadItem readItem) {
  std::vector<Item> items;
  sc.skipSpace();
  if (sc.peek() == close && !sc.atEnd()) {
    // The closing character has just been seen, so this call only moves the cursor and its result
    // carries no news.
    sc.expect(close, "");
    return items;
  }
  for (;;) {
    auto item = readItem();
    if (!item) return Fail(item.error());
    items.push_back(std::move(*item));
    sc.skipSpace();
    if (sc.atEnd()) return Fail(sc.fail(""));
    if (sc.peek() == ',') {
      sc.expect(',', "");
      // After a comma another item must follow, so a trailing comma fails in readItem.
      continue;
    }
    if (sc.peek() == close) {
      sc.expect(close, "");
      return items;
    }
    return Fail(sc.fail(after));
  }
}

// A raw value at the cursor, after white space.
Result<std::string> rawValue(scanner& sc, std::string_view s) {
  sc.skipSpace();
  // Taken after the white space, so the copy starts at the value's first byte and ends at its
  // last, with inner white space kept. The cursor offsets count from the start of s, which must be
  // the text the scanner was built on.
  std::size_t start = sc.at();
  if (auto r = sc.value(); !r) return Fail(r.error());
  return std::string(s.substr(start, sc.at() - start));
}

// The characters that can begin a value other than an object. They let decodeObject tell a value
// of the wrong type from text that is no JSON at all.
bool startsValue(char c) {
  return c == '[' || c == '"' || c == '-' || (c >= '0' && c <= '9') || c == 't' || c == 'f' || c == 'n';
}

}  // namespace

Result<std::vector<jsonMember>> decodeObject(std::string_view content) {
  std::string_view t = trim(content);
  // Blank text and null both count as an object without members, so a merge can start from an
  // empty file.
  if (t.empty() || t == "null") return std::vector<jsonMember>{};
  // The scanner gets the untrimmed content, so error offsets count from the real start of the
  // text.
  scanner sc(content);
  sc.skipSpace();
  if (sc.peek() != '{') {
    if (startsValue(sc.peek())) return Fail(errNotObject);
    return Fail(sc.fail("looking for beginning of value"));
  }
  sc.expect('{', "");
  auto members = readList<jsonMember>(sc, '}', "after object key:value pair", [&]() -> Result<jsonMember> {
    sc.skipSpace();
    auto name = sc.string();
    if (!name) return Fail(name.error());
    if (auto r = sc.expect(':', "after object key"); !r) return Fail(r.error());
    auto raw = rawValue(sc, content);
    if (!raw) return Fail(raw.error());
    // The name is decoded but the value stays raw. Repeated names are all kept, in their order.
    return jsonMember{std::move(*name), std::move(*raw)};
  });
  if (!members) return members;
  sc.skipSpace();
  if (!sc.atEnd()) return Fail(errTrailingData);
  return members;
}

Result<std::vector<std::string>> decodeArray(std::string_view raw) {
  std::string_view t = trim(raw);
  // Unlike in decodeObject, blank text is not accepted here; it fails as not being an array.
  if (t == "null") return std::vector<std::string>{};
  scanner sc(raw);
  sc.skipSpace();
  if (sc.peek() != '[' || sc.atEnd()) return Fail(platform::New("must be a JSON array"));
  sc.expect('[', "");
  auto items = readList<std::string>(sc, ']', "after array element", [&] { return rawValue(sc, raw); });
  if (!items) return items;
  sc.skipSpace();
  if (!sc.atEnd()) return Fail(errTrailingData);
  return items;
}

// With repeated names the first member is the one found. The pointer is into the vector and does
// not survive a change that moves its elements.
const jsonMember* findMember(const std::vector<jsonMember>& members, std::string_view key) {
  for (const auto& m : members)
    if (m.key == key) return &m;
  return nullptr;
}

jsonMember* findMember(std::vector<jsonMember>& members, std::string_view key) {
  for (auto& m : members)
    if (m.key == key) return &m;
  return nullptr;
}

std::string encodeObject(const std::vector<jsonMember>& members) {
  std::string out = "{";
  for (std::size_t i = 0; i < members.size(); ++i) {
    if (i > 0) out += ',';
    out += encodeJSON(members[i].key);
    out += ':';
    out += members[i].value;
  }
  out += '}';
  return out;
}

std::string encodeJSON(const nlohmann::ordered_json& value) {
  // Writes compact text with non-ASCII characters kept; the replace handler substitutes invalid
  // UTF-8, where the default handler would throw.
  return value.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

std::optional<nlohmann::json> decodeJSON(std::string_view raw) {
  // With exceptions turned off, a syntax error yields a discarded value, which becomes nullopt.
  auto v = nlohmann::json::parse(raw, nullptr, false);
  if (v.is_discarded()) return std::nullopt;
  return v;
}

// Lays out text with two spaces per level without checking its syntax, so the caller must pass
// valid JSON. {"a":[1],"b":{}} puts 1 on its own line at four spaces, while the empty object stays
// "{}".
std::optional<std::string> indentJSON(std::string_view text, std::size_t limit) {
  std::string out;
  out.reserve(text.size() * 2);
  std::size_t depth = 0;
  bool pending = false;  // an object or array was opened and may stay empty
  auto newline = [&] {
    out += '\n';
    out.append(2 * depth, ' ');
  };
  for (std::size_t i = 0; i < text.size(); ++i) {
    // Checking in each round stops early when deep nesting makes the indentation grow far beyond
    // the input; the check after the loop covers the last additions.
    if (out.size() > limit) return std::nullopt;
    char c = text[i];
    if (isSpace(c)) continue;
    // The line break after an opening character waits until something other than a closing one
    // follows, which is what keeps empty containers on one line.
    if (pending && c != '}' && c != ']') {
      newline();
      pending = false;
    }
    switch (c) {
      case '{':
      case '[':
        out += c;
        ++depth;
        pending = true;
        break;
      case '}':
      case ']':
        // The depth is unsigned, so an unmatched closing character must not take it below zero.
        if (depth > 0) --depth;
        if (pending) {
          pending = false;
        } else {
          newline();
        }
        out += c;
        break;
      case ',':
        out += c;
        newline();
        break;
      case ':':
        out += ": ";
        break;
      case '"': {
        // A string is copied whole, so its spaces and punctuation are not treated as layout. A
        // backslash skips two bytes, so an escaped quote does not end the string; j may then pass
        // the end of the text, and the copy length is capped for that case.
        std::size_t j = i + 1;
        while (j < text.size() && text[j] != '"') j += text[j] == '\\' ? 2 : 1;
        out.append(text.substr(i, std::min(j + 1, text.size()) - i));
        i = j;
        break;
      }
      default:
        out += c;
    }
  }
  out += '\n';
  if (out.size() > limit) return std::nullopt;
  return out;
}

}  // namespace dornic::hooks
