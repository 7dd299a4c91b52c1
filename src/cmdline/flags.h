#pragma once
// Flags of a command line: long names (and the one-letter help flag), a value
// object per flag that parses and keeps the flag's value, and the set of
// flags a command defines. A value reports a type name; the accumulating
// kinds (lists) end it in "Slice" or "Array".

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/error.h"

namespace dornic::cmdline {

using platform::Error;
using platform::Result;

class Value {
 public:
  virtual ~Value() = default;
  // Parses text and stores it; a list value appends (its first Set replaces
  // the default).
  virtual Result<> Set(std::string_view text) = 0;
  // "string", "int", "bool", "stringSlice", "intSlice", "stringArray".
  virtual std::string Type() const = 0;
  // The current value as text.
  virtual std::string String() const = 0;
  // A boolean flag stands alone (--x) or takes --x=<bool>, never the next word.
  virtual bool IsBoolFlag() const { return false; }
};

// Text.
std::shared_ptr<Value> NewStringValue(std::string* target);
// A whole number in base 10 that fits an int.
std::shared_ptr<Value> NewIntValue(int* target);
// 1, t, T, TRUE, true, True; 0, f, F, FALSE, false, False.
std::shared_ptr<Value> NewBoolValue(bool* target);
// Texts, every value split at commas; the empty value gives no item.
std::shared_ptr<Value> NewStringSliceValue(std::vector<std::string>* target);
// Whole numbers, every value split at commas.
std::shared_ptr<Value> NewIntSliceValue(std::vector<int>* target);
// Texts, one item per value, never split.
std::shared_ptr<Value> NewStringArrayValue(std::vector<std::string>* target);

struct Flag {
  std::string Name;
  std::string Shorthand;  // one letter or empty
  std::string Usage;
  std::string DefValue;  // the value's text when the flag was defined
  bool Hidden = false;
  bool Required = false;
  // Whether the flag stood on the command line, whatever its value.
  bool Changed = false;
  // Replaceable, so a wrapper can take the value's place.
  std::shared_ptr<Value> value;
};

// The flags one command defines, in the order they were added.
class FlagSet {
 public:
  Flag& Add(std::string name, std::shared_ptr<Value> value, std::string usage);
  Flag& String(std::string name, std::string* target, std::string def, std::string usage);
  Flag& Int(std::string name, int* target, int def, std::string usage);
  Flag& Bool(std::string name, bool* target, bool def, std::string usage);
  Flag& StringSlice(std::string name, std::vector<std::string>* target, std::string usage);
  Flag& IntSlice(std::string name, std::vector<int>* target, std::string usage);
  Flag& StringArray(std::string name, std::vector<std::string>* target, std::string usage);

  Flag* Lookup(std::string_view name) const;
  Flag* LookupShorthand(char letter) const;
  const std::vector<std::unique_ptr<Flag>>& All() const { return flags_; }
  bool Empty() const { return flags_.empty(); }

 private:
  std::vector<std::unique_ptr<Flag>> flags_;
};

// The usage lines of flags, in name order, hidden ones left out, their help
// texts aligned three blanks after the longest name:
// "  -h, --help   help for dep" and "      --limit int   at most this many".
std::string FlagUsages(const std::vector<const Flag*>& flags);

}  // namespace dornic::cmdline
