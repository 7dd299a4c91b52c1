/*
 * Turns a Result or an Error into bytes in the form that NewRenderer picks. The renderers share
 * their inputs but not their wording: errorLine, ErrorHintPairs and errorBody each map an Error's
 * proposals and valid values to their own form. Write errors travel up as return values, and Exit
 * turns the outcome into the exit code after rendering a failure that has not been shown yet.
 */
#include "output/render.h"

#include <fmt/format.h>

#include "termsafe/escape.h"

namespace dornic::output {

namespace {

using json = nlohmann::ordered_json;

// The failure's line of the text form, without its hint.
std::string errorLine(const Error& err) {
  // The parts follow in a fixed order: with Suggestion "a" and Valid {"a", "b"} the line ends in
  // "; did you mean a?; use one of: a, b".
  std::string line = err.Text();
  if (!err.Suggestion.empty()) line += fmt::format("; did you mean {}?", err.Suggestion);
  if (!err.Suggestions.empty()) line += fmt::format("; did you mean {}?", JoinAlternatives(err.Suggestions));
  if (!err.Valid.empty()) line += fmt::format("; use one of: {}", fmt::join(err.Valid, ", "));
  return "dornic: " + line + "\n";
}

// Answers written, the write of err to standard output; where that write
// failed, err still reaches standard error as the one line of the text
// form without its hint, since nothing else would tell it.
platform::Result<> writeFailure(Stream& stderrStream, const Error& err, const platform::Result<>& written) {
  // The outcome of this second write is dropped, so the caller sees the first one's error.
  // FdStream reports a gone reader as success, so a closed pipe does not lead here.
  if (!written) (void)stderrStream.Write(termsafe::Escape(errorLine(err)));
  return written;
}

json elsewhereJSON(const std::vector<elsewhere::Entry>& entries) {
  // Starts as an array because a default json is null, and no entries must print as [].
  json list = json::array();
  for (const elsewhere::Entry& e : entries) list.push_back(e);
  return list;
}

// Holds both streams by reference, as the other two renderers do, so they must outlive it.
class textRenderer : public Renderer {
 public:
  textRenderer(Stream& out, Stream& err) : stdout_(out), stderr_(err) {}

  platform::Result<> Render(const Result& r) override {
    std::string warnings, elsewhere;
    for (const std::string& w : r.Warnings) warnings += "warning: " + w + "\n";
    for (const elsewhere::Entry& e : r.Elsewhere) elsewhere += "elsewhere: " + e.String() + "\n";
    // Escaped piece by piece into one buffer, since the text of a large
    // store's check runs to hundreds of megabytes. The warnings end with a
    // line feed and the Elsewhere lines begin with ASCII, so the escape is
    // the whole's.
    std::string text;
    text.reserve(warnings.size() + r.Text.size() + elsewhere.size());
    termsafe::EscapeTo(text, warnings);
    termsafe::EscapeTo(text, r.Text);
    termsafe::EscapeTo(text, elsewhere);
    // The result goes out before the failure it carries; if this write fails, its error is
    // returned and RenderError is not reached.
    if (auto w = stdout_.Write(text); !w) return w;
    if (r.Failure) return RenderError(*r.Failure);
    return {};
  }

  platform::Result<> RenderError(const Error& err) override {
    std::string text = errorLine(err);
    if (std::string hint = err.hintText(); !hint.empty()) text += "hint: " + hint + "\n";
    return stderr_.Write(termsafe::Escape(text));
  }

 private:
  Stream& stdout_;
  Stream& stderr_;
};

class jsonRenderer : public Renderer {
 public:
  jsonRenderer(Stream& out, Stream& err) : stdout_(out), stderr_(err) {}

  platform::Result<> Render(const Result& r) override {
    // An ordered_json keeps insertion order, so the order of these assignments is the order of the
    // members in the output. Unset optional members are left out, while "elsewhere" and "warnings"
    // appear even when empty, as [].
    json env = json::object();
    env["schema"] = SchemaVersion;
    env["kind"] = r.Kind;
    if (!r.Match.empty()) env["match"] = r.Match;
    if (r.Data) env["data"] = *r.Data;
    if (r.Failure) env["error"] = errorBody(*r.Failure);
    env["elsewhere"] = elsewhereJSON(r.Elsewhere);
    env["warnings"] = r.Warnings;
    return write(env);
  }

  platform::Result<> RenderError(const Error& err) override {
    json env = json::object();
    env["schema"] = SchemaVersion;
    env["kind"] = "error";
    env["error"] = errorBody(err);
    // Both lists are written empty so that a reader finds the same two members here as in a
    // result's envelope.
    env["elsewhere"] = json::array();
    env["warnings"] = json::array();
    return writeFailure(stderr_, err, write(env));
  }

