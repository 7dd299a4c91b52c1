#include "frontmatter/decode.h"

#include <gtest/gtest.h>
#include <re2/re2.h>

namespace dornic::frontmatter {
namespace {

const Kind noteKind{"a Note", {"title", "labels", "refs", "retired", "superseded-by", "aliases"}};
const Kind issueKind{"an issue", {"title", "status", "labels", "ext", "priority"}};

// Decodes with a reader that records each key and line it is handed.
struct Recorder {
  std::vector<std::pair<std::string, int>> seen;
  platform::Result<Document> decode(std::string_view data, const Kind& kind = issueKind) {
    return Decode("p.md", data, kind, [&](const Field& f) -> platform::Result<> {
      seen.emplace_back(f.key, f.line);
      return {};
    });
  }
};

// The message of a failed decode, or "ok".
std::string failure(std::string_view data, const Kind& kind = issueKind) {
  auto doc = Recorder().decode(data, kind);
  return doc ? "ok" : doc.error().Message();
}

TEST(Decode, EmptyFrontMatterHasNoKeys) {
  for (std::string_view data : {"---\n---\n", "---\n~\n---\n", "---\n\n  \n---\n", "---\n# only a comment\n---\n",
                                "---\nnull\n---\n", "---\n--- # doc\n---\n"}) {
    Recorder r;
    auto doc = r.decode(data);
    ASSERT_TRUE(doc) << data << ": " << doc.error().Message();
    EXPECT_TRUE(doc->lines.empty()) << data;
    EXPECT_TRUE(doc->body.empty()) << data;
    EXPECT_TRUE(r.seen.empty()) << data;
  }
}

TEST(Decode, HandsKeysInFileOrderWithTheirFileLines) {
  Recorder r;
  auto doc = r.decode("---\nstatus: open\n\"title\": x\n\nlabels:\n  - a\n---\n\nbody\n");
  ASSERT_TRUE(doc) << doc.error().Message();
  EXPECT_EQ(r.seen, (std::vector<std::pair<std::string, int>>{{"status", 2}, {"title", 3}, {"labels", 5}}));
  EXPECT_EQ(doc->lines, (std::map<std::string, int>{{"status", 2}, {"title", 3}, {"labels", 5}}));
  EXPECT_EQ(doc->body, "\nbody\n");
}

TEST(Decode, CrlfFileDecodesLikeItsLfTwin) {
  std::string lf = "---\ntitle: x\nstatus: open\n---\nline one\nline two\n";
  std::string crlf = "---\r\ntitle: x\r\nstatus: open\r\n---\r\nline one\r\r\nline two\r\n";
  auto a = Recorder().decode(lf);
  auto b = Recorder().decode(crlf);
  ASSERT_TRUE(a && b);
  EXPECT_EQ(a->lines, b->lines);
  EXPECT_EQ(b->body, "line one\nline two\n");
}

TEST(Decode, LocatedFailures) {
  struct Case {
    std::string_view data, message;
  };
  constexpr Case cases[] = {
      {"\xEF\xBB\xBF---\n---\n", "p.md:1: a Note file must start with a --- line"},
      {"---\ntitle: x\n--- \n", "p.md:1: the frontmatter opened here is never closed by a --- line"},
      {"---\n- a\n- b\n---\n", "p.md:2: the frontmatter must be a mapping of keys"},
      {"---\n\nplain text\n---\n", "p.md:3: the frontmatter must be a mapping of keys"},
      {"---\ntitle: a\nlabels: [x]\n\ntitle: b\n---\n", "p.md:5: duplicate key \"title\""},
      {"---\ntitle: a\n--- \nlabels: [x]\n---\n", "p.md:3: only one YAML document is allowed"},
      {"---\ntags: [a]\n---\n",
       "p.md:2: unknown key \"tags\"; a Note has title, labels, refs, retired, superseded-by and aliases"},
      {"---\nTitle: a\n---\n",
       "p.md:2: unknown key \"Title\"; a Note has title, labels, refs, retired, superseded-by and aliases"},
      {"---\n[a]: x\n---\n",
       "p.md:2: unknown key \"\"; a Note has title, labels, refs, retired, superseded-by and aliases"},
      {"---\ntitle: &t x\n*t : y\n---\n",  // an alias key counts by its name
       "p.md:3: unknown key \"t\"; a Note has title, labels, refs, retired, superseded-by and aliases"},
      {"---\ntitle: &title x\n*title : y\n---\n", "p.md:3: duplicate key \"title\""},
      {"---\n\"a\\tb\": x\n---\n",
       "p.md:2: unknown key \"a\\tb\"; a Note has title, labels, refs, retired, superseded-by and aliases"},
  };
  for (auto [data, message] : cases) EXPECT_EQ(failure(data, noteKind), message) << data;
}

TEST(Decode, UnknownKeyHintNamesTheAllowedKeys) {
  std::string data = "---\nx: 1\n---\n";
  EXPECT_EQ(failure(data, Kind{"a thing", {}}), "p.md:2: unknown key \"x\"");
  EXPECT_EQ(failure(data, Kind{"a thing", {"one"}}), "p.md:2: unknown key \"x\"; a thing has one");
  EXPECT_EQ(failure(data, Kind{"a thing", {"one", "two"}}), "p.md:2: unknown key \"x\"; a thing has one and two");
}

// Broken front matters, each with the message the decode gives: the reader's
// "yaml: line N: reason" becomes line N + 1 with the reason; a reader error
// without a line keeps its whole text and has no line. The lines are those
// of the reader: a parser error counts from the collection being read, and a
// scanner error on the first front matter line carries no line.
constexpr std::pair<std::string_view, std::string_view> yamlFailures[] = {
    {"---\ntitle: x\nstatus: [open\n---\n", "p.md:2: invalid YAML frontmatter: did not find expected ',' or ']'"},
    {"---\ntitle: [x\n---\n", "p.md:2: invalid YAML frontmatter: did not find expected ',' or ']'"},
    {"---\ntitle: \"x\n---\n", "p.md:3: invalid YAML frontmatter: found unexpected end of stream"},
    {"---\ntitle: x\n  bad: indent\n---\n",
     "p.md:3: invalid YAML frontmatter: mapping values are not allowed in this context"},
    {"---\ntitle: x: y\n---\n", "p.md: invalid YAML frontmatter: yaml: mapping values are not allowed in this context"},
};

TEST(Decode, YamlErrorsAreLocatedAtTheReadersLinePlusOne) {
  for (auto [data, message] : yamlFailures) {
    std::string frontmatter = Split("p.md", data, "an issue").value().frontmatter;
    platform::yaml::Decoder reader(frontmatter);
    auto first = reader.Next();
    std::string readerText = first ? reader.Next().error().Message() : first.error().Message();

    auto doc = Recorder().decode(data);
    ASSERT_FALSE(doc) << data;
    const Error* e = platform::As<Error>(doc.error());
    ASSERT_NE(e, nullptr);
    std::string number, reason;
    if (RE2::FullMatch(readerText, R"(yaml: line (\d+): (.*))", &number, &reason)) {
      EXPECT_EQ(e->line, std::stoi(number) + 1) << data;
      EXPECT_EQ(e->message, "invalid YAML frontmatter: " + reason) << data;
    } else {
      EXPECT_EQ(e->line, 0) << data;
      EXPECT_EQ(e->message, "invalid YAML frontmatter: " + readerText) << data;
    }
  }
}

TEST(Decode, YamlErrorsGiveTheReadersLinesAndReasons) {
  for (auto [data, message] : yamlFailures) EXPECT_EQ(failure(data), message) << data;
}

TEST(Decode, ConflictMarkerInTheFrontMatterReplacesTheFailure) {
  std::string conflicted =
      "---\n"
      "title: x\n"
      "<<<<<<< HEAD\n"
      "status: open\n"
      "=======\n"
      "status: closed\n"
      ">>>>>>> topic\n"
      "---\n"
      "body\n";
  EXPECT_EQ(failure(conflicted),
            "p.md:3: git conflict marker \"<<<<<<< HEAD\"; resolve the conflict and delete the markers");

  // The same markers only in the body leave the decode as it was.
  std::string inBody = "---\ntitle: x\n---\n<<<<<<< HEAD\na\n=======\nb\n>>>>>>> topic\n";
  EXPECT_EQ(failure(inBody), "ok");
  std::string broken = "---\ntitle: [x\n---\n";
  EXPECT_TRUE(failure(broken).starts_with("p.md:")) << failure(broken);
  EXPECT_NE(failure(broken).find(": invalid YAML frontmatter: "), std::string::npos) << failure(broken);
  EXPECT_EQ(failure(broken + "<<<<<<< HEAD\n>>>>>>> topic\n"), failure(broken));

  // A key failure is replaced too: here the marker line reads as a key.
  EXPECT_EQ(failure("---\n<<<<<<< HEAD: x\n---\n"),
            "p.md:2: git conflict marker \"<<<<<<< HEAD: x\"; resolve the conflict and delete the markers");
  // A marker on the opening fence's line cannot be: that line is the fence.
  // A marker before the front matter makes the file fail to split, which is
  // never replaced.
  EXPECT_EQ(failure("<<<<<<< HEAD\n---\n---\n"), "p.md:1: an issue file must start with a --- line");
}

TEST(Decode, ReaderErrorStopsTheDecodeAndIsReturnedUnchanged) {
  const platform::Error stop = platform::New("stop here");
  std::vector<std::string> seen;
  auto doc = Decode("p.md", "---\ntitle: a\nstatus: b\nlabels: [c]\n---\n", issueKind,
                    [&](const Field& f) -> platform::Result<> {
                      seen.push_back(f.key);
                      if (f.key == "status") return platform::Fail(stop);
                      return {};
                    });
  ASSERT_FALSE(doc);
  EXPECT_EQ(doc.error(), stop);
  EXPECT_EQ(seen, (std::vector<std::string>{"title", "status"}));

  // In a conflicted front matter the marker wins over the reader's error:
  // here the YAML reads (the marker is an entry of a flow list), so the
  // failure replaced is the reader's own. The message holds the whole line.
  seen.clear();
  doc = Decode("p.md", "---\ntitle: a\nlabels: [x,\n<<<<<<< ours: x\n]\n---\n", issueKind,
               [&](const Field& f) -> platform::Result<> {
                 seen.push_back(f.key);
                 return f.key == "labels" ? platform::Fail(stop) : platform::Result<>();
               });
  ASSERT_FALSE(doc);
  EXPECT_EQ(seen, (std::vector<std::string>{"title", "labels"}));
  EXPECT_EQ(doc.error().Message(),
            "p.md:4: git conflict marker \"<<<<<<< ours: x\"; resolve the conflict and delete the markers");
  // A YAML failure is replaced alike.
  doc = Decode("p.md", "---\ntitle: a\n<<<<<<< a: x\n>>>>>>> b: y\n---\n", issueKind,
               [&](const Field&) -> platform::Result<> { return platform::Fail(stop); });
  ASSERT_FALSE(doc);
  EXPECT_EQ(doc.error().Message(),
            "p.md:3: git conflict marker \"<<<<<<< a: x\"; resolve the conflict and delete the markers");
}

}  // namespace
}  // namespace dornic::frontmatter
