// The YAML reader: libyaml's event parser gives the structure, libyaml's
// scanner the places of the comments (the event parser drops them), and the
// two are joined by character index, the unit of libyaml's marks.

#include "platform/yaml.h"

#include <yaml.h>

#include <algorithm>
#include <cstring>
#include <unordered_set>

#include <fmt/format.h>

namespace dornic::platform::yaml {
namespace {

constexpr size_t npos = std::string_view::npos;
constexpr std::string_view coreTagPrefix = "tag:yaml.org,2002:";

// libyaml re-checks every open flow level on each token, so reading costs the
// sum over all tokens of the flow depth at that token. A document of at most
// MaxDepth levels can still hold a million tokens below thousands of open
// brackets and take minutes; past this much work the reader gives up. Real
// front matter and settings stay orders of magnitude below it.
constexpr uint64_t flowWorkBudget = uint64_t{1} << 27;

std::string_view text(const yaml_char_t* s) { return s ? reinterpret_cast<const char*>(s) : ""; }

std::string shortTag(std::string_view tag) {
  if (tag.starts_with(coreTagPrefix)) return fmt::format("!!{}", tag.substr(coreTagPrefix.size()));
  return std::string(tag);
}

// Gives the node an explicit tag and marks it tagged; false when there is
// none. The bare tag "!" counts as none: the node keeps its default.
bool explicitTag(Node& node, const yaml_char_t* tag) {
  std::string_view written = text(tag);
  if (written.empty() || written == "!") return false;
  node.style |= TaggedStyle;
  node.tag = shortTag(written);
  return true;
}

void appendLine(std::string& to, std::string_view line) {
  if (!to.empty()) to += '\n';
  to += line;
}

// The bytes of the line break at data[i] and the characters libyaml counts
// for it (CR LF counts two); 0 when there is none. NEL, LS and PS break lines
// too.
struct Break {
  size_t bytes = 0, chars = 0;
};
Break breakAt(std::string_view data, size_t i) {
  unsigned char c = data[i];
  if (c == '\n') return {1, 1};
  if (c == '\r') return i + 1 < data.size() && data[i + 1] == '\n' ? Break{2, 2} : Break{1, 1};
  if (c == 0xC2 && i + 1 < data.size() && static_cast<unsigned char>(data[i + 1]) == 0x85) return {2, 1};
  if (c == 0xE2 && i + 2 < data.size() && static_cast<unsigned char>(data[i + 1]) == 0x80 &&
      (static_cast<unsigned char>(data[i + 2]) == 0xA8 || static_cast<unsigned char>(data[i + 2]) == 0xA9))
    return {3, 1};
  return {};
}

size_t utf8Width(unsigned char lead) { return lead < 0xC0 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4; }

// The 0-based line of the first "?" between two character indexes of data
// (libyaml's unit, a leading byte order mark not counted), from the line of
// the first; that line when there is none.
size_t lineOfQuestionMark(std::string_view data, size_t from, size_t to, size_t line) {
  size_t byte = data.starts_with("\xEF\xBB\xBF") ? 3 : 0, index = 0;
  while (index < to && byte < data.size()) {
    if (index >= from && data[byte] == '?') return line;
    Break b = breakAt(data, byte);
    if (b.bytes) {
      byte += b.bytes;
      if (index >= from) ++line;
      index += b.chars;
    } else {
      byte += utf8Width(data[byte]), ++index;
    }
  }
  return line;
}

// One comment, from its "#" to the end of its line.
struct Comment {
  size_t index;  // character index of the "#"
  int line, column;
  std::string_view text;
  // The end index of the scalar, alias or flow collection this comment
  // follows on the same line, or npos.
  size_t anchor = npos;
  bool last = false;  // nothing but comments and blank lines follows
};

// Finds the comments of data with libyaml's scanner: a "#" in a gap between
// tokens (no token covers it, so it is not inside a scalar) runs to the end
// of its line, as does a "#" after blanks on a block scalar's header line.
// Stops quietly at a scanning error: the event parser reports it.
class CommentScanner {
 public:
  explicit CommentScanner(std::string_view data) : data_(data) {
    if (data_.starts_with("\xEF\xBB\xBF")) byte_ = 3;
  }

