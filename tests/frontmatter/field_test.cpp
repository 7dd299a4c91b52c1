/*
 * Tests how a Field handed out by Decode reads as text, list, mapping or scalar, and which file
 * line its errors name. withField puts fences around a piece of front matter and runs a check on
 * its first Field; textOf, listOf and mapOf turn the outcome into one string, so a table can
 * compare values and errors alike. A value starts with "=" and an error is its bare message, so an
 * empty value is never mistaken for a failure. The HasComments cases are whole files and skip
 * these helpers.
 */
#include "frontmatter/decode.h"

#include <gtest/gtest.h>

namespace dornic::frontmatter {
namespace {

const Kind kind{"an issue", {"title", "labels", "ext", "other"}};

// Runs fn on the Field of the first key of the front matter text, which
// starts on file line 2.
template <class Fn>
void withField(std::string_view frontmatter, Fn fn) {
  // The text must end in a newline, or the closing fence would be joined to its last line.
  std::string data = "---\n" + std::string(frontmatter) + "---\n";
  bool called = false;
  auto doc = Decode("p.md", data, kind, [&](const Field& f) -> platform::Result<> {
    // Later keys are accepted without a check, so a text with several keys still decodes to its
    // end.
    if (!called) fn(f);
    called = true;
    return {};
  });
  ASSERT_TRUE(doc) << frontmatter << ": " << doc.error().Message();
  ASSERT_TRUE(called) << frontmatter;
}

// A failed ASSERT leaves withField only, not this function. The result then stays empty, which
// equals no wanted answer, so the table check fails too.
std::string textOf(std::string_view frontmatter) {
  std::string out;
  withField(frontmatter, [&](const Field& f) {
    auto t = f.Text();
    out = t ? "=" + *t : t.error().Message();
  });
  return out;
}

TEST(FieldText, AnyScalarReadsAsItsText) {
  struct Case {
    std::string_view frontmatter, want;
  };
  constexpr Case cases[] = {
      {"title: 42\n", "=42"},
      {"title: true\n", "=true"},
      {"title: \"true\"\n", "=true"},
      {"title: 'it''s'\n", "=it's"},
      {"title:\n", "="},
      {"title: ~\n", "="},
      {"title: null\n", "="},
      {"title: \"\"\n", "="},
      {"title: >\n  one\n  two\n", "=one two\n"},
      {"title: |-\n  one\n  two\n", "=one\ntwo"},
      {"title: a \"b\" c\n", "=a \"b\" c"},
      {"title: [a]\n", "p.md:2: title: expected text"},
      {"title:\n  a: b\n", "p.md:3: title: expected text"},
  };
  for (auto [frontmatter, want] : cases) EXPECT_EQ(textOf(frontmatter), want) << frontmatter;

  // An alias is not followed, so it is no text.
  std::string alias;
  // Decode is called directly because withField would check the first key, other, while the alias
  // is the value of the second.
  auto doc = Decode("p.md", "---\nother: &x a\ntitle: *x\n---\n", kind, [&](const Field& f) -> platform::Result<> {
    if (f.key == "title") {
      auto t = f.Text();
      alias = t ? *t : t.error().Message();
    }
    return {};
  });
  ASSERT_TRUE(doc);
  EXPECT_EQ(alias, "p.md:3: title: expected text");
}

std::string listOf(std::string_view frontmatter) {
  std::string out;
  withField(frontmatter, [&](const Field& f) {
    auto l = f.List();
    if (!l) {
      out = l.error().Message();
      return;
    }
    // entries and lines run in parallel, and the loop below indexes both with one counter.
    EXPECT_EQ(l->entries.size(), l->lines.size());
    out = "=";
    for (std::size_t i = 0; i < l->entries.size(); ++i) out += fmt::format("{}@{};", l->entries[i], l->lines[i]);
  });
  return out;
}

TEST(FieldList, ReadsSequencesOfNonEmptyText) {
  struct Case {
    std::string_view frontmatter, want;
  };
  constexpr Case cases[] = {
      {"labels:\n", "="},
      {"labels: ~\n", "="},
      {"labels: []\n", "="},
      {"labels: [a, \"b c\", 3]\n", "=a@2;b c@2;3@2;"},
      {"labels:\n  - a\n\n  - b\n", "=a@3;b@5;"},
      {"labels:\n- a\n- 'b'\n", "=a@3;b@4;"},
      {"labels: \"\"\n", "p.md:2: labels: expected a list such as [a, b]"},
      {"labels: a\n", "p.md:2: labels: expected a list such as [a, b]"},
      {"labels: {a: b}\n", "p.md:2: labels: expected a list such as [a, b]"},
      {"labels: [a, \"\"]\n", "p.md:2: labels: every entry must be non-empty text"},
      {"labels:\n  - a\n  - ~\n", "p.md:4: labels: every entry must be non-empty text"},
      {"labels:\n  - a\n  -\n", "p.md:4: labels: every entry must be non-empty text"},
      {"labels:\n  - a\n  - [b]\n", "p.md:4: labels: every entry must be non-empty text"},
      {"labels:\n  - a\n  - b: c\n", "p.md:4: labels: every entry must be non-empty text"},
  };
  for (auto [frontmatter, want] : cases) EXPECT_EQ(listOf(frontmatter), want) << frontmatter;
}

std::string mapOf(std::string_view frontmatter) {
  std::string out;
  withField(frontmatter, [&](const Field& f) {
    auto m = f.Map();
    if (!m) {
      out = m.error().Message();
      return;
    }
    out = "=";
    for (const MapEntry& e : *m) out += fmt::format("{}:{}@{};", e.key, e.value, e.line);
  });
  return out;
}

TEST(FieldMap, ReadsMappingsOfTextInFileOrder) {
  struct Case {
    std::string_view frontmatter, want;
  };
  constexpr Case cases[] = {
      {"ext:\n", "="},
      {"ext: {}\n", "="},
      {"ext:\n  z: 1\n  a: \"\"\n  m: true\n", "=z:1@3;a:@4;m:true@5;"},
      {"ext: {b: x, a: y}\n", "=b:x@2;a:y@2;"},
      {"ext:\n  a:\n    - b\n", "p.md:4: ext: a: expected text, not a list or a mapping"},
      {"ext:\n  a: ~\n", "p.md:3: ext: a: the value reads as null; write text, double-quoted as \"\" when empty"},
      {"ext:\n  a:\n  b: c\n", "p.md:3: ext: a: the value reads as null; write text, double-quoted as \"\" when empty"},
      {"ext:\n  a: x\n  ~: y\n", "p.md:4: ext: every key must be text"},
      {"ext:\n  [a]: y\n", "p.md:3: ext: every key must be text"},
      {"ext:\n  a: x\n\n  a: y\n", "p.md:5: ext: duplicate key \"a\""},
      {"ext: [a]\n", "p.md:2: ext: expected a mapping of keys to text"},
      {"ext: text\n", "p.md:2: ext: expected a mapping of keys to text"},
      {"ext: \"\"\n", "p.md:2: ext: expected a mapping of keys to text"},
  };
  for (auto [frontmatter, want] : cases) EXPECT_EQ(mapOf(frontmatter), want) << frontmatter;
}

TEST(FieldErrorf, LocatesAtTheValueAndMapEntryAtItsKey) {
  withField("ext:\n\n  a: x\n  b:\n    c\n", [](const Field& f) {
    EXPECT_EQ(f.line, 2);
    EXPECT_EQ(f.Errorf("{}: bad {}", f.key, 7).Message(), "p.md:4: ext: bad 7");
    auto m = f.Map();
    ASSERT_TRUE(m) << m.error().Message();
    ASSERT_EQ(m->size(), 2u);
    EXPECT_EQ((*m)[1].Errorf("{}: {}", "ext", (*m)[1].key).Message(), "p.md:5: ext: b");
    EXPECT_EQ((*m)[1].value, "c");
  });
  withField("labels:\n  - a\n", [](const Field& f) { EXPECT_EQ(f.Errorf("x").Message(), "p.md:3: x"); });
  withField("title: x\n", [](const Field& f) { EXPECT_EQ(f.Errorf("x").Message(), "p.md:2: x"); });
}

TEST(FieldScalar, TellsScalarsAndNullApart) {
  struct Case {
    std::string_view frontmatter;
    std::string_view text;
    bool scalar, empty;
  };
  // IsEmpty is true for null only, so it tells an absent value from "", which Text cannot. For a
  // list or a mapping the text is empty as well, so the flag has to be looked at before the text.
  constexpr Case cases[] = {
      {"title: a\n", "a", true, false},     {"title:\n", "", true, true},        {"title: ~\n", "", true, true},
      {"title: Null\n", "", true, true},    {"title: NULL\n", "", true, true},  {"title: \"\"\n", "", true, false},
      {"title: \"~\"\n", "~", true, false}, {"title: nULL\n", "nULL", true, false},
      {"title: [a]\n", "", false, false},   {"title: {}\n", "", false, false},
  };
  for (auto [frontmatter, text, scalar, empty] : cases)
    withField(frontmatter, [&](const Field& f) {
      auto [t, ok] = f.Scalar();
      EXPECT_EQ(t, text) << frontmatter;
      EXPECT_EQ(ok, scalar) << frontmatter;
      EXPECT_EQ(f.IsEmpty(), empty) << frontmatter;
    });
}

TEST(HasComments, FindsCommentsOfTheFrontMatterOnly) {
  struct Case {
    std::string_view data;
    bool want;
  };
  // A # counts only at the start of a line or after a space, and not inside quotes. Headings of
  // the body do not count. Front matter that is missing, never closed or not valid YAML answers
  // false even when it holds a #.
  constexpr Case cases[] = {
      {"---\ntitle: x # note\n---\n", true},
      {"---\n# head\ntitle: x\n---\n", true},
      {"---\ntitle: x\nlabels:\n  - a\n  # foot\n---\n", true},
      {"---\r\ntitle: x # note\r\n---\r\n", true},
      {"---\ntitle: x\n---\n# Heading\n## Log\n", false},
      {"---\ntitle: \"a # b\"\n---\n", false},
      {"---\ntitle: a#b\n---\n", false},
      {"no front matter # x\n", false},
      {"---\ntitle: x # never closed\n", false},
      {"---\ntitle: [x # broken\n---\n", false},
  };
  for (auto [data, want] : cases) EXPECT_EQ(HasComments(data), want) << data;
}

}  // namespace
}  // namespace dornic::frontmatter
