/*
 * Turns the YAML text of an apply file into a list of Ops, or into one located Error for the first
 * problem met. Parse checks the shape of the whole file and then gives each list item to an
 * operationReader. The reader finds the op key, checks every other key against the table of that
 * kind while storing its value by canonical name, and finally builds the Op from the stored
 * values. That order is fixed: the tables depend on the kind, and the building step relies on the
 * checks made before it.
 */
#include "batch/parse.h"

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <utility>

#include "platform/format.h"
#include "platform/yaml.h"

namespace dornic::batch {
namespace {

using platform::Fail;
using platform::Quote;
using platform::Result;
using platform::yaml::Node;
using NodeKind = platform::yaml::Kind;

// listValue and textsValue both take a string or a list of strings. The difference is that
// listValue splits each string at commas, while textsValue keeps it whole, so prose with commas
// survives.
enum valueKind { textValue, numberValue, booleanValue, listValue, textsValue, mappingValue };

struct keyRule {
  std::string_view name;
  valueKind kind;
};

// The kinds in the order messages name them.
constexpr std::array<std::string_view, 5> kinds = {CreateKind, UpdateKind, DepAddKind, CloseKind, LogKind};

// The tables decide which keys a kind accepts and how each value is read. Their order is also the
// order in which keyList names the keys in an error. A new key needs an entry here and a line in
// the function that fills the Op.
constexpr keyRule createKeys[] = {
    {"id", textValue},         {"title", textValue},  {"body", textValue},     {"why", textValue},
    {"acceptance", textsValue}, {"dep", listValue},    {"label", listValue},   {"parent", textValue},
    {"plan", textValue},       {"priority", numberValue}, {"standing", booleanValue}, {"status", textValue},
    {"type", textValue},       {"ext", mappingValue},
};
constexpr keyRule updateKeys[] = {
    {"id", textValue},           {"if-match", textValue},        {"title", textValue},
    {"status", textValue},       {"type", textValue},            {"priority", numberValue},
    {"plan", textValue},         {"standing", booleanValue},     {"no-standing", booleanValue},
    {"add-label", listValue},    {"remove-label", listValue},    {"body-append", textsValue},
    {"body-replace-old", textsValue}, {"body-replace-new", textsValue}, {"ext", mappingValue},
};
constexpr keyRule depAddKeys[] = {{"id", textValue}, {"dep", textValue}, {"if-match", textValue}};
constexpr keyRule closeKeys[] = {{"id", textValue}, {"reason", textValue}, {"status", textValue}, {"if-match", textValue}};
constexpr keyRule logKeys[] = {{"id", textValue}, {"text", textValue}, {"if-match", textValue}};

// Checked in this order, so an item that lacks both id and title is reported for id.
constexpr std::string_view createRequired[] = {"id", "title"};
constexpr std::string_view updateRequired[] = {"id"};
constexpr std::string_view depAddRequired[] = {"id", "dep"};
constexpr std::string_view closeRequired[] = {"id", "reason"};
constexpr std::string_view logRequired[] = {"id", "text"};

// The last return stands for "log" without a test, which holds because readKind admits no name
// outside kinds. A kind added there without a branch here would be read with the log keys.
std::span<const keyRule> keysOf(std::string_view kind) {
  if (kind == CreateKind) return createKeys;
  if (kind == UpdateKind) return updateKeys;
  if (kind == DepAddKind) return depAddKeys;
  if (kind == CloseKind) return closeKeys;
  return logKeys;
}

// Falls back to "log" in the same way as keysOf, so the two functions must be extended together.
std::span<const std::string_view> requiredOf(std::string_view kind) {
  if (kind == CreateKind) return createRequired;
  if (kind == UpdateKind) return updateRequired;
  if (kind == DepAddKind) return depAddRequired;
  if (kind == CloseKind) return closeRequired;
  return logRequired;
}

// The key an alias spelling stands for, or the key itself.
std::string_view aliasOf(std::string_view key) {
  if (key == "labels") return "label";
  if (key == "deps") return "dep";
  return key;
}

// Refused by name ahead of the table lookup, so the user reads why instead of "unknown key".
constexpr std::string_view inlineOnlyKeys[] = {"body-file", "body-append-file"};

// The keys of an update that change an Issue; body-replace-new only pairs
// with body-replace-old.
constexpr std::string_view changingKeys[] = {"title",        "status",       "type",        "priority",
                                             "plan",         "add-label",    "remove-label", "body-append",
                                             "body-replace-old", "standing", "no-standing", "ext"};

// Used when the file has no node whose line could be reported.
constexpr int firstLine = 1;

const char* const exampleText = "- op: create\n  id: first-issue\n  title: The first issue";

// Names what stands in the file, for messages of the form "title is a list; give a string". A
// scalar is shown as its quoted value.
std::string describe(const Node& n) {
  switch (n.kind) {
    case NodeKind::Sequence:
      return "a list";
    case NodeKind::Mapping:
      return "a mapping";
    case NodeKind::Alias:
      return "an alias";
    case NodeKind::Document:
      return "a document";
    case NodeKind::Scalar:
      break;
  }
  return Quote(n.value);
}

std::string kindList() {
  std::string out;
  for (std::size_t i = 0; i < kinds.size(); ++i) {
    // The last name is joined with "or": "create, update, dep add, close or log".
    if (i > 0) out += i + 1 == kinds.size() ? " or " : ", ";
    out += kinds[i];
  }
  return out;
}

std::string keyList(std::string_view kind) {
  std::string out = "op";
  for (const keyRule& k : keysOf(kind)) {
    out += ", ";
    out += k.name;
  }
  return out;
}

// The items of a list text: none for a blank text, else every part between
// commas, trimmed, empty parts kept.
std::vector<std::string> splitCommas(std::string_view text) {
  // std::isspace is undefined for negative values, which a plain char can hold for non-ASCII
  // bytes, hence the cast.
  auto isSpace = [](char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; };
  auto trim = [&](std::string_view s) {
    while (!s.empty() && isSpace(s.front())) s.remove_prefix(1);
    while (!s.empty() && isSpace(s.back())) s.remove_suffix(1);
    return s;
  };
  std::vector<std::string> items;
  if (trim(text).empty()) return items;
  // The loop ends after the part behind the last comma, even if that part is empty: "a, b" gives
  // "a" and "b", "a,,b" gives "a", "" and "b", and "a," gives "a" and "".
  for (std::size_t from = 0;;) {
    std::size_t comma = text.find(',', from);
    items.emplace_back(trim(text.substr(from, comma == std::string_view::npos ? std::string_view::npos : comma - from)));
    if (comma == std::string_view::npos) break;
    from = comma + 1;
  }
  return items;
}

// One parsed value; only the member of its kind is filled.
struct value {
  std::string text;
  std::int64_t number = 0;
  bool isTrue = false;
  std::vector<std::string> texts;
  std::map<std::string, std::string> pairs;
};

// Position 0 marks a problem of the whole file, not of one operation.
Error fileError(std::string name, int line, std::string message) {
  return Error(std::move(name), line, 0, std::move(message));
}

// "yaml: line N: problem" becomes "invalid YAML: problem" at line N; any
// other reader error keeps line 0.
Error yamlError(const std::string& name, const platform::Error& err) {
  std::string text = err.Message();
  constexpr std::string_view linePrefix = "yaml: line ";
  if (text.starts_with(linePrefix)) {
    std::size_t i = linePrefix.size(), digits = i;
    while (i < text.size() && std::isdigit(static_cast<unsigned char>(text[i]))) ++i;
    if (i > digits && text.compare(i, 2, ": ") == 0 && text.find('\n', i) == std::string::npos) {
      int line = 0;
      // The bound stops the sum before it can overflow an int: the last step starts below
      // 100000000, so the result has at most nine digits.
      for (std::size_t d = digits; d < i && line < 100000000; ++d) line = line * 10 + (text[d] - '0');
      return fileError(name, line, "invalid YAML: " + text.substr(i + 2));
    }
  }
  if (text.starts_with("yaml: ")) text.erase(0, 6);
  return fileError(name, 0, "invalid YAML: " + text);
}

// Reads one item of the list. It keeps references to the file name and the YAML node, so both must
// outlive it, and it is meant for a single read() call, since kind_ and given_ fill up as it goes.
class operationReader {
 public:
  operationReader(const std::string& name, const Node& mapping, int position)
      : name_(name), mapping_(mapping), position_(position) {}

