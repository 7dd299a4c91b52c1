/*
 * Turns raw terminal bytes into key, mouse, paste and answer messages, one step at a time. Decoder
 * keeps unconsumed bytes in pending_; decode runs one() over them from the front, and each step
 * tells how many bytes it took, with zero meaning that the rest must wait. Bytes starting with ESC
 * go through escape, which finds where the sequence ends before csi, ss3 or osc reads its
 * contents. Feed decodes with final false, so a cut-off sequence stays for the next call, while
 * Expire decodes with final true once the deadline has passed, so that a held ESC is settled as a
 * key.
 */
#include "tui/decoder.h"

#include <charconv>

#include "platform/path.h"

namespace dornic::tui {
namespace {

constexpr std::string_view kPasteStart = "\x1b[200~";
constexpr std::string_view kPasteEnd = "\x1b[201~";

// What one step of decoding gives: the bytes taken (0: more are needed) and
// the message, if any (a dropped sequence takes bytes and gives none).
struct Step {
  std::size_t taken = 0;
  Msg msg;
};

KeyMsg key(char32_t code, unsigned mods = 0) {
  KeyMsg k;
  k.code = code;
  k.baseCode = code;
  k.mods = mods;
  return k;
}

// A key that types a character: upper-case letters are shift and the letter.
KeyMsg typed(char32_t r, std::string_view bytes) {
  // The text keeps the bytes as they came while the code is folded to lower case: "A" gives code
  // 'a', shiftedCode 'A', ModShift and text "A". Only ASCII capitals are folded; other characters
  // keep their own code point and no modifier.
  KeyMsg k = key(r);
  k.text = std::string(bytes);
  if (r >= 'A' && r <= 'Z') {
    k.code = r - 'A' + 'a';
    k.baseCode = k.code;
    k.shiftedCode = r;
    k.mods = ModShift;
  }
  return k;
}

// Takes bytes below 0x20 and 0x7f. The named cases must come before the letter range, because tab
// (0x09) and enter (0x0d) lie inside it and would otherwise read as ctrl+i and ctrl+m.
KeyMsg control(unsigned char b) {
  switch (b) {
    case 0x00: return key(KeySpace, ModCtrl);
    case '\t': return key(KeyTab);
    case '\r': return key(KeyEnter);
    case 0x1b: return key(KeyEsc);
    case 0x7f: return key(KeyBackspace);
    default: break;
  }
  // Control bytes number the letters from 1: 0x03 gives 3 - 1 + 'a', which is ctrl+c.
  if (b >= 0x01 && b <= 0x1a) return key(b - 1 + 'a', ModCtrl);
  return key(b - 0x1c + '\\', ModCtrl);  // 0x1c-0x1f: ctrl+\ ] ^ _
}

// The numbers of a parameter string "1;5" (an empty one is 0); sub-parameters
// after ":" are kept in sub.
struct Params {
  std::vector<int> n;
  std::vector<std::vector<int>> sub;
  // An omitted parameter and an explicit 0 both read as the fallback, and an index past the end is
  // allowed.
  int at(std::size_t i, int fallback = 0) const { return i < n.size() && n[i] != 0 ? n[i] : fallback; }
};

// Gives n and sub the same length and at least one entry each, so n[0] and sub[0] exist even for
// an empty string. "97:65;2" gives n = {97, 2} and sub = {{65}, {}}.
Params parseParams(std::string_view p) {
  Params out;
  out.n.push_back(0);
  out.sub.emplace_back();
  bool inSub = false;
  for (char c : p) {
    if (c == ';') {
      out.n.push_back(0);
      out.sub.emplace_back();
      inSub = false;
    } else if (c == ':') {
      out.sub.back().push_back(0);
      inSub = true;
    } else if (c >= '0' && c <= '9') {
      int& v = inSub ? out.sub.back().back() : out.n.back();
      // Further digits are ignored once the value reaches a million, so it stays below ten million
      // and long input cannot overflow the int.
      if (v < 1000000) v = v * 10 + (c - '0');
    }
  }
  return out;
}

// The parameter is the modifier bits plus one: 5 becomes 4, which is ModCtrl. Absent, 0 and 1 all
// mean no modifier.
unsigned modsOf(int param) { return param > 1 ? static_cast<unsigned>(param - 1) : 0; }

Msg tildeKey(const Params& p) {
  char32_t code = 0;
  switch (p.at(0)) {
    case 1: case 7: code = KeyHome; break;
    case 2: code = KeyInsert; break;
    case 3: code = KeyDelete; break;
    case 4: case 8: code = KeyEnd; break;
    case 5: code = KeyPgUp; break;
    case 6: code = KeyPgDown; break;
    // The numbering has gaps at 16 and 22, so the function keys need three runs, each relying on
    // consecutive KeyF codes: 15 is F5, 17 is F6 and 23 is F11.
    case 11: case 12: case 13: case 14: case 15: code = KeyF1 + (p.at(0) - 11); break;
    case 17: case 18: case 19: case 20: case 21: code = KeyF6 + (p.at(0) - 17); break;
    case 23: case 24: code = KeyF11 + (p.at(0) - 23); break;
    case 27:  // modifyOtherKeys: 27 ; mods ; code ~
      if (p.n.size() >= 3 && p.n[2] > 0) return key(static_cast<char32_t>(p.n[2]), modsOf(p.at(1)));
      return {};
    default: return {};
  }
  return key(code, modsOf(p.at(1)));
}

Msg letterKey(char final, const Params& p) {
  char32_t code = 0;
  unsigned mods = modsOf(p.at(1));
  switch (final) {
    case 'A': code = KeyUp; break;
    case 'B': code = KeyDown; break;
    case 'C': code = KeyRight; break;
    case 'D': code = KeyLeft; break;
    case 'E': code = KeyBegin; break;
    case 'F': code = KeyEnd; break;
    case 'H': code = KeyHome; break;
    case 'P': code = KeyF1; break;
    case 'Q': code = KeyF2; break;
    case 'R': code = KeyF3; break;
    case 'S': code = KeyF4; break;
    // Final Z is the back-tab, so shift is added to whatever modifiers the parameters carry.
    case 'Z': code = KeyTab; mods |= ModShift; break;
    default: return {};
  }
  return key(code, mods);
}

// CSI code[:shifted[:base]] ; mods[:event] ; text u
Msg kittyKey(const Params& p) {
  const int code = p.at(0);
  if (code <= 0) return {};
  KeyMsg k = key(static_cast<char32_t>(code), modsOf(p.at(1)));
  // For "97:65;2u" the code is 'a', shiftedCode is 'A' and the modifier is shift; with no third
  // parameter the text below becomes "A".
  if (!p.sub[0].empty()) k.shiftedCode = static_cast<char32_t>(p.sub[0][0]);
  if (p.sub[0].size() > 1) k.baseCode = static_cast<char32_t>(p.sub[0][1]);
  // The event type is a sub-parameter of the modifiers, as in "97;1:3u" for a release; without one
  // the event counts as a press.
  const int event = p.sub.size() > 1 && !p.sub[1].empty() ? p.sub[1][0] : 1;
  if (event == 3) return {};  // releases are not reported as keys
  k.isRepeat = event == 2;
  switch (code) {
    case 13: k.code = KeyEnter; break;
    case 9: k.code = KeyTab; break;
    case 27: k.code = KeyEsc; break;
    case 127: k.code = KeyBackspace; break;
    default: break;
  }
  // The typed text: the third parameter's code points, else the character
  // itself when no modifier other than shift is held.
  if (p.n.size() > 2) {
    platform::AppendRune(k.text, static_cast<char32_t>(p.n[2]));
    for (int r : p.sub[2]) platform::AppendRune(k.text, static_cast<char32_t>(r));
  } else if ((k.mods & ~ModShift) == 0 && code >= 0x20 && code != 127 && code < 0xE000) {
    platform::AppendRune(k.text, k.shiftedCode && (k.mods & ModShift) ? k.shiftedCode : k.code);
  }
  return k;
}

// Takes 1-based cells and a button value made of bit fields: the low two bits pick the button, 4,
// 8 and 16 are modifiers, 32 is motion, and 64 and 128 select other button sets. For example 48 is
// 16 + 32 + 0, a ctrl drag with the left button.
MouseMsg mouseOf(int b, int x, int y, bool release) {
  MouseMsg m;
  m.column = x - 1;
  m.row = y - 1;
  if (b & 4) m.mods |= ModShift;
  if (b & 8) m.mods |= ModAlt;
  if (b & 16) m.mods |= ModCtrl;
  const int low = b & 3;
  // A wheel turn returns early, so its action is Wheel even when the caller passes release.
  if (b & 64) {
    static constexpr MouseButton kWheel[] = {MouseButton::WheelUp, MouseButton::WheelDown, MouseButton::WheelLeft,
                                             MouseButton::WheelRight};
    m.button = kWheel[low];
    m.action = MouseAction::Wheel;
    return m;
  }
  if (b & 128) {
    m.button = low == 0 ? MouseButton::Backward : low == 1 ? MouseButton::Forward : MouseButton::None;
  } else {
    static constexpr MouseButton kButtons[] = {MouseButton::Left, MouseButton::Middle, MouseButton::Right,
                                               MouseButton::None};
    m.button = kButtons[low];
  }
  m.action = release ? MouseAction::Release : (b & 32) ? MouseAction::Motion : MouseAction::Press;
  return m;
}

// Picks the reader by parameters, intermediates and final byte. The marked forms, '<' for mouse
// reports and '$' before y for mode reports, are tested first because the check after them
// discards private markers and intermediates.
Msg csi(std::string_view params, std::string_view inter, char final) {
  if (!params.empty() && params[0] == '<' && (final == 'M' || final == 'm') && inter.empty()) {
    const Params p = parseParams(params.substr(1));
    if (p.n.size() != 3) return {};
    return mouseOf(p.n[0], p.n[1], p.n[2], final == 'm');
  }
  if (final == 'y' && inter == "$") {
    const Params p = parseParams(params.starts_with('?') ? params.substr(1) : params);
    if (p.n.size() != 2) return {};
    return ModeReportMsg{p.n[0], p.n[1]};
  }
  if (!inter.empty() || (!params.empty() && (params[0] < '0' || params[0] > ';'))) return {};
  const Params p = parseParams(params);
  if (final == '~') return tildeKey(p);
  if (final == 'u') return kittyKey(p);
  return letterKey(final, p);
}

Msg ss3(char c) {
  switch (c) {
    case 'A': case 'B': case 'C': case 'D': case 'E': case 'F': case 'H':
    case 'P': case 'Q': case 'R': case 'S':
      // These sequences carry no parameters, so an empty Params yields the key without modifiers.
      return letterKey(c, {});
    default:
      return {};
  }
}

int hexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// One channel of 1 to 4 hexadecimal digits, scaled to 8 bits.
std::optional<std::uint8_t> channel(std::string_view digits) {
  if (digits.empty() || digits.size() > 4) return std::nullopt;
  unsigned v = 0;
  for (char c : digits) {
    const int d = hexValue(c);
    if (d < 0) return std::nullopt;
    v = v * 16 + static_cast<unsigned>(d);
  }
  // The largest value for this many digits, so that full scale maps to 255 whatever the width.
  // Adding half of it rounds to nearest: "8" gives (8 * 255 + 7) / 15 = 136, and "f" gives 255.
  const unsigned max = (1u << (4 * digits.size())) - 1;
  return static_cast<std::uint8_t>((v * 255 + max / 2) / max);
}

// "rgb:r/g/b" (or "rgba:r/g/b/a") with 1 to 4 hex digits per channel.
std::optional<Color> colorAnswer(std::string_view answer) {
  std::size_t want = 3;
  if (answer.starts_with("rgb:")) {
    answer.remove_prefix(4);
  } else if (answer.starts_with("rgba:")) {
    answer.remove_prefix(5);
    want = 4;
  } else if (answer.starts_with('#')) {
    const Color c = Color::Parse(answer);
    if (c.kind == Color::Kind::RGB) return c;
    return std::nullopt;
  } else {
    return std::nullopt;
  }
  std::uint8_t rgb[4] = {};
  for (std::size_t i = 0; i < want; ++i) {
    const std::size_t slash = answer.find('/');
    const auto part = answer.substr(0, slash);
    auto v = channel(part);
    // Each channel must parse, the alpha of "rgba:" included, though the alpha is not part of the
    // result.
    if (!v) return std::nullopt;
    rgb[i] = *v;
    if (i + 1 < want && slash == std::string_view::npos) return std::nullopt;
    answer = slash == std::string_view::npos ? std::string_view() : answer.substr(slash + 1);
  }
  if (!answer.empty()) return std::nullopt;
  return Color::RGB(rgb[0], rgb[1], rgb[2]);
}

Msg osc(std::string_view body) {
  // A colour that cannot be read still yields a message, holding nullopt, so the receiver learns
  // that an answer came. Other OSC strings give no message.
  if (body.starts_with("11;")) return BackgroundColorMsg{colorAnswer(body.substr(3))};
  return {};
}

// Where a string sequence that starts at s[0] ends (after BEL or ST), or 0.
std::size_t stringEnd(std::string_view s) {
  // Starts after the two-byte introducer. An ESC that is the last byte does not end the string
  // yet, since its backslash may still be on the way.
  for (std::size_t i = 2; i < s.size(); ++i) {
    if (s[i] == '\a') return i + 1;
    if (s[i] == '\x1b' && i + 1 < s.size() && s[i + 1] == '\\') return i + 2;
  }
  return 0;
}

// Declared ahead because altKey decodes what follows its ESC through one, which itself leads back
// through escape. s must not be empty; final says that no more bytes are awaited.
Step one(std::string_view s, bool final);

// ESC followed by a key: that key with alt.
Step altKey(std::string_view s, bool final) {
  Step inner = one(s.substr(1), final);
  if (inner.taken == 0) {
    if (!final) return {};
    return {1, key(KeyEsc)};
  }
  if (auto* k = inner.msg.As<KeyMsg>()) {
    KeyMsg alt = *k;
    alt.mods |= ModAlt;
    // A key held with alt types nothing, so the text goes and String gives "alt+a" instead of "a".
    alt.text.clear();
    return {inner.taken + 1, alt};
  }
  // What follows is not a key, so ESC stands alone and takes one byte; the rest is decoded again
  // in the next step.
  return {1, key(KeyEsc)};
}

Step escape(std::string_view s, bool final) {
  if (s.size() == 1) return final ? Step{1, key(KeyEsc)} : Step{};
  const char intro = s[1];
  if (intro == '[') {
    if (s.starts_with(kPasteStart)) {
      const std::size_t end = s.find(kPasteEnd, kPasteStart.size());
      // Holds even when final is true: a paste is neither cut short by time nor turned into keys.
      if (end == std::string_view::npos) return {};
      return {end + kPasteEnd.size(),
              PasteMsg{std::string(s.substr(kPasteStart.size(), end - kPasteStart.size()))}};
    }
    // The marker itself may arrive in pieces; waiting here keeps its beginning from being read as
    // another sequence.
    if (kPasteStart.starts_with(s) && !final) return {};
    if (s.size() >= 3 && s[2] == 'M') {  // X10 mouse: three bytes after CSI M
      if (s.size() < 6) return final ? Step{s.size(), {}} : Step{};
      // Each byte is sent with 32 added, so a column byte of 33 means column 1, which mouseOf
      // turns into 0.
      const int b = static_cast<unsigned char>(s[3]) - 32, x = static_cast<unsigned char>(s[4]) - 32,
                y = static_cast<unsigned char>(s[5]) - 32;
      return {6, mouseOf(b, x, y, (b & 3) == 3 && !(b & 64))};
    }
    std::size_t i = 2;
    while (i < s.size() && s[i] >= 0x30 && s[i] <= 0x3f) ++i;
    const std::size_t interStart = i;
    while (i < s.size() && s[i] >= 0x20 && s[i] <= 0x2f) ++i;
    if (i == s.size()) {
      if (!final) return {};
      // With only ESC and '[' there was no sequence after all, so it becomes alt+[; anything
      // longer is an unfinished sequence and is dropped.
      return s.size() == 2 ? altKey(s, true) : Step{s.size(), {}};
    }
    const auto b = static_cast<unsigned char>(s[i]);
    // The offending byte is not taken, since it may begin something new: in ESC [ 1 ESC [ A the
    // first three bytes go and the up key still arrives.
    if (b < 0x40 || b > 0x7e) return {i, {}};  // broken off: drop what came
    return {i + 1, csi(s.substr(2, interStart - 2), s.substr(interStart, i - interStart), s[i])};
  }
  if (intro == 'O') {
    if (s.size() < 3) return final ? altKey(s, true) : Step{};
    return {3, ss3(s[2])};
  }
  if (intro == ']' || intro == 'P' || intro == '_' || intro == '^' || intro == 'X') {
    const std::size_t end = stringEnd(s);
    if (end == 0) {
      if (!final) return {};
      return s.size() == 2 ? altKey(s, true) : Step{s.size(), {}};
    }
    if (intro != ']') return {end, {}};
    // The terminator is one byte for BEL and two for ST, and neither belongs to the body.
    const std::size_t bodyEnd = s[end - 1] == '\a' ? end - 1 : end - 2;
    return {end, osc(s.substr(2, bodyEnd - 2))};
  }
  return altKey(s, final);
}

Step one(std::string_view s, bool final) {
  const auto b = static_cast<unsigned char>(s[0]);
  if (b == 0x1b) return escape(s, final);
  if (b < 0x20 || b == 0x7f) return {1, control(b)};
  if (b < 0x80) return {1, typed(b, s.substr(0, 1))};
  // A multi-byte character, possibly cut off by the read.
  const std::size_t need = b >= 0xf0 ? 4 : b >= 0xe0 ? 3 : b >= 0xc0 ? 2 : 1;
  // Waits only while the bytes so far could still form the character. If one of them is no
  // continuation byte, decoding goes on at once, the bad lead byte is dropped and the byte after
  // it gets its own step.
  if (s.size() < need && !final) {
    bool continues = true;
    for (std::size_t i = 1; i < s.size(); ++i)
      if ((static_cast<unsigned char>(s[i]) & 0xc0) != 0x80) continues = false;
    if (continues) return {};
  }
  auto [r, size] = platform::DecodeRune(s);
  if (r == platform::RuneError && size == 1) return {1, {}};  // an invalid byte is dropped
  KeyMsg k = typed(r, s.substr(0, size));
  return {size, k};
}

}  // namespace

std::string KeyMsg::String() const {
  // A blank falls through to the name "space", which stays visible in a key name. Shift with a
  // letter that typed "A" gives "A", not "shift+a".
  if (!text.empty() && text != " ") return text;
  std::string name;
  if (mods & ModCtrl) name += "ctrl+";
  if (mods & ModAlt) name += "alt+";
  if (mods & ModShift) name += "shift+";
  if (mods & ModMeta) name += "meta+";
  static constexpr std::string_view kNames[] = {"up",   "down",  "right", "left",   "home", "end", "pgup",
                                                "pgdown", "insert", "delete", "begin", "f1",  "f2",  "f3",
                                                "f4",   "f5",    "f6",    "f7",     "f8",   "f9",  "f10",
                                                "f11",  "f12"};
  switch (code) {
    case KeyBackspace: return name + "backspace";
    case KeyTab: return name + "tab";
    case KeyEnter: return name + "enter";
    case KeyEsc: return name + "esc";
    case KeySpace: return name + "space";
    default: break;
  }
  // kNames must follow the order of KeyCode from KeyUp to KeyF12, as the offset is the index.
  // Those codes start above the last Unicode code point, so no character lands in this range.
  if (code >= KeyUp && code <= KeyF12) return name + std::string(kNames[code - KeyUp]);
  platform::AppendRune(name, code);
  return name;
}

std::vector<Msg> Decoder::decode(bool final) {
  std::vector<Msg> out;
  std::size_t i = 0;
  while (i < pending_.size()) {
    Step step = one(std::string_view(pending_).substr(i), final);
    // Bytes from here on stay in pending_ and are decoded again from their start on the next call.
    if (step.taken == 0) break;
    i += step.taken;
    if (step.msg) out.push_back(std::move(step.msg));
  }
  pending_.erase(0, i);
  return out;
}

std::vector<Msg> Decoder::Feed(std::string_view bytes, TimePoint now) {
  pending_.append(bytes);
  // An empty feed leaves the time alone, so it does not put off the deadline of the bytes held
  // back.
  if (!bytes.empty()) last_ = now;
  return decode(false);
}

std::optional<Decoder::TimePoint> Decoder::Deadline() const {
  // Only a complete start marker lifts the deadline; a partial one such as ESC [ 2 0 still
  // expires.
  if (pending_.empty() || std::string_view(pending_).starts_with(kPasteStart)) return std::nullopt;
  return last_ + EscTimeout;
}

std::vector<Msg> Decoder::Expire(TimePoint now) {
  const auto deadline = Deadline();
  if (!deadline || now < *deadline) return {};
  return decode(true);
}

}  // namespace dornic::tui
