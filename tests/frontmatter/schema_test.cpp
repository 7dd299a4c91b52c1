/*
 * Drives a schema built over a sample struct through decoding and encoding, and drives the
 * line-writing Encoder on its own. Several schema tests go through rewrite, which decodes text
 * into a fresh Record and encodes that record again with the body Decode returned, so one string
 * comparison covers both directions. A decode failure comes out of rewrite as its message text, so
 * the same comparison can check errors. The tests share one constant schema, while records and
 * encoders are built inside the test or helper that uses them.
 */
#include "frontmatter/schema.h"

#include <gtest/gtest.h>

namespace dornic::frontmatter {
namespace {

// A record shaped like a Note, with one field of every common kind.
struct Record {
  std::string title;
  std::vector<std::string> labels;
  bool retired = false;
  std::string created;
  std::map<std::string, std::string> ext;
  std::vector<std::string> aliases;
};

const Schema<Record>& recordSchema() {
  // Built on the first call and returned by reference afterwards. The order of the entries is
  // significant: it sets the order of the encoded lines and of the keys listed in the unknown-key
  // message, whatever the order of the struct's members.
  static const Schema<Record> schema = NewSchema<Record>(
      "a record",
      {
          Text("title", &Record::title),
          List("labels", &Record::labels),
          {"retired",
           [](const Field& f, Record& r) -> platform::Result<> {
             // Empty text passes the check and decodes as false, so "retired:" with no value is
             // accepted; a value that is no scalar, or another word such as "yes", fails.
             auto [text, ok] = f.Scalar();
             if (!ok || (text != "true" && text != "false" && !text.empty()))
               return platform::Fail(f.Errorf("{}: expected true or false", f.key));
             r.retired = text == "true";
             return {};
           },
           [](const Record& r, Encoder& enc) {
             // False is written as no line at all. That still reads back correctly because a new
             // Record starts with retired false.
             if (r.retired) enc.Raw("retired", "true");
           }},
          {"created",
           [](const Field& f, Record& r) -> platform::Result<> {
             auto text = f.Text();
             if (!text) return platform::Fail(text.error());
             r.created = *text;
             return {};
           },
           [](const Record& r, Encoder& enc) { enc.Raw("created", r.created); }},
          {"ext",
           [](const Field& f, Record& r) -> platform::Result<> {
             auto entries = f.Map();
             if (!entries) return platform::Fail(entries.error());
             // Assigns key by key and clears nothing here, so entries already in r.ext are
             // replaced only under the same key.
             for (const MapEntry& e : *entries) r.ext[e.key] = e.value;
             return {};
           },
           [](const Record& r, Encoder& enc) { enc.Map("ext", r.ext); }},
          List("aliases", &Record::aliases),
      });
  return schema;
}

// The canonical rewrite of a file, or the decode error.
std::string rewrite(std::string_view data) {
  Record r;
  // Decode fills r and hands back the body separately, which is why Encode takes both.
  auto doc = recordSchema().Decode("p.md", data, r);
  if (!doc) return doc.error().Message();
  return recordSchema().Encode(r, doc->body);
}

TEST(Schema, KindHoldsTheNounAndTheKeysInSchemaOrder) {
  const Kind& kind = recordSchema().Kind();
  EXPECT_EQ(kind.noun, "a record");
  EXPECT_EQ(kind.keys, (std::vector<std::string>{"title", "labels", "retired", "created", "ext", "aliases"}));
  EXPECT_EQ(rewrite("---\ntags: [a]\n---\n"),
            "p.md:2: unknown key \"tags\"; a record has title, labels, retired, created, ext and aliases");
}

TEST(Schema, EncodesSetKeysInSchemaOrder) {
  Record r;
  r.title = "Fix the parser";
  // The comma in "a, b" would split the label inside a bracketed list, so it has to come out
  // quoted; the empty label is quoted too, or it would vanish from the list.
  r.labels = {"bug", "a, b", ""};
  r.retired = true;
  r.created = "2026-10-11T09:30:00Z";
  // Given out of order to show that the output is sorted by key: alpha, mid, zeta. Map values such
  // as true and 1 stay plain here, whereas a title of "true" or "42" is written in quotes.
  r.ext = {{"zeta", "1"}, {"alpha", ""}, {"mid", "true"}};
  r.aliases = {"parser-fix"};
  EXPECT_EQ(recordSchema().Encode(r, "\nBody.\n"),
            "---\n"
            "title: Fix the parser\n"
            "labels: [bug, \"a, b\", \"\"]\n"
            "retired: true\n"
            "created: 2026-10-11T09:30:00Z\n"
            "ext:\n"
            "  alpha: \"\"\n"
            "  mid: true\n"
            "  zeta: 1\n"
            "aliases: [parser-fix]\n"
            "---\n"
            "\nBody.\n");
  EXPECT_EQ(recordSchema().Encode(Record{}, ""), "---\n---\n");
}

TEST(Schema, CanonicalFilesRewriteByteForByte) {
  // Inputs that must be fixed points of rewrite. They cover quotes that have to survive ("true",
  // "42", "~"), backslashes and inner quotes that need no quoting, blank lines at the start of the
  // body, and a body without a final line feed, which must not gain one.
  for (std::string_view file : {
           "---\n---\n",
           "---\ntitle: x\n---\n",
           "---\ntitle: \"true\"\nlabels: [a, \"b, c\", \"42\"]\n---\nbody\n",
           "---\ntitle: \"two\\nlines\"\nretired: true\n---\n\n\nbody with blank lines\n\n",
           "---\ntitle: C:\\dir \"quoted\" word\next:\n  a: \"\"\n  b: \"~\"\n  c: 1\naliases: [x-y]\n---\n# Heading\n",
           "---\ntitle: x\n---\nno final line feed",
       })
    EXPECT_EQ(rewrite(file), file);
}

TEST(Schema, NonCanonicalFilesRewriteCanonically) {
  struct Case {
    std::string_view in, out;
  };
  // Pairs of accepted input and its canonical output: keys are reordered, CR LF becomes LF,
  // comments are dropped and block lists become bracketed ones. The folded title reads as "two
  // words" plus a line feed, and that line feed forces the quoted, escaped form. Keys with empty
  // values, and false, disappear.
  constexpr Case cases[] = {
      {"---\naliases: [a]\ntitle: x\n---\n", "---\ntitle: x\naliases: [a]\n---\n"},
      {"---\r\ntitle: x\r\n---\r\nbody\r\n", "---\ntitle: x\n---\nbody\n"},
      {"---\ntitle: 'x' # comment\nlabels:\n  - a\n  - \"b\"\n---\n", "---\ntitle: x\nlabels: [a, b]\n---\n"},
      {"---\ntitle: 42\n---\n", "---\ntitle: \"42\"\n---\n"},
      {"---\ntitle: >\n  two\n  words\n---\n", "---\ntitle: \"two words\\n\"\n---\n"},
      {"---\ntitle:\nlabels: []\nretired: false\next: {}\n---\n", "---\n---\n"},
      {"---\next: {z: \"1\", a: 'yes'}\n---\n", "---\next:\n  a: yes\n  z: 1\n---\n"},
      {"---\ntitle: \"a\\rb\"\n---\n", "---\ntitle: \"a\\u000Db\"\n---\n"},
  };
  for (auto [in, out] : cases) EXPECT_EQ(rewrite(in), out) << in;
}

TEST(Schema, DecodeFailureLeavesTheFieldEmpty) {
  Record r;
  // Both fields start non-empty, so finding them empty afterwards shows that the failed Decode
  // cleared them and that the old values did not survive.
  r.title = "stale";
  r.labels = {"stale"};
  auto doc = recordSchema().Decode("p.md", "---\ntitle: [a]\n---\n", r);
  ASSERT_FALSE(doc);
  EXPECT_EQ(doc.error().Message(), "p.md:2: title: expected text");
  EXPECT_TRUE(r.title.empty());
  doc = recordSchema().Decode("p.md", "---\nlabels: x\n---\n", r);
  ASSERT_FALSE(doc);
  EXPECT_EQ(doc.error().Message(), "p.md:2: labels: expected a list such as [a, b]");
  EXPECT_TRUE(r.labels.empty());
  doc = recordSchema().Decode("p.md", "---\ntitle: x\nretired: yes\n---\n", r);
  ASSERT_FALSE(doc);
  EXPECT_EQ(doc.error().Message(), "p.md:3: retired: expected true or false");
}

TEST(Encoder, WritesNothingForUnsetValues) {
  Encoder enc;
  enc.Text("a", "");
  enc.List("b", std::vector<std::string>{});
  enc.Raw("c", "");
  enc.Map("d", std::map<std::string, std::string>{});
  enc.Map("e", std::span<const std::pair<std::string, std::string>>{});
  // File is called twice on one encoder with different bodies, so building the text must not use
  // up or change what was collected. The second body keeps its leading blank line.
  EXPECT_EQ(enc.File(""), "---\n---\n");
  EXPECT_EQ(enc.File("\nbody"), "---\n---\n\nbody");
}

// The reader takes a key before its colon only up to 1024 characters, so a
// longer mapping key is written in the explicit form and still reads back.
TEST(Encoder, LongMappingKeysStillReadBack) {
  struct Case {
    std::string key;
    bool explicitForm;
  };
  // Keys on both sides of the 1024 limit. A leading space forces quotes, which count as well: 1 +
  // 1021 + 2 = 1024 stays in the short form, and one more k tips it over.
  const Case cases[] = {
      {std::string(1024, 'k'), false},
      {std::string(1025, 'k'), true},
      {" " + std::string(1021, 'k'), false},  // 1024 characters once quoted
      {" " + std::string(1022, 'k'), true},
      {[] {
         std::string s;
         // One two-byte character is added per step, so the key has 1025 characters but a failure
         // prints its size as 2050.
         for (int i = 0; i < 1025; ++i) s += "\xC3\xA9";  // characters, not bytes, count
         return s;
       }(),
       true},
  };
  for (const auto& [key, explicitForm] : cases) {
    Encoder enc;
    enc.Map("ext", std::map<std::string, std::string>{{"a", "1"}, {key, "v"}});
    std::string file = enc.File("");
    // "? " marks an explicit key in YAML; the two spaces are the indent of a map entry.
    EXPECT_EQ(file.find("\n  ? ") != std::string::npos, explicitForm) << key.size();
    EXPECT_EQ(rewrite(file), file) << key.size();
    Record r;
    auto doc = recordSchema().Decode("p.md", file, r);
    // Equal text alone would not show that the key was read whole, so the decoded map is compared
    // as well.
    ASSERT_TRUE(doc) << doc.error().Message();
    EXPECT_EQ(r.ext, (std::map<std::string, std::string>{{"a", "1"}, {key, "v"}}));
  }
}

TEST(Encoder, WritesLinesInCallOrder) {
  Encoder enc;
  enc.Raw("when", "2026-01-02T03:04:05Z");
  enc.List("list", std::vector<std::string>{"a", "b"});
  // Sorting goes by byte value: "B" (0x42) precedes "a" (0x61), and the accented letter, starting
  // with 0xC3, comes last.
  std::vector<std::pair<std::string, std::string>> unsorted{{"b", "2"}, {"B", "~"}, {"a", ""}, {"\xC3\xA9", "x"}};
  enc.Map("map", unsorted);
  enc.Text("text", "true");
  EXPECT_EQ(enc.File("body\n"),
            "---\n"
            "when: 2026-01-02T03:04:05Z\n"
            "list: [a, b]\n"
            "map:\n"
            "  B: \"~\"\n"
            "  a: \"\"\n"
            "  b: 2\n"
            "  \xC3\xA9: x\n"
            "text: \"true\"\n"
            "---\n"
            "body\n");
}

}  // namespace
}  // namespace dornic::frontmatter
