// Tag resolution of plain scalars: the YAML 1.2 core schema with timestamps
// and the merge key, decided form by form as the common Go YAML reader
// decides it (its map of fixed words, its integer and float syntax, its four
// timestamp layouts with their range checks). The encoder's quoting rests on
// this answer, so a value is quoted exactly when that reader would take it
// for something other than a string.

#include <charconv>
#include <cstdint>
#include <limits>
#include <string>

#include "platform/yaml.h"

namespace dornic::platform::yaml {
namespace {

bool isDigit(char c) { return c >= '0' && c <= '9'; }
char lower(char c) { return static_cast<char>(c | 0x20); }

// The digit value of c in bases up to 36, or 99.
int digitValue(char c) {
  if (isDigit(c)) return c - '0';
  char l = lower(c);
  if (l >= 'a' && l <= 'z') return l - 'a' + 10;
  return 99;
}

enum class Parsed { Ok, Syntax, Range };

// Unsigned digits of one base (0: a 0b, 0o or 0x prefix, or a leading zero
// for octal, else decimal), as Go's strconv.ParseUint reads them.
Parsed parseUint(std::string_view s, int base, unsigned long long& out) {
  if (s.empty()) return Parsed::Syntax;
  if (base == 0) {
    base = 10;
    if (s[0] == '0') {
      char p = s.size() >= 3 ? lower(s[1]) : 0;
      base = p == 'b' ? 2 : p == 'o' ? 8 : p == 'x' ? 16 : 8;
      s.remove_prefix(base == 8 && p != 'o' ? 1 : 2);
    }
  }
  unsigned long long n = 0;
  constexpr auto max = std::numeric_limits<unsigned long long>::max();
  bool range = false;
  for (char c : s) {
    int d = digitValue(c);
    if (d >= base) return Parsed::Syntax;
    if (range) continue;
    if (n > (max - d) / base) {
      range = true;
      continue;
    }
    n = n * base + d;
  }
  if (range) return Parsed::Range;
  out = n;
  return Parsed::Ok;
}

// Go's strconv.ParseInt(s, base, 64): an optional sign, then parseUint, and
// the result within the signed 64-bit range.
std::optional<int64_t> parseInt(std::string_view s, int base) {
  if (s.empty()) return std::nullopt;
  bool negative = s[0] == '-';
  if (s[0] == '+' || s[0] == '-') s.remove_prefix(1);
  unsigned long long n = 0;
  if (parseUint(s, base, n) != Parsed::Ok) return std::nullopt;
  constexpr unsigned long long limit = 1ull << 63;
  if (negative ? n > limit : n >= limit) return std::nullopt;
  return negative ? static_cast<int64_t>(0 - n) : static_cast<int64_t>(n);
}

bool parseUint(std::string_view s, int base) {
  unsigned long long n = 0;
  return parseUint(s, base, n) == Parsed::Ok;
}

// Whether the underscores of a number only separate digits.
bool underscoresSeparateDigits(std::string_view s) {
  char saw = '^';  // ^ start, 0 digit, _ underscore, ! anything else
  if (!s.empty() && (s[0] == '+' || s[0] == '-')) s.remove_prefix(1);
  for (char c : s) {
    if (isDigit(c)) {
      saw = '0';
    } else if (c == '_') {
      if (saw != '0') return false;
      saw = '_';
    } else {
      if (saw == '_') return false;
      saw = '!';
    }
  }
  return saw != '_';
}

// A decimal float as Go's strconv.ParseFloat(s, 64) accepts it, s holding no
// sign, hexadecimal form or word: digits with one optional point, at least
// one digit, an optional exponent, underscores between digits; and a value
// that does not overflow to infinity (an underflow to zero is accepted).
bool parseDecimalFloat(std::string_view s) {
  size_t i = 0;
  bool digits = false, dot = false, underscores = false;
  for (; i < s.size(); ++i) {
    char c = s[i];
    if (c == '_') {
      underscores = true;
    } else if (c == '.' && !dot) {
      dot = true;
    } else if (isDigit(c)) {
      digits = true;
    } else {
      break;
    }
  }
  if (!digits) return false;
  if (i < s.size() && lower(s[i]) == 'e') {
    ++i;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
    if (i == s.size() || !isDigit(s[i])) return false;
    for (; i < s.size() && (isDigit(s[i]) || s[i] == '_'); ++i) underscores |= s[i] == '_';
  }
  if (i != s.size() || (underscores && !underscoresSeparateDigits(s))) return false;

  std::string clean;
  clean.reserve(s.size());
  for (char c : s)
    if (c != '_') clean += c;
  double value = 0;
  auto [end, ec] = std::from_chars(clean.data(), clean.data() + clean.size(), value);
  if (ec != std::errc::result_out_of_range) return true;
  // Out of range is an overflow when the number is large: its first
  // significant digit stands before the point, counting the exponent.
  long magnitude = 0;
  size_t k = 0;
  bool seenPoint = false;
  for (; k < clean.size() && lower(clean[k]) != 'e'; ++k) {
    if (clean[k] == '.') {
      seenPoint = true;
    } else if (clean[k] != '0') {
      break;
    } else if (seenPoint) {
      --magnitude;
    }
  }
  size_t e = clean.find_first_of("eE");
  if (e != std::string::npos) {
    const char* from = clean.data() + e + 1 + (clean[e + 1] == '+');
    long exponent = 0;
    if (std::from_chars(from, clean.data() + clean.size(), exponent).ec != std::errc())
      exponent = *from == '-' ? std::numeric_limits<int>::min() : std::numeric_limits<int>::max();
    magnitude += exponent;
  }
  return magnitude < 0;
}

// ^[-+]?(\.[0-9]+|[0-9]+(\.[0-9]*)?)([eE][-+]?[0-9]+)?$
bool yamlStyleFloat(std::string_view s) {
  size_t i = 0;
  auto run = [&] {
    size_t from = i;
    while (i < s.size() && isDigit(s[i])) ++i;
    return i - from;
  };
  if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
  if (i < s.size() && s[i] == '.') {
    ++i;
    if (run() == 0) return false;
  } else {
    if (run() == 0) return false;
    if (i < s.size() && s[i] == '.') {
      ++i;
      run();
    }
  }
  if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
    ++i;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
    if (run() == 0) return false;
  }
  return i == s.size();
}

// One or two digits, as Go's time layouts read "1", "2", "15", "4" and "5".
bool number(std::string_view s, size_t& i, int& value) {
  if (i == s.size() || !isDigit(s[i])) return false;
  value = s[i++] - '0';
  if (i < s.size() && isDigit(s[i])) value = value * 10 + (s[i++] - '0');
  return true;
}

int daysIn(int month, int year) {
  if (month == 2) return (year % 4 == 0 && (year % 100 != 0 || year % 400 == 0)) ? 29 : 28;
  return month == 4 || month == 6 || month == 9 || month == 11 ? 30 : 31;
}

// The four timestamp layouts: "2006-1-2", "2006-1-2 15:4:5.999999999" (a
// run of spaces between date and time) and "2006-1-2T15:4:5.999999999Z07:00"
// with "T" or "t". Fields are range-checked (month 1-12, the day within its
// month, hour 0-23, minute and second 0-59, a zone "Z" or "+hh:mm" of at most
// 24 hours and 60 minutes); the fraction, "." or "," and digits, may be
// left out.
bool isTimestamp(std::string_view s) {
  size_t i = 0;
  while (i < s.size() && isDigit(s[i])) ++i;
  if (i != 4 || i == s.size() || s[i] != '-') return false;
  int year = (s[0] - '0') * 1000 + (s[1] - '0') * 100 + (s[2] - '0') * 10 + (s[3] - '0');
  int month = 0, day = 0;
  ++i;
  if (!number(s, i, month) || month < 1 || month > 12) return false;
  if (i == s.size() || s[i++] != '-' || !number(s, i, day)) return false;
  if (day < 1 || day > daysIn(month, year)) return false;
  if (i == s.size()) return true;

  bool zoned = s[i] == 'T' || s[i] == 't';
  if (zoned) {
    ++i;
  } else {
    if (s[i] != ' ') return false;
    while (i < s.size() && s[i] == ' ') ++i;
  }
  int hour = 0, minute = 0, second = 0;
  if (!number(s, i, hour) || hour > 23) return false;
  if (i == s.size() || s[i++] != ':' || !number(s, i, minute) || minute > 59) return false;
  if (i == s.size() || s[i++] != ':' || !number(s, i, second) || second > 59) return false;
  if (i + 1 < s.size() && (s[i] == '.' || s[i] == ',') && isDigit(s[i + 1]))
    for (++i; i < s.size() && isDigit(s[i]);) ++i;
  if (!zoned) return i == s.size();
  if (i < s.size() && s[i] == 'Z') return i + 1 == s.size();
  std::string_view zone = s.substr(i);
  if (zone.size() != 6 || (zone[0] != '+' && zone[0] != '-') || zone[3] != ':') return false;
  if (!isDigit(zone[1]) || !isDigit(zone[2]) || !isDigit(zone[4]) || !isDigit(zone[5])) return false;
  int zoneHour = (zone[1] - '0') * 10 + (zone[2] - '0'), zoneMinute = (zone[4] - '0') * 10 + (zone[5] - '0');
  return zoneHour <= 24 && zoneMinute <= 60;
}

// A number's text without its underscores; stripped holds it when needed.
std::string_view withoutUnderscores(std::string_view in, std::string& stripped) {
  if (in.find('_') == std::string_view::npos) return in;
  stripped.reserve(in.size());
  for (char c : in)
    if (c != '_') stripped += c;
  return stripped;
}

// A 0b or 0o prefix followed by signed digits still reads as an integer
// (also one beyond int64 without a sign).
bool prefixedInt(std::string_view plain, std::optional<int64_t>* value) {
  for (std::string_view prefix : {"0b", "0o"}) {
    int base = prefix[1] == 'b' ? 2 : 8;
    std::optional<int64_t> v;
    if (plain.starts_with(prefix)) {
      v = parseInt(plain.substr(2), base);
      if (!v && !value && parseUint(plain.substr(2), base)) return true;
    } else if (plain.size() > 3 && plain[0] == '-' && plain.substr(1).starts_with(prefix)) {
      std::string negative = "-";
      negative += plain.substr(3);
      v = parseInt(negative, base);
    }
    if (v) {
      if (value) *value = v;
      return true;
    }
  }
  return false;
}

// Integers, floats and timestamps of a text that starts with a digit or a
// sign.
std::string_view resolveNumber(std::string_view in) {
  if (isTimestamp(in)) return "!!timestamp";
  std::string stripped;
  std::string_view plain = withoutUnderscores(in, stripped);
  if (parseInt(plain, 0) || parseUint(plain, 0)) return "!!int";
  if (yamlStyleFloat(plain) && parseDecimalFloat(plain[0] == '+' || plain[0] == '-' ? plain.substr(1) : plain))
    return "!!float";
  return prefixedInt(plain, nullptr) ? "!!int" : "!!str";
}

}  // namespace

