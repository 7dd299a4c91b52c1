/*
 * Compares the output of render with golden files for the combinations of doing status and closed
 * flag, then checks line widths and the sentences that depend on a doing status. toGolden and
 * fromGolden are inverse steps that keep the install text out of the stored files.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "agents/block.h"
#include "testutil/testutil.h"

namespace dornic::agents {
namespace {

// Golden files hold "{install}" where the block names where to get dornic.
constexpr std::string_view installMark = "{install}";

// Built from __FILE__, so the golden directory is found beside this source whatever the working
// directory.
std::string goldenPath(std::string_view name) {
  return (std::filesystem::path(__FILE__).parent_path() / "golden" / name).string();
}

std::string fromGolden(std::string text) {
  auto at = text.find(installMark);
  if (at != std::string::npos) text.replace(at, installMark.size(), InstallLine);
  // The files end in a line feed; the block itself has none.
  if (text.ends_with('\n')) text.pop_back();
  return text;
}

std::string toGolden(std::string text) {
  auto at = text.find(InstallLine);
  if (at != std::string::npos) text.replace(at, InstallLine.size(), installMark);
  return text + "\n";
}

TEST(Render, MatchesTheGoldenBlockOfEachShape) {
  // The second title mixes CRLF, LF and a lone CR, so the golden files fix how each line break is
  // rendered.
  const std::vector<Note> notes = {{"alpha", "When you touch the parser: keep errors located"},
                                   {"beta", "Before a release:\r\ncheck\nthe\rchangelog"}};
  struct Case {
    std::string_view file;
    Shape shape;
    bool withNotes;
  };
  const Case kCases[] = {
      {"doing-open.md", {"active", false}, false},
      {"doing-closed.md", {"active", true}, true},
      {"plain-open.md", {"", false}, true},
      {"plain-closed.md", {"", true}, false},
  };
  // Setting the variable to any value, even an empty one, rewrites the files before the comparison
  // below reads them back.
  bool update = std::getenv("DORNIC_UPDATE_GOLDEN") != nullptr;
  for (const auto& c : kCases) {
    std::string got = render(c.withNotes ? notes : std::vector<Note>{}, c.shape);
    if (update) testutil::WriteFile(goldenPath(c.file), toGolden(got));
    EXPECT_EQ(got, fromGolden(testutil::ReadFile(goldenPath(c.file)))) << c.file;
  }
}

TEST(Render, ProseLinesStayBelowOneHundredColumns) {
  for (bool closed : {false, true}) {
    std::string block = render({}, {"active", closed});
    std::size_t at = 0;
    while (at < block.size()) {
      std::size_t nl = block.find('\n', at);
      // The block has no final line feed, so the last line runs to the end of the string and the
      // loop stops after it.
      std::string_view line = std::string_view(block).substr(at, nl == std::string::npos ? std::string::npos : nl - at);
      bool exempt = line.starts_with("- `") || line == InstallLine || line.starts_with("<!--");
      if (!exempt) {
        // Counts bytes, so a character outside ASCII takes more than one column here.
        EXPECT_LT(line.size(), 100u) << line;
      }
      if (nl == std::string::npos) break;
      at = nl + 1;
    }
  }
}

TEST(Render, TheStartCommandAndSentenceNeedADoingStatus) {
  std::string with = render({}, {"active", false});
  std::string without = render({}, {"", false});
  for (std::string_view s : {"- `dornic start <id>`: claim it and take the Tree lock before you start\n",
                             "\n`dornic start <id>` takes the lock for an issue, and running the same start again "
                             "resumes it too.\n"}) {
    EXPECT_NE(with.find(s), std::string::npos) << s;
    EXPECT_EQ(without.find(s), std::string::npos) << s;
  }
  // With no doing status in either, the closed flag alone must change the text.
  EXPECT_NE(render({}, {"", true}), without);
}

}  // namespace
}  // namespace dornic::agents
