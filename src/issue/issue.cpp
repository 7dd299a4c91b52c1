/*
 * Translates between the text of an issue file and an Issue record through one shared schema. Each
 * schema entry pairs a decoder, which fills a member or fails with a message tied to its field,
 * with an encoder that writes that member back. Parse runs the decoders and then adds the body and
 * the line table from the decoded document; Serialize runs the encoders over the record and its
 * body. The number and ext checks are separate functions, so the decoders only choose the message
 * and the state left behind.
 */
#include "issue/issue.h"

#include <charconv>

#include <fmt/format.h>

#include "platform/format.h"

namespace dornic::issue {

namespace {

using frontmatter::Encoder;
using frontmatter::Field;
using frontmatter::SchemaField;
using platform::Result;

// Base-10 signed 64-bit: an optional sign, then digits only.
std::optional<std::int64_t> parseWhole(std::string_view s) {
  bool negative = false;
  if (!s.empty() && (s.front() == '+' || s.front() == '-')) {
    negative = s.front() == '-';
    s.remove_prefix(1);
  }
  if (s.empty()) return std::nullopt;
  // The magnitude is read unsigned, so that the 64-bit minimum fits too.
  std::uint64_t magnitude = 0;
  // For an unsigned target from_chars takes neither a sign nor leading blanks, so a second sign as
  // in "+-5" fails here.
  auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), magnitude);
  // The error code covers missing digits and magnitudes beyond 64 unsigned bits; the end check
  // refuses trailing text such as "12a".
  if (ec != std::errc() || end != s.data() + s.size()) return std::nullopt;
  constexpr std::uint64_t limit = static_cast<std::uint64_t>(INT64_MAX);
  if (negative) {
    if (magnitude > limit + 1) return std::nullopt;
    // The minimum's magnitude, 9223372036854775808, is one more than INT64_MAX, so it has no
    // positive counterpart to negate and is returned directly.
    return magnitude == limit + 1 ? INT64_MIN : -static_cast<std::int64_t>(magnitude);
  }
  if (magnitude > limit) return std::nullopt;
  return static_cast<std::int64_t>(magnitude);
}

// An empty field reads as DefaultPriority, while the encoder writes the number unconditionally, so
// a default taken on reading is spelled out on writing.
SchemaField<Issue> priorityField() {
  return {"priority",
          [](const Field& f, Issue& r) -> Result<> {
            if (f.IsEmpty()) {
              r.Priority = DefaultPriority;
              return {};
            }
            auto [text, isScalar] = f.Scalar();
            auto n = isScalar ? parseWhole(text) : std::nullopt;
            if (!n)
              return platform::Fail(
                  f.Errorf("{}: expected a whole number from {} to {}", "priority", MinPriority, MaxPriority));
            r.Priority = *n;
            return {};
          },
          [](const Issue& r, Encoder& enc) { enc.Raw("priority", fmt::format("{}", r.Priority)); }};
}

// Only the exact lowercase words count: "True" or "yes" is an error. False and empty read alike,
// and the encoder writes neither, so an explicit "false" disappears when the record is serialized.
SchemaField<Issue> standingField() {
  return {"standing",
          [](const Field& f, Issue& r) -> Result<> {
            auto [text, isScalar] = f.Scalar();
            if (isScalar && text == "true") {
              r.IsStanding = true;
            } else if (isScalar && (text == "false" || text.empty())) {
              r.IsStanding = false;
            } else {
              return platform::Fail(f.Errorf("{}: expected {} or {}", "standing", "true", "false"));
            }
            return {};
          },
          [](const Issue& r, Encoder& enc) {
            if (r.IsStanding) enc.Raw("standing", "true");
          }};
}

// Serves several keys, with the member pointer choosing which timestamp is filled. The member is
// cleared first, so an empty or malformed field leaves it unset, and an unset one is not written.
SchemaField<Issue> timeField(std::string key, Timestamp Issue::*at) {
  return {key,
          [key, at](const Field& f, Issue& r) -> Result<> {
            r.*at = std::nullopt;
            if (f.IsEmpty()) return {};
            auto [text, isScalar] = f.Scalar();
            // Starting from the form error gives a value that is not a scalar the same message as
            // badly formed text.
            Result<platform::Time> t = platform::Fail(platform::ErrTimestampForm);
            if (isScalar) t = platform::ParseRFC3339(text);
            if (!t) {
              if (platform::Is(t.error(), platform::ErrTimestampRange))
                return platform::Fail(f.Errorf("{}: the timestamp falls outside the years {:04} to {:04} in UTC", key,
                                               minTimestampYear, maxTimestampYear));
              return platform::Fail(f.Errorf("{}: expected an RFC3339 timestamp such as 2026-10-11T09:30:00Z", key));
            }
            r.*at = t->UTC;
            return {};
          },
          [key, at](const Issue& r, Encoder& enc) {
            if (r.*at) enc.Raw(key, platform::FormatRFC3339(*(r.*at)));
          }};
}

