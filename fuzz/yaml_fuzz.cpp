// Feeds arbitrary bytes to the YAML reader and reads every document until
// the end of the stream or an error. Beyond not crashing, it stops on a
// broken promise of the reader: a tree deeper than the depth guard allows,
// a node without a place in the text, a mapping of unpaired keys, a comment
// kept on no node, a scalar whose BoolValue or IntValue disagrees with the
// tag its text resolves to, an error located outside the text or that does
// not repeat once given, an end that does not last, or a first document that
// ParseFirst reads otherwise.
//
// An input that begins with the byte 0x01 is grown, so that the guard itself
// is reached: the next byte picks a count from MaxDepth-2 to MaxDepth+2, the
// bytes up to a 0x02 (at most 8) are repeated that many times, and the bytes
// after the 0x02 follow, so "\x01\x02[\x02" opens MaxDepth brackets.

#include <yaml.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/yaml.h"

namespace {

using namespace dornic::platform;
using yaml::Kind;
using yaml::Node;

[[noreturn]] void fail(const char* what, std::string_view data) {
  std::fprintf(stderr, "%s:\n%.*s\n", what, static_cast<int>(std::min<std::size_t>(data.size(), 4096)), data.data());
  std::abort();
}

std::string grow(std::string_view in) {
  if (in.size() < 2 || in[0] != '\x01') return std::string(in);
  int count = yaml::MaxDepth - 2 + static_cast<unsigned char>(in[1]) % 5;
  std::string_view rest = in.substr(2);
  std::size_t cut = rest.find('\x02');
  if (cut == std::string_view::npos || cut == 0 || cut > 8) return std::string(in);
  std::string out;
  out.reserve(cut * count + rest.size());
  for (int i = 0; i < count; ++i) out += rest.substr(0, cut);
  out += rest.substr(cut + 1);
  return out;
}

// The last line a node may stand on: the lines of the text as the reader
// counts them (LF, CR LF, a lone CR, NEL, LS and PS each end one), and one
// more, since the reader ends a last line without a break with one of its
// own and an empty node at the end of the stream stands on the line after.
int lineLimit(std::string_view s) {
  int lines = 2;
  for (std::size_t i = 0; i < s.size(); ++i) {
    unsigned char c = s[i];
    if (c == '\n' || (c == '\r' && (i + 1 == s.size() || s[i + 1] != '\n'))) ++lines;
    if (c == 0xC2 && i + 1 < s.size() && static_cast<unsigned char>(s[i + 1]) == 0x85) ++lines;
    if (c == 0xE2 && i + 2 < s.size() && static_cast<unsigned char>(s[i + 1]) == 0x80 &&
        (static_cast<unsigned char>(s[i + 2]) == 0xA8 || static_cast<unsigned char>(s[i + 2]) == 0xA9))
      ++lines;
  }
  return lines;
}

// Walks a document without recursion, so that a tree as deep as the guard
// allows cannot overflow this stack, checking the shape of every node.
void checkTree(const Node& doc, int lines, std::string_view data) {
  if (doc.kind != Kind::Document || doc.content.size() > 1) fail("a document without one root", data);
  std::vector<std::pair<const Node*, int>> stack = {{&doc, 0}};
  while (!stack.empty()) {
    auto [node, depth] = stack.back();
    stack.pop_back();
    if (node->line < 1 || node->column < 1 || (lines > 0 && node->line > lines)) fail("a node outside the text", data);
    bool collection = node->kind == Kind::Sequence || node->kind == Kind::Mapping;
    if (collection && depth > yaml::MaxDepth) fail("a tree deeper than the guard allows", data);
    if (!collection && node->kind != Kind::Document && !node->content.empty()) fail("a leaf with content", data);
    if (node->kind == Kind::Mapping && node->content.size() % 2) fail("a key without a value", data);
    if (node->kind == Kind::Alias && node->value.empty()) fail("an alias without a name", data);
    if (node->kind == Kind::Scalar && node->tag.empty()) fail("a scalar without a tag", data);
    if (node->kind == Kind::Scalar) {
      // The value readers agree with the tag the text resolves to.
      std::string tag = yaml::ResolvePlain(node->value);
      if (yaml::BoolValue(node->value).has_value() != (tag == "!!bool")) fail("BoolValue disagrees with the tag", data);
      if (yaml::IntValue(node->value) && tag != "!!int") fail("IntValue reads a text that is no integer", data);
    }
    for (const Node& child : node->content)
      stack.push_back({&child, depth + (child.kind == Kind::Sequence || child.kind == Kind::Mapping)});
    if (node != &doc && node->kind == Kind::Document) fail("a document inside a document", data);
  }
}

// The comments of a text that libyaml's scanner reads without a fault: a
// "#" in the gap between two tokens runs to the end of its line, as does one
// after a blank on a block scalar's header line. Marks count characters (a
// CR LF two, a leading byte order mark none), so the bytes are walked along.
int commentsOf(std::string_view data) {
  std::vector<std::size_t> byteAt;  // the byte of each character index
  std::size_t b = data.starts_with("\xEF\xBB\xBF") ? 3 : 0;
  for (; b < data.size();) {
    byteAt.push_back(b);
    unsigned char c = data[b];
    b += c < 0xC0 ? 1 : c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4;
  }
  byteAt.push_back(data.size());
  auto at = [&](std::size_t index) { return byteAt[std::min(index, byteAt.size() - 1)]; };
  auto u = [&](std::size_t i) { return i < data.size() ? static_cast<unsigned char>(data[i]) : 0; };
  auto isBreak = [&](std::size_t i) {
    return u(i) == '\n' || u(i) == '\r' || (u(i) == 0xC2 && u(i + 1) == 0x85) ||
           (u(i) == 0xE2 && u(i + 1) == 0x80 && (u(i + 2) == 0xA8 || u(i + 2) == 0xA9));
  };

  yaml_parser_t parser;
  if (!yaml_parser_initialize(&parser)) return -1;
  yaml_parser_set_input_string(&parser, reinterpret_cast<const unsigned char*>(data.data()), data.size());
  int count = 0;
  std::size_t end = 0;  // the furthest character index a token reached
  for (bool done = false; !done;) {
    yaml_token_t token;
    if (!yaml_parser_scan(&parser, &token)) {
      count = -1;
      break;
    }
    for (std::size_t i = at(end), to = at(token.start_mark.index); i < to; ++i) {
      if (data[i] != '#') continue;
      ++count;
      while (i < to && !isBreak(i)) ++i;
    }
    if (token.type == YAML_SCALAR_TOKEN &&
        (token.data.scalar.style == YAML_LITERAL_SCALAR_STYLE || token.data.scalar.style == YAML_FOLDED_SCALAR_STYLE)) {
      for (std::size_t i = at(token.start_mark.index) + 1, to = at(token.end_mark.index); i < to && !isBreak(i); ++i)
        if (data[i] == '#' && (data[i - 1] == ' ' || data[i - 1] == '\t')) {
          ++count;
          break;
        }
    }
    end = std::max<std::size_t>(end, token.end_mark.index);
    done = token.type == YAML_STREAM_END_TOKEN;
    yaml_token_delete(&token);
  }
  yaml_parser_delete(&parser);
  return count;
}

// The comment lines a tree holds.
int commentsIn(const Node& doc) {
  int count = 0;
  std::vector<const Node*> stack = {&doc};
  while (!stack.empty()) {
    const Node* node = stack.back();
    stack.pop_back();
    for (const std::string* c : {&node->headComment, &node->lineComment, &node->footComment}) {
      for (std::size_t from = 0; from < c->size();) {
        std::size_t nl = std::min(c->find('\n', from), c->size());
        count += nl > from;
        from = nl + 1;
      }
    }
    for (const Node& child : node->content) stack.push_back(&child);
  }
  return count;
}

// Whether two trees are the same, field by field.
bool same(const Node& a, const Node& b) {
  std::vector<std::pair<const Node*, const Node*>> stack = {{&a, &b}};
  while (!stack.empty()) {
    auto [x, y] = stack.back();
    stack.pop_back();
    if (x->kind != y->kind || x->style != y->style || x->tag != y->tag || x->value != y->value ||
        x->anchor != y->anchor || x->headComment != y->headComment || x->lineComment != y->lineComment ||
        x->footComment != y->footComment || x->line != y->line || x->column != y->column ||
        x->content.size() != y->content.size())
      return false;
    for (std::size_t i = 0; i < x->content.size(); ++i) stack.push_back({&x->content[i], &y->content[i]});
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size) {
  const std::string_view in(reinterpret_cast<const char*>(bytes), size);
  const std::string data = grow(in);
  // A grown text is read once: reading it costs time quadratic in its depth.
  const bool grown = data.size() != in.size();
  // A UTF-16 text is read as its UTF-8 twin, whose lines are not counted here.
  bool utf16 = data.starts_with("\xFF\xFE") || data.starts_with("\xFE\xFF");
  const int lines = utf16 ? 0 : lineLimit(data);

  yaml::Decoder dec(data);
  bool sawFirst = false;
  int comments = 0;
  for (;;) {
    auto doc = dec.Next();
    if (!doc) {
      std::string message = doc.error().Message();
      if (!message.starts_with("yaml: ")) fail("an error without the yaml prefix", data);
      if (message.starts_with("yaml: line ") && lines > 0) {
        int line = std::atoi(message.c_str() + 11);
        if (line < 1 || line > lines) fail("an error on a line outside the text", data);
      }
      auto again = dec.Next();
      if (again || again.error().Message() != message) fail("an error that does not repeat", data);
      if (!sawFirst && !grown) {
        auto direct = yaml::ParseFirst(data);
        if (direct || direct.error().Message() != message) fail("ParseFirst fails otherwise", data);
      }
      break;
    }
    if (!*doc) {
      // No comment is dropped: each one is kept on some node (a stream of
      // comments alone holds no document to keep them).
      bool hash = data.find('#') != std::string::npos;
      if (sawFirst && !utf16 && (hash ? comments != commentsOf(data) : comments != 0)) fail("a comment is lost", data);
      auto again = dec.Next();
      if (!again || *again) fail("the end of the stream does not last", data);
      if (!sawFirst && !grown) {
        auto direct = yaml::ParseFirst(data);
        if (!direct || *direct) fail("ParseFirst finds a document in an empty stream", data);
      }
      break;
    }
    checkTree(**doc, lines, data);
    comments += commentsIn(**doc);
    if (!sawFirst && !grown) {
      auto direct = yaml::ParseFirst(data);
      if (!direct || !*direct || !same(**direct, **doc)) fail("ParseFirst reads the first document otherwise", data);
    }
    sawFirst = true;
  }
  return 0;
}
