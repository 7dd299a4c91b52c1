// Feeds arbitrary bytes to the front matter decoder and the raw scanners of
// node files. Beyond not crashing, every value the decoder reads must survive
// the canonical writer: written by the Encoder and decoded again, it reads
// back as the same text, so a rewrite of a node file never changes a value.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "frontmatter/decode.h"
#include "frontmatter/encoder.h"
#include "rawfm/aliases.h"
#include "rawfm/codefence.h"
#include "rawfm/conflict.h"
#include "rawfm/lines.h"

namespace {

using namespace dornic;

const frontmatter::Kind kind{"a record", {"title", "labels", "ext", "other"}};

// What a decode read: one value of each reader.
struct Values {
  std::string title;
  std::vector<std::string> labels;
  std::map<std::string, std::string> ext;
};

platform::Result<frontmatter::Document> decode(std::string_view data, Values& v) {
  return frontmatter::Decode("f.md", data, kind, [&](const frontmatter::Field& f) -> platform::Result<> {
    if (f.key == "title") {
      auto text = f.Text();
      if (!text) return platform::Fail(text.error());
      v.title = *text;
    } else if (f.key == "labels") {
      auto list = f.List();
      if (!list) return platform::Fail(list.error());
      if (list->entries.size() != list->lines.size()) std::abort();
      v.labels = list->entries;
    } else if (f.key == "ext") {
      auto entries = f.Map();
      if (!entries) return platform::Fail(entries.error());
      for (const frontmatter::MapEntry& e : *entries) v.ext[e.key] = e.value;
    } else {
      auto [text, scalar] = f.Scalar();
      if (f.IsEmpty() && (!scalar || !text.empty())) std::abort();
      (void)f.Errorf("{}: checked", f.key);
    }
    return {};
  });
}

void fail(const char* what, std::string_view file) {
  std::fprintf(stderr, "%s:\n%.*s\n", what, static_cast<int>(file.size()), file.data());
  std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view in(reinterpret_cast<const char*>(data), size);

  (void)rawfm::Aliases(in);
  std::vector<std::string_view> lines = rawfm::SplitLines(in);
  int last = 0;
  for (const rawfm::ConflictMarker& m : rawfm::ConflictMarkers(in)) {
    if (m.line <= last || m.line > static_cast<int>(lines.size()) || m.text != rawfm::TrimOneCR(lines[m.line - 1]))
      fail("conflict markers out of order or not of their line", in);
    last = m.line;
  }
  if (rawfm::ClosedCodeLines(lines, rawfm::BodyStart(lines)).size() != lines.size())
    fail("one code flag per line", in);
  (void)frontmatter::HasComments(in);
  (void)frontmatter::Split("f.md", in, "a record");

  Values read;
  auto doc = decode(in, read);
  if (!doc) {
    if (doc.error().Message().empty()) fail("a failure without a message", in);
    return 0;
  }

  frontmatter::Encoder enc;
  enc.Text("title", read.title);
  enc.List("labels", read.labels);
  enc.Map("ext", read.ext);
  std::string file = enc.File(doc->body);
  Values again;
  auto redone = decode(file, again);
  if (!redone) fail(("the canonical file does not decode: " + redone.error().Message()).c_str(), file);
  if (again.title != read.title || again.labels != read.labels || again.ext != read.ext)
    fail("the canonical file reads back other values", file);
  if (redone->body != doc->body) fail("the canonical file reads back another body", file);
  return 0;
}
