/*
 * Binds command-line flags to variables that the caller owns. Each value object holds a raw
 * pointer to its target, parses text into it on Set and prints it back with String, so a target
 * must outlive its flag. The typed FlagSet methods write the default into the target first and
 * then go through Add, which records the target's text as the flag's default. Lookup and
 * LookupShorthand hand out flags for a parser to set, and FlagUsages turns a list of flags into
 * aligned help lines using the recorded defaults.
 */
#include "cmdline/flags.h"

#include <algorithm>
#include <charconv>

#include <fmt/format.h>

namespace dornic::cmdline {

namespace {

// Cuts text at every comma and keeps empty items in between and at the end: "a,,b" gives "a", ""
// and "b", and "a," gives "a" and "". Only a wholly empty text gives no items. The views point
// into text, so they must not outlive it.
std::vector<std::string_view> splitCommas(std::string_view text) {
  std::vector<std::string_view> items;
  if (text.empty()) return items;
  std::size_t start = 0;
  while (true) {
    std::size_t comma = text.find(',', start);
    // With no comma left, substr runs to the end and yields the last item, after which the loop
    // returns.
    items.push_back(text.substr(start, comma == std::string_view::npos ? std::string_view::npos : comma - start));
    if (comma == std::string_view::npos) return items;
    start = comma + 1;
  }
}

// Base 10 only, and the whole text must be used up: "12x" fails because from_chars stops before
// the x. A number outside int's range gets its own message, tested first because from_chars
// reports it through ec.
Result<int> parseInt(std::string_view text) {
  std::string_view digits = text;
  // std::from_chars accepts a minus sign but no plus sign, so a leading plus is dropped here to
  // let "+5" parse as 5.
  if (digits.starts_with('+')) digits.remove_prefix(1);
  int v = 0;
  auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), v);
  if (ec == std::errc::result_out_of_range) return platform::Fail(platform::New("value out of range"));
  if (digits.empty() || ec != std::errc() || end != digits.data() + digits.size())
    return platform::Fail(platform::New("not a whole number"));
  return v;
}

// Gives "[a,b]" for two items and "[]" for none; defaultSuffix relies on that "[]" to recognise an
// empty list.
std::string joinList(const std::vector<std::string>& items) {
  std::string out = "[";
  for (std::size_t i = 0; i < items.size(); ++i) out += (i ? "," : "") + items[i];
  return out + "]";
}

class stringValue : public Value {
 public:
  explicit stringValue(std::string* p) : p_(p) {}
  Result<> Set(std::string_view text) override {
    *p_ = std::string(text);
    return {};
  }
  std::string Type() const override { return "string"; }
  std::string String() const override { return *p_; }

 private:
  std::string* p_;
};

class intValue : public Value {
 public:
  explicit intValue(int* p) : p_(p) {}
  // The target is written only after the parse succeeds, so a bad text leaves the earlier value in
  // place.
  Result<> Set(std::string_view text) override {
    auto v = parseInt(text);
    if (!v) return platform::Fail(v.error());
    *p_ = *v;
    return {};
  }
  std::string Type() const override { return "int"; }
  std::string String() const override { return std::to_string(*p_); }

 private:
  int* p_;
};

class boolValue : public Value {
 public:
  explicit boolValue(bool* p) : p_(p) {}
  Result<> Set(std::string_view text) override {
    // The match is exact, so a mixed spelling such as "tRUE" is refused.
    static constexpr std::string_view yes[] = {"1", "t", "T", "TRUE", "true", "True"};
    static constexpr std::string_view no[] = {"0", "f", "F", "FALSE", "false", "False"};
    if (std::find(std::begin(yes), std::end(yes), text) != std::end(yes)) {
      *p_ = true;
    } else if (std::find(std::begin(no), std::end(no), text) != std::end(no)) {
      *p_ = false;
    } else {
      return platform::Fail(platform::New("not a boolean (true or false)"));
    }
    return {};
  }
  std::string Type() const override { return "bool"; }
  std::string String() const override { return *p_ ? "true" : "false"; }
  bool IsBoolFlag() const override { return true; }

