/*
 * Builds the commands a model hands back to the loop. Arguments are packed into a detail node held
 * by a Cmd, and the loop picks its start overload by that node's type, so nothing is run or
 * written here.
 */
#include "tui/msg.h"

namespace dornic::tui {
namespace {

// Reads three bytes as 24 bits and cuts them into four 6-bit digits, padding a short tail. "Hi"
// becomes 0x486900, digits 18, 6 and 36, so "SGk=".
std::string base64(std::string_view in) {
  static constexpr char kDigits[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  out.reserve((in.size() + 2) / 3 * 4);
  std::size_t i = 0;
  for (; i + 2 < in.size(); i += 3) {
    const unsigned v = (static_cast<unsigned char>(in[i]) << 16) | (static_cast<unsigned char>(in[i + 1]) << 8) |
                       static_cast<unsigned char>(in[i + 2]);
    out += kDigits[(v >> 18) & 63];
    out += kDigits[(v >> 12) & 63];
    out += kDigits[(v >> 6) & 63];
    out += kDigits[v & 63];
  }
  if (i + 1 == in.size()) {
    const unsigned v = static_cast<unsigned char>(in[i]) << 16;
    out += kDigits[(v >> 18) & 63];
    out += kDigits[(v >> 12) & 63];
    out += "==";
  } else if (i + 2 == in.size()) {
    const unsigned v = (static_cast<unsigned char>(in[i]) << 16) | (static_cast<unsigned char>(in[i + 1]) << 8);
    out += kDigits[(v >> 18) & 63];
    out += kDigits[(v >> 12) & 63];
    out += kDigits[(v >> 6) & 63];
    out += '=';
  }
  return out;
}

}  // namespace

Cmd Batch(std::vector<Cmd> cmds) {
  // Filtered before counting, so none, a, none comes back as a itself.
  std::erase_if(cmds, [](const Cmd& c) { return !c; });
  if (cmds.empty()) return {};
  if (cmds.size() == 1) return cmds.front();
  return Cmd(detail::BatchOf{std::move(cmds)});
}

Cmd Timer(Duration after, std::function<Msg(Clock::time_point)> fire) {
  return Cmd(detail::TimerOf{after, std::move(fire)});
}

Cmd Quit() { return Cmd(detail::QuitOf{}); }

Cmd ClearScreen() { return Cmd(detail::ClearScreenOf{}); }

Cmd Exec(std::vector<std::string> argv, std::function<Msg(platform::Error)> done) {
  return Cmd(detail::ExecOf{std::move(argv), std::move(done)});
}

// Base64 keeps control bytes in the text from ending the sequence early.
std::string ClipboardSequence(std::string_view text) { return "\x1b]52;c;" + base64(text) + "\a"; }

Cmd SetClipboard(std::string_view text) { return Cmd(detail::WriteOf{ClipboardSequence(text)}); }

Cmd QueryBackgroundColor() { return Cmd(detail::WriteOf{"\x1b]11;?\x1b\\"}); }

}  // namespace dornic::tui
