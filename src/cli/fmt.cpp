// The fmt command: rewrites every Issue and Note file whose bytes differ
// from the canonical form, or with --check only lists them.

#include <fmt/format.h>

#include "cli/admin.h"
#include "cli/commands.h"
#include "cli/emit.h"
#include "cli/failures.h"
#include "cli/prepare.h"
#include "cli/root.h"
#include "nodestore/format.h"

namespace dornic::cli {

namespace {

// Gathers the results of both kinds, Issues and Notes, so that the run gives one list, one count
// and one set of warnings.
struct formatRun {
  app& a;
  bool isCheck = false;
  std::vector<std::string> paths;
  std::vector<std::string> warnings;

  // Moves the warnings out, so it is meant to be called once per run. The paths are only copied
  // and stay usable.
  platform::Result<> emit(Command& cmd) {
    output::Result r;
    r.Kind = "fmt";
    for (const std::string& p : paths) r.Text += p + "\n";
    r.Text += fmt::format("{} {} files\n", isCheck ? "would format" : "formatted", paths.size());
    r.Data = nlohmann::ordered_json{{"paths", paths}};
    r.Warnings = std::move(warnings);
    // Qualified because the member function of the same name hides the free one here.
    return cli::emit(a, cmd, std::move(r));
  }
};

// Runs one kind and appends to run. The ids argument only shapes the hint of a failure, such as
// which show command it names. A failure ends the command without a list, though files rewritten
// before it stay rewritten.
template <class T>
platform::Result<> formatKind(formatRun& run, const nodestore::Kind<T>& kind, idKind ids) {
  auto done = nodestore::Format(kind, run.isCheck);
  if (!done) return platform::Fail(kindFailure(run.a, done.error(), ids));
  run.paths.insert(run.paths.end(), done->Paths.begin(), done->Paths.end());
  std::vector<std::string> texts = errorStrings(done->Warnings);
  run.warnings.insert(run.warnings.end(), texts.begin(), texts.end());
  return {};
}

}  // namespace

std::unique_ptr<Command> newFmtCommand(app& a) {
  auto cmd = newCommand("fmt [--check]", "Rewrite every issue and Note file in canonical form");
  cmd->Long =
      "Rewrite every Issue and Note file whose bytes differ from its canonical form, listing each one, then the "
      "count.\n\n"
      "A file that does not parse or validate is left alone with a warning; dornic check is the validator.\n\n"
      "--check writes nothing: it lists the files that would change and fails, exit code 1, when any would.";
  cmd->Example =
      "  dornic fmt           # rewrite every file in canonical form\n"
      "  dornic fmt --check   # list what would change; exit 1 when anything would";
  cmd->Args = cmdline::NoArgs();
  cmd->Annotations[std::string(indexAnnotation)] = "store";
  auto isCheck = std::make_shared<bool>(false);
  cmd->Flags().Bool("check", isCheck.get(), false,
                    "write nothing; list the files that would change and fail when any would");
  cmd->Run = runE([&a, isCheck](Command& c, const std::vector<std::string>&) -> platform::Result<> {
    // Issues come before Notes, which also fixes the order of the printed paths.
    formatRun run{a, *isCheck, {}, {}};
    if (auto r = formatKind(run, nodestore::Issues(*a.store), issueIDs); !r) return r;
    if (auto r = formatKind(run, nodestore::Notes(*a.store), noteIDs); !r) return r;
    // Recorded before the output step, since emit adds the Tree-lock warning for a run that wrote.
    // Only a run that rewrote a file sets isChanged.
    if (!run.isCheck) a.writes.push_back({});
    if (!run.isCheck && !run.paths.empty()) a.isChanged = true;
    const std::size_t count = run.paths.size();
    if (auto r = run.emit(c); !r) return r;
    // The list is already printed when this failure is made. With two files to change, --check
    // prints both paths and "would format 2 files", then fails with "2 files would change".
    if (run.isCheck && count > 0)
      return platform::Fail(output::Rendered(output::Errorf(output::CodeInvalid, "{} files would change", count)));
    return {};
  });
  return cmd;
}

}  // namespace dornic::cli
