#pragma once
// The create command's flag values, its request to the operation layer and
// its failure mapping, which the create operations of an apply file share.

#include <string>
#include <string_view>
#include <vector>

#include "cli/app.h"
#include "cmdline/command.h"
#include "ops/create.h"
#include "output/error.h"

namespace dornic::cli {

struct createOptions {
  std::string id;
  std::string title;
  std::string parent;
  std::string issueType;
  int priority = 2;
  std::vector<std::string> labels;
  std::string plan;
  std::string status;
  std::string body;
  std::string bodyFile;
  std::string why;
  std::vector<std::string> acceptance;
  std::vector<std::string> deps;
  bool isStanding = false;
  std::vector<std::string> ext;
};

// The new-Issue request; the body source is deferred, an empty --body or
// --body-file counting as not given.
platform::Result<ops::NewIssue> newIssue(app& a, cmdline::Command& cmd, const createOptions& o);
// The failure of the operation layer's create for the Issue id.
output::Error createFailure(app& a, const platform::Error& err, std::string_view id);
// The body of the command.
platform::Result<> create(app& a, cmdline::Command& cmd, const createOptions& o);

}  // namespace dornic::cli