  Result<Op> read() {
    if (auto err = readKind()) return Fail(*err);
    if (auto err = values()) return Fail(*err);
    return build();
  }

 private:
  // The kind is added once readKind has found it: "operation 2: no op key; ..." before, "operation
  // 2 (close): missing required key reason" after.
  platform::Error fail(int line, std::string problem) const {
    std::string prefix = fmt::format("operation {}", position_);
    if (!kind_.empty()) prefix += fmt::format(" ({})", kind_);
    return platform::Error::Make<Error>(name_, line, position_, prefix + ": " + problem);
  }

  // Runs as a pass of its own because op may stand anywhere in the mapping, and no other key can
  // be judged before the kind is known.
  std::optional<platform::Error> readKind() {
    const auto& c = mapping_.content;
    // A mapping's content alternates between key and value, so the step is two and i + 1 is the
    // value.
    for (std::size_t i = 0; i + 1 < c.size(); i += 2) {
      if (c[i].kind != NodeKind::Scalar || c[i].value != "op") continue;
      const Node& v = c[i + 1];
      if (v.kind != NodeKind::Scalar) return fail(v.line, fmt::format("op is {}; give one of {}", describe(v), kindList()));
      if (std::find(kinds.begin(), kinds.end(), v.value) == kinds.end())
        return fail(v.line, fmt::format("unknown op {}; give one of {}", Quote(v.value), kindList()));
      kind_ = v.value;
      return std::nullopt;
    }
    return fail(mapping_.line, fmt::format("no op key; give one of {}", kindList()));
  }

