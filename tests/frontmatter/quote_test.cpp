/*
 * Checks how values are written into front matter: plain where that reads back as the same value,
 * double-quoted otherwise. The table goldens drives three tests: the exact output of the Encoder,
 * the agreement of plainProbe with the real YAML reader, and a round trip through Encoder and
 * Decode. A row added to the table is therefore held to all three. The last test checks
 * needsEscape by itself, at the edges of its ranges.
 */
#include "frontmatter/quote.h"

#include <gtest/gtest.h>

#include "frontmatter/decode.h"
#include "frontmatter/encoder.h"
#include "platform/path.h"

namespace dornic::frontmatter {
namespace {

// How one value is written: as a Text value, as a list entry, and as a
// mapping key or value. "" in text means the key is left out.
struct Golden {
  // text, entry and map hold the exact characters expected in the file, with quotes and escapes.
  // They are separate because the place matters: true is quoted as a text and as a list entry but
  // plain in a mapping, and "a, b" needs quotes only inside the brackets of a list.
  std::string_view value, text, entry, map;
};

// The frozen answers of the plain probe. Changing the YAML reader's tag
// resolution must not change a line of this table.
constexpr Golden goldens[] = {
    // Null forms: quoted everywhere.
    {"", "", R"("")", R"("")"},
    {"~", R"("~")", R"("~")", R"("~")"},
    {"null", R"("null")", R"("null")", R"("null")"},
    {"Null", R"("Null")", R"("Null")", R"("Null")"},
    {"NULL", R"("NULL")", R"("NULL")", R"("NULL")"},
    {"nULL", "nULL", "nULL", "nULL"},
    // Booleans: quoted as text, plain in a mapping.
    {"true", R"("true")", R"("true")", "true"},
    {"True", R"("True")", R"("True")", "True"},
    {"TRUE", R"("TRUE")", R"("TRUE")", "TRUE"},
    {"false", R"("false")", R"("false")", "false"},
    {"False", R"("False")", R"("False")", "False"},
    {"FALSE", R"("FALSE")", R"("FALSE")", "FALSE"},
    {"tRUE", "tRUE", "tRUE", "tRUE"},
    {"yes", "yes", "yes", "yes"},
    {"off", "off", "off", "off"},
    // Numbers.
    {"42", R"("42")", R"("42")", "42"},
    {"-17", R"("-17")", R"("-17")", "-17"},
    {"0x1F", R"("0x1F")", R"("0x1F")", "0x1F"},
    {"0o17", R"("0o17")", R"("0o17")", "0o17"},
    {"3.5", R"("3.5")", R"("3.5")", "3.5"},
    {"1e3", R"("1e3")", R"("1e3")", "1e3"},
    {".inf", R"(".inf")", R"(".inf")", ".inf"},
    {"-.Inf", R"("-.Inf")", R"("-.Inf")", "-.Inf"},
    {"+.INF", R"("+.INF")", R"("+.INF")", "+.INF"},
    {".nan", R"(".nan")", R"(".nan")", ".nan"},
    {".NaN", R"(".NaN")", R"(".NaN")", ".NaN"},
    {"0b101", R"("0b101")", R"("0b101")", "0b101"},
    {"-0b1", R"("-0b1")", R"("-0b1")", "-0b1"},
    {"0777", R"("0777")", R"("0777")", "0777"},
    {"08", R"("08")", R"("08")", "08"},
    {"1_000", R"("1_000")", R"("1_000")", "1_000"},
    {"+1", R"("+1")", R"("+1")", "+1"},
    {"-0", R"("-0")", R"("-0")", "-0"},
    {".5", R"(".5")", R"(".5")", ".5"},
    {"1.", R"("1.")", R"("1.")", "1."},
    {"1.2.3", "1.2.3", "1.2.3", "1.2.3"},
    {".", ".", ".", "."},
    {"..inf", "..inf", "..inf", "..inf"},
    {"1e", "1e", "1e", "1e"},
    {"e3", "e3", "e3", "e3"},
    {"0x", "0x", "0x", "0x"},
    {"12:30", "12:30", "12:30", "12:30"},
    {"v2", "v2", "v2", "v2"},
    // Timestamps and the merge key.
    {"2026-01-02", R"("2026-01-02")", R"("2026-01-02")", "2026-01-02"},
    {"2026-1-2", R"("2026-1-2")", R"("2026-1-2")", "2026-1-2"},
    {"2026-10-11T09:30:00Z", R"("2026-10-11T09:30:00Z")", R"("2026-10-11T09:30:00Z")", "2026-10-11T09:30:00Z"},
    {"<<", R"("<<")", R"("<<")", "<<"},
    {"<", "<", "<", "<"},
    {"=", "=", "=", "="},
    // Comments, colons and indicators.
    {"a #b", R"("a #b")", R"("a #b")", R"("a #b")"},
    {"a#b", "a#b", "a#b", "a#b"},
    {"#a", R"("#a")", R"("#a")", R"("#a")"},
    {"a: b", R"("a: b")", R"("a: b")", R"("a: b")"},
    {"a:b", "a:b", "a:b", "a:b"},
    {"a:", R"("a:")", R"("a:")", R"("a:")"},
    {"- a", R"("- a")", R"("- a")", R"("- a")"},
    {"-a", "-a", "-a", "-a"},
    {"-", R"("-")", "-", R"("-")"},  // an entry indicator only before a space
    {"---", "---", "---", "---"},    // a document marker only at column 0
    {"...", "...", "...", "..."},
    {"? a", R"("? a")", R"("? a")", R"("? a")"},
    {"?a", "?a", R"("?a")", "?a"},  // inside brackets "?" opens a key
    {":a", ":a", R"(":a")", ":a"},  // and ":" a value
    {",a", R"(",a")", R"(",a")", R"(",a")"},
    {"&a", R"("&a")", R"("&a")", R"("&a")"},
    {"*a", R"("*a")", R"("*a")", R"("*a")"},
    {"!a", R"("!a")", R"("!a")", R"("!a")"},
    {"|", R"("|")", R"("|")", R"("|")"},
    {">", R"(">")", R"(">")", R"(">")"},
    {"%a", R"("%a")", R"("%a")", R"("%a")"},
    {"@a", R"("@a")", R"("@a")", R"("@a")"},
    {"`a", R"("`a")", R"("`a")", R"("`a")"},
    {"'a'", R"("'a'")", R"("'a'")", R"("'a'")"},
    {"\"a\"", R"("\"a\"")", R"("\"a\"")", R"("\"a\"")"},
    {"[a]", R"("[a]")", R"("[a]")", R"("[a]")"},
    {"{a}", R"("{a}")", R"("{a}")", R"("{a}")"},
    {"a]", "a]", R"("a]")", "a]"},
    // Commas change a flow entry only.
    {"a, b", "a, b", R"("a, b")", "a, b"},
    {"a,b", "a,b", R"("a,b")", "a,b"},
    // Spaces at either end.
    {" a", R"(" a")", R"(" a")", R"(" a")"},
    {"a ", R"("a ")", R"("a ")", R"("a ")"},
    // Quotes and backslashes after the first character stay plain.
    {"say \"hi\" now", "say \"hi\" now", "say \"hi\" now", "say \"hi\" now"},
    {"it's", "it's", "it's", "it's"},
    {"C:\\dir\\file", "C:\\dir\\file", "C:\\dir\\file", "C:\\dir\\file"},
    {"café ✓ 🙂", "café ✓ 🙂", "café ✓ 🙂", "café ✓ 🙂"},
    // Escapes.
    {"a\tb", R"("a\tb")", R"("a\tb")", R"("a\tb")"},
    {"a\nb", R"("a\nb")", R"("a\nb")", R"("a\nb")"},
    {"a\"\tb\\", R"("a\"\tb\\")", R"("a\"\tb\\")", R"("a\"\tb\\")"},
    {"cr\r", R"("cr\u000D")", R"("cr\u000D")", R"("cr\u000D")"},
    {std::string_view("\0x", 2), R"("\u0000x")", R"("\u0000x")", R"("\u0000x")"},
    {"\x1B[0m", R"("\u001B[0m")", R"("\u001B[0m")", R"("\u001B[0m")"},
    {"del\x7F", R"("del\u007F")", R"("del\u007F")", R"("del\u007F")"},
    {"nel\u0085", R"("nel\u0085")", R"("nel\u0085")", R"("nel\u0085")"},
    {"\u2028\u2029", R"("\u2028\u2029")", R"("\u2028\u2029")", R"("\u2028\u2029")"},
    {"\uFEFFbom", R"("\uFEFFbom")", R"("\uFEFFbom")", R"("\uFEFFbom")"},
    {"\xEF\xBF\xBE", R"("\uFFFE")", R"("\uFFFE")", R"("\uFFFE")"},
    // A byte that is not UTF-8 is written as U+FFFD.
    {"bad\xFF", "\"bad\xEF\xBF\xBD\"", "\"bad\xEF\xBF\xBD\"", "\"bad\xEF\xBF\xBD\""},
    {"\xE2\x82x", "\"\xEF\xBF\xBD\xEF\xBF\xBDx\"", "\"\xEF\xBF\xBD\xEF\xBF\xBDx\"", "\"\xEF\xBF\xBD\xEF\xBF\xBDx\""},
    {"\xED\xA0\x80", "\"\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\"", "\"\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\"",
     "\"\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\""},
};

TEST(Quoting, GoldenAnswersForTextListAndMap) {
  for (const Golden& g : goldens) {
    // The copy takes its length from the view, so the value that starts with a NUL byte keeps both
    // of its bytes.
    std::string v(g.value);
    // Each form gets an encoder of its own, so each file holds one key at most and can be compared
    // whole.
    Encoder text, list, map;
    text.Text("k", v);
    list.List("k", std::vector<std::string>{v});
    map.Map("m", std::map<std::string, std::string>{{"x", v}});
    // Text leaves out an empty value and only the two fences remain, whereas List and Map below
    // write the same value as "".
    EXPECT_EQ(text.File(""), g.text.empty() ? "---\n---\n" : fmt::format("---\nk: {}\n---\n", g.text)) << v;
    EXPECT_EQ(list.File(""), fmt::format("---\nk: [{}]\n---\n", g.entry)) << v;
    EXPECT_EQ(map.File(""), fmt::format("---\nm:\n  x: {}\n---\n", g.map)) << v;
    // mapScalar on its own must give what Map has just written, so both are held to the same
    // column.
    EXPECT_EQ(mapScalar(v), g.map) << v;
  }
}

// The probe's shortcut for letters and digits must agree with the reader.
TEST(Quoting, ShortcutAgreesWithTheReader) {
  std::vector<std::string> values;
  // The golden values are probed again here, so their odd characters are covered along with the
  // near misses below.
  for (const Golden& g : goldens) values.emplace_back(g.value);
  // These consist of letters, digits and - _ . / only, and many come close to a number, a date, a
  // boolean or null without being one: 0o8 has a digit octal does not know, 0xG one that hex does
  // not.
  for (std::string_view v : {"a", "Z", "0", "a-b", "a_b", "a.b", "a/b", "2026-01-02", "2026-1-2", "1_000", "0b101",
                             "0o8", "0xG", "1e", "1.e5", "12.", "1-2", "a.inf", "inf", "nan", "NaN", "Inf", "y", "n",
                             "on", "No", "TRUE_", "True1", "1.0.", "x//y", "9999-12-31", "1900-01-01t00",
                             "abc.def/ghi-jkl_mno"})
    values.emplace_back(v);
  // Both settings are tried because the answer can depend on them: ?a may stand plain as a text
  // but not inside brackets. If the two probes disagreed, a value could be written plain and read
  // back as something else.
  for (const std::string& v : values)
    for (bool flow : {false, true}) EXPECT_EQ(plainProbe(v, flow), probeWithReader(v, flow)) << v << " flow " << flow;
}

// The value with each byte that is not UTF-8 replaced by U+FFFD.
std::string asWritten(std::string_view v) {
  std::string out;
  // Each turn drops the bytes of one decoded rune, so the loop ends only because size is at least
  // 1 while input is left. A bad byte counts as a rune of its own: E2 82 followed by x gives
  // U+FFFD twice and then x, as in the table.
  while (!v.empty()) {
    platform::Rune r = platform::DecodeRune(v);
    platform::AppendRune(out, r.value);
    v.remove_prefix(r.size);
  }
  return out;
}

TEST(Quoting, EveryWrittenValueReadsBackAsItself) {
  const Kind kind{"a test", {"t", "l", "m"}};
  for (const Golden& g : goldens) {
    std::string v(g.value);
    std::string want = asWritten(v);
    Encoder enc;
    enc.Text("t", v);
    // An empty value is left out because Field::List refuses an empty entry. The second entry x
    // shows that the value ends where it should and does not take in the comma.
    if (!v.empty()) enc.List("l", std::vector<std::string>{v, "x"});
    // The value is its own key too, since a key must survive the same quoting; an empty key
    // written without quotes would read as null and be refused.
    enc.Map("m", std::map<std::string, std::string>{{v, v}});
    std::string file = enc.File("");
    std::vector<std::string> seen;
    // The reader returns a Result, so the fatal ASSERT macros cannot be used inside it. The EXPECT
    // checks go on after a failure, which is why value_or stands in for a failed read.
    auto doc = Decode("p.md", file, kind, [&](const Field& f) -> platform::Result<> {
      seen.push_back(f.key);
      if (f.key == "t") {
        EXPECT_EQ(f.Text().value_or("<error>"), want) << file;
      }
      if (f.key == "l") {
        EXPECT_EQ(f.List().value_or(TextList{}).entries, (std::vector<std::string>{want, "x"})) << file;
      }
      if (f.key == "m") {
        auto m = f.Map();
        EXPECT_TRUE(m && m->size() == 1) << file;
        // The size is tested again because the EXPECT above does not stop the code from reaching
        // entry 0.
        if (m && m->size() == 1) {
          EXPECT_EQ((*m)[0].key, want) << file;
          EXPECT_EQ((*m)[0].value, want) << file;
        }
      }
      return {};
    });
    EXPECT_TRUE(doc) << file << ": " << doc.error().Message();
    // Makes sure the checks in the reader really ran. An empty value leaves just m, as Text drops
    // t and l was not written; any other value gives all three keys.
    EXPECT_EQ(seen.size(), v.empty() ? 1u : 3u) << file;
  }
}

TEST(Quoting, NeedsEscapeCoversControlsSeparatorsAndNonCharacters) {
  // Mostly the edges of the ranges: controls up to 0x1F, 0x7F to 0x9F, the line and paragraph
  // separators, the byte order mark, both ends of the surrogates, FFFE and FFFF, and 0x110000, the
  // first number past Unicode.
  for (char32_t c : {0x00, 0x09, 0x0A, 0x0D, 0x1F, 0x7F, 0x80, 0x85, 0x9F, 0x2028, 0x2029, 0xFEFF, 0xD800, 0xDFFF,
                     0xFFFE, 0xFFFF, 0x110000})
    EXPECT_TRUE(needsEscape(c)) << std::hex << static_cast<unsigned>(c);
  // The nearest neighbours on the other side of those edges. U+FFFD is among them, so the
  // replacement for a bad byte is written as the character itself, not as an escape.
  for (char32_t c : {0x20, 0x7E, 0xA0, 0x2027, 0x202A, 0xFEFE, 0xFFFD, 0x10000, 0x10FFFF})
    EXPECT_FALSE(needsEscape(c)) << std::hex << static_cast<unsigned>(c);
}

}  // namespace
}  // namespace dornic::frontmatter
