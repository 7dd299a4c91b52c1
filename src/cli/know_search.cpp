// The know search command: Notes holding every word, else those holding
// some of them, with the body lines that hold a word under --excerpt.

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "cli/emit.h"
#include "cli/know.h"
#include "cli/note_render.h"
#include "cli/root.h"
#include "cli/search.h"
#include "index/notes.h"
#include "index/search.h"
#include "output/render.h"
#include "platform/format.h"

namespace dornic::cli {

namespace {

// The flag values of one know search command. The flags write into these fields when the command
// line is parsed, and searchNotesBody reads them afterwards, so they hold only defaults while the
// command is being built.
struct knowSearchOptions {
  std::vector<std::string> labels;
  bool isRetiredIncluded = false;
  bool isExcerpt = false;
};

// Finds the hits, reads their excerpts if asked, then builds the JSON and the text in one pass
// over the same list, so both show the same Notes in the same order. A failure in either of the
// first two steps returns before anything is emitted.
platform::Result<> searchNotesBody(app& a, cmdline::Command& cmd, const std::vector<std::string>& args,
                                   const knowSearchOptions& o) {
  std::string text;
  // Joins the arguments with single spaces: release and tag give "release tag". The test on i
  // keeps a space from standing before the first word.
  for (std::size_t i = 0; i < args.size(); ++i) text += (i ? " " : "") + args[i];
  // Both searches are handed over as callables, so the helper can leave the second one out when
  // the first is enough. They share the text, the labels and the retired flag, so the fallback
  // relaxes the word condition and no other filter.
  auto found = index::SearchEveryWordFirst<index::NoteEntry>(
      [&] { return index::SearchNotes(*a.issueIndex, text, o.labels, o.isRetiredIncluded); },
      [&] { return index::SearchNotesAnyWord(*a.issueIndex, text, o.labels, o.isRetiredIncluded); });
  if (!found) return platform::Fail(found.error());
  // These names refer into found and copy nothing, so found has to stay alive and unmoved for the
  // rest of the function.
  const auto& [hits, isEveryWord] = *found;
  // No hit is a failure, not an empty list, so the code below can count on at least one Note.
  if (hits.empty())
    return platform::Fail(output::Errorf(output::CodeNotFound, "no Note matches {}", platform::Quote(text)));

  // Having no value means --excerpt was not given. That is different from excerpts that were read
  // and turned out empty, so the loop below tests for the value and not for its content.
  std::optional<excerptLists> excerpts;
  if (o.isExcerpt) {
    std::vector<std::string> paths;
    paths.reserve(hits.size());
    // The paths keep the order of the hits because the excerpts are later taken by position.
    for (const index::NoteEntry& e : hits) paths.push_back(e.Path);
    auto got = searchExcerpts(a, paths, text);
    if (!got) return platform::Fail(got.error());
    excerpts = std::move(*got);
  }
  nlohmann::ordered_json data = nlohmann::ordered_json::array();
  std::string lines;
  for (std::size_t i = 0; i < hits.size(); ++i) {
    noteExtras extras;
    // Relies on searchExcerpts answering one list per path, in the order of the paths: list i
    // belongs to hit i.
    if (excerpts) extras.excerpt = (*excerpts)[i];
    data.push_back(noteData(hits[i], extras));
    lines += hits[i].ID + "  " + output::KVLineBreaks(hits[i].Title) + "\n";
  }
  output::Result r;
  r.Kind = "know-search";
  // Tells a JSON reader which of the two searches gave the hits; the text output says the same
  // with the sentence put in front below.
  r.Match = isEveryWord ? "all" : "any";
  r.Data = std::move(data);
  r.Text = withExcerpts(lines, excerpts);
  // Added after withExcerpts has run, so that function gets a string with one line per hit and
  // nothing else in it.
  if (!isEveryWord) r.Text = "No item holds every word; these hold some of them:\n" + r.Text;
  return emit(a, cmd, std::move(r));
}

}  // namespace

std::unique_ptr<cmdline::Command> newKnowSearchCommand(app& a) {
  auto cmd = newCommand("search <word>...", "Find Notes whose id, title or body contains every word, else some of them");
  cmd->Long =
      "Find the Notes whose id, title or body contains every word given, each as a whole word, and list them best "
      "match first, one line each with the id and title. The words of an id are its parts between hyphens, and a "
      "Note found only by its id ranks after those found by title or body. A run of CJK characters with no spaces "
      "counts as one word.\n\n"
      "When no Note holds every word, it lists the Notes holding some of them under the line \"No item holds every "
      "word; these hold some of them:\", and --json sets \"match\" to \"any\" instead of \"all\".\n\n"
      "--excerpt prints under each Note the body lines holding a word searched for, indented four spaces, given as "
      "\"excerpt\" in JSON. --label keeps only the Notes carrying every label given. Retired Notes and everything "
      "below them are left out unless --retired is given.\n\n"
      "A search that no Note holds any word of fails with not_found, exit code 3.";
  cmd->Example =
      "  dornic know search release                 # Notes about releases\n"
      "  dornic know search release tag --label ci  # both words, among the Notes labelled ci\n"
      "  dornic know search migration --retired     # retired Notes too\n"
      "  dornic know search timeout --excerpt       # with the body lines that mention timeout";
  cmd->Annotations[std::string(indexAnnotation)] = "refresh";
  cmd->Args = cmdline::MinimumNArgs(1);
  // Shared because the flags and the Run callback use the options after this function has
  // returned. The callback's copy of the pointer keeps them alive, while the app is held by
  // reference and must outlive the command.
  auto o = std::make_shared<knowSearchOptions>();
  cmd->Flags().StringSlice("label", &o->labels, "only Notes with every one of these labels; repeat or separate with commas");
  cmd->Flags().Bool("retired", &o->isRetiredIncluded, false, "include retired Notes and everything below them");
  cmd->Flags().Bool("excerpt", &o->isExcerpt, false,
                    "print under each hit the body lines holding a word searched for: the first 3 such lines with 1 "
                    "line of context either side, at most 8 lines per hit, each cut at 120 characters");
  cmd->Run = runE([&a, o](cmdline::Command& c, const std::vector<std::string>& args) {
    return searchNotesBody(a, c, args, *o);
  });
  return cmd;
}

}  // namespace dornic::cli