 private:
  platform::Result<> write(const json& env) {
    std::string line;
    try {
      // Texts read from the store may hold bytes that are not UTF-8; they
      // become U+FFFD instead of failing the whole output.
      line = env.dump(-1, ' ', false, json::error_handler_t::replace);
    } catch (const std::exception& e) {
      // An exception from dump ends here as an error value, before anything is written.
      return platform::Fail(platform::New(std::string("encode JSON: ") + e.what()));
    }
    // With indent -1 dump stays on one line and escapes line feeds inside strings, so this is the
    // only raw one in the output.
    line += '\n';
    return stdout_.Write(line);
  }

  Stream& stdout_;
  Stream& stderr_;
};

class kvRenderer : public Renderer {
 public:
  kvRenderer(Stream& out, Stream& err) : stdout_(out), stderr_(err) {}

  platform::Result<> Render(const Result& r) override {
    std::string buf;
    for (const std::string& w : r.Warnings) writeKVLine(buf, "WARNING", w);
    if (r.KV) {
      for (const KVRecord& rec : *r.KV) {
        for (const KVPair& p : rec.Pairs) writeKVLine(buf, p.Key, p.Value);
        // A record with the pair ID, "7" and no Status gives "ID=7" and then "STATUS=ok". Both
        // arms are string_view, so the choice copies no string.
        writeKVLine(buf, "STATUS", rec.Status.empty() ? std::string_view("ok") : std::string_view(rec.Status));
      }
    }
    // With no warnings, an absent KV and an empty list of records both end here, as success
    // without a Write.
    if (buf.empty()) return {};
    return stdout_.Write(buf);
  }

  platform::Result<> RenderError(const Error& err) override {
    std::string buf;
    writeKVLine(buf, "MESSAGE", err.Text());
    for (const KVPair& p : ErrorHintPairs(err)) writeKVLine(buf, p.Key, p.Value);
    // STATUS comes last, as in a record, but carries the error's code.
    writeKVLine(buf, "STATUS", err.Code);
    return writeFailure(stderr_, err, stdout_.Write(buf));
  }

 private:
  Stream& stdout_;
  Stream& stderr_;
};

}  // namespace

std::unique_ptr<Renderer> NewRenderer(OutputFormat format, Stream& out, Stream& err) {
  if (format == FormatJSON) return std::make_unique<jsonRenderer>(out, err);
  if (format == FormatKV) return std::make_unique<kvRenderer>(out, err);
  // Any value other than the two above gets the text form.
  return std::make_unique<textRenderer>(out, err);
}

int Exit(Renderer& renderer, const platform::Error& err) {
  if (!err) return ExitOK;
  const Error failure = typedFailure(err);
  // Tested before rendering, so that a failure already shown is not printed twice.
  if (failure.IsRendered()) return failure.ExitCode();
  // This holds even when the fallback line reached standard error, since writeFailure returns the
  // result of the first write.
  if (!renderer.RenderError(failure)) return ExitError;
  return failure.ExitCode();
}

std::vector<KVPair> ErrorHintPairs(const Error& err) {
  std::vector<KVPair> pairs;
  if (!err.Suggestion.empty()) pairs.push_back({"SUGGESTION", err.Suggestion});
  // Joined by a bare comma: {"a", "b"} gives "a,b" here, where the text form says "a or b".
  if (!err.Suggestions.empty()) pairs.push_back({"SUGGESTIONS", fmt::format("{}", fmt::join(err.Suggestions, ","))});
  if (!err.Valid.empty()) pairs.push_back({"VALID", fmt::format("{}", fmt::join(err.Valid, ","))});
  if (std::string hint = err.hintText(); !hint.empty()) pairs.push_back({"HINT", hint});
  return pairs;
}

std::string JoinAlternatives(const std::vector<std::string>& items) {
  if (items.size() == 1) return items[0];
  // All items but the last are joined by ", " and the last follows "or". An empty list has no last
  // item, so end() - 1 and back() would be undefined.
  std::vector<std::string> head(items.begin(), items.end() - 1);
  return fmt::format("{} or {}", fmt::join(head, ", "), items.back());
}

std::string KVLineBreaks(std::string_view text) { return termsafe::JoinLines(text); }

// Appends without clearing buf, so calls build up a record line by line. Only the value is
// escaped; the key goes in as it is and must hold no "=" or line break.
void writeKVLine(std::string& buf, std::string_view key, std::string_view value) {
  buf += key;
  buf += '=';
  buf += termsafe::EscapeLine(value);
  buf += '\n';
}

nlohmann::ordered_json errorBody(const Error& err) {
  json body = json::object();
  body["code"] = err.Code;
  // Path and Line become members of their own below, so this takes the Message field, where the
  // other forms print err.Text().
  body["message"] = err.Message;
  if (!err.Path.empty()) body["path"] = err.Path;
  if (err.Line != 0) body["line"] = err.Line;
  if (!err.Suggestion.empty()) body["suggestion"] = err.Suggestion;
  if (!err.Suggestions.empty()) body["suggestions"] = err.Suggestions;
  if (!err.Valid.empty()) body["valid"] = err.Valid;
  if (std::string hint = err.hintText(); !hint.empty()) body["hint"] = hint;
  return body;
}

}  // namespace dornic::output
