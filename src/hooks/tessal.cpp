/*
 * Adds the dornic-prime reaction to a YAML config by inserting text lines instead of writing the
 * parsed document out again, so comments and layout elsewhere stay as they are. The parsed nodes
 * serve to decide whether the entry exists and to give the line and column where the new one
 * belongs. The text is also split into lines that keep their endings, and the insertion point is
 * an index into that list. Layouts that cannot take block lines, such as flow style, are refused
 * with an error that names the line.
 */
#include "hooks/tessal.h"

#include <optional>
#include <vector>

#include "platform/yaml.h"

namespace dornic::hooks {

using platform::Fail;
using platform::Result;
namespace yaml = platform::yaml;

namespace {

const std::string path(tessalPath);

// A YAML document end line: "..." alone, or followed by blanks and a comment.
bool isDocumentEnd(std::string_view line) {
  // The line feed goes first and the carriage return second, so both kinds of line ending are
  // handled. "... # end" then counts as an end line, while "...more" and "... x" do not.
  if (line.ends_with('\n')) line.remove_suffix(1);
  if (line.ends_with('\r')) line.remove_suffix(1);
  if (!line.starts_with("...")) return false;
  std::string_view rest = line.substr(3);
  if (rest.empty()) return true;
  if (rest[0] != ' ' && rest[0] != '\t') return false;
  std::size_t b = rest.find_first_not_of(" \t");
  return b == std::string_view::npos || rest[b] == '#';
}

// The views point into content, which must outlive them. Each keeps its line break, so joining
// them gives back content exactly: "a\nb" splits into "a\n" and "b", and empty content gives no
// lines.
std::vector<std::string_view> splitLines(std::string_view content) {
  std::vector<std::string_view> lines;
  std::size_t at = 0;
  while (at < content.size()) {
    std::size_t nl = content.find('\n', at);
    std::size_t next = nl == std::string_view::npos ? content.size() : nl + 1;
    lines.push_back(content.substr(at, next - at));
    at = next;
  }
  return lines;
}

// "invalid config: " and the reader's message, located at the line the
// reader names ("yaml: line N: ...").
platform::Error tessalYAMLError(const platform::Error& err) {
  std::string msg = err.Message();
  constexpr std::string_view prefix = "yaml: line ";
  if (msg.starts_with(prefix)) {
    std::size_t at = prefix.size(), end = at;
    while (end < msg.size() && msg[end] >= '0' && msg[end] <= '9') ++end;
    if (end > at && msg.compare(end, 2, ": ") == 0)
      return MakeError(path, std::stoi(msg.substr(at, end - at)), "invalid config: " + msg.substr(end + 2));
  }
  return MakeError(path, 0, "invalid config: " + msg);
}

// Returns the root mapping, or nullopt when the config holds nothing and the entry can simply be
// appended.
Result<std::optional<yaml::Node>> tessalRoot(std::string_view content) {
  yaml::Decoder dec(content);
  auto first = dec.Next();
  if (!first) return Fail(tessalYAMLError(first.error()));
  if (!*first) return std::optional<yaml::Node>();
  // Reading on is what reveals a second document, and it also brings up syntax errors that lie
  // after the first one.
  auto second = dec.Next();
  if (!second) return Fail(tessalYAMLError(second.error()));
  if (*second) return Fail(MakeError(path, (*second)->line, "only one YAML document is allowed"));
  const yaml::Node& doc = **first;
  if (doc.content.empty()) return std::optional<yaml::Node>();
  const yaml::Node& root = doc.content[0];
  // Only a null without text counts as empty. A null that is spelled out falls through to the
  // error at the end, since keys cannot follow it.
  if (root.IsNull() && root.value.empty()) return std::optional<yaml::Node>();
  if (root.kind == yaml::Kind::Mapping) {
    if (root.style & yaml::FlowStyle)
      return Fail(MakeError(path, root.line, "the config must be a block mapping; add the dornic-prime entry by hand"));
    return std::optional<yaml::Node>(root);
  }
  return Fail(MakeError(path, root.line, "the config must be a mapping of keys"));
}

// The value of the scalar key of a mapping, with its key.
const yaml::Node* valueOf(const yaml::Node& mapping, std::string_view key, const yaml::Node** keyNode = nullptr) {
  // The content of a mapping alternates key and value, hence the step of two. The result points
  // into mapping and lives only as long as it does; keyNode is left untouched when no key matches.
  for (std::size_t i = 0; i + 1 < mapping.content.size(); i += 2) {
    const yaml::Node& k = mapping.content[i];
    if (k.kind == yaml::Kind::Scalar && k.value == key) {
      if (keyNode) *keyNode = &k;
      return &mapping.content[i + 1];
    }
  }
  return nullptr;
}

// Either sign is enough: the id "dornic-prime", whatever the entry advises, or an advise list of
// exactly the two words, whatever its id.
bool isPrimeReaction(const yaml::Node& item) {
  if (item.kind != yaml::Kind::Mapping) return false;
  const yaml::Node* id = valueOf(item, "id");
  if (id && id->kind == yaml::Kind::Scalar && id->value == "dornic-prime") return true;
  const yaml::Node* advise = valueOf(item, "advise");
  if (!advise || advise->kind != yaml::Kind::Sequence || advise->content.size() != 2) return false;
  const char* words[] = {"dornic", "prime"};
  for (std::size_t i = 0; i < 2; ++i)
    if (advise->content[i].kind != yaml::Kind::Scalar || advise->content[i].value != words[i]) return false;
  return true;
}

std::size_t leadingSpaces(std::string_view line) {
  std::size_t n = 0;
  while (n < line.size() && line[n] == ' ') ++n;
  return n;
}

bool isBlank(std::string_view line) { return line.find_first_not_of(" \t\r\n") == std::string_view::npos; }

// The spaces before the dash of the item that starts at the 1-based line
// and column.
std::size_t itemDashIndent(const std::vector<std::string_view>& lines, const yaml::Node& item) {
  // A column that is not set becomes 1, so the subtraction below cannot wrap; no dash then
  // qualifies and the result is 0.
  std::size_t column = item.column > 0 ? static_cast<std::size_t>(item.column) : 1;
  for (std::size_t i = std::min<std::size_t>(item.line, lines.size()); i >= 1; --i) {
    std::string_view l = lines[i - 1];
    std::size_t n = leadingSpaces(l);
    // The dash must stand left of the item's own column. For "  - id: a" the item is at column 5
    // and the dash at indent 2, and 2 < 4 holds. When the dash stands alone on an earlier line,
    // the loop walks up to it.
    if (n < l.size() && l[n] == '-' && n < column - 1) return n;
  }
  return 0;
}

// The index of the last line of the item that starts at firstLine
// (1-based): the following lines indented deeper than its dash, blank lines
// passed over.
std::size_t lastItemLine(const std::vector<std::string_view>& lines, std::size_t firstLine, std::size_t dash) {
  // Converts the 1-based line to an index; firstLine itself is then the index of the line after
  // it. Blank lines do not move last, so a new entry goes directly below the item and above the
  // blank lines that follow it.
  std::size_t last = firstLine - 1;
  for (std::size_t i = firstLine; i < lines.size(); ++i) {
    if (isBlank(lines[i])) continue;
    if (leadingSpaces(lines[i]) <= dash) break;
    last = i;
  }
  return last;
}

// The first at lines come before text, so at equal to the line count appends.
std::string insertBlock(const std::vector<std::string_view>& lines, std::size_t at, std::string_view text,
                        std::string_view ending) {
  std::string out;
  for (std::size_t i = 0; i < at; ++i) out += lines[i];
  // A last line without a line break needs one first, or the new text would run on in the same
  // line.
  if (at > 0 && !lines[at - 1].empty() && !lines[at - 1].ends_with('\n')) out += ending;
  out += text;
  for (std::size_t i = at; i < lines.size(); ++i) out += lines[i];
  return out;
}

std::string reactionText(std::string_view indent, std::string_view ending) {
  std::string out;
  for (std::string_view l : tessalReactionLines) {
    out += indent;
    out += l;
    out += ending;
  }
  return out;
}

}  // namespace

Result<Merged> MergeTessal(std::string_view content) {
  auto lines = splitLines(content);
  // Checked on the raw lines before parsing, because text appended after such a line would no
  // longer belong to the document.
  for (std::size_t i = 0; i < lines.size(); ++i)
    if (isDocumentEnd(lines[i]))
      return Fail(MakeError(path, static_cast<int>(i + 1), "a `...` document end line is not allowed; remove it"));
  auto root = tessalRoot(content);
  if (!root) return Fail(root.error());
  // One CRLF anywhere in the file is enough to give the inserted lines CRLF endings.
  std::string_view ending = content.find("\r\n") != std::string_view::npos ? "\r\n" : "\n";
  const yaml::Node* keyNode = nullptr;
  const yaml::Node* reactions = *root ? valueOf(**root, "reactions", &keyNode) : nullptr;
  if (!reactions) {
    // The keys of a block mapping must share one column, so the new key takes the root's: a root
    // at column 3 gives two spaces.
    std::string indent(*root && (*root)->column > 1 ? (*root)->column - 1 : 0, ' ');
    std::string text = indent + "reactions:" + std::string(ending) + reactionText(indent + "  ", ending);
    return Merged{insertBlock(lines, lines.size(), text, ending), Status::Added};
  }
  if (reactions->kind == yaml::Kind::Sequence) {
    // The search comes before the style check, so a flow list that already has the entry counts as
    // present.
    for (const auto& item : reactions->content)
      if (isPrimeReaction(item)) return Merged{std::string(content), Status::Present};
    if (!(reactions->style & yaml::FlowStyle) && !reactions->content.empty()) {
      const yaml::Node& item = reactions->content.back();
      std::size_t dash = itemDashIndent(lines, item);
      std::size_t last = lastItemLine(lines, static_cast<std::size_t>(item.line), dash);
      // The new dash must line up with the last item's to join the same list; last + 1 turns the
      // index into the number of lines kept before the insertion.
      return Merged{insertBlock(lines, last + 1, reactionText(std::string(dash, ' '), ending), ending),
                    Status::Added};
    }
  }
  // Reached when the key exists but its value is no list, an empty list, or a flow list without
  // the entry. keyNode is set whenever reactions was found.
  return Fail(MakeError(path, keyNode->line, "reactions must be a block list; add the dornic-prime entry by hand"));
}

Result<Status> InstallTessal(const std::string& root) { return installFile(root, tessalPath, MergeTessal); }

Result<Status> InspectTessal(const std::string& root) { return inspectFile(root, tessalPath, MergeTessal); }

}  // namespace dornic::hooks
