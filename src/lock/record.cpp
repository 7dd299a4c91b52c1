/*
 * Turns a lock record into JSON text and back. Encoding builds the text by hand, member by member,
 * so that order and escaping are fixed, while decoding lets nlohmann::json parse and then checks
 * the type of each member it knows. Both directions are free of file access and shared state;
 * Locks::read and Locks::write supply and store the bytes. Decoding stops at the first bad member
 * and returns an error that names it.
 */
#include "lock/record.h"

#include <limits>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "platform/path.h"

namespace dornic::lock {

namespace {

using platform::Fail;
using platform::Result;

// A JSON string: control characters, "<", ">", "&", U+2028 and U+2029
// escaped, invalid UTF-8 as the escape of U+FFFD.
void appendString(std::string& out, std::string_view s) {
  out += '"';
  while (!s.empty()) {
    unsigned char c = static_cast<unsigned char>(s.front());
    if (c < 0x80) {
      switch (c) {
        case '"': out += "\\\""; break;
        case '\\': out += "\\\\"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\t': out += "\\t"; break;
        case '\b': out += "\\b"; break;
        case '\f': out += "\\f"; break;
        case '<': case '>': case '&': out += fmt::format("\\u{:04x}", c); break;
        default:
          if (c < 0x20) out += fmt::format("\\u{:04x}", c);
          else out += static_cast<char>(c);
      }
      s.remove_prefix(1);
      continue;
    }
    platform::Rune r = platform::DecodeRune(s);
    // The size tells a broken byte from a real U+FFFD in the text: the real one decodes to the
    // same value but is three bytes long and is copied unchanged. One broken byte is consumed at a
    // time.
    if (r.value == platform::RuneError && r.size == 1) out += "\\ufffd";
    else if (r.value == 0x2028 || r.value == 0x2029) out += fmt::format("\\u{:04x}", static_cast<unsigned>(r.value));
    else out.append(s.substr(0, r.size));
    s.remove_prefix(r.size);
  }
  out += '"';
}

// JSON allows no comma after the final member, so the caller has to say whether another one
// follows.
void member(std::string& out, std::string_view indent, std::string_view name, std::string_view value, bool last) {
  out += indent;
  appendString(out, name);
  out += ": ";
  appendString(out, value);
  out += last ? "\n" : ",\n";
}

platform::Error memberError(std::string_view name, std::string_view problem) {
  return platform::New(fmt::format("member \"{}\": {}", name, problem));
}

// A text member; null and absence leave it empty.
Result<> text(const nlohmann::json& obj, const char* name, std::string& out) {
  auto it = obj.find(name);
  if (it == obj.end() || it->is_null()) return {};
  if (!it->is_string()) return Fail(memberError(name, "not a string"));
  out = it->get<std::string>();
  return {};
}

Result<> time(const nlohmann::json& obj, const char* name, Time& out) {
  std::string s;
  if (auto r = text(obj, name, s); !r) return r;
  // Absent, null and empty all leave out as it was. A record without a heartbeat thus keeps the
  // zero time, which isStale finds far too old under any ordinary ttl.
  if (s.empty()) return {};
  auto t = platform::ParseRFC3339Nano(s);
  if (!t) return Fail(memberError(name, "not an RFC 3339 time"));
  out = *t;
  return {};
}

}  // namespace

std::string encodeRecord(const Record& r) {
  std::string out = "{\n";
  bool hasWorktree = !r.Worktree.empty();
  bool hasProcess = r.Process.has_value();
  member(out, "  ", "token", r.Token, false);
  member(out, "  ", "purpose", r.Purpose, false);
  member(out, "  ", "holder", r.Holder, false);
  member(out, "  ", "host", r.Host, false);
  member(out, "  ", "user", r.User, false);
  member(out, "  ", "branch", r.Branch, false);
  member(out, "  ", "since", platform::FormatRFC3339Nano(r.Since), false);
  // The two optional members follow in a fixed order, so the comma here depends on both and the
  // one after worktree only on process.
  member(out, "  ", "heartbeat", platform::FormatRFC3339Nano(r.Heartbeat), !hasWorktree && !hasProcess);
  if (hasWorktree) member(out, "  ", "worktree", r.Worktree, !hasProcess);
  if (hasProcess) {
    // The doubled brace is fmt's escape for a single one. The pid is written as a bare number,
    // which decodeRecord insists on.
    out += fmt::format("  \"process\": {{\n    \"pid\": {},\n", r.Process->PID);
    member(out, "    ", "started", r.Process->Started, true);
    out += "  }\n";
  }
  out += "}\n";
  return out;
}

Result<Record> decodeRecord(std::string_view data) {
  nlohmann::json doc;
  try {
    doc = nlohmann::json::parse(data);
  } catch (const nlohmann::json::parse_error& e) {
    // The library's own message quotes the last bytes it read; the byte
    // position alone cannot give a token away.
    return Fail(platform::New(fmt::format("invalid JSON at byte {}", e.byte)));
  }
  if (!doc.is_object()) return Fail(platform::New("not a JSON object"));
  Record r;
  // Stops at the first member that is not a string. A missing token passes here and is rejected by
  // Locks::read.
  for (auto [name, field] : {std::pair{"token", &r.Token}, {"purpose", &r.Purpose}, {"holder", &r.Holder},
                             {"host", &r.Host}, {"user", &r.User}, {"branch", &r.Branch}, {"worktree", &r.Worktree}})
    if (auto ok = text(doc, name, *field); !ok) return Fail(ok.error());
  if (auto ok = time(doc, "since", r.Since); !ok) return Fail(ok.error());
  if (auto ok = time(doc, "heartbeat", r.Heartbeat); !ok) return Fail(ok.error());
  auto p = doc.find("process");
  if (p != doc.end() && !p->is_null()) {
    if (!p->is_object()) return Fail(memberError("process", "not an object"));
    // An empty process object still counts as a process, with PID 0 and an empty start time.
    HolderProcess hp;
    auto pid = p->find("pid");
    if (pid != p->end() && !pid->is_null()) {
      if (!pid->is_number_integer()) return Fail(memberError("pid", "not an integer"));
      auto v = pid->get<std::int64_t>();
      // A value above the signed 64-bit range would wrap in v: 18446744073709551615 becomes -1 and
      // would pass the next test. Looking at the unsigned value first catches it, while the test
      // below catches negative values such as -3000000000.
      if (pid->is_number_unsigned() && pid->get<std::uint64_t>() > std::uint64_t(std::numeric_limits<int>::max()))
        return Fail(memberError("pid", "out of range"));
      if (v < std::numeric_limits<int>::min() || v > std::numeric_limits<int>::max())
        return Fail(memberError("pid", "out of range"));
      hp.PID = static_cast<int>(v);
    }
    if (auto ok = text(*p, "started", hp.Started); !ok) return Fail(ok.error());
    r.Process = hp;
  }
  return r;
}

}  // namespace dornic::lock
