/*
 * Tests adding, updating, moving and removing notes, along with the helpers for successor lists
 * and body text. The fixture builds its Notes from the store, a catalog that counts listings and a
 * sync callback that counts its calls. Tests can thus check not only the file written but also how
 * often the catalog was listed and whether a sync ran. Both the catalog and the callback can be
 * made to fail, which shows where such a failure is reported.
 */
#include "ops/notes.h"

#include <gtest/gtest.h>

#include "ops/fixture.h"
#include "reflist/reflist.h"

namespace dornic::ops::testing {
namespace {

// The index as Note catalog, counting the listings it serves.
class CountingNotes final : public NoteCatalog {
 public:
  explicit CountingNotes(index::Index& ix) : inner(ix) {}
  platform::Result<std::vector<index::NoteEntry>> Notes(bool retired) override {
    // Counted before the failure test, so a listing that fails is counted too.
    ++listings;
    if (listFailure) return platform::Fail(listFailure);
    return inner.Notes(retired);
  }
  platform::Result<index::NoteEntry> ResolveNote(const std::string& ref) override { return inner.ResolveNote(ref); }
  IndexCatalog inner;
  int listings = 0;
  // An unset error tests as false, and listings then go through to the index.
  platform::Error listFailure;
};

class NoteOps : public ::testing::Test, public StoreFixture {
 protected:
  // Every call replaces the catalog member, so listings starts again at zero and a failure to
  // inject has to be set after the call. The sync count and sync failure belong to the fixture and
  // carry over from one call to the next. The callback captures this, so the returned Notes must
  // not be used after the fixture is gone.
  ops::Notes N() {
    catalog = std::make_shared<CountingNotes>(Index());
    return NewNotes(st, catalog, [this]() -> platform::Result<bool> {
      ++syncs;
      if (syncFailure) return platform::Fail(syncFailure);
      return true;
    });
  }
  std::string NotePath(std::string_view id) const { return fmt::format(".dornic/knowledge/{}.md", id); }
  void WriteNote(std::string_view id, std::string_view extra = "") const { Write(NotePath(id), NoteText(extra)); }

