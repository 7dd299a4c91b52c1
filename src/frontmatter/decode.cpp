/*
 * Cuts a node file at its two fence lines, reads the block between them as YAML and passes each
 * key to the caller's reader. Cutting yields views into the caller's data; text is copied only
 * when line endings change or a result must own it. YAML lines count from the first line below the
 * opening fence, so each one is shifted by frontmatterLineOffset before it is stored or reported.
 * The Field readers at the end run inside the caller's apply, while the YAML tree is still alive.
 */
#include "frontmatter/decode.h"

#include <algorithm>
#include <charconv>
#include <climits>
#include <unordered_set>

#include <re2/re2.h>

#include "platform/format.h"
#include "rawfm/conflict.h"
#include "rawfm/lines.h"

namespace dornic::frontmatter {

using platform::Fail;
using platform::Result;
using platform::yaml::Node;
namespace yaml = platform::yaml;

namespace {

// A reader error that carries its location: "yaml: line N: reason".
const RE2& yamlLineError() {
  // The dot does not match a line feed, so a message of several lines fails to match and is
  // reported whole, without a line.
  static const RE2 pattern(R"(^yaml: line (\d+): (.*)$)");
  return pattern;
}

// Every line that ends in a line feed loses the whole run of carriage
// returns before it. A text without a CR LF pair is returned unchanged, so
// a lone carriage return survives in an LF file.
std::string crlfToLF(std::string_view s) {
  if (s.find("\r\n") == std::string_view::npos) return std::string(s);
  std::string out;
  out.reserve(s.size());
  for (;;) {
    std::size_t lf = s.find('\n');
    if (lf == std::string_view::npos) break;
    // For "a\r\r\nb\r" the line feed is at 3 and end moves back to 1, giving "a\n"; the rest,
    // "b\r", has no line feed and is appended as it is.
    std::size_t end = lf;
    while (end > 0 && s[end - 1] == '\r') --end;
    out.append(s.substr(0, end));
    out.push_back('\n');
    s.remove_prefix(lf + 1);
  }
  out.append(s);
  return out;
}

// s itself when it holds no CR LF pair, else its conversion kept in buf.
std::string_view lfView(std::string_view s, std::string& buf) {
  if (s.find("\r\n") == std::string_view::npos) return s;
  // The returned view points into buf, so buf must outlive it and stay unchanged.
  buf = crlfToLF(s);
  return buf;
}

// The front matter and body of data, as views into it.
struct Views {
  std::string_view frontmatter, body;
};

// For "---\nid: x\n---\nbody" start is 4 and the closing fence is found at 10, so the front matter
// is "id: x\n" and the body starts at 14. A closing fence that ends the file without a line feed
// is accepted and gives an empty body.
Result<Views> splitAtFence(std::string_view path, std::string_view data, std::string_view noun) {
  std::size_t lf = data.find('\n');
  if (lf == std::string_view::npos || !rawfm::IsFrontmatterFence(data.substr(0, lf)))
    return Fail(MakeError(std::string(path), openingFenceLine, fmt::format("{} file must start with a --- line", noun)));
  std::size_t start = lf + 1;
  for (std::size_t pos = start;;) {
    std::size_t next = data.find('\n', pos);
    std::string_view line = data.substr(pos, next == std::string_view::npos ? std::string_view::npos : next - pos);
    if (rawfm::IsFrontmatterFence(line))
      return Views{data.substr(start, pos - start),
                   next == std::string_view::npos ? std::string_view() : data.substr(next + 1)};
    if (next == std::string_view::npos) break;
    pos = next + 1;
  }
  return Fail(MakeError(std::string(path), openingFenceLine, "the frontmatter opened here is never closed by a --- line"));
}

// "; an issue has title, status and type", naming the allowed keys.
std::string keysHint(const Kind& kind) {
  const std::vector<std::string>& keys = kind.keys;
  if (keys.empty()) return {};
  if (keys.size() == 1) return fmt::format("; {} has {}", kind.noun, keys[0]);
  std::string all;
  // Stops before the last key, which is joined with "and" instead of a comma.
  for (std::size_t i = 0; i + 1 < keys.size(); ++i) {
    if (i > 0) all += ", ";
    all += keys[i];
  }
  return fmt::format("; {} has {} and {}", kind.noun, all, keys.back());
}

// Holds views and references to the arguments of Decode, so it must not outlive that call.
class decoder {
 public:
  decoder(std::string_view path, std::string_view data, const Kind& kind, const Apply& apply)
      : path_(path), data_(data), kind_(kind), apply_(apply) {}

