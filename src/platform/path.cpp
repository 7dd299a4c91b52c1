/*
 * Works on slash paths and UTF-8 purely as bytes in memory, with no shared state, so a result says
 * nothing about symbolic links or what exists on disk. Clean is the base of the path half:
 * JoinPath and Dir build a rough string and let it tidy up, while Rel and IsLocal reason on its
 * output, where ".." can only stand at the front. SplitPath and IsPlainRelative look at the path
 * as written, without cleaning. In the UTF-8 half, ValidUTF8 repeats DecodeRune over the text and
 * AppendRune does the encoding.
 */
#include "platform/path.h"

#include <algorithm>

namespace dornic::platform {

// Reads path at r and appends to out; each pass consumes one slash or one element, so trailing and
// doubled slashes never reach out.
std::string Clean(std::string_view path) {
  if (path.empty()) return ".";
  const bool rooted = path[0] == '/';
  const std::size_t n = path.size();
  std::string out;
  out.reserve(n);
  // dotdot is where a ".." may still back up to: past the root, or past
  // leading ".." elements that cannot be removed.
  std::size_t r = 0, dotdot = 0;
  if (rooted) {
    out += '/';
    r = 1;
    dotdot = 1;
  }
  while (r < n) {
    if (path[r] == '/') {
      ++r;
    } else if (path[r] == '.' && (r + 1 == n || path[r + 1] == '/')) {
      ++r;
    } else if (path[r] == '.' && path[r + 1] == '.' && (r + 2 == n || path[r + 2] == '/')) {
      r += 2;
      if (out.size() > dotdot) {
        // Drops the last element together with the slash before it: for "a/b/../c", out is "a/b",
        // w stops at 1 and out becomes "a". For "/a/..", w stops at dotdot, which is 1, and the
        // root slash stays.
        std::size_t w = out.size() - 1;
        while (w > dotdot && out[w] != '/') --w;
        out.resize(w);
      } else if (!rooted) {
        // Nothing is left to remove, so the ".." is kept and dotdot moves behind it; a second ".."
        // then cannot cancel the first, and "../.." stays whole.
        if (!out.empty()) out += '/';
        out += "..";
        dotdot = out.size();
      }
    } else {
      // A rooted out of size 1 is the root slash itself, which already separates.
      if ((rooted && out.size() != 1) || (!rooted && !out.empty())) out += '/';
      while (r < n && path[r] != '/') out += path[r++];
    }
  }
  if (out.empty()) return ".";
  return out;
}

std::string JoinPath(std::initializer_list<std::string_view> elems) {
  std::string joined;
  for (std::string_view e : elems) {
    if (e.empty()) continue;
    if (!joined.empty()) joined += '/';
    joined += e;
  }
  // Without this, Clean would turn a join of nothing into ".".
  if (joined.empty()) return joined;
  return Clean(joined);
}

std::string Dir(std::string_view path) {
  std::size_t slash = path.rfind('/');
  // The slash is kept so that "/a" gives "/" and not ".". A path ending in a slash has an empty
  // last element: "a/b/" gives "a/b".
  return Clean(path.substr(0, slash == std::string_view::npos ? 0 : slash + 1));
}

std::string Base(std::string_view path) {
  if (path.empty()) return ".";
  while (!path.empty() && path.back() == '/') path.remove_suffix(1);
  if (path.empty()) return "/";
  std::size_t slash = path.rfind('/');
  if (slash != std::string_view::npos) path.remove_prefix(slash + 1);
  return std::string(path);
}

std::string Ext(std::string_view path) {
  // Stops at the last slash, so a dot in a directory name does not count: "a.d/b" has no
  // extension. A name whose only dot comes first is all extension: ".profile" gives ".profile".
  for (std::size_t i = path.size(); i > 0 && path[i - 1] != '/'; --i)
    if (path[i - 1] == '.') return std::string(path.substr(i - 1));
  return "";
}

bool IsAbs(std::string_view path) { return !path.empty() && path[0] == '/'; }

std::optional<std::string> Rel(std::string_view basePath, std::string_view targetPath) {
  std::string base = Clean(basePath);
  std::string targ = Clean(targetPath);
  if (targ == base) return ".";
  if (base == ".") base.clear();
  // A target of "." has no elements to descend into: "a" to "." is "..".
  if (targ == ".") targ.clear();
  if (IsAbs(base) != IsAbs(targ)) return std::nullopt;

  // Skip the leading elements that base and target share.
  const std::size_t bl = base.size(), tl = targ.size();
  std::size_t b0 = 0, bi = 0, t0 = 0, ti = 0;
  for (;;) {
    while (bi < bl && base[bi] != '/') ++bi;
    while (ti < tl && targ[ti] != '/') ++ti;
    // Whole elements are compared, so "a" and "ab" share nothing. The loop ends because equal
    // paths returned earlier: some element differs, or one side runs out first.
    if (std::string_view(targ).substr(t0, ti - t0) != std::string_view(base).substr(b0, bi - b0)) break;
    if (bi < bl) ++bi;
    if (ti < tl) ++ti;
    b0 = bi;
    t0 = ti;
  }
  // The name of the directory that ".." climbed out of is unknown here, so there is no way back
  // down: base "../x" with target "y" has no answer.
  if (std::string_view(base).substr(b0, bi - b0) == "..") return std::nullopt;
  if (b0 == bl) return targ.substr(t0);

  // Climb out of what is left of base, then descend into the target.
  const auto seps = std::count(base.begin() + static_cast<std::ptrdiff_t>(b0), base.end(), '/');
  // One ".." for the first element left in base and one more per slash: base "a/b/c" and target
  // "a/d" leave "b/c", one slash, so the result is "../../d".
  std::string out = "..";
  for (std::ptrdiff_t i = 0; i < seps; ++i) out += "/..";
  if (t0 != tl) {
    out += '/';
    out.append(targ, t0);
  }
  return out;
}

bool IsLocal(std::string_view path) {
  if (path.empty() || IsAbs(path)) return false;
  // Without "." or ".." elements a relative path cannot climb, so the copy made by Clean is
  // spared.
  bool hasDots = false;
  for (std::string_view p = path; !p.empty();) {
    std::size_t slash = p.find('/');
    std::string_view part = p.substr(0, slash);
    if (part == "." || part == "..") {
      hasDots = true;
      break;
    }
    p = slash == std::string_view::npos ? std::string_view() : p.substr(slash + 1);
  }
  if (!hasDots) return true;
  std::string clean = Clean(path);
  // "a/../../b" cleans to "../b" and fails; "a/.." cleans to "." and passes. The slash in "../"
  // lets a name such as "..a" through.
  return !(clean == ".." || clean.starts_with("../"));
}

// The views point into the caller's text, which must outlive them.
std::vector<std::string_view> SplitPath(std::string_view path) {
  std::vector<std::string_view> out;
  for (std::size_t at = 0;;) {
    const std::size_t end = path.find('/', at);
    out.push_back(path.substr(at, end == std::string_view::npos ? std::string_view::npos : end - at));
    if (end == std::string_view::npos) return out;
    at = end + 1;
  }
}

bool IsPlainRelative(std::string_view rel) {
  for (std::string_view element : SplitPath(rel))
    if (element.empty() || element == "." || element == "..") return false;
  return true;
}

std::string ToSlash(std::string_view path) { return std::string(path); }
std::string FromSlash(std::string_view path) { return std::string(path); }

Rune DecodeRune(std::string_view s) {
  if (s.empty()) return {RuneError, 0};
  const auto b0 = static_cast<unsigned char>(s[0]);
  if (b0 < 0x80) return {b0, 1};
  // The lead byte gives the length and the range the second byte must fall
  // in, which rules out overlong forms, surrogates and values past U+10FFFF.
  std::size_t len;
  unsigned char lo = 0x80, hi = 0xBF;
  char32_t r;
  // C0 and C1 are left out because they could only encode values below 0x80.
  if (b0 >= 0xC2 && b0 <= 0xDF) {
    len = 2;
    r = b0 & 0x1F;
  } else if (b0 >= 0xE0 && b0 <= 0xEF) {
    len = 3;
    r = b0 & 0x0F;
    if (b0 == 0xE0) lo = 0xA0;
    if (b0 == 0xED) hi = 0x9F;
  } else if (b0 >= 0xF0 && b0 <= 0xF4) {
    len = 4;
    r = b0 & 0x07;
    if (b0 == 0xF0) lo = 0x90;
    if (b0 == 0xF4) hi = 0x8F;
  } else {
    return {RuneError, 1};
  }
  if (s.size() < len) return {RuneError, 1};
  const auto b1 = static_cast<unsigned char>(s[1]);
  if (b1 < lo || b1 > hi) return {RuneError, 1};
  // Each continuation byte adds six bits: for E2 82 AC, r goes from 0x2 to 0x82 to 0x20AC.
  r = (r << 6) | (b1 & 0x3F);
  for (std::size_t i = 2; i < len; ++i) {
    const auto b = static_cast<unsigned char>(s[i]);
    if (b < 0x80 || b > 0xBF) return {RuneError, 1};
    r = (r << 6) | (b & 0x3F);
  }
  return {r, len};
}

bool ValidUTF8(std::string_view s) {
  for (std::size_t i = 0; i < s.size();) {
    if (static_cast<unsigned char>(s[i]) < 0x80) {
      ++i;
      continue;
    }
    Rune r = DecodeRune(s.substr(i));
    // A U+FFFD that really stands in the text takes three bytes, so size 1 is what marks an error.
    if (r.value == RuneError && r.size == 1) return false;
    i += r.size;
  }
  return true;
}

void AppendRune(std::string& out, char32_t r) {
  if (r > 0x10FFFF || (r >= 0xD800 && r <= 0xDFFF)) r = RuneError;
  if (r < 0x80) {
    out += static_cast<char>(r);
  } else if (r < 0x800) {
    out += static_cast<char>(0xC0 | (r >> 6));
    out += static_cast<char>(0x80 | (r & 0x3F));
  } else if (r < 0x10000) {
    out += static_cast<char>(0xE0 | (r >> 12));
    out += static_cast<char>(0x80 | ((r >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (r & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (r >> 18));
    out += static_cast<char>(0x80 | ((r >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((r >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (r & 0x3F));
  }
}

}  // namespace dornic::platform
