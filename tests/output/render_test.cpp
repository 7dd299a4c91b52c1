/*
 * Runs the text, JSON and KV renderers against in-memory streams and compares the exact bytes on
 * standard output and standard error. NewRenderer picks the form, Render writes a Result and
 * RenderError a lone failure, and Exit writes what is still unwritten and chooses the exit code.
 * The text form sends failures to standard error, while JSON and KV keep to standard output unless
 * it refuses the write.
 */
#include "output/render.h"

#include <sstream>

#include <gtest/gtest.h>

namespace dornic::output {
namespace {

// The string streams are declared before the OStream members that write into them, because members
// are built in declaration order. A renderer from Make writes through this object, so the object
// must outlive it.
struct Streams {
  std::ostringstream out, err;
  OStream outStream{out}, errStream{err};
  std::unique_ptr<Renderer> Make(OutputFormat f) { return NewRenderer(f, outStream, errStream); }
};

class FailingStream : public Stream {
 public:
  platform::Result<> Write(std::string_view) override { return platform::Fail(platform::New("write standard output: broken pipe")); }
};

// Fills the text, the JSON data and the KV records at once, so a test also shows that a renderer
// leaves out what belongs to the other forms. The record's status is left empty, which the KV form
// prints as "STATUS=ok".
Result sample() {
  Result r;
  r.Kind = "issue";
  r.Data = nlohmann::ordered_json{{"id", "a"}};
  r.Text = "x\n";
  r.Warnings = {"first", "second"};
  r.Elsewhere = {{"a", "topic", "modified", "doing", ".dornic/issues/a.md"}};
  r.KV = std::vector<KVRecord>{{{{"ID", "a"}}, ""}};
  return r;
}

TEST(TextRender, WarningsTextThenElsewhereOnStdoutAndTheFailureOnStderr) {
  Streams s;
  Result r = sample();
  Error f = Errorf(CodeNotFound, "id \"b\" not found");
  f.Suggestions = {"b1", "b2", "b3"};
  r.Failure = f.WithCommand("dornic show");
  ASSERT_TRUE(s.Make(FormatText)->Render(r));
  EXPECT_EQ(s.out.str(), "warning: first\nwarning: second\nx\nelsewhere: a: doing on topic (unmerged)\n");
  EXPECT_EQ(s.err.str(), "dornic: id \"b\" not found; did you mean b1, b2 or b3?\nhint: dornic search <text>\n");
}

TEST(TextRenderError, JoinsTheClausesInOrder) {
  struct Case {
    std::string suggestion;
    std::vector<std::string> suggestions, valid;
    std::string want;
  };
  // Each clause starts with "; " and appears only for a filled field, in the order suggestion,
  // suggestions, valid values.
  const Case kCases[] = {
      {"", {}, {}, "dornic: m\nhint: dornic <x> --help\n"},
      {"--json", {}, {}, "dornic: m; did you mean --json?\nhint: dornic <x> --help\n"},
      {"--json", {"a"}, {}, "dornic: m; did you mean --json?; did you mean a?\nhint: dornic <x> --help\n"},
      {"", {"a", "b"}, {"bug", "task"}, "dornic: m; did you mean a or b?; use one of: bug, task\nhint: dornic <x> --help\n"},
  };
  for (const auto& c : kCases) {
    Streams s;
    Error e = Errorf(CodeInvalid, "m").WithCommand("dornic <x>");
    e.Suggestion = c.suggestion;
    e.Suggestions = c.suggestions;
    e.Valid = c.valid;
    ASSERT_TRUE(s.Make(FormatText)->RenderError(e));
    EXPECT_EQ(s.err.str(), c.want);
    EXPECT_EQ(s.out.str(), "");
  }
}

TEST(TextRender, EscapesControlsInTextAndFailures) {
  Streams s;
  Result r;
  // The escape byte and the carriage return become visible text, four characters each, while the
  // final newline stays a line break. Raw control bytes in a title would otherwise act on the
  // reader's terminal.
  r.Text = "title \x1b[31m\r\n";
  r.Failure = Errorf(CodeLocked, "held by \x9b");
  ASSERT_TRUE(s.Make(FormatText)->Render(r));
  EXPECT_EQ(s.out.str(), "title \\x1b[31m\\x0d\n");
  EXPECT_EQ(s.err.str(), "dornic: held by \\x9b\nhint: dornic lock status\n");
}

TEST(TextRender, WritesNoFailureAfterAFailedWrite) {
  FailingStream out;
  std::ostringstream err;
  OStream errStream(err);
  Result r;
  r.Text = "x\n";
  r.Failure = Errorf(CodeInvalid, "m");
  // The text is written before the failure, so when that write fails Render reports it and
  // standard error stays empty.
  EXPECT_FALSE(NewRenderer(FormatText, out, errStream)->Render(r));
  EXPECT_EQ(err.str(), "");
}

TEST(JSONRender, MembersInOrderWithTheOmissionRules) {
  struct Case {
    std::function<void(Result&)> edit;
    std::string want;
  };
  // Unset data leaves the member out, while data set to null is printed as null and an empty array
  // as []. Data members keep the order they were inserted, z before a, and "<b>&" is not escaped.
  // The elsewhere and warnings lists are printed even when empty, but an empty field inside an
  // elsewhere entry is left out.
  const Case kCases[] = {
      {[](Result&) {}, R"({"schema":1,"kind":"k","elsewhere":[],"warnings":[]})"},
      {[](Result& r) { r.Data = nlohmann::ordered_json::array(); }, R"({"schema":1,"kind":"k","data":[],"elsewhere":[],"warnings":[]})"},
      {[](Result& r) { r.Data = nullptr; }, R"({"schema":1,"kind":"k","data":null,"elsewhere":[],"warnings":[]})"},
      {[](Result& r) {
         r.Match = "any";
         r.Data = nlohmann::ordered_json{{"z", 1}, {"a", "<b>&"}};
         r.Warnings = {"w"};
         r.Elsewhere = {{"a", "b", "added", "", "p"}};
       },
       R"({"schema":1,"kind":"k","match":"any","data":{"z":1,"a":"<b>&"},"elsewhere":[{"id":"a","branch":"b","change":"added","path":"p"}],"warnings":["w"]})"},
      {[](Result& r) {
         Error e = Errorf(CodeInvalid, "m");
         e.Path = "p.md";
         e.Line = 2;
         r.Failure = e;
       },
       R"({"schema":1,"kind":"k","error":{"code":"invalid","message":"m","path":"p.md","line":2,"hint":"dornic --help"},"elsewhere":[],"warnings":[]})"},
      {[](Result& r) { r.Kind = ""; }, R"({"schema":1,"kind":"","elsewhere":[],"warnings":[]})"},
  };
  for (const auto& c : kCases) {
    Streams s;
    Result r;
    r.Kind = "k";
    r.Text = "ignored\n";
    c.edit(r);
    ASSERT_TRUE(s.Make(FormatJSON)->Render(r));
    EXPECT_EQ(s.out.str(), c.want + "\n");
    EXPECT_EQ(s.err.str(), "");
  }
}

TEST(JSONRender, InvalidUTF8BecomesReplacementCharacters) {
  Streams s;
  Result r;
  r.Kind = "k";
  // The literal is split because "b" is a hex digit and would be read as part of \xff. The lone
  // byte 0xff is not valid UTF-8 and comes out as ef bf bd, the bytes of U+FFFD.
  r.Data = nlohmann::ordered_json{{"body", std::string("a\xff" "b")}};
  ASSERT_TRUE(s.Make(FormatJSON)->Render(r));
  EXPECT_EQ(s.out.str(), "{\"schema\":1,\"kind\":\"k\",\"data\":{\"body\":\"a\xef\xbf\xbd" "b\"},\"elsewhere\":[],\"warnings\":[]}\n");
}

TEST(JSONRenderError, IsAnErrorEnvelopeWithEveryErrorMember) {
  Streams s;
  Error e = Errorf(CodeNotFound, "id \"x\" not found");
  e.Suggestion = "--json";
  e.Suggestions = {"a", "b"};
  e.Valid = {"v"};
  ASSERT_TRUE(s.Make(FormatJSON)->RenderError(e));
  EXPECT_EQ(s.out.str(),
            R"({"schema":1,"kind":"error","error":{"code":"not_found","message":"id \"x\" not found","suggestion":"--json",)"
            R"("suggestions":["a","b"],"valid":["v"],"hint":"dornic search <text>"},"elsewhere":[],"warnings":[]})"
            "\n");
}

TEST(KVRender, WarningsThenRecordsEachEndingInStatus) {
  Streams s;
  Result r = sample();
  // "\r\n" counts as one break and gives one blank, the same as a lone "\n" or "\r"; the tab is
  // kept, and the vertical tab 0x0b is escaped. The failure set next shows up on neither stream.
  r.KV->push_back({{{"A", "one\r\ntwo\nthree\rfour"}, {"B", "tab\there\x0bvt"}}, "partial"});
  r.Failure = Errorf(CodeInvalid, "not written");
  ASSERT_TRUE(s.Make(FormatKV)->Render(r));
  EXPECT_EQ(s.out.str(),
            "WARNING=first\nWARNING=second\nID=a\nSTATUS=ok\nA=one two three four\nB=tab\there\\x0bvt\nSTATUS=partial\n");
  EXPECT_EQ(s.err.str(), "");
}

TEST(KVRender, EmptyRecordsAndNoWarningsWriteNothing) {
  Streams s;
  Result r;
  r.KV = std::vector<KVRecord>{};
  ASSERT_TRUE(s.Make(FormatKV)->Render(r));
  EXPECT_EQ(s.out.str(), "");
}

TEST(KVRenderError, MessagePairsThenTheCode) {
  Streams s;
  Error e = Errorf(CodeNotFound, "gone");
  e.Path = "a.md";
  e.Suggestions = {"a", "b"};
  e.Valid = {"x", "y"};
  e.Suggestion = "--kv";
  ASSERT_TRUE(s.Make(FormatKV)->RenderError(e));
  // The path goes in front of the message as in the text form, and lists are joined by plain
  // commas. The last line holds the error's code where a record would hold its status.
  EXPECT_EQ(s.out.str(),
            "MESSAGE=a.md: gone\nSUGGESTION=--kv\nSUGGESTIONS=a,b\nVALID=x,y\nHINT=dornic search <text>\nSTATUS=not_found\n");
}

TEST(Exit, RendersOnlyWhatWasNotWritten) {
  Streams s;
  auto r = s.Make(FormatText);
  EXPECT_EQ(Exit(*r, {}), ExitOK);
  EXPECT_EQ(s.err.str(), "");
  // Rendered marks the error as already written: nothing is printed, but its code still decides
  // the exit. The stream collects across calls, so the empty checks must come before the failure
  // that prints.
  EXPECT_EQ(Exit(*r, Rendered(Errorf(CodeLocked, "held"))), ExitNotFound);
  EXPECT_EQ(s.err.str(), "");
  EXPECT_EQ(Exit(*r, platform::New("unknown flag: --x")), ExitUsage);
  EXPECT_EQ(s.err.str(), "dornic: unknown flag: --x\nhint: dornic --help\n");

  FailingStream broken;
  auto j = NewRenderer(FormatJSON, broken, broken);
  // The failure could not be written, so ExitError replaces the ExitNotFound its code would give.
  EXPECT_EQ(Exit(*j, Errorf(CodeNotFound, "x")), ExitError);
}

// A failure that standard output refuses in JSON or KV goes to standard
// error as the text form's one line, without its hint, and the run exits 1;
// a failure written to standard output puts nothing on standard error.
TEST(Exit, AFailureStandardOutputRefusesGoesToStandardErrorAsOneLine) {
  Error failure = Errorf(CodeNotFound, "no issue a");
  failure.Path = ".dornic/issues/a.md";
  failure.Suggestions = {"ab", "ac"};
  for (OutputFormat f : {FormatJSON, FormatKV}) {
    SCOPED_TRACE(f);
    FailingStream broken;
    std::ostringstream err;
    OStream errStream(err);
    auto r = NewRenderer(f, broken, errStream);
    EXPECT_EQ(Exit(*r, failure), ExitError);
    EXPECT_EQ(err.str(), "dornic: .dornic/issues/a.md: no issue a; did you mean ab or ac?\n");

    Streams s;
    EXPECT_EQ(Exit(*s.Make(f), failure), ExitNotFound);
    EXPECT_NE(s.out.str(), "");
    EXPECT_EQ(s.err.str(), "");
  }
}

TEST(JoinAlternatives, ListsWithCommasAndOr) {
  EXPECT_EQ(JoinAlternatives({"a"}), "a");
  EXPECT_EQ(JoinAlternatives({"a", "b"}), "a or b");
  EXPECT_EQ(JoinAlternatives({"a", "b", "c"}), "a, b or c");
}

TEST(KVLineBreaks, TurnsEachBreakIntoOneBlank) {
  // The run "\r\r\n" holds two breaks, "\r" and "\r\n", hence the two blanks before e.
  EXPECT_EQ(KVLineBreaks("a\r\nb\nc\rd\r\r\ne"), "a b c d  e");
  EXPECT_EQ(KVLineBreaks(""), "");
}

}  // namespace
}  // namespace dornic::output
