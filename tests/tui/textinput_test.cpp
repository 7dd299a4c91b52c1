/*
 * Drives a TextInput with raw terminal bytes and checks its value, cursor and drawn view. The
 * bytes pass through a Decoder, whose messages go to Update one by one, so these tests depend on
 * key decoding as well as on editing. Focus must come first, because an input without it ignores
 * keys. The view tests compare exact bytes, including the reverse-video cell that marks the
 * cursor.
 */
#include "tui/textinput.h"

#include <gtest/gtest.h>

#include "tui/decoder.h"
#include "tui/events.h"

namespace dornic::tui {
namespace {

// Types the keys of a terminal byte string into the input.
void type(TextInput& in, std::string_view bytes) {
  Decoder d;
  auto msgs = d.Feed(bytes, {});
  // Feed can hold back a trailing ESC that might begin a longer sequence. Expiring at the feed
  // time plus the timeout releases it, and the released messages must follow the ones already
  // decoded.
  auto rest = d.Expire(Decoder::TimePoint{} + Decoder::EscTimeout);
  msgs.insert(msgs.end(), rest.begin(), rest.end());
  for (const Msg& m : msgs) in.Update(m);
}

// The cursor ends up after the last character of value, which the expected positions below rely
// on.
TextInput focused(std::string_view value, int width = 40) {
  TextInput in;
  in.SetWidth(width);
  in.SetValue(value);
  in.Focus();
  return in;
}

TEST(TextInput, EditsWithTheUsualKeys) {
  struct Case {
    std::string_view start, keys, want;
    std::size_t cursor;
  };
  // Word moves land on word starts going back: from 13 in "one two three", alt+b twice goes to 8,
  // then 4, and the typed ! leaves the cursor at 5. Some literals are split after \x1b because a
  // following b or f would be read as another hex digit.
  constexpr Case kCases[] = {
      {"", "abc", "abc", 3},
      {"abc", "\x7f", "ab", 2},
      {"abc", "\x1b[D\x1b[D\x7f", "bc", 0},
      {"abc", "\x01\x1b[3~", "bc", 0},        // ctrl+a, delete
      {"abc", "\x01X\x05Y", "XabcY", 5},      // ctrl+a, ctrl+e
      {"abc", "\x1b[H\x1b[C\x1b[C-", "ab-c", 3},  // home, right, right
      {"abc", "\x02\x02\x06Z", "abZc", 3},    // ctrl+b, ctrl+b, ctrl+f
      {"one two three", "\x1b" "b\x1b" "b!", "one !two three", 5},  // alt+b twice
      {"one two three", "\x01\x1b" "f!", "one! two three", 4},      // alt+f
      {"one two three", "\x17", "one two ", 8},   // ctrl+w
      {"one two  ", "\x17", "one ", 4},
      {"one two", "\x01\x1b[C\x0b", "o", 1},     // ctrl+k
      {"one two", "\x1b[D\x15", "o", 0},        // ctrl+u
      {"a", "\x1b[3~\x1b[C\x1b[C", "a", 1},      // delete at the end, right past it
      {"ab", "\x1b" "x", "ab", 2},               // alt+x types nothing
      {"ab", " ", "ab ", 3},
      {"\xe6\x97\xa5", "\x7f", "", 0},           // one character, however many bytes
  };
  for (const auto& c : kCases) {
    TextInput in = focused(c.start);
    type(in, c.keys);
    EXPECT_EQ(in.Value(), c.want) << c.start << " + " << testing::PrintToString(std::string(c.keys));
    EXPECT_EQ(in.Cursor(), c.cursor) << c.start;
  }
}

TEST(TextInput, KeepsInsertedTextOneLineWithoutControls) {
  struct Case {
    std::string_view in, want;
  };
  // A CRLF pair becomes one space, not two. Dropping ESC leaves the rest of its sequence as plain
  // text, hence a[31mb.
  constexpr Case kCases[] = {
      {"a\tb", "a b"},
      {"a\nb", "a b"},
      {"a\r\nb", "a b"},
      {"a\rb", "a b"},
      {"a\x1b[31mb", "a[31mb"},
      {"a\x07\x7f\xc2\x9b" "b", "ab"},
      {"\xe6\x97\xa5", "\xe6\x97\xa5"},
  };
  for (auto [in, want] : kCases) {
    TextInput input = focused("");
    input.Update(PasteMsg{std::string(in)});
    EXPECT_EQ(input.Value(), want) << testing::PrintToString(std::string(in));
    EXPECT_EQ(TextInput::Clean(in), want);
  }
  TextInput input = focused("");
  // The same cleaning must hold for a bracketed paste that arrives through the decoder: its
  // newline turns into a space.
  type(input, "\x1b[200~q\n\x1b[201~");
  EXPECT_EQ(input.Value(), "q ");
}

TEST(TextInput, IgnoresInputWhileBlurred) {
  TextInput in;
  in.SetValue("ab");
  type(in, "cd\x7f");
  EXPECT_EQ(in.Value(), "ab");
}

TEST(TextInput, ScrollsToKeepTheCursorInView) {
  TextInput in = focused("", 5);
  type(in, "abcdefgh");
  // Four characters and the cursor's cell.
  EXPECT_EQ(in.View(), "efgh\x1b[7m \x1b[m");
  type(in, "\x01");
  EXPECT_EQ(in.View(), "\x1b[7ma\x1b[mbcde");
  // Five moves right put the cursor on f at index 5. The five-cell window started at 0, so it
  // shifts by just one, to b.
  type(in, "\x1b[C\x1b[C\x1b[C\x1b[C\x1b[C");
  EXPECT_EQ(in.View(), "bcde\x1b[7mf\x1b[m");
  // Deleting at the end scrolls back so the field stays full.
  type(in, "\x05\x7f\x7f\x7f\x7f");
  // Four deletions leave abcd, which with the cursor's cell fills all five columns, so the window
  // starts at 0 again.
  EXPECT_EQ(in.View(), "abcd\x1b[7m \x1b[m");
}

TEST(TextInput, WidthOfOneShowsOnlyTheCursor) {
  TextInput in = focused("abc", 1);
  EXPECT_EQ(in.View(), "\x1b[7m \x1b[m");
  type(in, "\x1b[D");
  EXPECT_EQ(in.View(), "\x1b[7mc\x1b[m");
  // A width below one is raised to one, leaving room for the cursor.
  in.SetWidth(0);
  EXPECT_EQ(in.GetWidth(), 1);
}

TEST(TextInput, DrawsPromptPlaceholderAndCursorInTheirStyles) {
  TextInput in = focused("");
  in.prompt = "/ ";
  in.placeholder = "filter";
  TextInputStyles st;
  st.prompt = Style{}.Foreground(Color::Index(5));
  st.placeholder = Style{}.Faint();
  st.cursor = Color::Index(5);
  in.SetStyles(st);
  // The cursor covers the first placeholder letter, so f takes the cursor's reverse and colour
  // while the rest stays faint.
  EXPECT_EQ(in.View(), "\x1b[35m/ \x1b[m\x1b[7;35mf\x1b[m\x1b[2milter\x1b[m");
  type(in, "x");
  EXPECT_EQ(in.View(), "\x1b[35m/ \x1b[mx\x1b[7;35m \x1b[m");
}

}  // namespace
}  // namespace dornic::tui