  Result<Document> decode() {
    auto views = splitAtFence(path_, data_, kind_.noun);
    if (!views) return Fail(views.error());
    std::string buf;
    // The conversion drops carriage returns but no line feed, so the lines still match those of
    // the file.
    std::string_view frontmatter = lfView(views->frontmatter, buf);
    Document doc;
    // Errors from apply also pass through conflictError; a fence failure has already returned
    // above and does not.
    if (auto ok = document(frontmatter, doc); !ok) return Fail(conflictError(ok.error(), frontmatter));
    doc.body = crlfToLF(views->body);
    return doc;
  }

 private:
  // Reads the front matter as one YAML document and hands its keys over.
  Result<> document(std::string_view frontmatter, Document& doc) {
    yaml::Decoder reader(frontmatter);
    auto first = reader.Next();
    if (!first) return Fail(yamlError(first.error()));
    if (!*first) return {};
    // Reading on is what reveals a second document, or a syntax error behind the first.
    auto second = reader.Next();
    if (!second) return Fail(yamlError(second.error()));
    if (*second) return Fail(errorAt((*second)->line, "only one YAML document is allowed"));

    const Node& root = **first;
    // Empty or null front matter is a success without keys: apply is not called and the body is
    // still returned.
    if (root.content.empty() || root.content[0].IsNull()) return {};
    const Node& content = root.content[0];
    if (content.kind != yaml::Kind::Mapping)
      return Fail(errorAt(content.line, "the frontmatter must be a mapping of keys"));

    // Only keys of the kind are accepted, so this stays short.
    std::vector<std::string_view> accepted;
    // A mapping's content alternates key and value, so i is a key and i + 1 its value.
    for (std::size_t i = 0; i + 1 < content.content.size(); i += 2) {
      const Node& key = content.content[i];
      // A key counts by the text of its node: a scalar's text (quoted or
      // not), an alias's name; a sequence or a mapping has none.
      bool hasText = key.kind == yaml::Kind::Scalar || key.kind == yaml::Kind::Alias;
      std::string_view text = hasText ? std::string_view(key.value) : std::string_view();
      if (std::ranges::find(accepted, text) != accepted.end())
        return Fail(errorAt(key.line, fmt::format("duplicate key {}", platform::Quote(text))));
      if (std::ranges::find(kind_.keys, text) == kind_.keys.end())
        return Fail(errorAt(key.line, fmt::format("unknown key {}{}", platform::Quote(text), keysHint(kind_))));
      int line = key.line + frontmatterLineOffset;
      // Keys are applied as they are read, so when a later key fails the caller's record already
      // holds the earlier ones.
      if (auto ok = apply_(Field(std::string(text), line, path_, content.content[i + 1])); !ok) return ok;
      doc.lines.emplace(text, line);
      // The view points into the YAML tree, which stays alive until this method returns.
      accepted.push_back(text);
    }
    return {};
  }

  platform::Error errorAt(int readerLine, std::string message) const {
    return MakeError(std::string(path_), readerLine + frontmatterLineOffset, std::move(message));
  }

  platform::Error yamlError(const platform::Error& err) const {
    std::string text = err.Message();
    std::string number, reason;
    int line = 0;
    if (RE2::FullMatch(text, yamlLineError(), &number, &reason)) {
      auto [end, ec] = std::from_chars(number.data(), number.data() + number.size(), line);
      // Digits too large for an int fail the conversion, and INT_MAX is refused because errorAt
      // adds one. Both fall through to the error without a line.
      if (ec == std::errc() && end == number.data() + number.size() && line < INT_MAX)
        return errorAt(line, fmt::format("invalid YAML frontmatter: {}", reason));
    }
    return MakeError(std::string(path_), 0, fmt::format("invalid YAML frontmatter: {}", text));
  }

  // A file left with git conflict markers in its front matter mostly fails
  // to parse; the marker is the problem worth reporting, not the YAML.
  platform::Error conflictError(const platform::Error& err, std::string_view frontmatter) const {
    std::vector<rawfm::ConflictMarker> markers = rawfm::ConflictMarkers(data_);
    if (markers.empty()) return err;
    auto lastLine = static_cast<int>(std::ranges::count(frontmatter, '\n')) + 1;
    if (markers[0].line > lastLine) return err;
    return MakeError(std::string(path_), markers[0].line, rawfm::ConflictMessage(markers[0]));
  }