 private:
  bool* p_;
};

// The list kinds: the first Set replaces what the target held, later ones
// append.
class stringSliceValue : public Value {
 public:
  // With split set, a text may hold several items separated by commas; without it, each Set adds
  // exactly one item, commas included.
  stringSliceValue(std::vector<std::string>* p, bool split) : p_(p), split_(split) {}
  Result<> Set(std::string_view text) override {
    // set_ tells a default from values given by Set. With a default of [x], Set("a") leaves [a],
    // and a following Set("b,c") leaves [a,b,c] when splitting. Splitting an empty text adds
    // nothing, so a first Set("") just empties the list.
    if (!set_) p_->clear();
    set_ = true;
    if (!split_) {
      p_->emplace_back(text);
      return {};
    }
    for (std::string_view item : splitCommas(text)) p_->emplace_back(item);
    return {};
  }
  std::string Type() const override { return split_ ? "stringSlice" : "stringArray"; }
  std::string String() const override { return joinList(*p_); }

 private:
  std::vector<std::string>* p_;
  bool split_;
  bool set_ = false;
};

class intSliceValue : public Value {
 public:
  explicit intSliceValue(std::vector<int>* p) : p_(p) {}
  Result<> Set(std::string_view text) override {
    // Items are parsed into a local list first, so a bad one, as in "1,x", fails before the target
    // or set_ changes. An empty item, as in "1,,2", fails as well, since parseInt refuses empty
    // text.
    std::vector<int> items;
    for (std::string_view item : splitCommas(text)) {
      auto v = parseInt(item);
      if (!v) return platform::Fail(v.error());
      items.push_back(*v);
    }
    if (!set_) p_->clear();
    set_ = true;
    p_->insert(p_->end(), items.begin(), items.end());
    return {};
  }
  std::string Type() const override { return "intSlice"; }
  std::string String() const override {
    std::vector<std::string> texts;
    for (int v : *p_) texts.push_back(std::to_string(v));
    return joinList(texts);
  }

 private:
  std::vector<int>* p_;
  bool set_ = false;
};

// The word after the flag name in a usage line, for flags that take a value.
std::string placeholder(const Value& v) {
  // The list kinds are named by what one use accepts: a stringSlice takes several texts at once
  // and shows "strings", while a stringArray takes one text each time and shows "string".
  const std::string type = v.Type();
  if (type == "stringSlice") return "strings";
  if (type == "intSlice") return "ints";
  if (type == "stringArray") return "string";
  return type;
}

// The default note after a help text, left out when the default says nothing: an empty string, 0,
// false or an empty list. Strings are quoted so that blanks in them stay visible; a default of 5
// gives " (default 5)".
std::string defaultSuffix(const Flag& f) {
  const std::string type = f.value->Type();
  if (type == "string") return f.DefValue.empty() ? "" : fmt::format(" (default \"{}\")", f.DefValue);
  if (type == "int") return f.DefValue == "0" ? "" : fmt::format(" (default {})", f.DefValue);
  if (type == "bool") return f.DefValue == "true" ? " (default true)" : "";
  if (f.DefValue.empty() || f.DefValue == "[]") return "";
  return fmt::format(" (default {})", f.DefValue);
}

}  // namespace

std::shared_ptr<Value> NewStringValue(std::string* target) { return std::make_shared<stringValue>(target); }
std::shared_ptr<Value> NewIntValue(int* target) { return std::make_shared<intValue>(target); }
std::shared_ptr<Value> NewBoolValue(bool* target) { return std::make_shared<boolValue>(target); }
std::shared_ptr<Value> NewStringSliceValue(std::vector<std::string>* target) {
  return std::make_shared<stringSliceValue>(target, true);
}
std::shared_ptr<Value> NewIntSliceValue(std::vector<int>* target) { return std::make_shared<intSliceValue>(target); }
std::shared_ptr<Value> NewStringArrayValue(std::vector<std::string>* target) {
  return std::make_shared<stringSliceValue>(target, false);
}