  const keyRule* ruleOf(std::string_view canonical) const {
    for (const keyRule& k : keysOf(kind_))
      if (k.name == canonical) return &k;
    return nullptr;
  }

  // Checks run from the general to the specific: key shape, repeated key, refused key, unknown
  // key, conflicts, then the value. The first failure in file order ends the pass.
  std::optional<platform::Error> values() {
    std::map<std::string, int> seen;              // exact key texts
    std::map<std::string, std::string> spelling;  // canonical name to the spelling given
    const auto& c = mapping_.content;
    for (std::size_t i = 0; i + 1 < c.size(); i += 2) {
      const Node& k = c[i];
      const Node& v = c[i + 1];
      if (k.kind != NodeKind::Scalar) return fail(k.line, fmt::format("a key is {}; keys are flag names", describe(k)));
      // This catches the same spelling twice, op included; two spellings of one key are caught
      // further down.
      if (!seen.emplace(k.value, k.line).second) return fail(k.line, fmt::format("{} given twice; give it once", k.value));
      if (k.value == "op") continue;
      if (std::find(std::begin(inlineOnlyKeys), std::end(inlineOnlyKeys), k.value) != std::end(inlineOnlyKeys))
        return fail(k.line, fmt::format("{} is refused: apply files take text inline", k.value));
      std::string canonical(aliasOf(k.value));
      // An alias works where its canonical name has a rule. Under create, "labels" is read as
      // "label"; under update neither has one, so the error quotes "labels" as the user wrote it.
      const keyRule* s = ruleOf(canonical);
      if (!s) {
        canonical = k.value;
        s = ruleOf(canonical);
      }
      if (!s) return fail(k.line, fmt::format("unknown key {}; {} takes {}", Quote(k.value), kind_, keyList(kind_)));
      // The conflict lies in the presence of both keys, whatever their values, and is found in
      // either order.
      if ((canonical == "standing" && given_.contains("no-standing")) ||
          (canonical == "no-standing" && given_.contains("standing")))
        return fail(k.line, "standing and no-standing cannot be combined");
      // "label" and "labels" in one item are refused instead of merged; the message names both
      // spellings.
      if (auto it = spelling.find(canonical); it != spelling.end())
        return fail(k.line, fmt::format("{} and {} are one key; give one of them", it->second, k.value));
      spelling.emplace(canonical, k.value);
      // The user's spelling goes into the messages, while the value is stored under the canonical
      // name that the build step looks up.
      auto v2 = read(k.value, s->kind, v);
      if (!v2) return v2.error();
      given_.emplace(canonical, std::move(*v2));
    }
    return std::nullopt;
  }