  std::vector<Comment> Scan() {
    yaml_parser_t parser;
    if (!yaml_parser_initialize(&parser)) return {};
    yaml_parser_set_input_string(&parser, reinterpret_cast<const unsigned char*>(data_.data()), data_.size());
    yaml_mark_t end{};  // the furthest end of a token so far
    yaml_mark_t content{};
    bool haveContent = false;
    size_t lastReal = 0;
    bool finished = false;
    // Too deep or too costly a flow nesting stops the scan; the event parser
    // refuses the document for it.
    size_t flowDepth = 0;
    uint64_t flowWork = 0;
    for (;;) {
      yaml_token_t token;
      if (!yaml_parser_scan(&parser, &token)) break;
      const yaml_token_type_t type = token.type;
      if (type == YAML_FLOW_SEQUENCE_START_TOKEN || type == YAML_FLOW_MAPPING_START_TOKEN) ++flowDepth;
      if ((type == YAML_FLOW_SEQUENCE_END_TOKEN || type == YAML_FLOW_MAPPING_END_TOKEN) && flowDepth > 0) --flowDepth;
      flowWork += flowDepth;
      if (flowDepth > static_cast<size_t>(MaxDepth) || flowWork > flowWorkBudget) {
        yaml_token_delete(&token);
        break;
      }
      if (token.start_mark.index > end.index)
        scanGap(end, token.start_mark.index, haveContent ? &content : nullptr);
      if (type == YAML_SCALAR_TOKEN &&
          (token.data.scalar.style == YAML_LITERAL_SCALAR_STYLE || token.data.scalar.style == YAML_FOLDED_SCALAR_STYLE))
        scanBlockHeader(token.start_mark, token.end_mark.index);
      if (token.end_mark.index > end.index) end = token.end_mark;
      switch (type) {
        case YAML_SCALAR_TOKEN:
        case YAML_ALIAS_TOKEN:
        case YAML_FLOW_SEQUENCE_END_TOKEN:
        case YAML_FLOW_MAPPING_END_TOKEN:
          content = token.end_mark;
          haveContent = true;
          break;
        default:
          break;
      }
      if (type != YAML_STREAM_END_TOKEN && type != YAML_BLOCK_END_TOKEN && type != YAML_DOCUMENT_END_TOKEN)
        lastReal = std::max(lastReal, token.end_mark.index);
      yaml_token_delete(&token);
      if (type == YAML_STREAM_END_TOKEN) {
        finished = true;
        break;
      }
    }
    yaml_parser_delete(&parser);
    if (finished)
      for (Comment& c : comments_) c.last = c.index >= lastReal;
    return std::move(comments_);
  }

 private:
  // Moves the cursor to a character index.
  void advance(size_t index) {
    while (char_ < index && byte_ < data_.size()) {
      Break b = breakAt(data_, byte_);
      if (b.bytes) {
        byte_ += b.bytes, char_ += b.chars;
      } else {
        byte_ += utf8Width(data_[byte_]), ++char_;
      }
    }
    byte_ = std::min(byte_, data_.size());
  }

  // Records the comment that starts at the cursor and moves past it.
  void takeComment(size_t limit, int line, int column, size_t anchor) {
    size_t from = byte_, index = char_;
    while (char_ < limit && byte_ < data_.size() && !breakAt(data_, byte_).bytes)
      byte_ += utf8Width(data_[byte_]), ++char_;
    byte_ = std::min(byte_, data_.size());
    comments_.push_back({index, line + 1, column + 1, data_.substr(from, byte_ - from), anchor});
  }

