/*
 * Checks the decoder by feeding it raw terminal bytes and comparing the messages that come back,
 * flattened to one line of text by describe. The table tests go through decodeAll, which feeds a
 * whole input to a new Decoder and then lets the escape timeout pass. The later tests drive Feed,
 * Deadline and Expire themselves to cover split reads and waiting. Time is passed in as an
 * argument throughout, so nothing here sleeps or depends on a clock.
 */
#include "tui/decoder.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace dornic::tui {
namespace {

using namespace std::chrono_literals;
// The clock's epoch serves as the start; later moments are written as offsets from it.
const Decoder::TimePoint t0{};

// What the messages of one input are, one line each, for comparing tables.
std::string describe(const std::vector<Msg>& msgs) {
  std::string out;
  for (const Msg& m : msgs) {
    if (!out.empty()) out += " | ";
    if (auto* k = m.As<KeyMsg>()) {
      out += "key " + k->String();
    } else if (auto* mouse = m.As<MouseMsg>()) {
      // Indexed by the numeric value of the action, so the strings must stay in the order of the
      // enum's values. A new or moved action needs the same change here.
      static constexpr const char* kActions[] = {"press", "motion", "release", "wheel"};
      out += "mouse " + std::string(kActions[static_cast<int>(mouse->action)]) + " b" +
             std::to_string(static_cast<int>(mouse->button)) + " m" + std::to_string(mouse->mods) + " " +
             std::to_string(mouse->column) + "," + std::to_string(mouse->row);
    } else if (auto* p = m.As<PasteMsg>()) {
      out += "paste " + p->text;
    } else if (auto* r = m.As<ModeReportMsg>()) {
      out += "mode " + std::to_string(r->mode) + "=" + std::to_string(r->setting);
    } else if (auto* bg = m.As<BackgroundColorMsg>()) {
      out += bg->color ? "bg " + std::to_string(bg->color->r) + "," + std::to_string(bg->color->g) + "," +
                             std::to_string(bg->color->b)
                       : "bg none";
    } else {
      // A message of a kind not listed above still leaves a mark, so an unexpected one fails the
      // comparison instead of vanishing from the text.
      out += "?";
    }
  }
  return out;
}

std::string decodeAll(std::string_view in) {
  Decoder d;
  auto msgs = d.Feed(in, t0);
  // A lone ESC is held back by Feed because more bytes could follow. Expiring at exactly the
  // timeout releases it, so "\x1b" yields "key esc" rather than an empty line.
  auto rest = d.Expire(t0 + Decoder::EscTimeout);
  msgs.insert(msgs.end(), rest.begin(), rest.end());
  return describe(msgs);
}

struct Case {
  std::string_view in, want;
};

TEST(Decoder, NamesKeys) {
  // Literals such as "\x1b" "b" are split on purpose: b and f are hex digits, and joined to the
  // escape they would become part of its number.
  constexpr Case kCases[] = {
      {"q", "key q"},
      {"R", "key R"},
      {"?", "key ?"},
      {"1", "key 1"},
      {" ", "key space"},
      {"\xc3\xa9", "key \xc3\xa9"},
      {"\r", "key enter"},
      {"\t", "key tab"},
      {"\x7f", "key backspace"},
      {"\x1b", "key esc"},
      {"\x01", "key ctrl+a"},
      {"\x03", "key ctrl+c"},
      {"\x04", "key ctrl+d"},
      {"\x0c", "key ctrl+l"},
      {"\x15", "key ctrl+u"},
      {"\x17", "key ctrl+w"},
      {"\x1c", "key ctrl+\\"},
      {"\x1b[A", "key up"},
      {"\x1b[B", "key down"},
      {"\x1b[C", "key right"},
      {"\x1b[D", "key left"},
      {"\x1bOA", "key up"},
      {"\x1b[H", "key home"},
      {"\x1b[F", "key end"},
      {"\x1b[1~", "key home"},
      {"\x1b[4~", "key end"},
      {"\x1b[5~", "key pgup"},
      {"\x1b[6~", "key pgdown"},
      {"\x1b[3~", "key delete"},
      {"\x1b[2~", "key insert"},
      {"\x1b[Z", "key shift+tab"},
      {"\x1b[1;5A", "key ctrl+up"},
      {"\x1b[1;3D", "key alt+left"},
      {"\x1b[3;5~", "key ctrl+delete"},
      {"\x1bOP", "key f1"},
      {"\x1b[15~", "key f5"},
      {"\x1b[24~", "key f12"},
      {"\x1b" "b", "key alt+b"},
      {"\x1b" "f", "key alt+f"},
      {"\x1b\x7f", "key alt+backspace"},
      {"\x1b\x1b[A", "key alt+up"},
      {"\x1b[97;5u", "key ctrl+a"},
      {"\x1b[13u", "key enter"},
      {"\x1b[114;2:3u", ""},  // a key release is no key
  };
  for (auto [in, want] : kCases) EXPECT_EQ(decodeAll(in), want) << testing::PrintToString(std::string(in));
  // Kept out of the table because a string_view built from a bare literal stops at the first NUL
  // and would be empty; the length is given explicitly.
  EXPECT_EQ(decodeAll(std::string_view("\0", 1)), "key ctrl+space");
}

TEST(Decoder, ReportsCodesAndText) {
  Decoder d;
  // Three keys in one read: a plain R, then code 114 (r) with shifted code 82 (R) and modifier 2,
  // which is 1 plus shift, then code 97 (a) with modifier 1, meaning none, and event type 2, a
  // repeat.
  auto msgs = d.Feed("R\x1b[114:82;2u\x1b[97;1:2u", t0);
  ASSERT_EQ(msgs.size(), 3u);
  const auto* legacy = msgs[0].As<KeyMsg>();
  EXPECT_EQ(legacy->code, U'r');
  EXPECT_EQ(legacy->shiftedCode, U'R');
  EXPECT_EQ(legacy->mods, ModShift);
  const auto* kitty = msgs[1].As<KeyMsg>();
  // The sequence carries no text field, so the text has to come from the shifted code.
  EXPECT_EQ(kitty->text, "R");
  EXPECT_EQ(kitty->String(), "R");
  EXPECT_EQ(kitty->shiftedCode, U'R');
  EXPECT_TRUE(msgs[2].As<KeyMsg>()->isRepeat);
  EXPECT_EQ(msgs[2].As<KeyMsg>()->String(), "a");
}

TEST(Decoder, ReadsSgrMouse) {
  // Columns and rows count from 1 on the wire and from 0 in the message, so 10;5 becomes 9,4. The
  // first number adds flags to the button: 80 is 64 (wheel) plus 16 (ctrl), giving b4 m4, and 35
  // is 32 (motion) plus 3 (no button), giving b0. The X10 form adds 32 to each value, so a space
  // is 0 and "!" is 1.
  constexpr Case kCases[] = {
      {"\x1b[<0;1;1M", "mouse press b1 m0 0,0"},
      {"\x1b[<0;10;5m", "mouse release b1 m0 9,4"},
      {"\x1b[<2;3;4M", "mouse press b3 m0 2,3"},
      {"\x1b[<1;3;4M", "mouse press b2 m0 2,3"},
      {"\x1b[<32;7;8M", "mouse motion b1 m0 6,7"},
      {"\x1b[<35;7;8M", "mouse motion b0 m0 6,7"},
      {"\x1b[<64;2;2M", "mouse wheel b4 m0 1,1"},
      {"\x1b[<65;2;2M", "mouse wheel b5 m0 1,1"},
      {"\x1b[<4;1;1M", "mouse press b1 m1 0,0"},
      {"\x1b[<8;1;1M", "mouse press b1 m2 0,0"},
      {"\x1b[<16;1;1M", "mouse press b1 m4 0,0"},
      {"\x1b[<80;1;1M", "mouse wheel b4 m4 0,0"},
      {"\x1b[M !!", "mouse press b1 m0 0,0"},  // the old X10 form
  };
  for (auto [in, want] : kCases) EXPECT_EQ(decodeAll(in), want) << testing::PrintToString(std::string(in));
}

TEST(Decoder, TakesTerminalAnswersWhole) {
  // Colour parts have one to four hex digits and are scaled by their own width: a single 8 is 8 *
  // 255 / 15 = 136, while 80 is 128. For 800 the result lies just above 127.5 and 128 is expected.
  constexpr Case kCases[] = {
      {"\x1b[?2027;1$y", "mode 2027=1"},
      {"\x1b[?2026;2$y", "mode 2026=2"},
      {"\x1b[?2027;0$y", "mode 2027=0"},
      {"\x1b]11;rgb:ffff/ffff/ffff\a", "bg 255,255,255"},
      {"\x1b]11;rgb:ffff/ffff/ffff\x1b\\", "bg 255,255,255"},
      {"\x1b]11;rgb:1e1e/2020/3030\x1b\\", "bg 30,32,48"},
      {"\x1b]11;rgb:f/8/0\a", "bg 255,136,0"},
      {"\x1b]11;rgb:80/ff/00\a", "bg 128,255,0"},
      {"\x1b]11;rgb:800/fff/000\a", "bg 128,255,0"},
      {"\x1b]11;rgba:0000/0000/0000/ffff\a", "bg 0,0,0"},
      {"\x1b]11;bogus\a", "bg none"},
      // Answers between keys stay answers, and the keys stay keys.
      {"a\x1b[?2027;1$yb", "key a | mode 2027=1 | key b"},
      {"\x1b\x1b[?2027;2$y", "key esc | mode 2027=2"},
      // Unknown sequences are dropped whole.
      {"\x1b[?1;2cq", "key q"},
      {"\x1b]10;rgb:0/0/0\aq", "key q"},
      {"\x1bP>|xterm\x1b\\q", "key q"},
      {"\x1b_x\x1b\\q", "key q"},
      {"\x1b[I\x1b[Oq", "key q"},
      {"\x1b[99xq", "key q"},
  };
  for (auto [in, want] : kCases) EXPECT_EQ(decodeAll(in), want) << testing::PrintToString(std::string(in));
}

TEST(Decoder, KeepsPastedTextWhole) {
  constexpr Case kCases[] = {
      {"\x1b[200~q\x1b[201~", "paste q"},
      {"\x1b[200~a\x1b[Ab\r\nc\x1b[201~x", "paste a\x1b[Ab\r\nc | key x"},
      {"\x1b[200~\x1b\x1b[201~", "paste \x1b"},
  };
  for (auto [in, want] : kCases) EXPECT_EQ(decodeAll(in), want) << testing::PrintToString(std::string(in));
}

TEST(Decoder, JoinsSplitReads) {
  const std::string inputs[] = {
      "\x1b[?2027;1$y", "\x1b]11;rgb:ffff/0000/0000\x1b\\", "\x1b[<0;12;3M", "\x1b[1;5A", "\xe6\x97\xa5",
      "\x1b[200~pasted \x1b text\x1b[201~", "\x1b[114:82;2u",
  };
  for (const std::string& in : inputs) {
    const std::string whole = decodeAll(in);
    // Tries each inner cut, including those inside a UTF-8 character or between the ESC and the
    // backslash of a terminator. Expire is not called, so the second Feed alone must complete the
    // message.
    for (std::size_t cut = 1; cut < in.size(); ++cut) {
      Decoder d;
      auto msgs = d.Feed(in.substr(0, cut), t0);
      auto more = d.Feed(in.substr(cut), t0 + 10ms);
      msgs.insert(msgs.end(), more.begin(), more.end());
      EXPECT_EQ(describe(msgs), whole) << testing::PrintToString(in) << " cut at " << cut;
    }
  }
}

TEST(Decoder, LoneEscWaitsForTheTimeout) {
  Decoder d;
  EXPECT_TRUE(d.Feed("\x1b", t0).empty());
  ASSERT_TRUE(d.Deadline());
  EXPECT_EQ(*d.Deadline(), t0 + Decoder::EscTimeout);
  // The literal 49 and 50 ms fix the length of the timeout and show that its end is inclusive; a
  // changed EscTimeout needs these changed too.
  EXPECT_TRUE(d.Expire(t0 + 49ms).empty());
  EXPECT_EQ(describe(d.Expire(t0 + 50ms)), "key esc");
  EXPECT_FALSE(d.Deadline());

  // A byte before the timeout makes it alt and that key.
  Decoder alt;
  EXPECT_TRUE(alt.Feed("\x1b", t0).empty());
  EXPECT_EQ(describe(alt.Feed("x", t0 + 20ms)), "key alt+x");

  // An unfinished paste waits for its end, however long.
  Decoder paste;
  EXPECT_TRUE(paste.Feed("\x1b[200~abc", t0).empty());
  // No deadline means there is nothing to time out, so Expire must return nothing even an hour
  // later and must keep the text collected so far.
  EXPECT_FALSE(paste.Deadline());
  EXPECT_TRUE(paste.Expire(t0 + 1h).empty());
  EXPECT_EQ(describe(paste.Feed("\x1b[201~", t0 + 2h)), "paste abc");

  // ESC "[" with nothing after it is alt+[ once the time is up.
  Decoder bracket;
  EXPECT_TRUE(bracket.Feed("\x1b[", t0).empty());
  EXPECT_EQ(describe(bracket.Expire(t0 + 60ms)), "key alt+[");
}

}  // namespace
}  // namespace dornic::tui
