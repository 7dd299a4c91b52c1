#pragma once
// The decoder of terminal input: bytes in, messages out. It holds back an
// unfinished sequence until more bytes arrive; a lone ESC becomes the "esc"
// key once EscTimeout has passed without a following byte, while ESC before
// a key marks that key with alt. Terminal answers (mode reports, the
// background colour) are taken whole wherever they fall between keys, pasted
// text is one PasteMsg and never keys, and an unknown sequence is dropped
// whole. It reads no clock: the caller passes the time.

#include <chrono>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tui/events.h"
#include "tui/msg.h"

namespace dornic::tui {

class Decoder {
 public:
  using TimePoint = std::chrono::steady_clock::time_point;
  static constexpr std::chrono::milliseconds EscTimeout{50};

  // The messages of every finished sequence, bytes held back included.
  std::vector<Msg> Feed(std::string_view bytes, TimePoint now);
  // When the bytes held back count as finished; nullopt when nothing is held
  // back, or only an unfinished paste (which waits for its end).
  std::optional<TimePoint> Deadline() const;
  // The messages of the bytes held back when now is at or past the deadline.
  std::vector<Msg> Expire(TimePoint now);
  // Forgets the bytes held back.
  void Reset() { pending_.clear(); }

 private:
  std::vector<Msg> decode(bool final);
  std::string pending_;
  TimePoint last_{};
};

}  // namespace dornic::tui
