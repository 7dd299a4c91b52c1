#include "rawfm/conflict.h"

#include <gtest/gtest.h>

namespace dornic::rawfm {
namespace {

using Markers = std::vector<ConflictMarker>;

TEST(ConflictMarkers, ReportsOpeningSeparatorAndClosingInLineOrder) {
  std::string data =
      "---\n"
      "<<<<<<< HEAD\r\n"
      "title: a\n"
      "=======\n"
      "title: b\n"
      ">>>>>>> topic\n"
      "---\n";
  EXPECT_EQ(ConflictMarkers(data),
            (Markers{{2, "<<<<<<< HEAD"}, {4, "======="}, {6, ">>>>>>> topic"}}));
}

TEST(ConflictMarkers, SeparatorCountsOnlyInsideAClosedConflict) {
  EXPECT_EQ(ConflictMarkers("a\n=======\nb\n"), Markers{});
  // A conflict that never closes keeps its opener but not its separator.
  EXPECT_EQ(ConflictMarkers("<<<<<<< a\n=======\nb\n"), (Markers{{1, "<<<<<<< a"}}));
  // A closer without an opener does not promote earlier separators.
  EXPECT_EQ(ConflictMarkers("=======\n>>>>>>> b\n"), (Markers{{2, ">>>>>>> b"}}));
  // A new opener drops the separators held so far.
  EXPECT_EQ(ConflictMarkers("<<<<<<< a\n=======\n<<<<<<< b\n>>>>>>> c\n"),
            (Markers{{1, "<<<<<<< a"}, {3, "<<<<<<< b"}, {4, ">>>>>>> c"}}));
  // A separator with a carriage return is a separator; one with a space is not.
  EXPECT_EQ(ConflictMarkers("<<<<<<< a\n=======\r\n======= \n>>>>>>> b\n"),
            (Markers{{1, "<<<<<<< a"}, {2, "======="}, {4, ">>>>>>> b"}}));
}

TEST(ConflictMarkers, MarkerNeedsItsSpaceAndTheBaseMarkerCountsAnywhere) {
  EXPECT_EQ(ConflictMarkers("<<<<<<<\n>>>>>>>\n <<<<<<< x\n"), Markers{});
  EXPECT_EQ(ConflictMarkers("||||||| base\n"), (Markers{{1, "||||||| base"}}));
}

TEST(ConflictMarkers, SkipsClosedCodeBlocksOfTheBodyOnly) {
  EXPECT_EQ(ConflictMarkers("---\n---\n```\n<<<<<<< x\n```\n"), Markers{});
  EXPECT_EQ(ConflictMarkers("---\n---\n```\n<<<<<<< x\n"), (Markers{{4, "<<<<<<< x"}}));
  // Fence-like lines in the front matter open no block.
  EXPECT_EQ(ConflictMarkers("---\n```\n<<<<<<< x\n---\n```\n"), (Markers{{3, "<<<<<<< x"}}));
}

TEST(ConflictMessage, QuotesTheMarkerText) {
  EXPECT_EQ(ConflictMessage({3, "<<<<<<< HEAD"}),
            "git conflict marker \"<<<<<<< HEAD\"; resolve the conflict and delete the markers");
  EXPECT_EQ(ConflictMessage({3, "<<<<<<< a\"b\tc"}),
            "git conflict marker \"<<<<<<< a\\\"b\\tc\"; resolve the conflict and delete the markers");
}

}  // namespace
}  // namespace dornic::rawfm
