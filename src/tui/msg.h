#pragma once
// Messages and commands of the model-update-view loop. A Msg holds one value
// of any type, shared and never changed; a Cmd is work the loop starts for
// the model: a callable run on a worker thread whose message (if any) goes
// to Update, or one of the runtime's own commands below.

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <typeinfo>
#include <variant>
#include <vector>

#include "platform/error.h"

namespace dornic::tui {

class Msg {
 public:
  Msg() = default;
  template <class T>
    requires(!std::is_same_v<std::decay_t<T>, Msg>)
  Msg(T value)  // NOLINT: any value is a message
      : value_(std::make_shared<const std::decay_t<T>>(std::move(value))), type_(&typeid(std::decay_t<T>)) {}

  // The value when it is a T, else nullptr.
  template <class T>
  const T* As() const {
    return value_ && *type_ == typeid(T) ? static_cast<const T*>(value_.get()) : nullptr;
  }
  template <class T>
  bool Is() const {
    return As<T>() != nullptr;
  }
  explicit operator bool() const { return value_ != nullptr; }

 private:
  std::shared_ptr<const void> value_;
  const std::type_info* type_ = nullptr;
};

using Clock = std::chrono::system_clock;
using Duration = std::chrono::milliseconds;

class Cmd;

namespace detail {
struct Work {
  std::function<Msg()> run;
};
struct BatchOf {
  std::vector<Cmd> cmds;
};
struct TimerOf {
  Duration after;
  std::function<Msg(Clock::time_point)> fire;
};
struct QuitOf {};
struct ClearScreenOf {};
struct ExecOf {
  std::vector<std::string> argv;
  std::function<Msg(platform::Error)> done;
};
// Bytes for the terminal, written by the loop between frames.
struct WriteOf {
  std::string bytes;
};
using CmdNode = std::variant<Work, BatchOf, TimerOf, QuitOf, ClearScreenOf, ExecOf, WriteOf>;
}  // namespace detail

class Cmd {
 public:
  Cmd() = default;  // none
  template <class F>
    requires std::is_invocable_r_v<Msg, F&>
  Cmd(F fn)  // NOLINT: a callable is a command
      : node_(std::make_shared<const detail::CmdNode>(detail::Work{std::function<Msg()>(std::move(fn))})) {}
  explicit Cmd(detail::CmdNode node) : node_(std::make_shared<const detail::CmdNode>(std::move(node))) {}

  explicit operator bool() const { return node_ != nullptr; }
  const detail::CmdNode* Node() const { return node_.get(); }

 private:
  std::shared_ptr<const detail::CmdNode> node_;
};

// The commands run together; none commands are dropped, no command left is
// none, and a batch of one is that command.
Cmd Batch(std::vector<Cmd> cmds);
// A message made from the firing time, once after the duration.
Cmd Timer(Duration after, std::function<Msg(Clock::time_point)> fire);
// Ends the program: nothing more reaches Update and pending timers are
// dropped; the program returns once the running commands have finished.
Cmd Quit();
// Clears the terminal and draws the next frame in full.
Cmd ClearScreen();
// Runs argv (the name looked up on PATH, no shell) with the terminal handed
// over, then takes it back; done gets no error, "exit status N" or why the
// program could not start.
Cmd Exec(std::vector<std::string> argv, std::function<Msg(platform::Error)> done);
// Asks the terminal to put the text on its clipboard (OSC 52).
Cmd SetClipboard(std::string_view text);
// Asks the terminal for its background colour (OSC 11); the answer arrives
// as a BackgroundColorMsg.
Cmd QueryBackgroundColor();

// The OSC 52 sequence that sets the clipboard to text.
std::string ClipboardSequence(std::string_view text);

}  // namespace dornic::tui
