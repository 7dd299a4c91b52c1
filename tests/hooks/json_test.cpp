/*
 * Checks a JSON reader that splits an object or array one level deep and leaves the values as raw
 * text, along with the functions that indent and encode JSON. Keeping the raw text means that
 * numbers, escapes and inner spacing survive a read and a write. Syntax errors carry a byte
 * offset, and other refusals do not. The last test feeds extreme nesting through the same
 * functions.
 */
#include "hooks/json.h"

#include <gtest/gtest.h>

namespace dornic::hooks {
namespace {

using M = std::vector<jsonMember>;

TEST(DecodeObject, MembersKeepRawValuesAndDuplicates) {
  auto got = decodeObject(" {\"a\" : [1, {\"x\" :2}] ,\"b\\u0041\\n\":\"s\\\"\",\"a\":null,\"e\":{ }}\n");
  ASSERT_TRUE(got) << got.error().Message();
  EXPECT_EQ(*got, (M{{"a", "[1, {\"x\" :2}]"}, {"bA\n", "\"s\\\"\""}, {"a", "null"}, {"e", "{ }"}}));
  // Of two members with the same name the first is found: the array, not the null.
  EXPECT_EQ(findMember(*got, "a")->value, "[1, {\"x\" :2}]");
  // Blank input and null both count as an object without members.
  for (std::string_view empty : {"", " \n", "null", " null\t"}) {
    auto e = decodeObject(empty);
    ASSERT_TRUE(e) << empty;
    EXPECT_TRUE(e->empty());
  }
}

TEST(DecodeObject, RefusalsAndSyntaxErrorOffsets) {
  struct Case {
    std::string_view in, want;
    std::size_t offset;  // of a syntax error; npos for other failures
  };
  constexpr std::size_t none = std::string_view::npos;
  // Offsets count bytes from zero and point at the offending character: in {"a":1,} the last brace
  // is byte 7. When the input ends too early the offset is its length, 6 for {"a":[. In {"a":01}
  // the 0 is already a whole number, so the 1 is reported as data after the value.
  constexpr Case kCases[] = {
      {"[1]", "must be a JSON object", none},
      {"\"s\"", "must be a JSON object", none},
      {"{}{}", "unexpected data after the JSON object", none},
      {"x", "invalid character 'x' looking for beginning of value", 0},
      {"{\"a\":1,}", "invalid character '}' looking for beginning of object key string", 7},
      {"{\"a\" 1}", "invalid character '1' after object key", 5},
      {"{\"a\":1 \"b\":2}", "invalid character '\"' after object key:value pair", 7},
      {"{\"a\":[1 2]}", "invalid character '2' after array element", 8},
      {"{\"a\":tru}", "invalid character '}' in literal true (expecting 'e')", 8},
      {"{\"a\":01}", "invalid character '1' after object key:value pair", 6},
      {"{\"a\":\"x\ny\"}", "invalid character '\\x0a' in string literal", 7},
      {"{\"a\":\"\\q\"}", "invalid character 'q' in string escape code", 7},
      {"{\"a\":[", "unexpected end of JSON input", 6},
  };
  for (const auto& c : kCases) {
    auto got = decodeObject(c.in);
    ASSERT_FALSE(got) << c.in;
    EXPECT_EQ(got.error().Message(), c.want) << c.in;
    const auto* syntax = platform::As<SyntaxError>(got.error());
    // A wrong top-level type or trailing data is refused without a SyntaxError, so there is no
    // offset to compare.
    if (c.offset == none) {
      EXPECT_EQ(syntax, nullptr) << c.in;
    } else {
      ASSERT_NE(syntax, nullptr) << c.in;
      EXPECT_EQ(syntax->Offset, c.offset) << c.in;
    }
  }
}

TEST(DecodeArray, ElementsAsRawText) {
  auto got = decodeArray(" [ {\"a\": [ ] } , 1e5,\"x\" ] ");
  ASSERT_TRUE(got) << got.error().Message();
  EXPECT_EQ(*got, (std::vector<std::string>{"{\"a\": [ ] }", "1e5", "\"x\""}));
  EXPECT_TRUE(decodeArray("null")->empty());
  EXPECT_TRUE(decodeArray("[]")->empty());
  EXPECT_FALSE(decodeArray("{}"));
  // The brackets sit inside a string, so this is not an array.
  EXPECT_FALSE(decodeArray("\"[]\""));
}

TEST(IndentJSON, TwoSpacesPerLevelStringsAndNumbersAsWritten) {
  struct Case {
    std::string_view in, want;
  };
  constexpr Case kCases[] = {
      {"{}", "{}\n"},
      {" [ ] ", "[]\n"},
      {"{\"a\" : { } ,\"b\":[ 1.50 , -0E+2 ]}", "{\n  \"a\": {},\n  \"b\": [\n    1.50,\n    -0E+2\n  ]\n}\n"},
      {"[\"x , y: [z]\\\"\\\\\",{\"k\":\"\\u00e9\"}]", "[\n  \"x , y: [z]\\\"\\\\\",\n  {\n    \"k\": \"\\u00e9\"\n  }\n]\n"},
  };
  for (auto [in, want] : kCases) EXPECT_EQ(indentJSON(in, 1000), want) << in;
  // The limit counts output bytes, final line break included: the lines below take 2 + 4 + 7 + 4 +
  // 2 = 19. A limit of 19 is enough and 18 gives no result.
  EXPECT_EQ(indentJSON("[[[]]]", 18), std::nullopt);
  EXPECT_EQ(indentJSON("[[[]]]", 19), "[\n  [\n    []\n  ]\n]\n");
}

TEST(EncodeJSON, CompactWithoutEscapingHTML) {
  // ordered_json keeps the order of insertion, so "b" stays ahead of "a".
  nlohmann::ordered_json j = {{"b", "<a & b>"}, {"a", {1, 2}}};
  EXPECT_EQ(encodeJSON(j), R"({"b":"<a & b>","a":[1,2]})");
  // Names are escaped, but values are copied as they stand: "[ 1 ]" keeps its spaces.
  EXPECT_EQ(encodeObject({{"k\"", "[ 1 ]"}, {"z", "{}"}}), R"({"k\"":[ 1 ],"z":{}})");
}

TEST(Scanner, HalfAMillionNestedArraysNeedNoDeepStack) {
  // A scanner that called itself for each level would need half a million stack frames.
  // Indentation grows by two spaces a level, so the output passes 1 MiB after about a thousand
  // levels.
  constexpr std::size_t depth = 500000;
  std::string nested = std::string(depth, '[') + std::string(depth, ']');
  std::string deep = "{\"hooks\":{\"SessionStart\":" + nested + "}}";
  auto got = decodeObject(deep);
  ASSERT_TRUE(got) << got.error().Message();
  ASSERT_EQ(got->size(), 1u);
  auto elements = decodeArray(nested);
  ASSERT_TRUE(elements);
  // The outermost array has one element; the other levels are its raw text.
  EXPECT_EQ(elements->size(), 1u);
  // Indented, every level costs a line: far past any file the program reads.
  EXPECT_EQ(indentJSON(deep, 1 << 20), std::nullopt);
  // Cuts off both closing braces and the last bracket, which leaves the outermost array open.
  auto broken = decodeObject(deep.substr(0, deep.size() - 3));
  ASSERT_FALSE(broken);
  EXPECT_EQ(broken.error().Message(), "unexpected end of JSON input");
}

}  // namespace
}  // namespace dornic::hooks
