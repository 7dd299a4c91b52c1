/*
 * Tests the three-way merge of issue files, in which Log entries are merged as a list while the
 * text around them goes through a text merge that the caller passes in. MergeFile runs here with
 * gitMerge, which calls git merge-file, or with a Recorder that also keeps the versions of each
 * call. Those calls show which path was taken: one merge with a placeholder in place of the Log, a
 * plain merge straight away, or a plain merge after the first one went wrong. The helpers for
 * entries, placeholders and hunks are then tested on their own. Most tests need git to be
 * installed.
 */
#include "issue/logmerge.h"

#include <gtest/gtest.h>

#include "platform/process.h"
#include "testutil/testutil.h"

namespace dornic::issue {
namespace {

constexpr std::string_view PH = logMergePlaceholder;

// git's own three-way text merge, with conflict markers labelled "ours",
// "base" and "theirs" and no user configuration read.
platform::Result<MergedText> gitMerge(std::string_view base, std::string_view ours, std::string_view theirs) {
  testutil::TempDir dir;
  testutil::WriteFile(dir / "base", base);
  testutil::WriteFile(dir / "ours", ours);
  testutil::WriteFile(dir / "theirs", theirs);
  // git merge-file wants ours, base, theirs, which is not the order of this function's parameters,
  // and the labels follow the same order. With -p the result goes to standard output instead of
  // overwriting the file of ours.
  platform::Command cmd{.argv = {"git", "merge-file", "-p", "-L", "ours", "-L", "base", "-L", "theirs", dir / "ours",
                                 dir / "base", dir / "theirs"}};
  std::vector<std::string> env;
  // The old values are left out before HOME is set to the temporary directory. A personal setting
  // such as another conflict style would change the marker lines that the expected texts spell
  // out.
  for (const std::string& e : platform::Environ())
    if (!e.starts_with("HOME=") && !e.starts_with("XDG_CONFIG_HOME=")) env.push_back(e);
  env.push_back("HOME=" + dir.Path());
  env.push_back("GIT_CONFIG_NOSYSTEM=1");
  cmd.env = env;
  auto out = platform::Run(cmd);
  if (!out) return platform::Fail(out.error());
  // git merge-file exits with the number of conflicts, at most 127, and with a higher status when
  // it fails. So 1 to 127 is a usable result with conflicts, not an error.
  if (out->exitCode > 127) return platform::Fail(platform::New(out->err));
  return MergedText{out->out, out->exitCode != 0};
}

// The text merge, recording the versions it was given.
struct Recorder {
  // One element per call, holding base, ours and theirs in that order as copies, since the views
  // may not outlive the call.
  std::vector<std::vector<std::string>> calls;
  TextMerge merge() {
    // The lambda keeps a pointer to this Recorder, which must therefore outlive the merge it
    // handed out.
    return [this](std::string_view b, std::string_view o, std::string_view t) {
      calls.push_back({std::string(b), std::string(o), std::string(t)});
      return gitMerge(b, o, t);
    };
  }
};

const std::string front = "---\ntitle: Fix the parser\nstatus: open\n---\n\nThe parser drops a line.\n";
// The Log comes last and ends with a line feed, so a case can add an entry by appending a line to
// this string.
const std::string logged = front + "\n## Log\n\n- 2026-01-05 ana: found it\n";

// In most cases both sides touch the Log in the same place, which a plain text merge would report
// as a conflict. Entry by entry there is none.
TEST(MergeFile, MergesLogsEntryByEntry) {
  struct Case {
    std::string name, base, ours, theirs, want;
  };
  const std::string retitled = "---\ntitle: Fix the lexer\nstatus: open\n---\n\nThe parser drops a line.\n";
  // In the case using this, ours drops "one", theirs drops "three" and both add the same new
  // entry. Both removals hold and the addition appears once, which leaves "two" and "same".
  const std::string three = front + "\n## Log\n\n- 2026-01-01 a: one\n- 2026-01-02 a: two\n- 2026-01-03 a: three\n";
  // Dates decide only where an entry of theirs slots in; the order within a side is never changed.
  // In "never sorted as a whole", theirs of the 8th goes before ours of the 9th, while ours of the
  // 1st stays behind the 9th where its author put it.
  const Case cases[] = {
      {"same date: ours first", logged, logged + "- 2026-01-06 ana: ours\n", logged + "- 2026-01-06 bo: theirs\n",
       logged + "- 2026-01-06 ana: ours\n- 2026-01-06 bo: theirs\n"},
      {"interleaved by date, each side in its order", logged,
       logged + "- 2026-01-07 ana: o7\n- 2026-01-09 ana: o9\n", logged + "- 2026-01-06 bo: t6\n- 2026-01-08 bo: t8\n",
       logged + "- 2026-01-06 bo: t6\n- 2026-01-07 ana: o7\n- 2026-01-08 bo: t8\n- 2026-01-09 ana: o9\n"},
      {"never sorted as a whole", logged, logged + "- 2026-01-09 ana: late\n- 2026-01-01 ana: early\n",
       logged + "- 2026-01-08 bo: t8\n",
       logged + "- 2026-01-08 bo: t8\n- 2026-01-09 ana: late\n- 2026-01-01 ana: early\n"},
      {"title change beside an entry", logged, retitled + "\n## Log\n\n- 2026-01-05 ana: found it\n",
       logged + "- 2026-01-06 bo: more\n",
       retitled + "\n## Log\n\n- 2026-01-05 ana: found it\n- 2026-01-06 bo: more\n"},
      {"removals on both sides, a shared addition once", three,
       front + "\n## Log\n\n- 2026-01-02 a: two\n- 2026-01-03 a: three\n- 2026-01-04 x: same\n",
       front + "\n## Log\n\n- 2026-01-01 a: one\n- 2026-01-02 a: two\n- 2026-01-04 x: same\n",
       front + "\n## Log\n\n- 2026-01-02 a: two\n- 2026-01-04 x: same\n"},
      {"one side's Log whole, heading and lead included", logged, retitled + "\n## Log\n\n- 2026-01-05 ana: found it\n",
       front + "\n## Log  \n- 2026-01-05 ana: found it\n- 2026-01-06 bo: more\n",
       retitled + "\n## Log  \n- 2026-01-05 ana: found it\n- 2026-01-06 bo: more\n"},
      {"ours emptied: heading and lead of theirs", logged, front + "\n## Log\n",
       logged + "- 2026-01-06 bo: more\n", front + "\n## Log\n\n- 2026-01-06 bo: more\n"},
      {"continuation lines and trailing text kept", logged + "  second line\n\n## Notes\n",
       logged + "  second line\n- 2026-01-06 ana: o\n  cont\n\n## Notes\n",
       logged + "  second line\n- 2026-01-07 bo: t\n\n## Notes\n",
       logged + "  second line\n- 2026-01-06 ana: o\n  cont\n- 2026-01-07 bo: t\n\n## Notes\n"},
      {"no Log anywhere", front, retitled, front + "More.\n", retitled + "More.\n"},
      {"a Log added on one side", front, front + "\n## Log\n\n- 2026-01-06 ana: new\n", front,
       front + "\n## Log\n\n- 2026-01-06 ana: new\n"},
  };
  for (const auto& c : cases) {
    auto got = MergeFile(c.base, c.ours, c.theirs, gitMerge);
    ASSERT_TRUE(got) << c.name << ": " << got.error().Message();
    EXPECT_EQ(got->content, c.want) << c.name;
    EXPECT_FALSE(got->conflicts) << c.name;
  }
}

TEST(MergeFile, RendersTheLogWithCRLFWhenOursHasIt) {
  auto crlf = [](std::string s) {
    std::string out;
    for (char c : s) out += c == '\n' ? std::string("\r\n") : std::string(1, c);
    return out;
  };
  const std::string base = logged + "  more\n";
  auto got = MergeFile(crlf(base), crlf(base + "- 2026-01-06 ana: o\n  cont\n"), crlf(base + "- 2026-01-07 bo: t\n"),
                       gitMerge);
  ASSERT_TRUE(got);
  EXPECT_EQ(got->content, crlf(base + "- 2026-01-06 ana: o\n  cont\n- 2026-01-07 bo: t\n"));

  // One CR LF anywhere in ours is enough; base and theirs do not count.
  const std::string oursCR = "---\r\ntitle: Fix the parser\nstatus: open\n---\n\nThe parser drops a line.\n\n## Log\n\n"
                             "- 2026-01-05 ana: found it\n- 2026-01-06 ana: o\n";
  got = MergeFile(logged, oursCR, logged + "- 2026-01-07 bo: t\n", gitMerge);
  ASSERT_TRUE(got);
  // The rendered Log takes CR LF throughout, while the text around it keeps its own line ends. The
  // last line feed is bare because it lies past the end of the Log and so belongs to that text.
  EXPECT_EQ(got->content,
            "---\r\ntitle: Fix the parser\nstatus: open\n---\n\nThe parser drops a line.\n\n## Log\r\n\r\n"
            "- 2026-01-05 ana: found it\r\n- 2026-01-06 ana: o\r\n- 2026-01-07 bo: t\n");
  // The reverse case: ours has only line feeds, so the Log is written with them although the other
  // two versions use CR LF.
  got = MergeFile(crlf(logged), logged + "- 2026-01-06 ana: o\n", crlf(logged), gitMerge);
  ASSERT_TRUE(got);
  EXPECT_EQ(got->content, logged + "- 2026-01-06 ana: o\n");
}

TEST(MergeFile, ConflictsAroundTheLogLeaveOneLog) {
  struct Case {
    std::string name, base, ours, theirs, want;
  };
  // The placeholder ends up inside the conflict here, once per side in the first case. Filling it
  // in there would copy the Log or tie it to one side, so the merged Log is expected once, after
  // the closing marker. An empty base has no entries, which makes every entry of both sides an
  // addition.
  const Case cases[] = {
      {"both sides created the file",
       "",
       "---\ntitle: A\n---\n\n## Log\n- 2026-01-01 a: one\n## Notes A\n",
       "---\ntitle: B\n---\n\n## Log\n- 2026-01-02 b: two\n## Notes B\n",
       "---\n<<<<<<< ours\ntitle: A\n---\n## Notes A\n=======\ntitle: B\n---\n## Notes B\n>>>>>>> theirs\n\n"
       "## Log\n- 2026-01-01 a: one\n- 2026-01-02 b: two\n"},
      {"changes right before and after the Log",
       "---\ntitle: T\n---\nintro\n## Log\n- 2026-01-01 a: one\n## After\nend\n",
       "---\ntitle: T\n---\nintro ours\n## Log\n- 2026-01-01 a: one\n- 2026-01-02 a: two\n## After ours\nend\n",
       "---\ntitle: T\n---\nintro theirs\n## Log\n- 2026-01-01 a: one\n- 2026-01-02 b: three\n## After theirs\nend\n",
       "---\ntitle: T\n---\n<<<<<<< ours\nintro ours\n## After ours\n=======\nintro theirs\n## After theirs\n"
       ">>>>>>> theirs\n\n## Log\n- 2026-01-01 a: one\n- 2026-01-02 a: two\n- 2026-01-02 b: three\nend\n"},
  };
  for (const auto& c : cases) {
    Recorder rec;
    auto got = MergeFile(c.base, c.ours, c.theirs, rec.merge());
    ASSERT_TRUE(got) << c.name;
    EXPECT_TRUE(got->conflicts) << c.name;
    EXPECT_EQ(got->content, c.want) << c.name;
    // The conflict alone does not trigger the plain merge; the result of the first call is kept.
    EXPECT_EQ(rec.calls.size(), 1u) << c.name << ": no fallback";
  }
}

TEST(MergeFile, FallsBackToThePlainTextMerge) {
  struct Case {
    std::string name, base, ours, theirs;
    std::size_t calls;  // 1: before the swap; 2: after a swap that went wrong
  };
  // The blank line between the two entries makes this Log more than a list of entries, so it
  // cannot be merged as one.
  const std::string gap = front + "\n## Log\n\n- 2026-01-05 ana: one\n\n- 2026-01-06 ana: two\n";
  // With one call the swap is never tried: a Log holds more than entries, or a version already
  // contains the placeholder, which could not be told from an inserted one. When ours removes the
  // Log, base and theirs look alike after the swap, so the text merge drops the placeholder
  // without a conflict and the new entry of theirs has no place left. The second call, on the full
  // text, brings that clash to light.
  const Case cases[] = {
      {"blank line between entries in base", gap, gap + "- 2026-01-07 ana: o\n", gap + "- 2026-01-08 bo: t\n", 1},
      {"blank line between entries in theirs", logged, logged + "- 2026-01-07 ana: o\n",
       logged + "\n- 2026-01-08 bo: t\n", 1},
      {"a sub-heading in ours", logged, logged + "### Later\n", logged + "- 2026-01-08 bo: t\n", 1},
      {"placeholder text in a version", logged, logged + "- 2026-01-07 ana: " + std::string(PH) + "\n",
       logged + "- 2026-01-08 bo: t\n", 1},
      {"placeholder outside the Log", front + std::string(PH) + "\n", front + std::string(PH) + "\nX\n",
       front + std::string(PH) + "\n", 1},
      {"ours removes the Log, theirs adds an entry", logged, front, logged + "- 2026-01-08 bo: t\n", 2},
      // Each side added a Log in a different place: filling both places with
      // the merged Log would copy every entry.
      {"a Log added in two places", front + "\nMore.\n",
       front + "\n## Log\n\n- 2026-01-01 a: o\n\n## More\n\nMore.\n",
       front + "\nMore.\n\n## Log\n\n- 2026-01-02 b: t\n", 2},
  };
  for (const auto& c : cases) {
    Recorder rec;
    auto got = MergeFile(c.base, c.ours, c.theirs, rec.merge());
    ASSERT_TRUE(got) << c.name;
    auto plain = gitMerge(c.base, c.ours, c.theirs);
    EXPECT_EQ(got->content, plain->content) << c.name;
    EXPECT_EQ(got->conflicts, plain->conflicts) << c.name;
    // The count must hold before the next line, as back() needs at least one call.
    ASSERT_EQ(rec.calls.size(), c.calls) << c.name;
    // Whatever was tried before, the final merge gets the three versions exactly as they came in.
    EXPECT_EQ(rec.calls.back(), (std::vector<std::string>{c.base, c.ours, c.theirs})) << c.name;
  }
}

TEST(MergeFile, PassesTheTextMergeErrorOnUnchanged) {
  const platform::Error boom = platform::New("git merge-file: boom");
  // The first version has a clean list of entries, so the error comes from the merge with the
  // placeholder. The blank line in the second leads straight to the plain merge. Both paths must
  // hand on the same error.
  for (const std::string& ours : {logged + "- 2026-01-06 ana: o\n", logged + "\n- 2026-01-06 ana: o\n"}) {
    auto got = MergeFile(logged, ours, logged, [&](auto, auto, auto) -> platform::Result<MergedText> {
      return platform::Fail(boom);
    });
    ASSERT_FALSE(got);
    EXPECT_EQ(got.error(), boom);
  }
}

TEST(MergeEntries, KeepsOursAddsTheirsAndInterleavesByDate) {
  struct Case {
    std::string name;
    std::vector<std::string> base, ours, theirs, want;
  };
  // An entry in base survives only if both sides still have it. In the second case theirs dropped
  // x and ours dropped y, so nothing is left. New entries of theirs are slotted in by date alone,
  // ours first on a tie, without regard to author or text: with ours on the 1st and 5th, theirs of
  // the 2nd goes between them.
  const Case cases[] = {
      {"nothing", {}, {}, {}, {}},
      {"theirs removed, ours removed", {"- 2026-01-01 a: x", "- 2026-01-02 a: y"}, {"- 2026-01-01 a: x"},
       {"- 2026-01-02 a: y"}, {}},
      {"ours removed is not added back", {"- 2026-01-01 a: x"}, {}, {"- 2026-01-01 a: x", "- 2026-01-03 b: z"},
       {"- 2026-01-03 b: z"}},
      {"added on both sides once", {}, {"- 2026-01-01 a: x"}, {"- 2026-01-01 a: x"}, {"- 2026-01-01 a: x"}},
      {"equal dates: ours first", {}, {"- 2026-01-01 b: o"}, {"- 2026-01-01 a: t"},
       {"- 2026-01-01 b: o", "- 2026-01-01 a: t"}},
      {"only the date bytes order", {}, {"- 2026-01-02 a: o"}, {"- 2026-01-01 z: t\n  zzz"},
       {"- 2026-01-01 z: t\n  zzz", "- 2026-01-02 a: o"}},
      {"kept rest after the added", {}, {"- 2026-01-01 a: 1", "- 2026-01-05 a: 5"}, {"- 2026-01-02 b: 2"},
       {"- 2026-01-01 a: 1", "- 2026-01-02 b: 2", "- 2026-01-05 a: 5"}},
  };
  for (const auto& c : cases) EXPECT_EQ(mergeEntries(c.base, c.ours, c.theirs), c.want) << c.name;
}

TEST(PlaceholderOutOfHunks, DropsPlaceholdersInHunksAndPlacesOne) {
  const std::string p(PH);
  struct Case {
    std::string name, merged, newline, want;
  };
  // A placeholder counts only when it fills a whole line. Those inside a hunk go, together with
  // the blank lines before them, and one is put back after the first hunk that held one, set off
  // by a blank line. If one already stands outside the hunks, none is added, so the Log cannot
  // appear twice. A closing marker without a line break gets one first, in the style passed in.
  const Case cases[] = {
      {"no hunks", "a\n" + p + "\nb\n", "\n", "a\n" + p + "\nb\n"},
      {"both sides of one hunk, blank lines before each dropped",
       "a\n<<<<<<< o\nx\n\n \n" + p + "\n=======\ny\n" + p + "\n>>>>>>> t\nb\n", "\n",
       "a\n<<<<<<< o\nx\n=======\ny\n>>>>>>> t\n\n" + p + "\nb\n"},
      {"one outside: nothing placed", p + "\n<<<<<<< o\n" + p + "\n=======\n>>>>>>> t\n", "\n",
       p + "\n<<<<<<< o\n=======\n>>>>>>> t\n"},
      {"placed after the first hunk only",
       "<<<<<<< o\n" + p + "\n=======\n>>>>>>> t\nmid\n<<<<<<< o\n" + p + "\n=======\n>>>>>>> t\n", "\n",
       "<<<<<<< o\n=======\n>>>>>>> t\n\n" + p + "\nmid\n<<<<<<< o\n=======\n>>>>>>> t\n"},
      {"closing line without a line feed, CR LF", "<<<<<<< o\r\n" + p + "\r\n=======\r\n>>>>>>> t", "\r\n",
       "<<<<<<< o\r\n=======\r\n>>>>>>> t\r\n\r\n" + p + "\r\n"},
      {"a hunk that never closes is no hunk", "<<<<<<< o\n" + p + "\n=======\n", "\n",
       "<<<<<<< o\n" + p + "\n=======\n"},
      {"placeholder within a longer line stays", "<<<<<<< o\nx" + p + "\n=======\n>>>>>>> t\n", "\n",
       "<<<<<<< o\nx" + p + "\n=======\n>>>>>>> t\n"},
  };
  for (const auto& c : cases) EXPECT_EQ(placeholderOutOfHunks(c.merged, c.newline), c.want) << c.name;
}

TEST(HunkLines, MarksLinesFromOpeningToClosingMarker) {
  // Lines: 0 text, 1 open, 2 in, 3 close, 4 stray close, 5 open, 6 open again, 7 close.
  const std::string merged = "a\n<<<<<<< o\nb\n>>>>>>> t\n>>>>>>> x\n<<<<<<< o\n<<<<<<< o\n>>>>>>> t\n";
  // The second argument is the number of lines in the text, and both result vectors have one
  // element per line.
  HunkLines h = hunkLines(merged, 8);
  EXPECT_EQ(h.inHunk, (std::vector<bool>{false, true, true, true, false, false, true, true}));
  EXPECT_EQ(h.closes, (std::vector<bool>{false, false, false, true, false, false, false, true}));
}

}  // namespace
}  // namespace dornic::issue