  // The bytes from the end of one token (at mark) to the start of the next:
  // blanks, line breaks, comments and byte order marks.
  void scanGap(const yaml_mark_t& mark, size_t to, const yaml_mark_t* content) {
    advance(mark.index);
    int line = static_cast<int>(mark.line), column = static_cast<int>(mark.column);
    // A comment follows a token on its line when no break comes before it.
    bool trailing = mark.index > 0 && mark.column > 0;
    while (char_ < to && byte_ < data_.size()) {
      if (data_[byte_] == '#') {
        size_t anchor = npos;
        if (trailing && content && static_cast<int>(content->line) == line && content->column > 0)
          anchor = content->index;
        takeComment(to, line, column, anchor);
        continue;
      }
      Break b = breakAt(data_, byte_);
      if (b.bytes) {
        byte_ += b.bytes, char_ += b.chars;
        ++line, column = 0, trailing = false;
        continue;
      }
      byte_ += utf8Width(data_[byte_]), ++char_, ++column;
    }
  }

  // A block scalar's header ("|", ">", indicators) may end in a comment; the
  // scalar's token covers it. Such a comment is the scalar's line comment.
  void scanBlockHeader(const yaml_mark_t& start, size_t end) {
    advance(start.index);
    int column = static_cast<int>(start.column);
    char previous = 0;
    while (char_ < end && byte_ < data_.size() && !breakAt(data_, byte_).bytes) {
      char c = data_[byte_];
      if (c == '#' && (previous == ' ' || previous == '\t')) {
        takeComment(end, static_cast<int>(start.line), column, end);
        return;
      }
      previous = c;
      byte_ += utf8Width(c), ++char_, ++column;
    }
  }

  std::string_view data_;
  size_t byte_ = 0, char_ = 0;
  std::vector<Comment> comments_;
};

// UTF-16 with a byte order mark, as UTF-8 without one; nullopt when it is
// not well formed (libyaml then reports the fault itself).
std::optional<std::string> utf16ToUtf8(std::string_view data) {
  bool little = data[0] == '\xFF';
  auto unit = [&](size_t i) {
    unsigned a = static_cast<unsigned char>(data[i]), b = static_cast<unsigned char>(data[i + 1]);
    return little ? a | b << 8 : a << 8 | b;
  };
  if (data.size() % 2) return std::nullopt;
  std::string out;
  out.reserve(data.size());
  for (size_t i = 2; i < data.size(); i += 2) {
    unsigned cp = unit(i);
    if (cp >= 0xDC00 && cp <= 0xDFFF) return std::nullopt;
    if (cp >= 0xD800 && cp <= 0xDBFF) {
      if (i + 4 > data.size()) return std::nullopt;
      unsigned low = unit(i + 2);
      if (low < 0xDC00 || low > 0xDFFF) return std::nullopt;
      cp = 0x10000 + ((cp - 0xD800) << 10) + (low - 0xDC00);
      i += 2;
    }
    if (cp < 0x80) {
      out += static_cast<char>(cp);
    } else if (cp < 0x800) {
      out += static_cast<char>(0xC0 | cp >> 6);
      out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
      out += static_cast<char>(0xE0 | cp >> 12);
      out += static_cast<char>(0x80 | (cp >> 6 & 0x3F));
      out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
      out += static_cast<char>(0xF0 | cp >> 18);
      out += static_cast<char>(0x80 | (cp >> 12 & 0x3F));
      out += static_cast<char>(0x80 | (cp >> 6 & 0x3F));
      out += static_cast<char>(0x80 | (cp & 0x3F));
    }
  }
  return out;
}

// The input handed to libyaml in chunks of at most 512 bytes: libyaml
// decodes what it has read ahead of its scanner, so an undecodable byte is
// reported only once the scanner comes near it, after any syntax error
// before it and after the documents that precede it, as the common Go YAML
// reader (reading the same chunks) reports it.
struct Input {
  std::string_view data;
  size_t pos = 0;
};

int readChunk(void* handle, unsigned char* buffer, size_t size, size_t* read) {
  Input& in = *static_cast<Input*>(handle);
  size_t n = std::min({size, in.data.size() - in.pos, size_t{512}});
  std::memcpy(buffer, in.data.data() + in.pos, n);
  in.pos += n;
  *read = n;
  return 1;
}

struct EventGuard {
  yaml_event_t& event;
  ~EventGuard() { yaml_event_delete(&event); }
};

bool startsNode(yaml_event_type_t type) {
  return type == YAML_SCALAR_EVENT || type == YAML_ALIAS_EVENT || type == YAML_SEQUENCE_START_EVENT ||
         type == YAML_MAPPING_START_EVENT;
}

}  // namespace

struct Decoder::State {
  std::optional<std::string> converted;  // the UTF-8 twin of a UTF-16 input
  std::string_view data;
  Input input;
  yaml_parser_t parser;
  bool ready = false, scanned = false, ended = false;
  Error failure;