  std::string_view path_, data_;
  const Kind& kind_;
  const Apply& apply_;
};

bool hasComment(const Node& root) {
  // An explicit stack replaces recursion, so deep nesting does not use up the call stack. The
  // pointers stay valid because the tree is not changed.
  std::vector<const Node*> pending{&root};
  while (!pending.empty()) {
    const Node* n = pending.back();
    pending.pop_back();
    if (!n->headComment.empty() || !n->lineComment.empty() || !n->footComment.empty()) return true;
    for (const Node& c : n->content) pending.push_back(&c);
  }
  return false;
}

}  // namespace

Result<Parts> Split(std::string_view path, std::string_view data, std::string_view noun) {
  auto views = splitAtFence(path, data, noun);
  if (!views) return Fail(views.error());
  // Both parts are copies, so the result may outlive data.
  return Parts{crlfToLF(views->frontmatter), crlfToLF(views->body)};
}

Result<Document> Decode(std::string_view path, std::string_view data, const Kind& kind, const Apply& apply) {
  return decoder(path, data, kind, apply).decode();
}

bool HasComments(std::string_view data) {
  // The empty path and noun would appear only in the error, which is dropped here.
  auto views = splitAtFence("", data, "");
  if (!views) return false;
  std::string buf;
  auto doc = yaml::ParseFirst(lfView(views->frontmatter, buf));
  // A parse error and front matter without a document both give false.
  return doc && *doc && hasComment(**doc);
}

// The readers of Field.

int Field::valueLine() const { return value_->line + frontmatterLineOffset; }

bool Field::IsEmpty() const { return value_->IsNull(); }

std::pair<std::string, bool> Field::Scalar() const {
  if (value_->kind != yaml::Kind::Scalar) return {std::string(), false};
  // Null is checked first so that "~" comes back as empty text, not as the character written.
  return {value_->IsNull() ? std::string() : value_->value, true};
}

Result<std::string> Field::Text() const {
  auto [text, ok] = Scalar();
  if (!ok) return Fail(Errorf("{}: expected text", key));
  return std::move(text);
}

Result<TextList> Field::List() const {
  TextList list;
  if (value_->IsNull()) return list;
  if (value_->kind != yaml::Kind::Sequence) return Fail(Errorf("{}: expected a list such as [a, b]", key));
  list.entries.reserve(value_->content.size());
  list.lines.reserve(value_->content.size());
  for (const Node& entry : value_->content) {
    int line = entry.line + frontmatterLineOffset;
    // A null entry and a quoted empty string are both refused, at the line of the entry and not of
    // the key.
    if (entry.kind != yaml::Kind::Scalar || entry.IsNull() || entry.value.empty())
      return Fail(MakeError(std::string(path_), line, fmt::format("{}: every entry must be non-empty text", key)));
    list.entries.push_back(entry.value);
    list.lines.push_back(line);
  }
  return list;
}

Result<std::vector<MapEntry>> Field::Map() const {
  std::vector<MapEntry> entries;
  if (value_->IsNull()) return entries;
  if (value_->kind != yaml::Kind::Mapping) return Fail(Errorf("{}: expected a mapping of keys to text", key));
  // The views refer to key texts in the YAML tree, which outlives this call.
  std::unordered_set<std::string_view> taken;
  const std::vector<Node>& nodes = value_->content;
  for (std::size_t i = 0; i + 1 < nodes.size(); i += 2) {
    const Node& k = nodes[i];
    const Node& v = nodes[i + 1];
    int keyLine = k.line + frontmatterLineOffset;
    int valueLine = v.line + frontmatterLineOffset;
    auto fail = [&](int line, std::string message) { return Fail(MakeError(std::string(path_), line, std::move(message))); };
    if (k.kind != yaml::Kind::Scalar || k.IsNull()) return fail(keyLine, fmt::format("{}: every key must be text", key));
    // In {a: 1, a: 2} the second insert finds "a" taken, so the error names the line of the second
    // key.
    if (!taken.insert(k.value).second)
      return fail(keyLine, fmt::format("{}: duplicate key {}", key, platform::Quote(k.value)));
    if (v.kind != yaml::Kind::Scalar)
      return fail(valueLine, fmt::format("{}: {}: expected text, not a list or a mapping", key, k.value));
    if (v.IsNull())
      return fail(valueLine,
                  fmt::format("{}: {}: the value reads as null; write text, double-quoted as \"\" when empty", key, k.value));
    // Each entry gets its own copy of the path, so its Errorf still works after the Field is gone.
    entries.emplace_back(k.value, v.value, keyLine, std::string(path_));
  }
  return entries;
}

}  // namespace dornic::frontmatter
