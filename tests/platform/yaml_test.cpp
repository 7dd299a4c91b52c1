/*
 * Tests the YAML reader from the typing of plain scalars up to whole streams of documents. Most
 * tests parse a short text, take the single node below the document with Root, and compare kinds,
 * tags, styles, positions or values. MustParse and MustFail unwrap the decoder's nested result, in
 * which an error, the end of the stream and a document are three separate outcomes. Comments
 * flattens a tree into text, so that one string comparison covers both the wording and the owner
 * of the comments. Streams of several documents are read by calling Next repeatedly on one
 * Decoder, which keeps its place between calls.
 */
#include "platform/yaml.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace dornic::platform::yaml {
namespace {

// Returns a reference into doc, so the caller must keep the document in a variable while using it.
// The EXPECT checks do not stop the function; on an empty document at(0) throws, which fails the
// test instead of reading past the end.
const Node& Root(const Node& doc) {
  EXPECT_EQ(doc.kind, Kind::Document);
  EXPECT_EQ(doc.content.size(), 1u);
  return doc.content.at(0);
}

Node MustParse(std::string_view data) {
  auto doc = ParseFirst(data);
  // GoogleTest evaluates the streamed operands only when the check fails, so error() is not called
  // on a successful result.
  EXPECT_TRUE(doc.has_value()) << data << ": " << doc.error().Message();
  // The outer test catches an error, the inner one a stream that holds no document. ASSERT macros
  // cannot be used here because they need a void function, so the helper records a failure and
  // hands back an empty node.
  if (!doc || !*doc) {
    ADD_FAILURE() << "no document in " << data;
    return Node{};
  }
  return std::move(**doc);
}

// Reads on past good documents until one fails, so the error may sit in a later document. Reaching
// the end of the stream, or ten documents without an error, fails the test.
std::string MustFail(std::string_view data) {
  Decoder d(data);
  for (int i = 0; i < 10; ++i) {
    auto doc = d.Next();
    if (!doc) return doc.error().Message();
    if (!*doc) break;
  }
  ADD_FAILURE() << "no error for " << data;
  return "";
}

// The value node of "k: ..." or, with flow, of "k: [...]" as the encoder's
// probe reads it.
const Node* ProbeValue(const Node& doc, bool flow) {
  // A null result means that the text did not parse to one pair (or, with flow, to one pair
  // holding a one-element list). For "k: [a, b]" the list has two entries, so the answer is null.
  // The pointer returned points into doc.
  if (doc.content.size() != 1) return nullptr;
  const Node& m = doc.content[0];
  if (m.kind != Kind::Mapping || m.content.size() != 2) return nullptr;
  const Node* v = &m.content[1];
  if (flow) {
    if (v->kind != Kind::Sequence || v->content.size() != 1) return nullptr;
    v = &v->content[0];
  }
  return v;
}

// Every comment of a tree, as "kind@line:column text" lines.
void Comments(const Node& n, std::string& out) {
  // The position written is that of the node owning the comment, not of the comment itself. Empty
  // comments add nothing, so an empty dump means that no node carries one.
  auto add = [&](std::string_view kind, const std::string& c) {
    if (!c.empty()) out += std::string(kind) + "@" + std::to_string(n.line) + ":" + std::to_string(n.column) + " " + c + "\n";
  };
  add("head", n.headComment);
  add("line", n.lineComment);
  // Children come between a node's own line and foot comments. Since a key is visited completely
  // before its value, a foot kept on the key is listed before the line comment of the value.
  for (const Node& c : n.content) Comments(c, out);
  add("foot", n.footComment);
}
std::string Comments(const Node& n) {
  std::string out;
  Comments(n, out);
  return out;
}

// Integers must fit 64 bits: without a sign up to 18446744073709551615, with a sign only the
// int64_t range. A decimal that is too large falls back to !!float, but a hexadecimal one has no
// float form and becomes !!str. "08" is no octal number and also ends up as a float. A float that
// overflows, such as 1e400, is a string, while 1e-400, which underflows, stays a float.
TEST(ResolvePlain, ResolvesTheCoreSchemaWithTimestampsAndMerge) {
  struct Case {
    std::string_view in, want;
  };
  // Dates are checked against the calendar: 2024-02-29 is a timestamp, 2026-02-29 a string. With
  // "T" or "t" a time needs a zone, whereas after spaces it must not have one, so "2026-01-02
  // 10:20:30Z" is a string. Month, day and hour may have a single digit.
  constexpr Case cases[] = {
      {"", "!!null"}, {"~", "!!null"}, {"null", "!!null"}, {"Null", "!!null"}, {"NULL", "!!null"},
      {"nULL", "!!str"}, {"nil", "!!str"},
      {"true", "!!bool"}, {"True", "!!bool"}, {"TRUE", "!!bool"}, {"false", "!!bool"}, {"False", "!!bool"},
      {"FALSE", "!!bool"}, {"tRUE", "!!str"},
      {"yes", "!!str"}, {"no", "!!str"}, {"on", "!!str"}, {"off", "!!str"}, {"y", "!!str"}, {"n", "!!str"},
      {"Yes", "!!str"}, {"OFF", "!!str"},
      {"42", "!!int"}, {"0", "!!int"}, {"-0", "!!int"}, {"+7", "!!int"}, {"-17", "!!int"},
      {"0x1F", "!!int"}, {"0X1f", "!!int"}, {"-0x1F", "!!int"}, {"0o17", "!!int"}, {"0O17", "!!int"},
      {"0b101", "!!int"}, {"+0b101", "!!int"}, {"0777", "!!int"}, {"-0777", "!!int"}, {"1_000", "!!int"},
      {"0x_1F", "!!int"}, {"1__0", "!!int"},
      {"9223372036854775807", "!!int"}, {"-9223372036854775808", "!!int"},
      {"18446744073709551615", "!!int"}, {"+9223372036854775808", "!!float"},
      {"-9223372036854775809", "!!float"}, {"18446744073709551616", "!!float"},
      {"0xFFFFFFFFFFFFFFFF", "!!int"}, {"0xFFFFFFFFFFFFFFFFFF", "!!str"}, {"-0xFFFFFFFFFFFFFFFF", "!!str"},
      {"0x8000000000000000", "!!int"}, {"-0x8000000000000000", "!!int"}, {"+0x8000000000000000", "!!str"},
      {"0b-1", "!!int"}, {"0o+7", "!!int"}, {"-0b-1", "!!str"}, {"0B101", "!!int"},
      {"08", "!!float"}, {"0x", "!!str"}, {"0xG", "!!str"}, {"0b102", "!!str"}, {"+", "!!str"}, {"-", "!!str"},
      {"_1", "!!str"}, {"1_", "!!int"}, {"12a", "!!str"}, {"1,000", "!!str"},
      {"3.5", "!!float"}, {"1.", "!!float"}, {".5", "!!float"}, {"-.5", "!!float"}, {"+1.5e3", "!!float"},
      {"1e5", "!!float"}, {"1E-5", "!!float"}, {"1_0.5", "!!float"}, {".5e3", "!!float"},
      {".", "!!str"}, {"1e", "!!str"}, {"1.5.2", "!!str"}, {".e5", "!!str"}, {".5_0", "!!float"},
      {"._5", "!!str"}, {".5_", "!!str"}, {"1e400", "!!str"}, {"-1e400", "!!str"}, {".5e400", "!!str"},
      {"1e-400", "!!float"}, {"1e-99999999999999999999", "!!float"}, {"1e99999999999999999999", "!!str"},
      {".inf", "!!float"}, {".Inf", "!!float"}, {".INF", "!!float"}, {"+.inf", "!!float"}, {"-.INF", "!!float"},
      {".nan", "!!float"}, {".NaN", "!!float"}, {".NAN", "!!float"}, {"-.nan", "!!str"}, {"+.nan", "!!str"}, {".iNf", "!!str"},
      {"inf", "!!str"}, {"nan", "!!str"},
      {"2026-01-02", "!!timestamp"}, {"2026-1-2", "!!timestamp"}, {"2024-02-29", "!!timestamp"},
      {"2026-13-45", "!!str"}, {"2026-02-29", "!!str"}, {"2026-04-31", "!!str"}, {"2026-00-10", "!!str"},
      {"2026-01-02T10:20:30Z", "!!timestamp"}, {"2026-01-02t10:20:30.5+01:00", "!!timestamp"},
      {"2026-01-02T1:2:3Z", "!!timestamp"}, {"2026-01-02T10:20:30,5Z", "!!timestamp"},
      {"2026-01-02T1:2:3", "!!str"}, {"2026-01-02T10:20:30+25:00", "!!str"}, {"2026-01-02T24:00:00Z", "!!str"},
      {"2026-01-02 10:20:30.123456789", "!!timestamp"}, {"2026-01-02   10:20:30", "!!timestamp"},
      {"2026-01-02\t10:20:30", "!!str"}, {"2026-01-02 10:60:00", "!!str"}, {"2026-01-02 10:20:30Z", "!!str"},
      {"2001-12-14 21:59:43.10 -5", "!!str"}, {"2026-01-02T10:20:30-05:00", "!!timestamp"},
      {"2026-01-02 Meeting", "!!str"}, {"2026-01-02T10:20", "!!str"}, {"2026-001-02", "!!str"},
      {"202-01-02", "!!str"}, {"2026-01-02T10:20:30+5:0", "!!str"}, {"2026-01-02T10:20:30.", "!!str"},
      {"2026-01", "!!str"},
      {"<<", "!!merge"}, {"<", "!!str"}, {"<<<", "!!str"},
      {"a, b", "!!str"}, {"hello", "!!str"}, {"a#b", "!!str"}, {"~x", "!!str"}, {"true false", "!!str"},
  };
  for (auto [in, want] : cases) EXPECT_EQ(ResolvePlain(in), want) << in;
}

TEST(ResolvePlain, IntAndBoolValuesDecodeTheirTexts) {
  struct Case {
    std::string_view in;
    std::optional<int64_t> want;
  };
  // The range here is int64_t, narrower than that of the !!int tag: 18446744073709551615 resolves
  // to !!int above but has no IntValue. A leading zero means octal, so "0777" is 7*64 + 7*8 + 7 =
  // 511.
  const Case ints[] = {
      {"42", 42}, {"-17", -17}, {"+7", 7}, {"0", 0}, {"1_000", 1000}, {"0x1F", 31}, {"-0x1F", -31},
      {"0o17", 15}, {"0777", 511}, {"0b101", 5}, {"0b-1", -1},
      {"9223372036854775807", INT64_MAX}, {"-9223372036854775808", INT64_MIN},
      {"9223372036854775808", std::nullopt}, {"18446744073709551615", std::nullopt},
      {"0x8000000000000000", std::nullopt}, {"2.0", std::nullopt}, {"08", std::nullopt}, {"x", std::nullopt},
      {"", std::nullopt}, {"_1", std::nullopt}, {"__2", std::nullopt}, {"_4__", std::nullopt},
  };
  for (auto [in, want] : ints) EXPECT_EQ(IntValue(in), want) << in;
  EXPECT_EQ(BoolValue("true"), true);
  EXPECT_EQ(BoolValue("FALSE"), false);
  EXPECT_EQ(BoolValue("False"), false);
  // The value is compared with nullopt and not with false, since an unrecognized word must stay
  // distinct from a real false.
  for (std::string_view in : {"yes", "on", "tRUE", "1", ""}) EXPECT_EQ(BoolValue(in), std::nullopt) << in;
}

TEST(Decoder, ProbeFormsResolveLikeResolvePlain) {
  struct Case {
    std::string_view value, tag;
  };
  constexpr Case cases[] = {
      {"true", "!!bool"}, {"42", "!!int"},         {"3.5", "!!float"},     {"null", "!!null"},
      {"~", "!!null"},    {"2026-01-02", "!!timestamp"}, {"<<", "!!merge"}, {".inf", "!!float"},
      {".NaN", "!!float"}, {"0x1F", "!!int"},      {"1_000", "!!int"},     {"yes", "!!str"},
      {"plain text", "!!str"}, {"C:\\path\\x", "!!str"}, {"say \"hi\"", "!!str"},
  };
  for (auto [value, tag] : cases) {
    // Both contexts must return the text unchanged with the same tag. "C:\path\x" stays plain
    // because its colon is not followed by a space, and the quotes in say "hi" do not open a
    // quoted scalar because they are not at its start.
    for (bool flow : {false, true}) {
      std::string probe = flow ? fmt::format("k: [{}]", value) : fmt::format("k: {}", value);
      Node doc = MustParse(probe);
      const Node* v = ProbeValue(doc, flow);
      // This has to abort the test on null, since the checks after it dereference the pointer.
      ASSERT_NE(v, nullptr) << probe;
      EXPECT_EQ(v->kind, Kind::Scalar) << probe;
      EXPECT_EQ(v->style, 0u) << probe;
      EXPECT_EQ(v->value, value) << probe;
      EXPECT_EQ(v->tag, tag) << probe;
    }
  }
}

TEST(Decoder, ProbeFormsThatChangeTheParse) {
  // "a, b" is one plain value after "k: " but two entries inside brackets;
  // a leading quote, a trailing space or an anchor changes the value.
  Node text = MustParse("k: a, b");
  ASSERT_NE(ProbeValue(text, false), nullptr);
  EXPECT_EQ(ProbeValue(text, false)->value, "a, b");
  EXPECT_EQ(ProbeValue(MustParse("k: [a, b]"), true), nullptr);

  // The parsed temporary lives until the end of the full expression, which includes the
  // comparison. Storing the pointer from such a call in a variable would leave it dangling; that
  // is why the first case keeps its document in a named node.
  EXPECT_EQ(ProbeValue(MustParse("k: 'x'"), false)->style, SingleQuotedStyle);
  EXPECT_EQ(ProbeValue(MustParse("k: x "), false)->value, "x");
  EXPECT_EQ(ProbeValue(MustParse("k: x #y"), false)->value, "x");
  EXPECT_EQ(ProbeValue(MustParse("k: &a x"), false)->anchor, "a");
  // Converting the result to bool asks only whether there was an error. A stream without documents
  // would count as true as well.
  EXPECT_FALSE(ParseFirst("k: a: b"));
  EXPECT_FALSE(ParseFirst("k: [a]b]"));
  // A "?" is plain text outside flow collections, and a key indicator inside.
  EXPECT_EQ(ProbeValue(MustParse("k: what?"), false)->value, "what?");
  EXPECT_FALSE(ParseFirst("k: [what?]"));
}

TEST(Decoder, QuotedAndBlockScalarsAreStringsWithTheirStyle) {
  // "\\t" reaches the parser as a backslash and a "t", so the tab in the expected value comes from
  // YAML's own unescaping. "|" keeps the last line break, while ">-" folds the two lines into "a
  // b" and strips the break at the end.
  Node doc = MustParse(
      "plain: 42\n"
      "single: '42'\n"
      "double: \"4\\t2\"\n"
      "literal: |\n"
      "  a\n"
      "  b\n"
      "folded: >-\n"
      "  a\n"
      "  b\n"
      "empty:\n"
      "quoted-empty: ''\n");
  const Node& m = Root(doc);
  ASSERT_EQ(m.kind, Kind::Mapping);
  // Keys and values share one flat list, so seven entries make fourteen nodes. Aborting here keeps
  // the indexing in the loop below within bounds.
  ASSERT_EQ(m.content.size(), 14u);
  struct Want {
    std::string_view key, value, tag;
    unsigned style;
    int line, column;
  };
  constexpr Want want[] = {
      {"plain", "42", "!!int", 0, 1, 8},
      {"single", "42", "!!str", SingleQuotedStyle, 2, 9},
      {"double", "4\t2", "!!str", DoubleQuotedStyle, 3, 9},
      {"literal", "a\nb\n", "!!str", LiteralStyle, 4, 10},
      {"folded", "a b", "!!str", FoldedStyle, 7, 9},
      {"empty", "", "!!null", 0, 11, 1},
      {"quoted-empty", "", "!!str", SingleQuotedStyle, 11, 15},
  };
  for (size_t i = 0; i < std::size(want); ++i) {
    const Node& k = m.content[2 * i];
    const Node& v = m.content[2 * i + 1];
    EXPECT_EQ(k.value, want[i].key);
    EXPECT_EQ(k.tag, "!!str");
    EXPECT_EQ(k.column, 1) << want[i].key;
    EXPECT_EQ(v.kind, Kind::Scalar) << want[i].key;
    EXPECT_EQ(v.value, want[i].value) << want[i].key;
    EXPECT_EQ(v.tag, want[i].tag) << want[i].key;
    EXPECT_EQ(v.style, want[i].style) << want[i].key;
    // The plain empty value is null, but '' is an empty string: both have the value "", and the
    // tag tells them apart.
    EXPECT_EQ(v.IsNull(), want[i].tag == "!!null") << want[i].key;
    if (want[i].key != "empty") {
      EXPECT_EQ(k.line, want[i].line) << want[i].key;
      EXPECT_EQ(v.line, want[i].line) << want[i].key;
      EXPECT_EQ(v.column, want[i].column) << want[i].key;
    }
  }
}

TEST(Decoder, CollectionsKeepKindsFlowStyleOrderAndPositions) {
  Node doc = MustParse(
      "b: 1\n"
      "a:\n"
      "  - x\n"
      "  - {k: v, j: [1, 2]}\n"
      "c: [ ]\n"
      "b: 2\n");
  EXPECT_EQ(doc.line, 1);
  EXPECT_EQ(doc.column, 1);
  EXPECT_TRUE(doc.tag.empty());
  const Node& m = Root(doc);
  EXPECT_EQ(m.kind, Kind::Mapping);
  EXPECT_EQ(m.tag, "!!map");
  EXPECT_EQ(m.style, 0u);
  EXPECT_EQ(m.line, 1);
  EXPECT_EQ(m.column, 1);
  // Keys and values alternate in file order; the repeated key is kept.
  ASSERT_EQ(m.content.size(), 8u);
  EXPECT_EQ(m.content[0].value, "b");
  EXPECT_EQ(m.content[2].value, "a");
  EXPECT_EQ(m.content[4].value, "c");
  EXPECT_EQ(m.content[6].value, "b");
  EXPECT_EQ(m.content[7].value, "2");

  const Node& seq = m.content[3];
  EXPECT_EQ(seq.kind, Kind::Sequence);
  EXPECT_EQ(seq.tag, "!!seq");
  EXPECT_EQ(seq.style, 0u);
  EXPECT_EQ(seq.line, 3);
  EXPECT_EQ(seq.column, 3);
  ASSERT_EQ(seq.content.size(), 2u);
  EXPECT_EQ(seq.content[0].value, "x");
  EXPECT_EQ(seq.content[0].column, 5);

  const Node& flowMap = seq.content[1];
  EXPECT_EQ(flowMap.kind, Kind::Mapping);
  EXPECT_EQ(flowMap.style, FlowStyle);
  EXPECT_EQ(flowMap.line, 4);
  EXPECT_EQ(flowMap.column, 5);
  ASSERT_EQ(flowMap.content.size(), 4u);
  const Node& flowSeq = flowMap.content[3];
  EXPECT_EQ(flowSeq.kind, Kind::Sequence);
  EXPECT_EQ(flowSeq.style, FlowStyle);
  // In "  - {k: v, j: [1, 2]}" the brace is character 5, "j" is 12 and the bracket 15, all counted
  // from the start of the line and not from the enclosing collection.
  EXPECT_EQ(flowSeq.column, 15);
  ASSERT_EQ(flowSeq.content.size(), 2u);
  EXPECT_EQ(flowSeq.content[1].tag, "!!int");
  EXPECT_EQ(flowSeq.content[1].column, 19);

  EXPECT_TRUE(m.content[5].content.empty());
  EXPECT_EQ(m.content[5].style, FlowStyle);
}

TEST(Decoder, ColumnsCountCharactersNotBytes) {
  Node doc = MustParse("\xC3\xA9t\xC3\xA9: \xE2\x82\xAC # c\nnext: 1\n");
  const Node& m = Root(doc);
  ASSERT_EQ(m.content.size(), 4u);
  // The three letters, the colon and the space fill columns 1 to 5, so the euro sign is at 6.
  // Counted in bytes it would be at 8, since each accented letter takes two.
  EXPECT_EQ(m.content[1].column, 6);
  EXPECT_EQ(m.content[1].lineComment, "# c");
  EXPECT_EQ(m.content[2].line, 2);
}

TEST(Decoder, ExplicitTagsAreKeptAndShortened) {
  Node doc = MustParse(
      "a: !!str 42\n"
      "b: !!int '7'\n"
      "c: !custom x\n"
      "d: !<tag:example.com,2000:t> y\n"
      "e: !!set {x: }\n"
      "f: !!seq [1]\n"
      "g: ! 42\n");
  const Node& m = Root(doc);
  ASSERT_EQ(m.content.size(), 14u);
  struct Want {
    std::string_view tag;
    unsigned style;
  };
  // TaggedStyle is a flag that combines with the quoting or flow style. An explicit tag also wins
  // over the quotes: '7' alone would be !!str, but with !!int in front it is !!int. A tag given in
  // full outside YAML's own namespace is not shortened.
  constexpr Want want[] = {
      {"!!str", TaggedStyle},
      {"!!int", TaggedStyle | SingleQuotedStyle},
      {"!custom", TaggedStyle},
      {"tag:example.com,2000:t", TaggedStyle},
      {"!!set", TaggedStyle | FlowStyle},
      {"!!seq", TaggedStyle | FlowStyle},
      {"!!int", 0},  // the bare tag "!" leaves the plain scalar to resolution
  };
  for (size_t i = 0; i < std::size(want); ++i) {
    EXPECT_EQ(m.content[2 * i + 1].tag, want[i].tag) << i;
    EXPECT_EQ(m.content[2 * i + 1].style, want[i].style) << i;
  }
  EXPECT_EQ(m.content[1].value, "42");
  EXPECT_EQ(m.content[1].column, 4);  // where the tag starts
}

TEST(Decoder, AnchorsAreRecordedAndAliasesNotFollowed) {
  Node doc = MustParse(
      "base: &b {x: 1}\n"
      "copy: *b\n"
      "list: &l\n"
      "  - &s one\n"
      "  - *s\n"
      "<<: *b\n");
  const Node& m = Root(doc);
  ASSERT_EQ(m.content.size(), 8u);
  EXPECT_EQ(m.content[1].anchor, "b");
  EXPECT_EQ(m.content[1].kind, Kind::Mapping);
  const Node& alias = m.content[3];
  EXPECT_EQ(alias.kind, Kind::Alias);
  // An alias node holds the name without its "*" and nothing of its target; whoever needs the
  // content has to look up the anchor.
  EXPECT_EQ(alias.value, "b");
  EXPECT_TRUE(alias.tag.empty());
  EXPECT_TRUE(alias.content.empty());
  EXPECT_EQ(alias.line, 2);
  EXPECT_EQ(alias.column, 7);
  const Node& list = m.content[5];
  EXPECT_EQ(list.anchor, "l");
  EXPECT_EQ(list.line, 3);  // a collection starts at its properties
  ASSERT_EQ(list.content.size(), 2u);
  EXPECT_EQ(list.content[0].anchor, "s");
  EXPECT_EQ(list.content[0].value, "one");
  EXPECT_EQ(list.content[1].kind, Kind::Alias);
  EXPECT_EQ(list.content[1].value, "s");
  // The merge key is only tagged. Its pair stays in the mapping as an ordinary key and alias, and
  // nothing from the anchored mapping is copied in, which the count of eight nodes above confirms.
  EXPECT_EQ(m.content[6].tag, "!!merge");
  EXPECT_EQ(m.content[7].kind, Kind::Alias);
}

TEST(Decoder, ReadsDocumentsOneAtATimeThenEndsTheStream) {
  Decoder d("a: 1\n---\n- x\n--- # third\n...\n");
  auto first = d.Next();
  ASSERT_TRUE(first && *first);
  EXPECT_EQ(Root(**first).kind, Kind::Mapping);
  auto second = d.Next();
  ASSERT_TRUE(second && *second);
  EXPECT_EQ((*second)->line, 2);
  EXPECT_EQ(Root(**second).kind, Kind::Sequence);
  auto third = d.Next();
  ASSERT_TRUE(third && *third);
  EXPECT_EQ((*third)->line, 4);
  // An opened but empty document still yields a null scalar, so it cannot be mistaken for the end
  // of the stream.
  EXPECT_TRUE(Root(**third).IsNull());
  // The end is asked for twice: further calls must keep giving a success without a document, not
  // an error.
  for (int i = 0; i < 2; ++i) {
    auto end = d.Next();
    ASSERT_TRUE(end);
    EXPECT_FALSE(end->has_value());
  }
}

TEST(Decoder, StreamsWithoutDocumentsEndAtOnce) {
  for (std::string_view data : {"", "\n\n", "# only a comment\n", "  \n# a\n\n# b", "\xEF\xBB\xBF", "\xEF\xBB\xBF# c\n"}) {
    auto doc = ParseFirst(data);
    ASSERT_TRUE(doc) << data << ": " << doc.error().Message();
    EXPECT_FALSE(doc->has_value()) << data;
  }
}

TEST(Decoder, DocumentOfOnlyItsStartHoldsANullScalar) {
  for (std::string_view data : {"---\n", "--- \n", "~\n", "---\n...\n"}) {
    Node doc = MustParse(data);
    EXPECT_TRUE(Root(doc).IsNull()) << data;
  }
}

TEST(Decoder, SecondDocumentStartsAtItsMarker) {
  Decoder d("title: x\n--- \nmore: y\n");
  // Skips the first document. Documents come in stream order, so the second is reached only
  // through this call.
  ASSERT_TRUE(d.Next());
  auto second = d.Next();
  ASSERT_TRUE(second && *second);
  EXPECT_EQ((*second)->line, 2);
}

TEST(Decoder, AcceptsAByteOrderMark) {
  Node doc = MustParse("\xEF\xBB\xBFk: v # c\n");
  const Node& m = Root(doc);
  ASSERT_EQ(m.content.size(), 2u);
  EXPECT_EQ(m.content[0].value, "k");
  // The byte order mark takes up no column, so the key still starts at 1.
  EXPECT_EQ(m.content[0].column, 1);
  EXPECT_EQ(m.content[1].lineComment, "# c");
}

TEST(Decoder, ReadsUtf16WithItsByteOrderMark) {
  std::string le("\xFF\xFE", 2), be("\xFE\xFF", 2);
  // "k: é # c" with é = U+00E9.
  for (char16_t u : std::u16string_view(u"k: \u00e9 # c\n")) {
    // Each UTF-16 unit becomes two bytes: U+00E9 is E9 00 in little-endian order and 00 E9 in
    // big-endian. The ASCII characters thus bring zero bytes into the data, so its length must
    // travel with it and not be found by a terminator.
    le += static_cast<char>(u & 0xFF), le += static_cast<char>(u >> 8);
    be += static_cast<char>(u >> 8), be += static_cast<char>(u & 0xFF);
  }
  // Whatever the input encoding, node texts come out as UTF-8, here C3 A9.
  for (const std::string& data : {le, be}) {
    Node doc = MustParse(data);
    const Node& m = Root(doc);
    ASSERT_EQ(m.content.size(), 2u);
    EXPECT_EQ(m.content[1].value, "\xC3\xA9");
    EXPECT_EQ(m.content[1].lineComment, "# c");
  }
}

TEST(Decoder, ErrorsCarryTheLineOfTheProblem) {
  struct Case {
    std::string_view data, want;
  };
  constexpr Case cases[] = {
      // Scanning problems: the 1-based line of the context (or, when that is
      // the first line, of the problem); none at all on the first line.
      {"a: b: c\n", "yaml: mapping values are not allowed in this context"},
      {"x: 1\na: b: c\n", "yaml: line 2: mapping values are not allowed in this context"},
      {"a: 1\n b: 2\n", "yaml: line 2: mapping values are not allowed in this context"},
      {"\xEF\xBB\xBF" "a: 1\n b: 2\n", "yaml: line 2: mapping values are not allowed in this context"},
      {"a: 1\n\tb: 2\n", "yaml: line 2: found a tab character that violates indentation"},
      {"a:\n\tb: 2\n", "yaml: line 2: found character that cannot start any token"},
      {"a: 'x\n", "yaml: line 2: found unexpected end of stream"},
      {"a: *\n", "yaml: did not find expected alphabetic or numeric character"},
      {"a:\n- b: *,", "yaml: line 2: did not find expected alphabetic or numeric character"},
      {"a: 1\nb: 2\nc 2\nd: 3\n", "yaml: line 3: could not find expected ':'"},
      // Parsing problems: the 0-based line of the context (here the "[" or
      // the list), or of the problem (the end of the stream, past the last
      // line) when the context is on the first line.
      {"a: 1\nb: [x\nc: 2\n", "yaml: line 1: did not find expected ',' or ']'"},
      {"v: [A,", "yaml: line 1: did not find expected node content"},
      {"v:\n- [A,", "yaml: line 2: did not find expected node content"},
      {"- a\nb: c\n", "yaml: line 1: did not find expected '-' indicator"},
      {"a: !x!y z\n", "yaml: found undefined tag handle"},
      {"a: 1\nb: !x!y z\n", "yaml: line 1: found undefined tag handle"},
      // A "?" inside a plain scalar ends it in a flow collection and is no
      // entry of its own; the context is the bracket or brace around it.
      {"k: [what?]\n", "yaml: did not find expected ',' or ']'"},
      {"k: {a: b?c}\n", "yaml: did not find expected ',' or '}'"},
      {"k: [x, a: b?c]\n", "yaml: did not find expected ',' or ']'"},
      {"k: [x,\n  a\n  b?c]\n", "yaml: line 2: did not find expected ',' or ']'"},
      {"a: 1\nk: [{x: what?}]\n", "yaml: line 1: did not find expected ',' or '}'"},
      // Undecodable input carries no line; neither does an unknown anchor,
      // also one defined only later.
      {"a: 1\nb: \xFF\n", "yaml: invalid leading UTF-8 octet"},
      {"a: 1\n\nb: \x01\n", "yaml: control characters are not allowed"},
      {"a: *b\n", "yaml: unknown anchor 'b' referenced"},
      {"a: *b\nb: &b 1\n", "yaml: unknown anchor 'b' referenced"},
  };
  for (auto [data, want] : cases) EXPECT_EQ(MustFail(data), want) << data;
}

TEST(Decoder, ErrorInALaterDocumentComesAfterTheEarlierOnes) {
  Decoder d("a: 1\n---\nb: [\n");
  auto first = d.Next();
  ASSERT_TRUE(first && *first);
  auto second = d.Next();
  ASSERT_FALSE(second);
  std::string msg = second.error().Message();
  // The line is counted from the start of the stream, not from the "---" of the failing document.
  EXPECT_EQ(msg, "yaml: line 3: did not find expected node content");
  // A failure is final: the next call repeats the same error and neither resumes behind it nor
  // reports the end of the stream.
  auto again = d.Next();
  ASSERT_FALSE(again);
  EXPECT_EQ(again.error().Message(), msg);
}

// Input is decoded only as far as the scanner has read (in chunks of 512
// bytes), so an undecodable byte far on neither hides an earlier syntax
// error nor fails the documents before it.
TEST(Decoder, UndecodableBytesCountOnlyOnceReached) {
  std::string far = std::string(1000, 'x') + "\xFF\n";
  // The 14 bytes before the run put the bad byte at offset 1014, beyond the first chunk of 512,
  // while the indentation error is in the first few bytes and is met earlier.
  EXPECT_EQ(MustFail("a: 1\n b: 2\nc: " + far), "yaml: line 2: mapping values are not allowed in this context");

  std::string twoDocuments = "a: 1\n---\nb: " + far;
  Decoder d(twoDocuments);
  auto first = d.Next();
  // The check can fail for an error or for a missing document, so the message is taken only when
  // there is an error to ask.
  ASSERT_TRUE(first && *first) << (first ? "" : first.error().Message());
  auto second = d.Next();
  ASSERT_FALSE(second);
  EXPECT_EQ(second.error().Message(), "yaml: invalid leading UTF-8 octet");

  // Near the start it fails the first document at once.
  EXPECT_EQ(MustFail("a: 1\n---\nb: \xFF\n"), "yaml: invalid leading UTF-8 octet");
  EXPECT_FALSE(ParseFirst("a: 1\n---\nb: \xFF\n"));
}

TEST(Decoder, RefusesNestingDeeperThanMaxDepth) {
  // The limit itself is allowed and one level more is refused. The expected messages spell out
  // 10000, so a change of MaxDepth has to be carried over to them and to the bracket counts in the
  // next test.
  std::string atLimit(MaxDepth, '['), deeper(MaxDepth + 1, '[');
  atLimit += std::string(MaxDepth, ']');
  deeper += std::string(MaxDepth + 1, ']');
  EXPECT_TRUE(ParseFirst(atLimit)) << ParseFirst(atLimit).error().Message();
  EXPECT_EQ(MustFail(deeper), "yaml: exceeded max depth of 10000");

  // Block sequences nest on one line ("- - x"); block and flow levels count
  // together.
  auto block = [](int levels) {
    std::string out = "\n";
    for (int i = 0; i < levels; ++i) out += "- ";
    return out + "x\n";
  };
  EXPECT_TRUE(ParseFirst(block(MaxDepth))) << ParseFirst(block(MaxDepth)).error().Message();
  EXPECT_EQ(MustFail(block(MaxDepth + 1)), "yaml: line 2: exceeded max depth of 10000");
  std::string mixed = block(MaxDepth);
  // The text ends in "x\n", so size() - 2 is the position of the "x". Wrapping it in brackets adds
  // one flow level to the MaxDepth block levels, which is just over the limit.
  mixed.replace(mixed.size() - 2, 1, "[x]");
  EXPECT_EQ(MustFail(mixed), "yaml: line 2: exceeded max depth of 10000");
}

// Brackets beyond the limit must be refused before the comment pass scans
// them all, and many entries below thousands of open brackets are refused
// once reading them gets costly, instead of taking minutes.
TEST(Decoder, RefusesCostlyFlowNestingQuickly) {
  std::string commented = "# c\ntitle: " + std::string(50000, '[');
  EXPECT_EQ(MustFail(commented), "yaml: line 2: exceeded max depth of 10000");
  // 9999 brackets stay below the depth limit, so the refusal has to come from the separate check
  // on cost, as its different message shows. No time is measured; if that check were lost, the
  // test would show it by running very long.
  std::string wide = std::string(9999, '[') + "a";
  for (int i = 0; i < 100000; ++i) wide += ",a";
  EXPECT_EQ(MustFail(wide), "yaml: flow collections are nested too deeply");
}

TEST(Decoder, AttachesHeadLineAndFootComments) {
  struct Case {
    std::string_view data, want;
  };
  constexpr Case cases[] = {
      {"# head\nkey: value\n", "head@2:1 # head\n"},
      {"key: value # line\n", "line@1:6 # line\n"},
      {"key: # on the key\n  sub: 1\n", "line@1:1 # on the key\n"},
      {"a: 1\n# about b\n# more\nb: 2\n", "head@4:1 # about b\n# more\n"},
      {"a:\n  b: 1\n  # foot of a's value\nc: 2\n", "foot@2:3 # foot of a's value\n"},
      {"a:\n  b: 1\n# head of c\nc: 2\n", "head@4:1 # head of c\n"},
      {"a: 1\n# end\n", "foot@1:1 # end\n"},
      {"- x\n- y\n# end of list\n", "foot@1:1 # end of list\n"},
      {"# about the document\n\na: 1\n", "head@3:1 # about the document\n"},
      {"# before\n---\na: 1\n", "head@2:1 # before\n"},
      {"--- # marker\na: 1\n", "head@2:1 # marker\n"},
      {"list: [a, b] # after\n", "line@1:7 # after\n"},
      {"list: [a, # first\n  b]\n", "line@1:8 # first\n"},
      {"m: {a: 1,\n  # inside\n  b: 2}\n", "head@3:3 # inside\n"},
      {"k: [a\n  # last\n  ]\n", "foot@1:1 # last\n"},  // a value's foot is kept on its key
      {"a:\n  - x\n  # end of a\nb: 1\n", "foot@1:1 # end of a\n"},
      {"text: | # keep\n  a\n", "line@1:7 # keep\n"},
      {"text: |\n  # not a comment\n# a comment\nb: 1\n", "head@4:1 # a comment\n"},
      {"a: &a 1\nx: *a # alias\n", "line@2:4 # alias\n"},
      {"- # dash\n  a\n", "head@2:3 # dash\n"},
      {"a: 'x'#tight\n", "line@1:4 #tight\n"},
      {"a: 1\n...\n# after the end\n", "foot@1:1 # after the end\n"},
      {"s: \"quoted\nover lines\" # c\n", "line@1:4 # c\n"},
  };
  for (auto [data, want] : cases) {
    Node doc = MustParse(data);
    // Comparing the whole dump also catches a comment that is attached twice or to a second node,
    // not just a lost one.
    EXPECT_EQ(Comments(doc), want) << data;
  }
}

// Blank lines split comment blocks: above the first node, the blocks up to
// the last blank line are the document's head; between two entries, those up
// to the last blank line are the previous entry's foot; below the last
// entry, those after the first blank line are the document's foot. A blank
// line inside a block stays an empty line.
TEST(Decoder, BlankLinesSplitCommentBlocks) {
  struct Case {
    std::string_view data, want;
  };
  // The two head@7:1 entries of the first case belong to different nodes: the document, which
  // without a "---" has the position of its first node, and the scalar "true" itself. Likewise the
  // last foot is the document's, listed after everything inside it.
  constexpr Case cases[] = {
      {"# DH1\n\n# DH2\n\n# H1\n# H2\ntrue # I\n# F1\n# F2\n\n# DF1\n\n# DF2\n",
       "head@7:1 # DH1\n\n# DH2\n"
       "head@7:1 # H1\n# H2\nline@7:1 # I\nfoot@7:1 # F1\n# F2\n"
       "foot@7:1 # DF1\n\n# DF2\n"},
      {"# DH1\n\n# DH2\n\n# HA1\n# HA2\nka: va # IA\n# FA1\n# FA2\n\n# HB1\n# HB2\nkb: vb # IB\n"
       "# FB1\n# FB2\n\n# DF1\n\n# DF2\n",
       "head@7:1 # DH1\n\n# DH2\n"
       "head@7:1 # HA1\n# HA2\nfoot@7:1 # FA1\n# FA2\nline@7:5 # IA\n"
       "head@13:1 # HB1\n# HB2\nfoot@13:1 # FB1\n# FB2\nline@13:5 # IB\n"
       "foot@7:1 # DF1\n\n# DF2\n"},
      {"- a\n# after a\n\n- b\n", "foot@1:3 # after a\n"},
      {"a:\n  b: 1\n# x\n\nc: 2\n", "foot@1:1 # x\n"},
  };
  for (auto [data, want] : cases) {
    Node doc = MustParse(data);
    EXPECT_EQ(Comments(doc), want) << data;
  }
}

TEST(Decoder, HashesThatAreNotCommentsStayInTheirScalars) {
  // In "a#b" no space precedes the hash, so it is part of the plain scalar. This differs from
  // 'x'#tight above, where the closing quote has already ended the scalar and the hash starts a
  // comment.
  Node doc = MustParse(
      "a: \"# inside quotes\"\n"
      "b: a#b\n"
      "c: 'x # y'\n"
      "d: |\n"
      "  # a line of text\n"
      "e: [x#y]\n");
  EXPECT_EQ(Comments(doc), "");
  const Node& m = Root(doc);
  EXPECT_EQ(m.content[1].value, "# inside quotes");
  EXPECT_EQ(m.content[3].value, "a#b");
  EXPECT_EQ(m.content[5].value, "x # y");
  EXPECT_EQ(m.content[7].value, "# a line of text\n");
  EXPECT_EQ(m.content[9].content.at(0).value, "x#y");
}

TEST(Decoder, KeepsEveryCommentOfADocument) {
  std::string_view data =
      "# 1\n"
      "---\n"
      "# 2\n"
      "a: # 3\n"
      "  # 4\n"
      "  - x # 5\n"
      "  # 6\n"
      "  - [y, # 7\n"
      "     z] # 8\n"
      "  # 9\n"
      "# 10\n"
      "b: &anchor # 11\n"
      "  c: |  # 12\n"
      "    text # not 13\n"
      "  # 13\n"
      "# 14\n";
  Node doc = MustParse(data);
  std::string all = Comments(doc);
  // The line break in the search text matters: without it "# 1" would also be found in "# 10".
  // This checks that no comment is lost, not which node holds it.
  for (int i = 1; i <= 14; ++i) EXPECT_NE(all.find(fmt::format("# {}\n", i)), std::string::npos) << i << "\n" << all;
  // This line is text of the literal block, so it must not turn up among the comments although it
  // contains a hash after a space.
  EXPECT_EQ(all.find("not 13"), std::string::npos) << all;
}

TEST(Decoder, CommentsBelongToTheirOwnDocument) {
  Decoder d("a: 1 # one\n---\n# two\nb: 2\n");
  auto first = d.Next();
  ASSERT_TRUE(first && *first);
  // Checked before the next call to Next: the trailing comment must already be in the first tree
  // when that tree is handed out.
  EXPECT_EQ(Comments(**first), "line@1:4 # one\n");
  auto second = d.Next();
  ASSERT_TRUE(second && *second);
  EXPECT_EQ(Comments(**second), "head@4:1 # two\n");
}

TEST(Decoder, CommentsWithCrLfEndings) {
  Node doc = MustParse("# head\r\nk: v # line\r\n");
  EXPECT_EQ(Comments(doc), "head@2:1 # head\nline@2:4 # line\n");
}

}  // namespace
}  // namespace dornic::platform::yaml
