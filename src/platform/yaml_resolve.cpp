// Tag resolution of plain scalars. The forms follow the YAML 1.2 core schema
// with timestamps and the merge key, as common YAML readers resolve them.
// Where readers disagree the wider form is taken: the encoder quotes every
// value that does not resolve as a string here, and a quoted value reads back
// as the same text everywhere.

#include <limits>

#include "platform/yaml.h"

namespace dornic::platform::yaml {
namespace {

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// Advances i over a run of digits and returns how many there were.
size_t digits(std::string_view s, size_t& i) {
  size_t from = i;
  while (i < s.size() && isDigit(s[i])) ++i;
  return i - from;
}

int digitValue(char c) {
  if (isDigit(c)) return c - '0';
  c |= 0x20;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return 99;
}

// The integer forms of Go's strconv.ParseInt(s, 0, 64) and ParseUint(s, 0,
// 64): an optional sign, then 0x, 0o or 0b with digits of that base, a
// leading zero for octal, or decimal digits. A decimal number must fit in
// 64 bits (signed, or unsigned without a sign); a larger one is a float.
// Hexadecimal, octal and binary digits of any length count.
bool isInt(std::string_view s) {
  bool negative = false, sign = false;
  if (!s.empty() && (s[0] == '+' || s[0] == '-')) {
    negative = s[0] == '-';
    sign = true;
    s.remove_prefix(1);
  }
  if (s.empty()) return false;
  int base = 10;
  if (s[0] == '0' && s.size() > 1) {
    switch (s[1] | 0x20) {
      case 'x': base = 16, s.remove_prefix(2); break;
      case 'o': base = 8, s.remove_prefix(2); break;
      case 'b': base = 2, s.remove_prefix(2); break;
      default: base = 8, s.remove_prefix(1); break;
    }
    if (s.empty()) return false;
  }
  unsigned long long value = 0;
  bool overflow = false;
  constexpr auto max = std::numeric_limits<unsigned long long>::max();
  for (char c : s) {
    int d = digitValue(c);
    if (d >= base) return false;
    if (value > (max - d) / base) overflow = true;
    value = value * base + d;
  }
  if (base != 10) return true;
  if (overflow) return false;
  constexpr unsigned long long maxSigned = std::numeric_limits<long long>::max();
  if (negative) return value <= maxSigned + 1;
  return !sign || value <= maxSigned;
}

// ^[-+]?(\.[0-9]+|[0-9]+(\.[0-9]*)?)([eE][-+]?[0-9]+)?$
bool isFloat(std::string_view s) {
  size_t i = 0;
  if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
  if (i < s.size() && s[i] == '.') {
    ++i;
    if (digits(s, i) == 0) return false;
  } else {
    if (digits(s, i) == 0) return false;
    if (i < s.size() && s[i] == '.') {
      ++i;
      digits(s, i);
    }
  }
  if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
    ++i;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
    if (digits(s, i) == 0) return false;
  }
  return i == s.size();
}

bool oneOrTwoDigits(std::string_view s, size_t& i) {
  size_t n = digits(s, i);
  return n == 1 || n == 2;
}

// A date "2006-1-2", optionally followed by a time "15:4:5" (after "T",
// "t" or blanks) with an optional fraction (".999" or ",999") and an
// optional zone ("Z", "+07:00", "-5"), blanks allowed before the zone.
// Month, day, hour, minute and second take one or two digits.
bool isTimestamp(std::string_view s) {
  size_t i = 0;
  if (digits(s, i) != 4 || i == s.size() || s[i++] != '-') return false;
  if (!oneOrTwoDigits(s, i) || i == s.size() || s[i++] != '-') return false;
  if (!oneOrTwoDigits(s, i)) return false;
  if (i == s.size()) return true;
  if (s[i] == 'T' || s[i] == 't') {
    ++i;
  } else {
    size_t from = i;
    while (i < s.size() && (s[i] == ' ' || s[i] == '\t')) ++i;
    if (i == from) return false;
  }
  for (int part = 0; part < 3; ++part) {
    if (part > 0 && (i == s.size() || s[i++] != ':')) return false;
    if (!oneOrTwoDigits(s, i)) return false;
  }
  if (i < s.size() && (s[i] == '.' || s[i] == ',')) {
    ++i;
    if (digits(s, i) == 0) return false;
  }
  while (i < s.size() && (s[i] == ' ' || s[i] == '\t')) ++i;
  if (i == s.size()) return true;
  if (s[i] == 'Z') return i + 1 == s.size();
  if (s[i] != '+' && s[i] != '-') return false;
  ++i;
  if (!oneOrTwoDigits(s, i)) return false;
  if (i < s.size() && s[i] == ':') {
    ++i;
    if (digits(s, i) != 2) return false;
  }
  return i == s.size();
}

bool isInfOrNaN(std::string_view s) {
  std::string_view body = s;
  if (!body.empty() && (body[0] == '+' || body[0] == '-')) body.remove_prefix(1);
  if (body == ".inf" || body == ".Inf" || body == ".INF") return true;
  return s == ".nan" || s == ".NaN" || s == ".NAN";
}

}  // namespace

std::string ResolvePlain(std::string_view text) {
  if (text.empty() || text == "~" || text == "null" || text == "Null" || text == "NULL") return "!!null";
  if (text == "true" || text == "True" || text == "TRUE" || text == "false" || text == "False" || text == "FALSE")
    return "!!bool";
  if (text == "<<") return "!!merge";
  char first = text[0];
  if (first == '.') return isInfOrNaN(text) || isFloat(text) ? "!!float" : "!!str";
  if (!isDigit(first) && first != '+' && first != '-') return "!!str";
  if (isInfOrNaN(text)) return "!!float";
  if (isDigit(first) && isTimestamp(text)) return "!!timestamp";
  // Numbers may group their digits with underscores anywhere.
  std::string plain;
  std::string_view number = text;
  if (text.find('_') != std::string_view::npos) {
    plain.reserve(text.size());
    for (char c : text)
      if (c != '_') plain += c;
    number = plain;
  }
  if (isInt(number)) return "!!int";
  if (isFloat(number)) return "!!float";
  return "!!str";
}

}  // namespace dornic::platform::yaml
