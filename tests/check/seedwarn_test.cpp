/*
 * Checks which seeded Notes SeedWarnings reports as outdated. Each test fills a Repo, opens it
 * through warnings() and compares the whole list, so an extra line fails as well as a lacking one.
 * The seed set is loaded at run time and Notes are picked from it by index, which keeps the
 * expected ids in step with the set.
 */
#include "check/seedwarn.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "check/fixture.h"
#include "knowledge/note.h"
#include "seed/seed.h"

namespace dornic::check {
namespace {

using testing::Repo;
using testing::V;

struct Seeded {
  std::string title, body;
  bool isEdited = false;  // the body changed after seeding
  bool isRetired = false;
};

// A Note file carrying the seed labels, its text label hashed from the text
// as it reads back from the file.
std::string seededText(const seed::Set& set, const Seeded& s) {
  auto rec = knowledge::Parse("x.md", "---\ntitle: x\n---\n");
  EXPECT_TRUE(rec);
  rec->Title = s.title;
  rec->Body = s.body;
  rec->IsRetired = s.isRetired;
  auto back = knowledge::Parse("x.md", rec->Serialize());
  EXPECT_TRUE(back);
  rec->Labels = {"seed:" + set.Root().ID, "seed-text:0.1:" + seed::Hash(back->Title, back->Body)};
  // The edit comes after the label is computed, so the hash in the label no longer fits the body;
  // that mismatch marks a Note as edited.
  if (s.isEdited) rec->Body += "\nAn edit of this repository.\n";
  return rec->Serialize();
}

std::string warning(const std::string& path, const std::string& id) {
  return path + ": seeded Note " + id + " is outdated: dornic know seed --update replaces it, dornic know seed --show " +
         id + " prints the new text";
}

V warnings(const Repo& r) {
  auto got = SeedWarnings(r.Open());
  if (!got) {
    ADD_FAILURE() << got.error().Message();
    return {};
  }
  return *got;
}

TEST(SeedWarnings, OnlyOutdatedLiveNotes) {
  auto set = seed::Load();
  ASSERT_TRUE(set) << set.error().Message();
  std::vector<seed::Note> notes = set->Notes();
  // notes[6] is the highest index read below, so a smaller set must stop the test here.
  ASSERT_GE(notes.size(), 7u);
  const Seeded old{"An older title", "An older text.\n"};
  const std::string& outdated = notes[1].ID;
  const std::string& edited = notes[2].ID;
  const std::string& same = notes[3].ID;
  const std::string& retired = notes[4].ID;
  const std::string& below = notes[5].ID;
  const std::string& repeated = notes[6].ID;

  Repo r;
  auto note = [&](const std::string& rel, const Seeded& s) { r.Write(".dornic/knowledge/" + rel, seededText(*set, s)); };
  note(outdated + ".md", old);
  note(edited + ".md", {old.title, old.body, true});
  // Title and body equal the set's own, so there is nothing newer to offer.
  note(same + ".md", {notes[3].Title, notes[3].Body});
  note(retired + ".md", {old.title, old.body, false, true});
  // The child under zr/ is not retired itself; its retired parent alone keeps it out of the
  // warnings.
  note("zr.md", {"Retired parent", "x\n", false, true});
  note("zr/" + below + ".md", old);
  // The same id is written at the top level and under zq/, and neither copy may be reported.
  note(repeated + ".md", old);
  note("zq.md", {"Parent", "x\n"});
  note("zq/" + repeated + ".md", old);

  EXPECT_EQ(warnings(r), (V{warning(".dornic/knowledge/" + outdated + ".md", outdated)}));
}

TEST(SeedWarnings, NoKnowledgeDirectory) {
  Repo r;
  std::filesystem::remove_all(r / ".dornic/knowledge");
  EXPECT_EQ(warnings(r), V{});
}

}  // namespace
}  // namespace dornic::check
