/*
 * Checks the error chains of the platform layer, where an Error prints a message and also answers
 * to causes it was built from. Wrap, Join, JoinNonNil, Wrapped and the path, link and located
 * makers each build a chain. The tests then ask it for its text, for its identity and for a typed
 * part, because what it prints and what it answers to can differ.
 */
#include "platform/error.h"

#include <cerrno>

#include <gtest/gtest.h>

namespace dornic::platform {
namespace {

const Error ErrSample = New("sample");

TEST(Error, WrapKeepsIdentityAndPrefixesContext) {
  Error e = Wrap(Wrap(ErrSample, "inner"), "outer");
  EXPECT_EQ(e.Message(), "outer: inner: sample");
  EXPECT_TRUE(Is(e, ErrSample));
  EXPECT_FALSE(Is(e, ErrExist));
  Error copy = e;
  EXPECT_TRUE(Is(copy, ErrSample));
}

TEST(Error, CleanupKeepsOnlyTheFirstIdentity) {
  // The ENOENT goes into the text but not into the identity, so a caller testing for ErrNotExist
  // does not mistake a failed cleanup for the main failure. The empty error is skipped.
  Error e = JoinNonNil(ErrSample, {Error(), Errno(ENOENT)});
  EXPECT_EQ(e.Message(), "sample (cleanup: no such file or directory)");
  EXPECT_TRUE(Is(e, ErrSample));
  EXPECT_FALSE(Is(e, ErrNotExist));
  EXPECT_EQ(JoinNonNil(ErrSample, {}), ErrSample);
}

TEST(Error, JoinPrintsOnePartALineAndAnswersToEach) {
  Error e = Join({Error(), ErrSample, Errno(EEXIST)});
  EXPECT_EQ(e.Message(), "sample\nfile exists");
  EXPECT_TRUE(Is(e, ErrSample));
  EXPECT_TRUE(Is(e, ErrExist));
  // Empty parts are dropped, and with none left the result is itself empty, that is, no failure.
  EXPECT_FALSE(Join({Error(), Error()}));
}

TEST(Error, ErrnoAnswersToStandardConditions) {
  EXPECT_TRUE(Is(Errno(ENOENT), ErrNotExist));
  EXPECT_TRUE(Is(Errno(EEXIST), ErrExist));
  // ENOTDIR does not answer to ErrNotExist; a caller that wants it to mean a missing path needs
  // IsAbsent, which accepts ENOTDIR as well as ENOENT.
  EXPECT_FALSE(Is(Errno(ENOTDIR), ErrNotExist));
  EXPECT_FALSE(Is(Errno(ENOTEMPTY), ErrExist));
  EXPECT_TRUE(Is(Errno(EACCES), ErrPermission));
  for (int code : {EIO, ENOSPC, EDQUOT}) EXPECT_TRUE(Is(Errno(code), ErrDeviceFailed)) << code;
  for (int code : {EPERM, ENOENT, EACCES, EROFS, ENAMETOOLONG}) EXPECT_FALSE(Is(Errno(code), ErrDeviceFailed)) << code;
  EXPECT_EQ(Errno(ENOTDIR).Message(), "not a directory");
  EXPECT_EQ(Errno(ENOTEMPTY).Message(), "directory not empty");
  EXPECT_EQ(Errno(EACCES).Message(), "permission denied");
}

// A pointer into a temporary Error would dangle once the statement ends, so
// neither As nor Value takes one.
template <class E>
concept givesPathError = requires(E&& err) { As<PathError>(std::forward<E>(err)); };
template <class E>
concept givesValue = requires(E&& err) { std::forward<E>(err).Value(); };
static_assert(givesPathError<const Error&> && givesPathError<Error&>);
// Both kinds of temporary are checked, since a const temporary would otherwise bind to a const
// Error& overload.
static_assert(!givesPathError<Error> && !givesPathError<const Error>);
static_assert(givesValue<const Error&> && !givesValue<Error>);

// Only "does not exist", and an element above the last that is a file,
// say that nothing is there, however deeply wrapped.
TEST(Error, OnlyAMissingPathIsAbsent) {
  struct Case {
    int code;
    bool isAbsent;
  };
  constexpr Case kCases[] = {{ENOENT, true},  {ENOTDIR, true}, {EIO, false},   {EACCES, false},
                             {ESTALE, false}, {ELOOP, false},  {EAGAIN, false}, {EEXIST, false}};
  for (auto [code, isAbsent] : kCases) {
    Error err = Wrap(MakePathError("stat", "/a/b", Errno(code)), "context");
    EXPECT_EQ(IsAbsent(err), isAbsent) << err.Message();
  }
  EXPECT_TRUE(IsAbsent(Wrap(ErrNotExist, "x")));
  // The text alone does not make a path absent: New gives an error its own identity.
  EXPECT_FALSE(IsAbsent(New("file does not exist")));
}

TEST(Error, PathAndLinkErrorsPrintTheirFormsAndUnwrap) {
  Error p = MakePathError("read", "a/b.md", Errno(ENOENT));
  EXPECT_EQ(p.Message(), "read a/b.md: no such file or directory");
  EXPECT_TRUE(Is(p, ErrNotExist));
  ASSERT_NE(As<PathError>(p), nullptr);
  Error wrapped = Wrap(p, "x");
  EXPECT_EQ(As<PathError>(wrapped)->path, "a/b.md");
  Error l = MakeLinkError("rename", "a", "b", ErrExist);
  // The cause prints its own text, "file already exists" for ErrExist, whereas Errno(EEXIST)
  // prints "file exists" and still answers to ErrExist.
  EXPECT_EQ(l.Message(), "rename a b: file already exists");
  EXPECT_TRUE(Is(l, ErrExist));
  EXPECT_TRUE(IsErrno(Wrap(p, "ctx"), ENOENT));
}

// The place is shown only for a real line; the parts stay readable through
// a wrapping.
TEST(Error, LocatedErrorShowsItsLineOnlyWhenKnown) {
  struct Case {
    int line;
    std::string_view want;
  };
  constexpr Case kCases[] = {{4, "AGENTS.md:4: broken markers"}, {0, "AGENTS.md: broken markers"}};
  for (auto [line, want] : kCases) EXPECT_EQ(MakeLocatedError("AGENTS.md", line, "broken markers").Message(), want);
  Error wrapped = Wrap(MakeLocatedError("a.json", 2, "bad"), "install");
  // The pointer leads into wrapped, so wrapped has to stay alive while located is read.
  const auto* located = As<LocatedError>(wrapped);
  ASSERT_NE(located, nullptr);
  EXPECT_EQ(located->Path, "a.json");
  EXPECT_EQ(located->Line, 2);
  EXPECT_EQ(located->Text, "bad");
}

TEST(Error, WrappedWithManyCausesAnswersToAll) {
  Error other = New("other");
  // The message is taken as given and the causes are listed apart, so the text has to name them
  // itself.
  Error e = Wrapped("x: sample: other", {ErrSample, other});
  EXPECT_TRUE(Is(e, ErrSample));
  EXPECT_TRUE(Is(e, other));
}

TEST(Error, JoinedPartsSplitsOnlyAnErrorMadeOfItsParts) {
  Error a = New("a"), b = New("b");
  std::vector<Error> parts = JoinedParts(Join({a, Error(), b}));
  ASSERT_EQ(parts.size(), 2u);
  EXPECT_EQ(parts[0], a);
  EXPECT_EQ(parts[1], b);
  // A wrap prints more than its cause, and a leaf has no parts: both stand alone.
  Error w = Wrap(a, "ctx");
  ASSERT_EQ(JoinedParts(w).size(), 1u);
  EXPECT_EQ(JoinedParts(w)[0], w);
  EXPECT_EQ(JoinedParts(a)[0], a);
}

}  // namespace
}  // namespace dornic::platform