  // A null, as in "title:" with nothing after it, reads as an empty string. Other scalars are
  // taken by their text, so an unquoted 12 is a valid title "12".
  Result<std::string> text(const std::string& key, const Node& n) const {
    if (n.kind != NodeKind::Scalar) return Fail(fail(n.line, fmt::format("{} is {}; give a string", key, describe(n))));
    return n.IsNull() ? std::string() : n.value;
  }

  // A single string counts as a list of one. With split, commas also divide the items of a
  // sequence: ["a,b", "c"] gives "a", "b" and "c". A null gives no items with split, but one empty
  // item without it.
  Result<std::vector<std::string>> list(const std::string& key, const Node& n, bool split) const {
    std::vector<std::string> items;
    auto add = [&](const Node& item) -> Result<> {
      auto t = text(key, item);
      if (!t) return Fail(t.error());
      if (!split) {
        items.push_back(std::move(*t));
        return {};
      }
      for (std::string& part : splitCommas(*t)) items.push_back(std::move(part));
      return {};
    };
    if (n.kind == NodeKind::Scalar) {
      if (auto r = add(n); !r) return Fail(r.error());
      return items;
    }
    if (n.kind != NodeKind::Sequence)
      return Fail(fail(n.line, fmt::format("{} is {}; give a string or a list of strings", key, describe(n))));
    for (const Node& item : n.content)
      if (auto r = add(item); !r) return Fail(r.error());
    return items;
  }

  // A null stands for an empty mapping. Values go through text(), so a null value becomes an empty
  // string, which an update takes as a request to unset the key.
  Result<std::map<std::string, std::string>> mapping(const std::string& key, const Node& n) const {
    std::map<std::string, std::string> pairs;
    if (n.IsNull()) return pairs;
    if (n.kind != NodeKind::Mapping)
      return Fail(fail(n.line, fmt::format("{} is {}; give a mapping of keys to strings", key, describe(n))));
    for (std::size_t i = 0; i + 1 < n.content.size(); i += 2) {
      const Node& k = n.content[i];
      const Node& v = n.content[i + 1];
      if (k.kind != NodeKind::Scalar) return Fail(fail(k.line, fmt::format("a key of {} is {}; give a string", key, describe(k))));
      if (pairs.contains(k.value)) return Fail(fail(k.line, fmt::format("{}: {} given twice; give it once", key, k.value)));
      // The joined name makes the message point at the inner key, such as "ext.owner is a list;
      // give a string".
      auto t = text(key + "." + k.value, v);
      if (!t) return Fail(t.error());
      pairs.emplace(k.value, std::move(*t));
    }
    return pairs;
  }

  Result<value> read(const std::string& key, valueKind kind, const Node& n) const {
    value out;
    switch (kind) {
      case textValue: {
        auto t = text(key, n);
        if (!t) return Fail(t.error());
        out.text = std::move(*t);
        break;
      }
      case numberValue: {
        std::optional<std::int64_t> i;
        // The tag test keeps a quoted "3" out, since YAML gives it a string tag. A scalar that
        // IntValue cannot turn into a number leaves i empty and is refused with the same message.
        if (n.kind == NodeKind::Scalar && n.tag == "!!int") i = platform::yaml::IntValue(n.value);
        if (!i) return Fail(fail(n.line, fmt::format("{} is {}; give an integer", key, describe(n))));
        out.number = *i;
        break;
      }
      case booleanValue: {
        std::optional<bool> b;
        // As with numbers, the tag decides first, so a quoted "true" is a string and is refused.
        if (n.kind == NodeKind::Scalar && n.tag == "!!bool") b = platform::yaml::BoolValue(n.value);
        if (!b) return Fail(fail(n.line, fmt::format("{} is {}; give true or false", key, describe(n))));
        out.isTrue = *b;
        break;
      }
      case listValue:
      case textsValue: {
        auto items = list(key, n, kind == listValue);
        if (!items) return Fail(items.error());
        out.texts = std::move(*items);
        break;
      }
      case mappingValue: {
        auto pairs = mapping(key, n);
        if (!pairs) return Fail(pairs.error());
        out.pairs = std::move(*pairs);
        break;
      }
    }
    return out;
  }