std::optional<int64_t> IntValue(std::string_view text) {
  // Only what resolves as an integer has an integer value ("_1" is text).
  if (ResolvePlain(text) != "!!int") return std::nullopt;
  std::string stripped;
  std::string_view plain = withoutUnderscores(text, stripped);
  if (auto v = parseInt(plain, 0)) return v;
  std::optional<int64_t> v;
  prefixedInt(plain, &v);
  return v;
}

std::optional<bool> BoolValue(std::string_view text) {
  if (text == "true" || text == "True" || text == "TRUE") return true;
  if (text == "false" || text == "False" || text == "FALSE") return false;
  return std::nullopt;
}

std::string ResolvePlain(std::string_view text) {
  if (text.empty() || text == "~" || text == "null" || text == "Null" || text == "NULL") return "!!null";
  if (text == "true" || text == "True" || text == "TRUE" || text == "false" || text == "False" || text == "FALSE")
    return "!!bool";
  if (text == "<<") return "!!merge";
  if (text == ".nan" || text == ".NaN" || text == ".NAN") return "!!float";
  std::string_view body = text[0] == '+' || text[0] == '-' ? text.substr(1) : text;
  if (body == ".inf" || body == ".Inf" || body == ".INF") return "!!float";
  char first = text[0];
  if (first == '.') return parseDecimalFloat(text) ? "!!float" : "!!str";
  if (isDigit(first) || first == '+' || first == '-') return std::string(resolveNumber(text));
  return "!!str";
}

}  // namespace dornic::platform::yaml
