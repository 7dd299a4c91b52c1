// know tree: the outline of Note ids and titles, of the whole Knowledge
// tree or of one Note's subtree, cut at a depth.

#include <memory>

#include "cli/emit.h"
#include "cli/know.h"
#include "cli/outline_text.h"
#include "cli/prepare.h"
#include "cli/root.h"
#include "outline/presets.h"
#include "output/render.h"

namespace dornic::cli {

namespace {

// The flag values of know tree. The defaults describe the plain call: each level is printed,
// without retired and without background Notes.
struct knowTreeOptions {
  int depth = 0;
  bool isRetiredIncluded = false;
  bool isBackgroundIncluded = false;
};

// A Note together with its row in the outline. The JSON needs both halves, the text only the row,
// so both outputs come from one walk of the tree.
struct outlineLine {
  index::NoteEntry entry;
  outlineRow row;
};

// The parent is left out for a Note without one, and more is left out when nothing was cut, so a
// reader of the JSON has to take a missing more as zero. The depth is present even when it is 0.
nlohmann::ordered_json outlineData(const outlineLine& l) {
  nlohmann::ordered_json d = {{"id", l.entry.ID}, {"title", l.entry.Title}};
  if (!l.entry.ParentID.empty()) d["parent"] = l.entry.ParentID;
  d["depth"] = l.row.depth;
  if (l.row.more > 0) d["more"] = l.row.more;
  return d;
}

// Reads the Notes, resolves the start if one is named, and lets the tree produce the rows in
// printing order.
platform::Result<std::vector<outlineLine>> outline(app& a, const std::vector<std::string>& args,
                                                   const knowTreeOptions& o) {
  auto all = index::Notes(*a.issueIndex, o.isRetiredIncluded);
  if (!all) return platform::Fail(all.error());
  // Having no value stands for the whole tree.
  std::optional<index::NoteEntry> start;
  if (!args.empty()) {
    // Resolved on its own and not looked up in the list above. That list may have been read
    // without retired Notes, and a retired Note named as the start must still be found.
    auto found = resolveNote(a, args[0]);
    if (!found) return platform::Fail(found.error());
    start = std::move(*found);
  }
  const auto tree = outline::Notes(std::move(*all), o.isBackgroundIncluded);
  std::vector<outlineLine> lines;
  // A null pointer asks for the rows of the whole tree. The start is passed by address, so it is
  // kept in a local that outlives the call.
  for (auto& row : tree.Rows(start ? &*start : nullptr, o.depth)) {
    // The text is put together before the entry is moved in the next statement. In the other order
    // the id and title would be read from an entry already moved away.
    outlineRow r{row.Depth, row.Entry.ID + "  " + output::KVLineBreaks(row.Entry.Title), row.More, row.MoreDepth};
    lines.push_back({std::move(row.Entry), std::move(r)});
  }
  return lines;
}

platform::Result<> treeNotes(app& a, Command& cmd, const std::vector<std::string>& args, const knowTreeOptions& o) {
  // Checked before the index is read, so a negative depth fails as a usage error whatever the tree
  // holds. Zero passes, as it stands for no limit.
  if (o.depth < 0)
    return platform::Fail(output::UsageErrorf("--{} must be {} (every level) or more", "depth", 0));
  auto lines = outline(a, args, o);
  if (!lines) return platform::Fail(lines.error());
  output::Result r;
  r.Kind = "know-tree";
  nlohmann::ordered_json data = nlohmann::ordered_json::array();
  std::vector<outlineRow> rows;
  // One loop fills both lists, so the JSON entries and the printed rows agree in order and number.
  for (const outlineLine& l : *lines) {
    data.push_back(outlineData(l));
    rows.push_back(l.row);
  }
  r.Data = std::move(data);
  r.Text = renderOutline(rows);
  return emit(a, cmd, std::move(r));
}

}  // namespace

std::unique_ptr<Command> newKnowTreeCommand(app& a) {
  auto cmd = newCommand("tree [id|alias|prefix]", "Print the outline of Note ids and titles");
  cmd->Long =
      "Print the outline of the Knowledge tree, or of the subtree of the Note named: one line per Note with its id "
      "and title, indented two spaces per level.\n\n"
      "--depth limits the levels printed below the top, or below the named Note, and a \"... <n> more\" line marks "
      "each Note whose children it cut.\n\n"
      "Retired subtrees are left out unless --retired is given, and background subtrees (labelled background) "
      "unless --background is given; a Note named as the start is printed even when retired or background.";
  cmd->Example =
      "  dornic know tree                          # the whole tree\n"
      "  dornic know tree --depth 2                # two levels\n"
      "  dornic know tree release-steps            # one branch\n"
      "  dornic know tree --retired --background   # every Note";
  // None or one: outline looks at the first argument only.
  cmd->Args = cmdline::MaximumNArgs(1);
  cmd->Annotations[std::string(indexAnnotation)] = "refresh";
  auto o = std::make_shared<knowTreeOptions>();
  cmdline::FlagSet& f = cmd->Flags();
  f.Int("depth", &o->depth, 0, "levels below the top (or below the named Note) to print; 0 prints every level");
  f.Bool("retired", &o->isRetiredIncluded, false, "include retired Notes and everything below them");
  f.Bool("background", &o->isBackgroundIncluded, false, "include Notes labelled background and everything below them");
  // The callback shares ownership of the options, so the flag values written during parsing are
  // still there when treeNotes reads them.
  cmd->Run = runE([&a, o](Command& c, const std::vector<std::string>& args) { return treeNotes(a, c, args, *o); });
  return cmd;
}

}  // namespace dornic::cli
