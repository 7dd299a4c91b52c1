#pragma once
// The messages the terminal sends: keys, mouse, pasted text, window sizes and
// the terminal's answers to the runtime's queries.

#include <cstdint>
#include <optional>
#include <string>

#include "tui/style.h"

namespace dornic::tui {

// Modifier bits, as the terminal encodes them (one less than the parameter).
enum Mod : unsigned {
  ModShift = 1,
  ModAlt = 2,
  ModCtrl = 4,
  ModMeta = 8,
};

// Codes of keys that are no character; characters use their code point.
enum KeyCode : char32_t {
  KeyBackspace = 0x7F,
  KeyTab = '\t',
  KeyEnter = '\r',
  KeyEsc = 0x1B,
  KeySpace = ' ',
  KeyUp = 0x110000,
  KeyDown,
  KeyRight,
  KeyLeft,
  KeyHome,
  KeyEnd,
  KeyPgUp,
  KeyPgDown,
  KeyInsert,
  KeyDelete,
  KeyBegin,
  KeyF1,
  KeyF2,
  KeyF3,
  KeyF4,
  KeyF5,
  KeyF6,
  KeyF7,
  KeyF8,
  KeyF9,
  KeyF10,
  KeyF11,
  KeyF12,
};

struct KeyMsg {
  std::string text;  // what the key typed; empty for keys that type nothing
  unsigned mods = 0;
  char32_t code = 0;
  char32_t shiftedCode = 0;  // with shift held, where the terminal tells
  char32_t baseCode = 0;     // on the standard layout, where the terminal tells
  bool isRepeat = false;

  // The key's name: its text when that is not empty and not a single blank,
  // else the keystroke: "ctrl+", "alt+", "shift+" before "enter", "up",
  // "a" and so on.
  std::string String() const;
};

enum class MouseButton : std::uint8_t {
  None,
  Left,
  Middle,
  Right,
  WheelUp,
  WheelDown,
  WheelLeft,
  WheelRight,
  Backward,
  Forward,
};

enum class MouseAction : std::uint8_t { Press, Motion, Release, Wheel };

struct MouseMsg {
  int column = 0, row = 0;  // 0-based cells
  MouseButton button = MouseButton::None;
  unsigned mods = 0;
  MouseAction action = MouseAction::Press;
};

struct PasteMsg {
  std::string text;
};

// A DECRQM answer: the mode and its setting (0 not recognised, 1 set,
// 2 reset, 3 permanently set, 4 permanently reset).
struct ModeReportMsg {
  int mode = 0;
  int setting = 0;
};

// The answer to QueryBackgroundColor: the colour, or none when the terminal
// gave one it could not say.
struct BackgroundColorMsg {
  std::optional<Color> color;
};

struct WindowSizeMsg {
  int width = 0, height = 0;
};

}  // namespace dornic::tui
