#pragma once
// The root's pre-run step: the output form, the refusal of a single-value
// flag given twice, and the store and index a command's "dornic-index"
// annotation asks for. Also the two flag helpers of the constructors.

#include <memory>
#include <string>
#include <vector>

#include "cli/app.h"
#include "cmdline/command.h"

namespace dornic::cli {

// A flag value that counts how often it was set on the command line and
// answers for the value it wraps in every other respect.
class onceValue : public cmdline::Value {
 public:
  explicit onceValue(std::shared_ptr<cmdline::Value> value) : Value(std::move(value)) {}
  platform::Result<> Set(std::string_view text) override {
    ++setCount;
    return Value->Set(text);
  }
  std::string Type() const override { return Value->Type(); }
  std::string String() const override { return Value->String(); }
  bool IsBoolFlag() const override { return Value->IsBoolFlag(); }

  std::shared_ptr<cmdline::Value> Value;
  int setCount = 0;
};

// Lists and counters take repeats: a type name ending in "Slice" or "Array",
// or "count".
bool isAccumulating(const cmdline::Value& value);

// selectRenderer, refuseRepeatedFlags on every flag of cmd, prepareIndex.
platform::Result<> prepare(app& a, cmdline::Command& cmd, const std::vector<std::string>& args);
// "--json and --kv cannot be combined"; otherwise the renderer of the form.
platform::Result<> selectRenderer(app& a, cmdline::Command& cmd, const std::vector<std::string>& args);
// "--%s given %d times; give it once" for the first counted flag, in name
// order, set twice or more.
platform::Result<> refuseRepeatedFlags(std::vector<const cmdline::Flag*> flags);
// Opens what the annotation asks for; a "store" command checks its required
// flags first. A writer starts (startWriter) once the store is open.
platform::Result<> prepareIndex(app& a, cmdline::Command& cmd, const std::vector<std::string>& args = {});
// The start of a writer once its store is open, each step only after the
// one before it passed: every check of its command line (a usage error
// never waits), its input (never read under the lock), then the write
// lock.
platform::Result<> startWriter(app& a, cmdline::Command& cmd, const std::vector<std::string>& args,
                               const store::Store& st);
// Rolls back the change a killed process left, keeping its warnings for the
// output; a rollback that cannot finish fails with the hint "dornic check".
platform::Result<> recoverStore(app& a, const store::Store& st);
// The command failure of opening or refreshing the index: a corrupt index
// or a row it cannot read hints "dornic reindex"; a busy one keeps the
// code's default hint; any other failure is AsError's.
output::Error indexFailure(const platform::Error& err);
// Whether the command writes node files in this run: it carries the
// writes annotation, and neither --dry-run nor --show (which prints and
// writes nothing) is given.
bool isWriter(cmdline::Command& cmd);
// Waits for the store's write lock and holds it in a.heldWrites, rolling
// back first what a killed or failed writer left (its warnings are kept
// for the output); a rollback that cannot finish fails as recoverStore's.
platform::Result<> lockStore(app& a, const store::Store& st);

// Adds --kv, bound to isKV, and returns the command.
cmdline::Command& withKV(app& a, cmdline::Command& cmd);
// Wraps every single-value flag of cmd and its descendants in an onceValue.
void guardSingleValueFlags(cmdline::Command& cmd);

}  // namespace dornic::cli
