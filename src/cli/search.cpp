// The search command: Issues holding every word, else those holding some
// of them, with the body lines that hold a word under --excerpt.

#include "cli/search.h"

#include "cli/commands.h"
#include "cli/emit.h"
#include "cli/issue_render.h"
#include "cli/root.h"
#include "index/excerpt.h"
#include "index/search.h"
#include "platform/format.h"

namespace dornic::cli {

// Asks the index for the bodies of all paths in one call, then walks paths itself, not the
// returned map, so that list i belongs to paths[i]. Callers pair lists with hits by that position
// alone.
platform::Result<excerptLists> searchExcerpts(app& a, const std::vector<std::string>& paths, std::string_view text) {
  auto bodies = index::Bodies(*a.issueIndex, paths);
  if (!bodies) return platform::Fail(bodies.error());
  excerptLists out;
  out.reserve(paths.size());
  for (const std::string& path : paths) {
    // A path with no body still adds a list, made from an empty text; skipping it would shift
    // every later list onto the wrong hit.
    auto found = bodies->find(path);
    out.push_back(index::Excerpt(found == bodies->end() ? std::string_view() : std::string_view(found->second), text));
  }
  return out;
}

// Copies the text line by line and puts list n under line n. With "a\nb\n" and the lists {"x"} and
// {}, the result is "a\n    x\nb\n". The pairing needs exactly one text line per hit, in the order
// of the lists.
std::string withExcerpts(std::string_view hitLines, const std::optional<excerptLists>& excerpts) {
  if (!excerpts) return std::string(hitLines);
  // The loop ends each line with its own newline, so the final one is dropped first; kept, it
  // would count as one more, empty line.
  if (hitLines.ends_with('\n')) hitLines.remove_suffix(1);
  std::string out;
  std::size_t n = 0, start = 0;
  // At the last line end becomes size(), so start becomes size() + 1 and the loop stops. The test
  // for empty text is needed because 0 <= 0 would otherwise run once and print a blank line.
  while (start <= hitLines.size() && !hitLines.empty()) {
    std::size_t end = hitLines.find('\n', start);
    if (end == std::string_view::npos) end = hitLines.size();
    out.append(hitLines.substr(start, end - start));
    out += '\n';
    // Lines beyond the last list are copied without an excerpt.
    if (n < excerpts->size())
      for (const std::string& line : (*excerpts)[n]) out += "    " + line + "\n";
    ++n;
    start = end + 1;
  }
  return out;
}

std::unique_ptr<Command> newSearchCommand(app& a) {
  auto cmd = newCommand("search <word>...", "Find issues whose id, title or body contains every word, else some of them");
  cmd->Long =
      "Find the Issues whose id, title or body contains every word given, matched as whole words and "
      "case-insensitively, best match first; closed Issues are searched too. The words of an id are its parts between "
      "hyphens, and an Issue found only by its id ranks after those found by title or body.\n\n"
      "A run of CJK characters with no spaces counts as one word, so 登录超时问题 is found by 登录超时问题, not by 登录.\n\n"
      "It prints one line per Issue with its id, status, priority and title.\n\n"
      "When no Issue holds every word, it lists the Issues holding some of them under the line \"No item holds every "
      "word; these hold some of them:\", and --json sets \"match\" to \"any\" instead of \"all\".\n\n"
      "--excerpt prints under each Issue the body lines holding a word searched for, indented four spaces, and --json "
      "gives them as \"excerpt\".\n\n"
      "It fails with not_found when no Issue holds any word.";
  cmd->Example =
      "  dornic search refresh timeout   # issues mentioning both words, else either\n"
      "  dornic search safari --excerpt   # with the body lines that mention safari";
  cmd->Annotations[std::string(indexAnnotation)] = "refresh";
  cmd->Args = cmdline::MinimumNArgs(1);
  // The flag writes through the raw pointer while the command line is parsed, after this function
  // has returned; the copy of the shared pointer in Run keeps the bool alive until then.
  auto isExcerpt = std::make_shared<bool>(false);
  cmd->Flags().Bool("excerpt", isExcerpt.get(), false,
                    "print under each hit the body lines holding a word searched for: the first 3 such lines with 1 "
                    "line of context either side, at most 8 lines per hit, each cut at 120 characters");
  cmd->Run = runE([&a, isExcerpt](Command& c, const std::vector<std::string>& args) -> platform::Result<> {
    std::string text;
    for (std::size_t i = 0; i < args.size(); ++i) text += (i ? " " : "") + args[i];
    // The text lines show no list of an Issue; only the JSON data does.
    auto found = index::SearchEveryWordFirst<index::Entry>(
        [&] {
          // JSON output needs the lists for issueData, so each of the two searches has a variant
          // with them and one without.
          return a.isJSON ? index::SearchIssues(*a.issueIndex, text)
                          : index::SearchIssuesWithoutLists(*a.issueIndex, text);
        },
        [&] {
          return a.isJSON ? index::SearchIssuesAnyWord(*a.issueIndex, text)
                          : index::SearchIssuesAnyWordWithoutLists(*a.issueIndex, text);
        });
    if (!found) return platform::Fail(found.error());
    const auto& [hits, isEveryWord] = *found;
    // No hits is a failure, so everything below has at least one hit to print.
    if (hits.empty()) return platform::Fail(output::Errorf(output::CodeNotFound, "no issue matches {}", platform::Quote(text)));
    nlohmann::ordered_json data = nlohmann::ordered_json::array();
    // Only the JSON output shows the data; many hits cost much to build.
    if (a.isJSON)
      for (const index::Entry& e : hits) data.push_back(issueData(e));
    std::optional<excerptLists> excerpts;
    if (*isExcerpt) {
      std::vector<std::string> paths;
      // Paths are taken in hit order, which makes hits[i], data[i] and excerpts[i] the same Issue.
      for (const index::Entry& e : hits) paths.push_back(e.Path);
      auto got = searchExcerpts(a, paths, text);
      if (!got) return platform::Fail(got.error());
      excerpts = std::move(*got);
      // data holds one object per hit only under --json; otherwise it is an empty array and must
      // not be indexed. A hit without excerpt lines gets no "excerpt" key.
      if (a.isJSON)
        for (std::size_t i = 0; i < hits.size(); ++i)
          if (!(*excerpts)[i].empty()) data[i]["excerpt"] = (*excerpts)[i];
    }
    output::Result r;
    r.Kind = "search";
    r.Match = isEveryWord ? "all" : "any";
    r.Data = std::move(data);
    r.Text = withExcerpts(issueLines(hits, {}), excerpts);
    if (!isEveryWord) r.Text = "No item holds every word; these hold some of them:\n" + r.Text;
    return emit(a, c, std::move(r));
  });
  return cmd;
}

}  // namespace dornic::cli