  std::vector<Comment> comments;
  size_t next = 0;              // the first comment not yet taken
  std::vector<size_t> pending;  // taken, waiting for a node
  // Head comments of a collection that just started, handed to its first
  // child instead when that child starts at the same place.
  std::vector<size_t> held;
  size_t heldIndex = 0;

  // The document being read and the nodes open in it: the document, then
  // each open collection, every one the last entry of the one before, so
  // that nodes are built where they stay and never moved.
  Node document;
  std::vector<Node*> open;
  // Anchors defined so far in the stream: an alias must name one of them.
  std::unordered_set<std::string> anchors;
  // The flow collections open now, and the reading work they have cost so
  // far (see flowWorkBudget).
  size_t flowOpen = 0;
  uint64_t flowWork = 0;

  Result<std::optional<Node>> nextDocument();
  Error parserError() const;
  void take(size_t before);
  std::string joined(std::vector<size_t>& which);
  void appendComments(std::string& to, const size_t* from, const size_t* to_) const;
  bool blankAfter(const std::vector<size_t>& which, size_t k, int nextLine) const;
  void footOfPreviousEntry(const Node& node);
  void takeLineComments(Node& node, size_t start, size_t end);
  void close(const yaml_event_t& event);
  Error questionMarkError(const yaml_event_t& event) const;
};

Decoder::Decoder(std::string_view data) : state_(new State) {
  State& s = *state_;
  s.data = data;
  if (data.starts_with("\xFF\xFE") || data.starts_with("\xFE\xFF")) {
    s.converted = utf16ToUtf8(data);
    if (s.converted) s.data = *s.converted;
  }
  s.input.data = s.data;
  s.ready = yaml_parser_initialize(&s.parser);
  if (s.ready) yaml_parser_set_input(&s.parser, readChunk, &s.input);
}

Decoder::~Decoder() {
  if (state_->ready) yaml_parser_delete(&state_->parser);
  delete state_;
}

Result<std::optional<Node>> Decoder::Next() {
  State& s = *state_;
  if (s.failure) return Fail(s.failure);
  if (!s.ready) return Fail(s.failure = New("yaml: out of memory"));
  if (s.ended) return std::nullopt;
  if (!s.scanned) {
    s.scanned = true;
    // Most inputs hold no comment: spare them the second scan.
    if (s.data.find('#') != npos) s.comments = CommentScanner(s.data).Scan();
  }
  auto doc = s.nextDocument();
  if (!doc) s.failure = doc.error();
  return doc;
}

// The line of an error is that of libyaml's context mark, or of its problem
// mark when the context lies on the first line. Marks count lines from 0; a
// scanner error adds one, a parser error gives the number as it is (so it
// names the line before its mark), and a number of 0 gives no line at all,
// which is also the case of every undecodable input. Readers of this text
// rely on exactly these numbers.
Error Decoder::State::parserError() const {
  if (parser.error == YAML_MEMORY_ERROR) return New("yaml: out of memory");
  std::string_view problem = parser.problem ? parser.problem : "unknown problem parsing YAML content";
  size_t line = parser.context_mark.line != 0 ? parser.context_mark.line : parser.problem_mark.line;
  if (line == 0) return New(fmt::format("yaml: {}", problem));
  if (parser.error == YAML_SCANNER_ERROR) ++line;
  return New(fmt::format("yaml: line {}: {}", line, problem));
}

// Moves the comments that start before a character index to pending. A
// comment anchored to a node was taken when that node was made.
void Decoder::State::take(size_t before) {
  while (next < comments.size() && comments[next].index < before) pending.push_back(next++);
}

// Appends comments as lines of text; a blank line between two of them stays
// as an empty line.
void Decoder::State::appendComments(std::string& out, const size_t* from, const size_t* to) const {
  for (const size_t* i = from; i != to; ++i) {
    if (i != from && comments[*i].line > comments[*(i - 1)].line + 1) out += '\n';
    appendLine(out, comments[*i].text);
  }
}

std::string Decoder::State::joined(std::vector<size_t>& which) {
  std::string out;
  appendComments(out, which.data(), which.data() + which.size());
  which.clear();
  return out;
}

// Whether a blank line follows the k-th comment of which, before the next
// one or, after the last, before nextLine.
bool Decoder::State::blankAfter(const std::vector<size_t>& which, size_t k, int nextLine) const {
  int after = k + 1 < which.size() ? comments[which[k + 1]].line : nextLine;
  return after > comments[which[k]].line + 1;
}

// Comment lines between two entries of a block collection that a blank line
// sets off from the new entry speak of the previous one: up to the last blank
// line they become its foot (on the key of a mapping entry), the rest the new
// entry's head.
void Decoder::State::footOfPreviousEntry(const Node& node) {
  const Node& parent = *open.back();
  size_t n = parent.content.size();  // node is the last entry
  bool entry = parent.kind == Kind::Sequence ? n >= 2 : parent.kind == Kind::Mapping && n % 2 == 1 && n >= 3;
  if (pending.empty() || !entry || (parent.style & FlowStyle)) return;
  size_t split = 0;
  for (size_t k = 0; k < pending.size(); ++k)
    if (blankAfter(pending, k, node.line)) split = k + 1;
  if (split == 0) return;
  Node& previous = open.back()->content[parent.kind == Kind::Sequence ? n - 2 : n - 3];
  appendComments(previous.footComment, pending.data(), pending.data() + split);
  pending.erase(pending.begin(), pending.begin() + static_cast<std::ptrdiff_t>(split));
}

// Takes the comments inside a node's span and the ones that follow it on its
// last line.
void Decoder::State::takeLineComments(Node& node, size_t start, size_t end) {
  if (end == start) return;  // an empty scalar stands for nothing written
  for (; next < comments.size(); ++next) {
    const Comment& c = comments[next];
    if (c.anchor == end) {
      appendLine(node.lineComment, c.text);
    } else if (c.index < end) {
      appendLine(c.line == node.line ? node.lineComment : node.headComment, c.text);
    } else {
      break;
    }
  }
}

// Closes the innermost collection. The comments waiting when a block
// collection ends are its foot when they are indented at least as far as its
// entries and further than what comes next (or when it is the root); the rest
// wait for the next node. A flow collection keeps all of them; a block
// mapping hands its foot to its last entry's key. The foot of a mapping's
// value belongs to its entry and is kept on the key, unless the key has one.
void Decoder::State::close(const yaml_event_t& event) {
  Node& node = *open.back();
  open.pop_back();
  bool flow = node.style & FlowStyle;
  bool root = open.size() == 1;
  int nextColumn = static_cast<int>(event.start_mark.column) + 1;
  // The foot is the leading run of such comments, for a block collection up
  // to the first blank line among them.
  size_t footEnd = 0;
  for (; footEnd < pending.size(); ++footEnd) {
    const Comment& c = comments[pending[footEnd]];
    if (!flow && !(c.column >= node.column && (root || c.column > nextColumn))) break;
    if (!flow && blankAfter(pending, footEnd, static_cast<int>(event.start_mark.line) + 1)) {
      ++footEnd;
      break;
    }
  }
  appendComments(node.footComment, pending.data(), pending.data() + footEnd);
  pending.erase(pending.begin(), pending.begin() + static_cast<std::ptrdiff_t>(footEnd));
  if (flow) takeLineComments(node, event.start_mark.index, event.end_mark.index);
  if (!flow && node.kind == Kind::Mapping && node.content.size() > 1 && !node.footComment.empty()) {
    appendLine(node.content[node.content.size() - 2].footComment, node.footComment);
    node.footComment.clear();
  }
  Node& parent = *open.back();
  size_t n = parent.content.size();
  if (parent.kind == Kind::Mapping && n % 2 == 0 && !node.footComment.empty() &&
      parent.content[n - 2].footComment.empty()) {
    parent.content[n - 2].footComment = std::move(node.footComment);
    node.footComment.clear();
  }
}

// A "?" inside a plain scalar of a flow collection ("[what?]"): the common Go
// YAML reader ends the scalar there and reads the "?" as a key indicator,
// which no entry may follow without a ",". Such a text is refused the way
// that reader refuses it, so that what one reader accepts the other does too
// and a list entry holding "?" is written quoted. The context of the error
// is the innermost bracket or brace; a pair written without braces in a list
// ("[k: v]") starts at its key.
Error Decoder::State::questionMarkError(const yaml_event_t& event) const {
  const Node* context = open.back();
  bool pair = context->kind == Kind::Mapping && open.size() > 2 && open[open.size() - 2]->kind == Kind::Sequence &&
              !context->content.empty() && context->content[0].line == context->line &&
              context->content[0].column == context->column;
  if (pair) context = open[open.size() - 2];
  size_t line = static_cast<size_t>(context->line - 1);
  if (line == 0) line = lineOfQuestionMark(data, event.start_mark.index, event.end_mark.index, event.start_mark.line);
  std::string_view problem =
      context->kind == Kind::Sequence ? "did not find expected ',' or ']'" : "did not find expected ',' or '}'";
  if (line == 0) return New(fmt::format("yaml: {}", problem));
  return New(fmt::format("yaml: line {}: {}", line, problem));
}

Result<std::optional<Node>> Decoder::State::nextDocument() {
  for (;;) {
    yaml_event_t event;
    if (!yaml_parser_parse(&parser, &event)) return Fail(parserError());
    EventGuard guard{event};
    const yaml_mark_t& start = event.start_mark;
    const int line = static_cast<int>(start.line) + 1, column = static_cast<int>(start.column) + 1;
    flowWork += flowOpen;
    if (flowWork > flowWorkBudget) {
      std::string where = line > 1 ? fmt::format("line {}: ", line) : "";
      return Fail(New(fmt::format("yaml: {}flow collections are nested too deeply", where)));
    }
    take(start.index);
    if (!held.empty()) {
      if (startsNode(event.type) && start.index == heldIndex && pending.empty())
        pending = std::move(held);
      else
        appendLine(open.back()->headComment, joined(held));
      held.clear();
    }

    // A node is made in place as the last entry of the open collection.
    Node* node = nullptr;
    if (startsNode(event.type)) {
      bool collection = event.type == YAML_SEQUENCE_START_EVENT || event.type == YAML_MAPPING_START_EVENT;
      if (collection && open.size() > static_cast<size_t>(MaxDepth)) {
        std::string where = line > 1 ? fmt::format("line {}: ", line) : "";
        return Fail(New(fmt::format("yaml: {}exceeded max depth of {}", where, MaxDepth)));
      }
      node = &open.back()->content.emplace_back();
      node->line = line;
      node->column = column;
      footOfPreviousEntry(*node);
    }
    switch (event.type) {
      case YAML_NO_EVENT:
      case YAML_STREAM_START_EVENT:
        break;

      case YAML_STREAM_END_EVENT:
        ended = true;
        return std::nullopt;

      case YAML_DOCUMENT_START_EVENT:
        document = Node{};
        document.kind = Kind::Document;
        document.line = line;
        document.column = column;
        // Comments above an explicit "---" speak of the document, and so do
        // those up to the last blank line above the first node.
        if (!event.data.document_start.implicit) {
          document.headComment = joined(pending);
        } else {
          size_t split = 0;
          for (size_t k = 0; k < pending.size(); ++k)
            if (blankAfter(pending, k, line)) split = k + 1;
          appendComments(document.headComment, pending.data(), pending.data() + split);
          pending.erase(pending.begin(), pending.begin() + static_cast<std::ptrdiff_t>(split));
        }
        open.assign(1, &document);
        break;

      case YAML_DOCUMENT_END_EVENT: {
        open.clear();
        for (; next < comments.size() && comments[next].last; ++next) pending.push_back(next);
        // A root scalar or alias keeps the comments below it up to the first
        // blank line; the rest are the document's foot.
        size_t footEnd = 0;
        Kind rootKind = document.content.empty() ? Kind::Document : document.content[0].kind;
        if (rootKind == Kind::Scalar || rootKind == Kind::Alias)
          for (bool blank = false; footEnd < pending.size() && !blank; ++footEnd) blank = blankAfter(pending, footEnd, line);
        if (footEnd > 0) appendComments(document.content[0].footComment, pending.data(), pending.data() + footEnd);
        appendComments(document.footComment, pending.data() + footEnd, pending.data() + pending.size());
        pending.clear();
        return std::move(document);
      }

      case YAML_ALIAS_EVENT:
        node->kind = Kind::Alias;
        node->value = text(event.data.alias.anchor);
        if (!anchors.contains(node->value))
          return Fail(New(fmt::format("yaml: unknown anchor '{}' referenced", node->value)));
        node->headComment = joined(pending);
        takeLineComments(*node, start.index, event.end_mark.index);
        break;

      case YAML_SCALAR_EVENT: {
        const auto& scalar = event.data.scalar;
        node->kind = Kind::Scalar;
        node->value.assign(reinterpret_cast<const char*>(scalar.value), scalar.length);
        node->anchor = text(scalar.anchor);
        if (!node->anchor.empty()) anchors.insert(node->anchor);
        switch (scalar.style) {
          case YAML_SINGLE_QUOTED_SCALAR_STYLE: node->style = SingleQuotedStyle; break;
          case YAML_DOUBLE_QUOTED_SCALAR_STYLE: node->style = DoubleQuotedStyle; break;
          case YAML_LITERAL_SCALAR_STYLE: node->style = LiteralStyle; break;
          case YAML_FOLDED_SCALAR_STYLE: node->style = FoldedStyle; break;
          default: break;
        }
        if (node->style == 0 && (open.back()->style & FlowStyle) && node->value.find('?') != std::string::npos)
          return Fail(questionMarkError(event));
        if (!explicitTag(*node, scalar.tag)) node->tag = node->style == 0 ? ResolvePlain(node->value) : "!!str";
        node->headComment = joined(pending);
        takeLineComments(*node, start.index, event.end_mark.index);
        break;
      }

      case YAML_SEQUENCE_START_EVENT:
      case YAML_MAPPING_START_EVENT: {
        bool sequence = event.type == YAML_SEQUENCE_START_EVENT;
        const yaml_char_t* tag = sequence ? event.data.sequence_start.tag : event.data.mapping_start.tag;
        node->kind = sequence ? Kind::Sequence : Kind::Mapping;
        node->anchor = text(sequence ? event.data.sequence_start.anchor : event.data.mapping_start.anchor);
        if (!node->anchor.empty()) anchors.insert(node->anchor);
        if (sequence ? event.data.sequence_start.style == YAML_FLOW_SEQUENCE_STYLE
                     : event.data.mapping_start.style == YAML_FLOW_MAPPING_STYLE)
          node->style = FlowStyle;
        if (node->style & FlowStyle) ++flowOpen;
        if (!explicitTag(*node, tag)) node->tag = sequence ? "!!seq" : "!!map";
        if (!pending.empty()) {
          held = std::move(pending);
          pending.clear();
          heldIndex = start.index;
        }
        open.push_back(node);
        break;
      }

      case YAML_SEQUENCE_END_EVENT:
      case YAML_MAPPING_END_EVENT:
        if ((open.back()->style & FlowStyle) && flowOpen > 0) --flowOpen;
        close(event);
        break;
    }
  }
}

Result<std::optional<Node>> ParseFirst(std::string_view data) { return Decoder(data).Next(); }

}  // namespace dornic::platform::yaml