  // A null pointer means the key was not given, which differs from a key given with an empty
  // value. The pointer stays valid because given_ no longer changes once values() is done.
  const value* get(std::string_view key) const {
    auto it = given_.find(std::string(key));
    return it == given_.end() ? nullptr : &it->second;
  }
  // Treats an absent key and an empty value alike; code that must tell them apart uses get().
  std::string textOf(std::string_view key) const {
    const value* v = get(key);
    return v ? v->text : std::string();
  }
  std::vector<std::string> textsOf(std::string_view key) const {
    const value* v = get(key);
    return v ? v->texts : std::vector<std::string>();
  }

  // Drops the pairs with an empty value: create has nothing to unset, and update lists those keys
  // separately.
  static std::map<std::string, std::string> nonEmpty(const std::map<std::string, std::string>& pairs) {
    std::map<std::string, std::string> out;
    for (const auto& [k, v] : pairs)
      if (!v.empty()) out.emplace(k, v);
    return out;
  }

  ops::NewIssue newIssue() const {
    ops::NewIssue n;
    n.ID = textOf("id");
    n.Title = textOf("title");
    // The body is handed over as a function. It captures its own copy of the text, because the
    // reader is gone by the time the Op is used. An empty body leaves Body unset.
    if (std::string body = textOf("body"); !body.empty())
      n.Body = [body]() -> Result<std::string> { return body; };
    n.Why = textOf("why");
    n.Acceptance = textsOf("acceptance");
    n.Deps = textsOf("dep");
    n.Labels = textsOf("label");
    n.Parent = textOf("parent");
    n.Plan = textOf("plan");
    // Assigned just when given, so that an absent priority keeps the default of NewIssue.
    if (const value* p = get("priority")) n.Priority = p->number;
    if (const value* s = get("standing")) n.IsStanding = s->isTrue;
    n.Status = textOf("status");
    n.Type = textOf("type");
    if (const value* e = get("ext")) n.Ext = nonEmpty(e->pairs);
    return n;
  }

  ops::IssueUpdate update() const {
    ops::IssueUpdate u;
    // A field is set when its key is present, even with an empty text. This lets the update tell
    // "set to empty" from "leave as it is".
    for (auto [key, field] : {std::pair{"title", &u.Title}, {"status", &u.Status}, {"type", &u.Type}, {"plan", &u.Plan}})
      if (const value* v = get(key)) *field = v->text;
    if (const value* p = get("priority")) u.Priority = p->number;
    // The two keys cannot both be present here, as values() refuses that. "standing: false" and
    // "no-standing: true" both give false, while "no-standing: false" leaves the field unset.
    if (const value* s = get("standing"))
      u.IsStanding = s->isTrue;
    else if (const value* n = get("no-standing"); n && n->isTrue)
      u.IsStanding = false;
    u.AddLabels = textsOf("add-label");
    u.RemoveLabels = textsOf("remove-label");
    u.Appends = textsOf("body-append");
    std::vector<std::string> olds = textsOf("body-replace-old"), news = textsOf("body-replace-new");
    // Pairs old and new texts by position. Indexing news by the size of olds relies on the equal
    // counts that build() has checked before calling this.
    for (std::size_t i = 0; i < olds.size(); ++i) u.Replacements.push_back({olds[i], news[i]});
    if (const value* e = get("ext")) {
      // One mapping serves both purposes: {a: x, b: ""} sets a to "x" and unsets b.
      u.SetExt = nonEmpty(e->pairs);
      for (const auto& [k, v] : e->pairs)
        if (v.empty()) u.UnsetExt.push_back(k);  // the map keeps byte order
    }
    return u;
  }