SchemaField<Issue> extField() {
  return {"ext",
          [](const Field& f, Issue& r) -> Result<> {
            r.Ext.clear();
            auto entries = f.Map();
            if (!entries) return platform::Fail(entries.error());
            // Checked before any entry is stored. Index MaxExtKeys is the first entry over the
            // limit, so the error points at that one.
            if (entries->size() > MaxExtKeys)
              return platform::Fail((*entries)[MaxExtKeys].Errorf("{}: {} keys; at most {} are allowed", "ext",
                                                                  entries->size(), MaxExtKeys));
            for (auto& e : *entries) {
              std::string problem = extEntryProblem(e.key, e.value);
              if (!problem.empty()) {
                // Entries before the bad one were already stored; clearing them keeps a failed
                // decode from leaving a partial map.
                r.Ext.clear();
                // The problem goes in as an argument because it can quote braces from the key,
                // which a format string would treat as placeholders.
                return platform::Fail(e.Errorf("{}", problem));
              }
              r.Ext.emplace(std::move(e.key), std::move(e.value));
            }
            return {};
          },
          [](const Issue& r, Encoder& enc) { enc.Map("ext", r.Ext); }};
}

frontmatter::Schema<Issue> buildSchema() {
  using frontmatter::List;
  using frontmatter::Text;
  return frontmatter::NewSchema<Issue>("an issue", {
                                                       Text("title", &Issue::Title),
                                                       Text("status", &Issue::Status),
                                                       Text("type", &Issue::Type),
                                                       priorityField(),
                                                       List("labels", &Issue::Labels),
                                                       List("deps", &Issue::Deps),
                                                       List("related", &Issue::Related),
                                                       Text("plan", &Issue::Plan),
                                                       standingField(),
                                                       List("aliases", &Issue::Aliases),
                                                       timeField("created", &Issue::Created),
                                                       timeField("closed", &Issue::Closed),
                                                       Text("reason", &Issue::Reason),
                                                       extField(),
                                                   });
}

}  // namespace

const frontmatter::Schema<Issue>& IssueSchema() {
  // Built on the first call and then shared; the language makes this initialization happen once
  // even when threads race to it.
  static const frontmatter::Schema<Issue> schema = buildSchema();
  return schema;
}

bool IsExtKey(std::string_view key) {
  auto lowerOrDigit = [](char c) { return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'); };
  // The first character is stricter than the rest: "a-1" passes, while "-a", "A1" and the empty
  // key fail.
  if (key.empty() || !lowerOrDigit(key.front())) return false;
  for (char c : key.substr(1))
    if (!lowerOrDigit(c) && c != '_' && c != '-') return false;
  return true;
}

// An empty result means the entry is acceptable. The key is checked first, so the size message can
// print it unquoted.
std::string extEntryProblem(std::string_view key, std::string_view value) {
  if (!IsExtKey(key)) return fmt::format("{}: key {} must match [a-z0-9][a-z0-9_-]*", "ext", platform::Quote(key));
  if (value.size() > MaxExtValueBytes)
    return fmt::format("{}: {}: the value is {} bytes; at most {} are allowed", "ext", key, value.size(),
                       MaxExtValueBytes);
  return "";
}

platform::Result<Issue> Parse(std::string_view path, std::string_view data) {
  Issue rec;
  auto doc = IssueSchema().Decode(path, data, rec);
  if (!doc) return platform::Fail(doc.error());
  rec.Body = std::move(doc->body);
  // Copied into the record so that Line can still answer after the decoded document is gone.
  rec.lines_.insert(doc->lines.begin(), doc->lines.end());
  return rec;
}

std::string Issue::Serialize() const { return IssueSchema().Encode(*this, Body); }

// Gives 0 for a key without a recorded line, which includes every key of a record built in memory.
// Changing members does not update the table: it describes the text that was parsed.
int Issue::Line(std::string_view key) const {
  auto it = lines_.find(key);
  return it == lines_.end() ? 0 : it->second;
}

}  // namespace dornic::issue