// The returned reference lets the caller set Shorthand, Hidden and the like. It stays valid when
// more flags are added, because the vector holds pointers and growing it does not move the Flag
// objects.
Flag& FlagSet::Add(std::string name, std::shared_ptr<Value> value, std::string usage) {
  auto f = std::make_unique<Flag>();
  f->Name = std::move(name);
  f->Usage = std::move(usage);
  // Must be read before the value is moved into the flag below, and before anything parses into
  // the target, or the help would show a parsed value as the default.
  f->DefValue = value->String();
  f->value = std::move(value);
  flags_.push_back(std::move(f));
  return *flags_.back();
}

// The default goes into the target before Add runs, since Add takes the default's text by asking
// the value for its current content. Int and Bool below depend on the same order.
Flag& FlagSet::String(std::string name, std::string* target, std::string def, std::string usage) {
  *target = std::move(def);
  return Add(std::move(name), NewStringValue(target), std::move(usage));
}

Flag& FlagSet::Int(std::string name, int* target, int def, std::string usage) {
  *target = def;
  return Add(std::move(name), NewIntValue(target), std::move(usage));
}

Flag& FlagSet::Bool(std::string name, bool* target, bool def, std::string usage) {
  *target = def;
  return Add(std::move(name), NewBoolValue(target), std::move(usage));
}

Flag& FlagSet::StringSlice(std::string name, std::vector<std::string>* target, std::string usage) {
  // Whatever the list held is dropped, so the recorded default is "[]" and no default appears in
  // the help.
  target->clear();
  return Add(std::move(name), NewStringSliceValue(target), std::move(usage));
}

Flag& FlagSet::IntSlice(std::string name, std::vector<int>* target, std::string usage) {
  target->clear();
  return Add(std::move(name), NewIntSliceValue(target), std::move(usage));
}

Flag& FlagSet::StringArray(std::string name, std::vector<std::string>* target, std::string usage) {
  target->clear();
  return Add(std::move(name), NewStringArrayValue(target), std::move(usage));
}

// A linear search in the order of definition that answers the first match, or null for an unknown
// name. The name comes without its dashes.
Flag* FlagSet::Lookup(std::string_view name) const {
  for (const auto& f : flags_)
    if (f->Name == name) return f.get();
  return nullptr;
}

// The size test passes over flags without a shorthand before their first letter is read.
Flag* FlagSet::LookupShorthand(char letter) const {
  for (const auto& f : flags_)
    if (f->Shorthand.size() == 1 && f->Shorthand[0] == letter) return f.get();
  return nullptr;
}

// Works in two passes: the first builds the left column and finds its greatest width, the second
// pads every line to that width plus three. The caller's list is not reordered, since the visible
// flags are copied to a list of their own.
std::string FlagUsages(const std::vector<const Flag*>& flags) {
  std::vector<const Flag*> shown;
  for (const Flag* f : flags)
    if (!f->Hidden) shown.push_back(f);
  std::sort(shown.begin(), shown.end(), [](const Flag* a, const Flag* b) { return a->Name < b->Name; });
  std::vector<std::string> left;
  std::size_t width = 0;
  for (const Flag* f : shown) {
    // The six blanks take the room of "  -h, ", so long names line up whether or not a flag has a
    // shorthand.
    std::string l = f->Shorthand.empty() ? "      --" + f->Name : "  -" + f->Shorthand + ", --" + f->Name;
    if (!f->value->IsBoolFlag()) l += " " + placeholder(*f->value);
    width = std::max(width, l.size());
    left.push_back(std::move(l));
  }
  std::string out;
  for (std::size_t i = 0; i < shown.size(); ++i) {
    out += left[i];
    // With "      --limit int" (17 characters) as the widest entry, "  -h, --help" (12) gets 17 -
    // 12 + 3 = 8 blanks and the widest gets 3, so both help texts start in the same column.
    out.append(width - left[i].size() + 3, ' ');
    out += shown[i]->Usage + defaultSuffix(*shown[i]) + "\n";
  }
  return out;
}

}  // namespace dornic::cmdline
