/*
 * Decides what keys and submitted text do in the modal inputs and builds the recipes for closing,
 * reopening and logging. A recipe supplies the prompt and the action, and submitText turns typed
 * text into either a notice or an action for the model to bind. The yes/no prompt holds a finished
 * command that promptKey hands back on yes.
 */
#include "ui/prompts.h"

#include <algorithm>

#include <fmt/format.h>

#include "edit/edit.h"
#include "ops/errors.h"
#include "ui/model.h"
#include "ui/statusbar.h"

namespace dornic::ui {

confirmAnswer answerOf(std::string_view key) {
  if (key == "y" || key == "enter") return confirmYes;
  if (key == "n" || key == "esc") return confirmNo;
  if (key == "ctrl+c") return confirmQuit;
  return confirmIgnored;
}

std::string textWrite::prompt(std::string_view id) const {
  // The format is a run-time value, so fmt cannot check it at compile time and throws on a bad
  // one. "log {}: " with the id X-1 gives "log X-1: ".
  return fmt::format(fmt::runtime(promptFormat), id);
}

textWrite closeWrite() {
  return {"close {}, reason: ", fmt::format("{}; say why", ops::ErrBlankReason.Message()), closeAction};
}

textWrite reopenWrite() {
  return {"reopen {}, reason: ", fmt::format("{}; say why", ops::ErrBlankReason.Message()), reopenAction};
}

textWrite logWrite() { return {"log {}: ", ops::ErrBlankLog.Message(), logAction}; }

textSubmission submitText(const textWrite& recipe, std::string_view text, std::string_view promptID,
                          std::string_view shownID) {
  // Blankness is tested first, so blank text gives its notice even when another Issue is shown by
  // now.
  if (edit::IsBlank(text)) return {"write: " + recipe.blankNotice, std::nullopt};
  if (promptID != shownID) return {};
  return {"", recipe.action(std::string(text))};
}

std::vector<std::string> openStatuses(const config::Config& cfg) {
  std::vector<std::string> names;
  for (const auto& s : cfg.Statuses)
    if (!config::IsClosed(s.Category)) names.push_back(s.Name);
  return names;
}

statusPicker statusPicker::opened(std::string id, std::vector<std::string> statuses, std::string_view current) {
  statusPicker p{true, std::move(id), std::move(statuses), {}};
  if (auto it = std::ranges::find(p.statuses, current); it != p.statuses.end())
    p.cursor.selected = int(it - p.statuses.begin());
  return p;
}

std::vector<std::string> statusPicker::lines(const tui::Style& selected) const {
  std::vector<std::string> out{fmt::format("status of {}:", id)};
  int at = highlight();
  for (int i = 0; i < int(statuses.size()); ++i) {
    // Each name is forced onto one line, so status i stands at line i + 1, below the heading.
    std::string line = "  " + oneLine(statuses[size_t(i)]);
    out.push_back(i == at ? selected.Render(line) : line);
  }
  return out;
}

tui::Cmd model::promptKey(const tui::KeyMsg& k) {
  switch (answerOf(k.String())) {
    case confirmYes: {
      // The command is moved out first, since resetting the prompt would destroy it.
      tui::Cmd yes = std::move(prompt.yes);
      prompt = {};
      return yes;
    }
    case confirmNo:
      prompt = {};
      return {};
    case confirmQuit:
      return quit();
    case confirmIgnored:
      return {};
  }
  return {};
}

// A prompt that is already open is replaced, and its parked command is dropped unrun.
void model::openPrompt(std::string text, tui::Cmd yes) { prompt = {true, std::move(text), std::move(yes)}; }

}  // namespace dornic::ui
