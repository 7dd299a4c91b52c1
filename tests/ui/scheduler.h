#pragma once
// A synchronous scheduler for model tests: a returned command is taken
// apart into its leaves (batches flattened), which the test runs in the
// order it chooses; timers wait until the test fires them.

#include <vector>

#include "tui/msg.h"

namespace dornic::ui::testing {

struct leaves {
  std::vector<tui::Cmd> work;                      // plain commands
  std::vector<tui::detail::TimerOf> timers;        // timers, in order
  int quits = 0;
  int others = 0;                                  // clear screen, exec, writes
};

inline void flattenInto(const tui::Cmd& cmd, leaves& out) {
  if (!cmd) return;
  const auto& node = *cmd.Node();
  if (auto* b = std::get_if<tui::detail::BatchOf>(&node)) {
    for (const auto& c : b->cmds) flattenInto(c, out);
  } else if (std::holds_alternative<tui::detail::Work>(node)) {
    out.work.push_back(cmd);
  } else if (auto* t = std::get_if<tui::detail::TimerOf>(&node)) {
    out.timers.push_back(*t);
  } else if (std::holds_alternative<tui::detail::QuitOf>(node)) {
    ++out.quits;
  } else {
    ++out.others;
  }
}

inline leaves flatten(const tui::Cmd& cmd) {
  leaves out;
  flattenInto(cmd, out);
  return out;
}

inline tui::Msg run(const tui::Cmd& work) { return std::get<tui::detail::Work>(*work.Node()).run(); }

}  // namespace dornic::ui::testing