  std::shared_ptr<CountingNotes> catalog;
  int syncs = 0;
  platform::Error syncFailure;
};

TEST_F(NoteOps, AddStoresLabelsRefsAndBodyAndReportsUnresolvedRefs) {
  Write("src/main.cpp", "int main() {}\n");
  // Labels are tidied and refs are not: {"a", "", "b", "a"} becomes [a, b], while the repeated
  // src/main.cpp stays in the stored list.
  NewNote note{.ID = "build", .Title = "Build", .Labels = {"a", "", "b", "a"},
               .Refs = {"src/main.cpp", "src/gone.cpp", "src/main.cpp"}};
  // The body is supplied as a function. Its "\r\n" becomes "\n" in the file, and the missing final
  // newline is added.
  note.Body = [] { return platform::Result<std::string>("abc\r\ndef"); };
  auto got = N().Add(note);
  ASSERT_TRUE(got.has_value()) << got.error().Message();
  EXPECT_EQ(Read(NotePath("build")),
            "---\ntitle: Build\nlabels: [a, b]\nrefs: [src/main.cpp, src/gone.cpp, src/main.cpp]\n---\n"
            "\nabc\ndef\n");
  // Only src/gone.cpp has no file behind it. That is reported beside a successful result and does
  // not stop the add.
  ASSERT_EQ(got->Unresolved.size(), 1u);
  EXPECT_EQ(got->Unresolved[0].Ref, "src/gone.cpp");
  EXPECT_EQ(got->Unresolved[0].Code, "broken-ref");
  EXPECT_EQ(syncs, 1);
  EXPECT_TRUE(got->Written.Effects.IsSynced);

  // A child Note: no sync.
  auto child = N().Add({.ID = "child", .Parent = "build", .Title = "C"});
  ASSERT_TRUE(child.has_value()) << child.error().Message();
  EXPECT_EQ(child->Written.Path, ".dornic/knowledge/build/child.md");
  EXPECT_EQ(syncs, 1);
}

TEST_F(NoteOps, ARefIntoTheGitDirectoryOrOfBadFormWritesNothing) {
  // One ref inside .git refuses the whole note, whatever the other refs are.
  auto git = N().Add({.ID = "x", .Title = "X", .Refs = {"src/a.cpp", ".git/config"}});
  ASSERT_FALSE(git.has_value());
  auto* g = platform::As<GitDirRefError>(git.error());
  ASSERT_NE(g, nullptr) << git.error().Message();
  EXPECT_EQ(git.error().Message(), "ref \".git/config\" is inside the git directory, which a clone does not share");

  auto bad = N().Add({.ID = "x", .Title = "X", .Refs = {"#sym"}});
  ASSERT_FALSE(bad.has_value());
  // The first 12 characters end just after the quoted ref, at the "n", so the rest of the wording
  // is left open.
  EXPECT_EQ(bad.error().Message().substr(0, 12), "ref \"#sym\" n");
  EXPECT_FALSE(Has(NotePath("x")));
  EXPECT_EQ(syncs, 0);
}

TEST_F(NoteOps, UpdateChecksOnlyTheRefsItKeeps) {
  WriteNote("n", "refs: [kept.md]\n");
  NoteUpdate u{.Title = "New", .AddLabels = {"l"}, .AddRefs = {".git/config", "later.md", "later.md"},
               .RemoveRefs = {".git/config", "kept.md"}, .IsRetired = true};
  // A body of nothing but white space clears the body, so the file ends at the closing line of its
  // front matter.
  u.Body = "  \n";
  auto got = N().Update("n", "", u);
  ASSERT_FALSE(got.Err) << got.Err.Message();
  EXPECT_EQ(Read(NotePath("n")), "---\ntitle: New\nlabels: [l]\nrefs: [later.md]\nretired: true\n---\n");
  ASSERT_EQ(got.Value.Unresolved.size(), 1u);
  EXPECT_EQ(got.Value.Unresolved[0].Ref, "later.md");
  // Listing the notes is needed only for successor changes, and this update has none.
  EXPECT_EQ(catalog->listings, 0);
  EXPECT_EQ(syncs, 1);

  std::string before = Read(NotePath("n"));
  // This time the ref would stay in the list, so it is refused. The error arises inside the edit
  // and is therefore wrapped in a ChangeError.
  auto git = N().Update("n", "", NoteUpdate{.AddRefs = {".git/HEAD"}});
  EXPECT_NE(platform::As<ChangeError>(git.Err), nullptr) << Msg(git.Err);
  EXPECT_NE(platform::As<GitDirRefError>(git.Err), nullptr);
  EXPECT_EQ(Read(NotePath("n")), before);
}

TEST_F(NoteOps, Successors) {
  WriteNote("n", "superseded-by: [shared, solo-alias]\n");
  WriteNote("p", "aliases: [shared]\n");
  WriteNote("q", "aliases: [shared]\n");
  WriteNote("r", "aliases: [solo-alias]\n");
  WriteNote("s");

  // r is named by its alias; p is not named by the alias two Notes hold.
  auto got = N().Update("n", "", NoteUpdate{.AddSuccessors = {"r", "p", "S"}, .RemoveSuccessors = {"q", "gone"}});
  ASSERT_FALSE(got.Err) << got.Err.Message();
  // S is stored as the id s. Removing q changes nothing, because "shared" is not taken as a name
  // for q alone, and removing the unknown "gone" is no error.
  EXPECT_EQ(Read(NotePath("n")), NoteText("superseded-by: [shared, solo-alias, p, s]\n"));
  EXPECT_EQ(catalog->listings, 1);

  auto self = N().Update("n", "", NoteUpdate{.AddSuccessors = {"n"}});
  EXPECT_NE(platform::As<ChangeError>(self.Err), nullptr) << Msg(self.Err);
  EXPECT_EQ(Msg(self.Err), ".dornic/knowledge/n.md: n cannot refer to itself");

  // A name two Notes claim is refused, not removed.
  auto claimed = N().Update("n", "", NoteUpdate{.RemoveSuccessors = {"Shared"}});
  ASSERT_NE(platform::As<reflist::Refusal>(claimed.Err), nullptr) << Msg(claimed.Err);
  EXPECT_EQ(platform::As<reflist::Refusal>(claimed.Err)->Reason, reflist::ReasonDuplicate);

  // The references solo-alias and r lead to the same entry. Whichever comes second finds nothing
  // left to remove, which is accepted.
  auto removed = N().Update("n", "", NoteUpdate{.RemoveSuccessors = {"solo-alias", "r", "p"}});
  ASSERT_FALSE(removed.Err) << removed.Err.Message();
  EXPECT_EQ(Read(NotePath("n")), NoteText("superseded-by: [shared, s]\n"));
}

TEST_F(NoteOps, AFailedListingOfTheSuccessorsNamesTheNote) {
  WriteNote("n");
  auto notes = N();
  // Set after N(), which has just made a new catalog, and the same Notes is then used for both
  // calls.
  catalog->listFailure = platform::New("index unreadable");
  auto got = notes.Update("n", "", NoteUpdate{.AddSuccessors = {"x"}});
  // The listing error comes back unwrapped. Written already names n, because the note is found
  // before the successors are listed; the ghost case below confirms that order by failing with
  // "not found" while listings still fail.
  EXPECT_EQ(got.Err, catalog->listFailure);
  EXPECT_EQ(got.Value.Written.ID, "n");
  EXPECT_EQ(got.Value.Written.Path, ".dornic/knowledge/n.md");
  auto missing = notes.Update("ghost", "", NoteUpdate{.AddSuccessors = {"x"}});
  EXPECT_EQ(Msg(missing.Err), "id \"ghost\" not found");
  EXPECT_EQ(missing.Value.Written, nodestore::Written{});
}

TEST_F(NoteOps, ASyncFailureIsOnlyAnEffectOfMovesAndRemovals) {
  WriteNote("a");
  WriteNote("b", "superseded-by: [a]\n");
  syncFailure = platform::New("agents block unwritable");
  auto moved = N().Move("a", nodestore::Destination{.ID = "c"}, "");
  ASSERT_TRUE(moved.has_value()) << moved.error().Message();
  // The file work is done by the time the sync fails, so the move still counts as successful and
  // the failure is only recorded in its effects.
  EXPECT_EQ(moved->Moved.Effects.SyncFailure, syncFailure);
  EXPECT_EQ(Read(NotePath("b")), NoteText("superseded-by: [c]\n"));
  auto removed = N().Remove("c", "");
  ASSERT_TRUE(removed.has_value()) << removed.error().Message();
  EXPECT_EQ(removed->Removed.Effects.SyncFailure, syncFailure);
  EXPECT_FALSE(Has(NotePath("c")));
  EXPECT_EQ(syncs, 2);
}

TEST(EditSuccessors, RemovingWhatTheListLacksIsNoError) {
  reflist::List list{"n", {}, [](const std::string& a) { return platform::Result<std::string>(a); },
                     [](std::string_view e) { return std::optional<std::string>(std::string(e)); }, nullptr};
  // The arguments after the list are additions, removals and current entries. From {"x"}, a is
  // appended once although given twice, and the absent b is passed over.
  auto got = ops::Notes::EditSuccessors(list, {"a", "a"}, {"b"}, {"x"});
  ASSERT_TRUE(got.has_value());
  EXPECT_EQ(*got, (V{"x", "a"}));
  auto emptied = ops::Notes::EditSuccessors(list, {}, {"x"}, {"x"});
  ASSERT_TRUE(emptied.has_value());
  EXPECT_TRUE(emptied->empty());
}

// Blank text gives no body at all. Other text gets an empty line in front, "\n" line ends and a
// single final newline, so "a\r\nb\n" gains no second one.
TEST(NoteBody, Forms) {
  EXPECT_EQ(noteBody(""), "");
  EXPECT_EQ(noteBody(" \r\n\t"), "");
  EXPECT_EQ(noteBody("abc"), "\nabc\n");
  EXPECT_EQ(noteBody("a\r\nb\n"), "\na\nb\n");
}

}  // namespace
}  // namespace dornic::ops::testing
