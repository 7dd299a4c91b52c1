// The version command: the version text of this build, in the three forms.

#include "cli/emit.h"
#include "cli/prepare.h"
#include "cli/root.h"
#include "version.h"

namespace dornic::cli {

// The returned command holds a by reference in its Run closure, so the app has to outlive it.
std::unique_ptr<Command> newVersionCommand(app& a) {
  auto cmd = newCommand("version", "Print the dornic version");
  cmd->Long =
      "Print the version of this dornic binary as dornic <version>.\n\n"
      "--kv prints it as a VERSION line followed by STATUS, and --json inside a versioned JSON envelope.";
  cmd->Example =
      "  dornic version          # dornic <version>\n"
      "  dornic version --kv     # VERSION=<version>, then STATUS=ok\n"
      "  dornic version --json   # {version} in a JSON envelope";
  cmd->Args = cmdline::NoArgs();
  cmd->Run = runE([&a](Command& c, const std::vector<std::string>&) -> platform::Result<> {
    const std::string v = Version();
    // One string fills the three forms, so they cannot disagree: a version 1.2.3 gives {"version":
    // "1.2.3"} as data, "dornic 1.2.3" and a newline as text, and the pair VERSION, 1.2.3 as the
    // KV record.
    output::Result r;
    r.Kind = "version";
    r.Data = nlohmann::ordered_json{{"version", v}};
    r.Text = "dornic " + v + "\n";
    r.KV = std::vector<output::KVRecord>{{{{"VERSION", v}}, ""}};
    return emit(a, c, std::move(r));
  });
  withKV(a, *cmd);
  return cmd;
}

}  // namespace dornic::cli
