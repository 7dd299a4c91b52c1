// The export command: the static HTML site of the Issues and Notes.

#include <fmt/format.h>

#include "cli/admin.h"
#include "cli/commands.h"
#include "cli/emit.h"
#include "cli/prepare.h"
#include "cli/root.h"
#include "export/html.h"
#include "platform/path.h"

namespace dornic::cli {

namespace {

// An empty string counts as blank too: the search finds no character outside the six listed and
// gives npos. So "" and " \t" are blank, and " a" is not.
bool isBlank(std::string_view s) { return s.find_first_not_of(" \t\r\n\f\v") == std::string_view::npos; }

// The directory made absolute against the physical working directory; its
// own links are left as they are.
platform::Result<std::string> absoluteDir(const std::string& dir) {
  // An absolute path is only cleaned and does not ask for the working directory, so it still works
  // where that cannot be read. A relative one is joined to it: "site" under /w gives /w/site.
  if (platform::IsAbs(dir)) return platform::Clean(dir);
  auto cwd = workingDirectory();
  if (!cwd) return platform::Fail(cwd.error());
  return platform::JoinPath({*cwd, dir});
}

platform::Result<> exportHTML(app& a, Command& cmd, const std::string& html) {
  // Required concerns the flag being given, not its value, so --html "" is caught here. Without
  // this check an empty value would be joined to the working directory with nothing added, and the
  // export would aim at that directory itself.
  if (isBlank(html)) return platform::Fail(output::UsageErrorf("--{} is empty; name the directory to write into", "html"));
  auto dir = absoluteDir(html);
  if (!dir) return platform::Fail(dir.error());
  // The result is a pair, the page count first and the site's warnings second. The count goes into
  // both the text and the JSON, so the two agree.
  auto written = exporthtml::WriteHTML(*dir, *a.store, *a.issueIndex);
  if (!written) return platform::Fail(output::Retold(written.error()));
  // r.KV stays unset, so emit refuses --kv for this result.
  output::Result r;
  r.Kind = "export";
  r.Text = fmt::format("exported {} pages to {}\n", written->first, *dir);
  r.Data = nlohmann::ordered_json{{"dir", *dir}, {"pages", written->first}};
  r.Warnings = std::move(written->second);
  return emit(a, cmd, std::move(r));
}

}  // namespace

std::unique_ptr<Command> newExportCommand(app& a) {
  auto cmd = newCommand("export --html <dir>", "Write the Issues and Notes as a static HTML site");
  cmd->Long =
      "Write the Issues and Notes as a static HTML site into a directory. The site opens from the file system: "
      "index.html lists the Ready Issues, issues.html every Issue as a tree, closed and dropped ones included, and "
      "knowledge.html the Knowledge tree, with one page per Issue and per Note; it holds no JavaScript and no "
      "external resource.\n\n"
      "The directory is created when missing. An export writes a .dornic-export marker into it, and the next export "
      "into that directory removes everything else in it first; a non-empty directory without the marker is refused, "
      "and so is a directory inside .dornic or one holding it.\n\n"
      "The same Issues and Notes always give the same bytes. It prints the directory and the number of pages "
      "written.";
  cmd->Example =
      "  dornic export --html site          # write the site into ./site\n"
      "  dornic export --html site --json   # {dir, pages} in a JSON envelope";
  cmd->Args = cmdline::NoArgs();
  // The body dereferences a.issueIndex as well as a.store, so both must be set before Run.
  cmd->Annotations[std::string(indexAnnotation)] = "refresh";
  // The flag parser writes through the raw pointer after this function has returned; the copy of
  // the shared pointer captured by Run keeps the string alive until then.
  auto html = std::make_shared<std::string>();
  cmd->Flags().String("html", html.get(), "", "the directory to write the HTML site into (required)").Required = true;
  cmd->Run = runE([&a, html](Command& c, const std::vector<std::string>&) { return exportHTML(a, c, *html); });
  return cmd;
}

}  // namespace dornic::cli
