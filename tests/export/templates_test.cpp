/*
 * Checks that the built-in page templates parse and that parseTemplates names one that does not.
 */
#include "export/templates.h"

#include <gtest/gtest.h>

namespace dornic::exporthtml {
namespace {

TEST(Templates, BuiltInSetParses) {
  auto texts = builtInTexts();
  ASSERT_TRUE(texts.has_value()) << texts.error().Message();
  EXPECT_EQ(texts->size(), 6u);
  auto parsed = parseTemplates(*texts);
  EXPECT_TRUE(parsed.has_value()) << parsed.error().Message();
}

TEST(Templates, OneThatDoesNotParseIsNamed) {
  // The section OPEN is never closed, which breaks bad.html; the sound good.html beside it shows
  // that the error picks out the right name.
  std::map<std::string, std::string_view> texts = {
      {"good.html", "{{%AUTOESCAPE context=\"HTML\"}}<p>{{X}}</p>"},
      {"bad.html", "{{%AUTOESCAPE context=\"HTML\"}}{{#OPEN}}<p>never closed</p>"},
  };
  auto parsed = parseTemplates(texts);
  ASSERT_FALSE(parsed.has_value());
  EXPECT_EQ(parsed.error().Message(), "template \"bad.html\" does not parse");
}

}  // namespace
}  // namespace dornic::exporthtml
