#pragma once
// The fixture of the end-to-end tests of the know commands: a store made by
// dornic init, with Note files written straight into its knowledge
// directory.

#include <string>

#include <nlohmann/json.hpp>

#include "cli/storerun.h"

namespace dornic::cli {

class KnowRun : public StoreRun {
 protected:
  // Writes .dornic/knowledge/<rel>.md.
  void WriteNote(const std::string& rel, const std::string& text) {
    testutil::WriteFile(Store() + "/.dornic/knowledge/" + rel + ".md", text);
  }
  std::string Note(const std::string& rel) { return testutil::ReadFile(Repo() + "/.dornic/knowledge/" + rel + ".md"); }
};

}  // namespace dornic::cli