  Result<Op> build() const {
    // Presence alone is tested here, and the error carries the line of the whole item, as a
    // missing key has no line of its own.
    for (std::string_view key : requiredOf(kind_))
      if (!get(key)) return Fail(fail(mapping_.line, fmt::format("missing required key {}", key)));
    Op op;
    op.Kind = kind_;
    op.Position = position_;
    op.Line = mapping_.line;
    op.ID = textOf("id");
    op.IfMatch = textOf("if-match");
    // Each branch fills just the fields of its kind; the others keep their defaults.
    if (kind_ == LogKind) {
      op.Text = textOf("text");
    } else if (kind_ == CloseKind) {
      op.Status = textOf("status");
      op.Reason = textOf("reason");
    } else if (kind_ == DepAddKind) {
      op.Dep = textOf("dep");
    } else if (kind_ == CreateKind) {
      op.Create = newIssue();
    } else {
      // Must come before update(), which pairs the texts without a check. Two old texts and one
      // new text are refused with both counts in the message.
      std::size_t olds = textsOf("body-replace-old").size(), news = textsOf("body-replace-new").size();
      if (olds != news)
        return Fail(fail(mapping_.line, fmt::format("{} body-replace-old and {} body-replace-new given; give them in pairs",
                                                    olds, news)));
      // An item with nothing but id and if-match would change nothing, so it is refused here.
      if (std::none_of(std::begin(changingKeys), std::end(changingKeys), [&](std::string_view k) { return get(k); }))
        return Fail(fail(mapping_.line, "update needs at least one flag that changes the issue"));
      op.Update = update();
    }
    return op;
  }

  const std::string& name_;
  const Node& mapping_;
  int position_;
  std::string kind_;
  std::map<std::string, value> given_;  // by canonical name
};

}  // namespace

std::string Error::Message() const {
  if (line > 0) return fmt::format("{}:{}: {}", name, line, message);
  return fmt::format("{}: {}", name, message);
}

// The result is all or nothing: a failure in any operation returns its Error and drops the Ops
// read before it.
Result<std::vector<Op>> Parse(std::string_view nameGiven, std::string_view data) {
  const std::string name = nameGiven == "-" ? std::string("stdin") : std::string(nameGiven);
  auto located = [&](int line, std::string message) {
    return Fail(platform::Error::Make<Error>(fileError(name, line, std::move(message))));
  };

  platform::yaml::Decoder dec(data);
  auto first = dec.Next();
  if (!first) return Fail(platform::Error::Make<Error>(yamlError(name, first.error())));
  // An empty file, a document without content and a document that is just null all end here,
  // before content[0] is used as the list.
  if (!*first || (*first)->content.empty() || (*first)->content[0].IsNull())
    return located(firstLine, "the file holds no operations; give a list of them");
  // Read before any operation is looked at, so a further document, or a syntax error found while
  // reading on, refuses the file first.
  auto second = dec.Next();
  if (!second) return Fail(platform::Error::Make<Error>(yamlError(name, second.error())));
  // An empty result means the input ended after the first document, which is the expected case.
  if (*second) return located((*second)->line, "a second YAML document; an apply file holds one list of operations");

  const Node& top = (*first)->content[0];
  if (top.kind != NodeKind::Sequence)
    return located(top.line, fmt::format("the file is {}; give a list of operations, such as:\n{}", describe(top), exampleText));
  if (top.content.empty()) return located(top.line, "the list holds no operations");

  std::vector<Op> ops;
  for (std::size_t i = 0; i < top.content.size(); ++i) {
    const Node& item = top.content[i];
    const int position = static_cast<int>(i) + 1;
    // An item that is no mapping has no keys to read, so its Error is made here with the same
    // "operation N" prefix that the reader uses.
    if (item.kind != NodeKind::Mapping)
      return Fail(platform::Error::Make<Error>(
          name, item.line, position, fmt::format("operation {}: is {}; give a mapping of op and flag names", position, describe(item))));
    // The reader is a temporary that lives for this statement; name and item outlive it, as its
    // references require.
    auto op = operationReader(name, item, position).read();
    if (!op) return Fail(op.error());
    ops.push_back(std::move(*op));
  }
  return ops;
}

}  // namespace dornic::batch
