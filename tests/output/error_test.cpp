/*
 * Checks how failures become the program's own Error, with its text, exit code and hint. Errorf
 * and UsageErrorf build one directly, while AsError, typedFailure, InCommand and StoreFailure turn
 * a platform::Error chain into one, each with its own rule for what is kept. WithCommand supplies
 * the command path that a default hint names, and Retold carries a hint into a new message.
 * Several tests run a table of inputs through these steps and compare the printed result.
 */
#include "output/error.h"

#include <cerrno>

#include <gtest/gtest.h>
#include <sqlite3.h>

#include "config/config.h"
#include "index/sqlite.h"
#include "store/store.h"

namespace dornic::output {
namespace {

TEST(ErrorText, PutsPathAndLineInFront) {
  struct Case {
    std::string path;
    int line;
    std::string want;
  };
  // The line is printed for a positive number only, so 0 and -1 both give the path alone.
  const Case kCases[] = {
      {"", 0, "bad"},
      {"", 7, "bad"},  // a line without a path is not printed
      {".dornic/issues/a.md", 0, ".dornic/issues/a.md: bad"},
      {".dornic/issues/a.md", -1, ".dornic/issues/a.md: bad"},
      {".dornic/issues/a.md", 3, ".dornic/issues/a.md:3: bad"},
  };
  for (const auto& c : kCases) {
    Error e = Errorf(CodeInvalid, "bad");
    e.Path = c.path;
    e.Line = c.line;
    EXPECT_EQ(e.Text(), c.want);
  }
}

TEST(ExitCode, FollowsMarksThenCodes) {
  struct Case {
    Error err;
    int want;
  };
  const Case kCases[] = {
      {Errorf(CodeNotFound, "x"), ExitNotFound},
      {Errorf(CodeLocked, "x"), ExitNotFound},
      {Errorf(CodeExists, "x"), ExitError},
      {Errorf(CodeConflict, "x"), ExitError},
      {Errorf(CodeInvalid, "x"), ExitError},
      {Errorf(CodeNotInitialized, "x"), ExitError},
      {UsageErrorf("x"), ExitUsage},
      {NothingReadyErrorf("nothing is ready to work on"), ExitNothingReady},
  };
  for (const auto& c : kCases) EXPECT_EQ(c.err.ExitCode(), c.want) << c.err.Code;
  // The code alone would give ExitNotFound, so ExitNothingReady above comes from a mark on the
  // error and not from its code.
  EXPECT_EQ(NothingReadyErrorf("x").Code, CodeNotFound);
}

TEST(HintText, FillsTheCommandPathIntoDefaultAndOwnHints) {
  struct Case {
    std::string_view code;
    std::string hint, command, want;
  };
  // An own hint replaces the code's default and has each <command> filled in, here twice with
  // "dornic dep add". Without a command path the default falls back to "dornic", and a code with
  // no default, such as "other", gives an empty hint.
  const Case kCases[] = {
      {CodeInvalid, "", "dornic know add", "dornic know add --help"},
      {CodeInvalid, "", "", "dornic --help"},
      {CodeNotFound, "", "dornic show", "dornic search <text>"},
      {CodeExists, "", "", "dornic show <id>"},
      {CodeConflict, "", "", "dornic show <id>"},
      {CodeLocked, "", "", "dornic lock status"},
      {CodeNotInitialized, "", "", "dornic init"},
      {CodeInvalid, "see dornic <command> --help or dornic <command>", "dornic dep add",
       "see dornic dep add --help or dornic dep add"},
      {CodeInvalid, "dornic reindex", "dornic show", "dornic reindex"},
      {"other", "", "", ""},
  };
  for (const auto& c : kCases) {
    Error e = Errorf(c.code, "x");
    e.Hint = c.hint;
    if (!c.command.empty()) e = e.WithCommand(c.command);
    EXPECT_EQ(e.hintText(), c.want) << c.code << " " << c.hint;
  }
}

TEST(WithCommand, TheFirstNameWins) {
  // The path set first stays, so a later WithCommand or InCommand further out does not change
  // which command the hint names.
  Error e = Errorf(CodeInvalid, "x").WithCommand("dornic show").WithCommand("dornic");
  EXPECT_EQ(e.CommandPath(), "dornic show");
  platform::Error named = InCommand(e, "dornic list");
  EXPECT_EQ(typedFailure(named).CommandPath(), "dornic show");
  // An empty error stays empty: success does not turn into a failure by passing through InCommand.
  EXPECT_FALSE(InCommand({}, "dornic"));
}

TEST(AsError, FindsAWrappedErrorWhileTypedFailureLooksAtTheTopOnly) {
  Error inner = Errorf(CodeNotFound, "id \"x\" not found");
  platform::Error wrapped = platform::Wrap(inner, "context");
  // AsError searches the chain and returns the inner error, dropping "context: ". typedFailure
  // sees a wrap on top, treats it as foreign and makes a usage error of the whole text, so the
  // same chain ends with a different code and message.
  Error found = AsError(wrapped);
  EXPECT_EQ(found.Code, CodeNotFound);
  EXPECT_EQ(found.Message, "id \"x\" not found");
  Error top = typedFailure(wrapped);
  EXPECT_TRUE(top.IsUsage());
  EXPECT_EQ(top.Code, CodeInvalid);
  EXPECT_EQ(top.Message, "context: id \"x\" not found");
  EXPECT_EQ(typedFailure(inner).Code, CodeNotFound);

  // With no Error in the chain AsError falls back to CodeInvalid without the usage mark, so the
  // run ends with ExitError and not ExitUsage.
  Error plain = AsError(platform::New("disk full"));
  EXPECT_EQ(plain.Code, CodeInvalid);
  EXPECT_FALSE(plain.IsUsage());
  EXPECT_EQ(plain.ExitCode(), ExitError);
}

TEST(InCommand, MakesAForeignFailureAUsageError) {
  Error e = typedFailure(InCommand(platform::New("accepts 1 arg(s), received 2"), "dornic show"));
  EXPECT_TRUE(e.IsUsage());
  EXPECT_EQ(e.Message, "accepts 1 arg(s), received 2");
  EXPECT_EQ(e.hintText(), "dornic show --help");
}

TEST(StoreFailure, MapsTheThreeStoreConditions) {
  Error missing = StoreFailure(platform::Wrap(store::ErrNotInitialized, "/w/.dornic"));
  EXPECT_EQ(missing.Code, CodeNotInitialized);
  EXPECT_EQ(missing.Message, "/w/.dornic: no dornic store here");
  EXPECT_EQ(missing.hintText(), "dornic init");

  Error outside = StoreFailure(platform::Wrap(store::ErrNotGitRepository, "working directory /tmp/x is"));
  EXPECT_EQ(outside.Code, CodeInvalid);
  EXPECT_EQ(outside.Message, "working directory /tmp/x is: not inside a git repository");
  // The default for CodeInvalid would be a help command, so this hint is one that StoreFailure
  // sets itself.
  EXPECT_EQ(outside.hintText(), "run dornic from inside the repository");

  // A config::Error hands over its path and line, which Text puts in front; the "open" context is
  // dropped.
  Error located = StoreFailure(platform::Wrap(platform::Error::Make<config::Error>(".dornic/config.yaml", 4, "unknown key \"x\""), "open"));
  EXPECT_EQ(located.Text(), ".dornic/config.yaml:4: unknown key \"x\"");
  EXPECT_EQ(located.Code, CodeInvalid);

  EXPECT_EQ(StoreFailure(platform::New("git failed")).Message, "git failed");
}

// A failed or full disk or device is mended by no usage text: such a
// failure, however deeply wrapped, has no default hint, from AsError, from
// StoreFailure's fallback or from typedFailure; an own hint still shows,
// and every other failure keeps the code's default.
TEST(AsError, GivesNoDefaultHintToADeviceFailure) {
  auto driver = [](int code, std::string text, int systemErrno = 0) {
    return platform::Error::Make<index::sqlite::DriverError>(code, std::move(text), systemErrno);
  };
  // Puts the cause two layers down, under a path error and a wrap, so the check has to search the
  // chain.
  auto atPath = [](const platform::Error& cause) {
    return platform::Wrap(platform::MakePathError("write", ".dornic/issues/a.md", cause), "replace");
  };
  struct Case {
    std::string name;
    platform::Error err;
    std::string wantHint;
  };
  // The decision rests on error values, not on words: "disk full" made by New keeps its hint.
  // SQLITE_IOERR_WRITE is an extended code, 778, whose low byte 778 & 0xff is 10, SQLITE_IOERR, so
  // it counts too. The system errno counts beside SQLITE_CANTOPEN, SQLITE_READONLY or
  // SQLITE_PROTOCOL, but not beside SQLITE_CONSTRAINT or SQLITE_BUSY, where it may be left from an
  // earlier failure.
  const Case kCases[] = {
      {"EIO", atPath(platform::Errno(EIO)), ""},
      {"ENOSPC", platform::Wrap(platform::Errno(ENOSPC), "write standard output"), ""},
      {"EDQUOT", atPath(platform::Errno(EDQUOT)), ""},
      {"SQLITE_IOERR", platform::Wrap(driver(SQLITE_IOERR, "disk I/O error"), "index.db: query"), ""},
      {"SQLITE_IOERR_WRITE", driver(SQLITE_IOERR_WRITE, "disk I/O error"), ""},
      {"SQLITE_FULL", driver(SQLITE_FULL, "database or disk is full"), ""},
      {"joined after another failure", platform::Join({platform::New("x"), platform::Errno(EIO)}), ""},
      {"EPERM", atPath(platform::Errno(EPERM)), "dornic close --help"},
      {"ENOENT", atPath(platform::Errno(ENOENT)), "dornic close --help"},
      {"EACCES", atPath(platform::Errno(EACCES)), "dornic close --help"},
      {"database is closed", driver(SQLITE_MISUSE, "sql: database is closed"), "dornic close --help"},
      {"SQLITE_CANTOPEN", driver(SQLITE_CANTOPEN, "unable to open database file"), "dornic close --help"},
      {"plain", platform::New("disk full"), "dornic close --help"},
      // SQLite reports some failures of the device under codes of their own.
      {"SQLITE_CANTOPEN of EIO", driver(SQLITE_CANTOPEN, "unable to open database file", EIO), ""},
      {"SQLITE_READONLY of ENOSPC", driver(SQLITE_READONLY, "attempt to write a readonly database", ENOSPC), ""},
      {"SQLITE_READONLY_DBMOVED of EIO", driver(SQLITE_READONLY_DBMOVED, "attempt to write a readonly database", EIO),
       ""},
      {"SQLITE_PROTOCOL of EDQUOT", platform::Wrap(driver(SQLITE_PROTOCOL, "locking protocol", EDQUOT), "begin"), ""},
      {"SQLITE_CANTOPEN of ENOENT", driver(SQLITE_CANTOPEN, "unable to open database file", ENOENT),
       "dornic close --help"},
      // The connection keeps its last system error through later failures.
      {"SQLITE_CONSTRAINT after an EIO", driver(SQLITE_CONSTRAINT, "UNIQUE constraint failed", EIO),
       "dornic close --help"},
      {"SQLITE_BUSY after an EIO", driver(SQLITE_BUSY, "database is locked", EIO), "dornic close --help"},
  };
  for (const auto& c : kCases) {
    // With a command set, an unmarked failure hints at "dornic close --help", so an empty hint
    // here shows the device mark and not a missing command.
    EXPECT_EQ(AsError(c.err).WithCommand("dornic close").hintText(), c.wantHint) << c.name;
    EXPECT_EQ(StoreFailure(c.err).WithCommand("dornic close").hintText(), c.wantHint) << c.name;
    EXPECT_EQ(typedFailure(c.err).WithCommand("dornic close").hintText(), c.wantHint) << c.name;
    EXPECT_EQ(AsError(c.err).Message, c.err.Message()) << c.name;
    EXPECT_EQ(AsError(c.err).ExitCode(), ExitError) << c.name;

    Error own = AsError(c.err);
    own.Hint = "dornic check";
    EXPECT_EQ(own.hintText(), "dornic check") << c.name;
  }
  // An Error carried in the chain is taken as it is, hint and all.
  Error carried = AsError(platform::Wrap(Errorf(CodeInvalid, "refused"), "x"));
  EXPECT_EQ(carried.WithCommand("dornic mv").hintText(), "dornic mv --help");
}

TEST(Retold, KeepsTheHintAndTheDeviceMarkAndNothingElse) {
  Error device = AsError(platform::Wrap(platform::Errno(EIO), "write"));
  device.Path = ".dornic/issues/a.md";
  device.Suggestions = {"b"};
  // The path is already inside device.Text(), so the retold error leaves Path empty; if it were
  // kept, the path would be printed twice.
  Error told = Retold(CodeInvalid, "operation 1 (create): " + device.Text(), device);
  EXPECT_EQ(told.Code, CodeInvalid);
  EXPECT_EQ(told.Message, "operation 1 (create): .dornic/issues/a.md: write: input/output error");
  EXPECT_EQ(told.Path, "");
  EXPECT_TRUE(told.Suggestions.empty());
  EXPECT_TRUE(told.IsDeviceFailure());
  EXPECT_EQ(told.WithCommand("dornic apply").hintText(), "");

  Error usage = UsageErrorf("--priority 9: out of range");
  usage.Hint = "dornic check";
  // The usage mark is not carried over, so the exit code follows the new code: ExitError instead
  // of ExitUsage.
  told = Retold(CodeConflict, "again", usage);
  EXPECT_FALSE(told.IsUsage());
  EXPECT_FALSE(told.IsDeviceFailure());
  EXPECT_EQ(told.ExitCode(), ExitError);
  EXPECT_EQ(told.hintText(), "dornic check");

  // From an error's whole text: the mark of the chain, the hint of an Error
  // carried in it.
  told = Retold(platform::Wrap(platform::Errno(ENOSPC), "export"));
  EXPECT_EQ(told.Message, "export: no space left on device");
  EXPECT_TRUE(told.IsDeviceFailure());
  Error hinted = Errorf(CodeInvalid, "refused");
  hinted.Hint = "dornic reindex";
  // The message is the text of the whole chain, "seed: refused", where AsError would give
  // "refused"; the hint still comes from the inner error.
  told = Retold(platform::Wrap(hinted, "seed"));
  EXPECT_EQ(told.Message, "seed: refused");
  EXPECT_EQ(told.hintText(), "dornic reindex");
}

}  // namespace
}  // namespace dornic::output
