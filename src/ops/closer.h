#pragma once
// A Closer closes Issues for one run (a command, a batch) and reports, with
// each close, the Issues that became Ready and that it has not reported
// before. Readiness is judged on the snapshot of nodes taken when the Closer
// was made, with every category this Closer closed applied; the snapshot is
// never refreshed. One Closer belongs to one caller.

#include <chrono>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "config/config.h"
#include "issue/readiness.h"
#include "ops/ops.h"

namespace dornic::ops {

class Closer {
 public:
  Closer(Ops ops, std::vector<issue::Node> nodes) : ops(std::move(ops)), nodes(std::move(nodes)) {}

  // Refuses a blank reason before anything is read; the reason is stored as
  // given. A failed edit answers its Written and no NewlyReady.
  Answer<CloseResult> Close(std::string_view ref, std::string_view ifMatch, std::string_view status,
                            std::string_view reason, std::chrono::sys_seconds at);

  Ops ops;
  std::vector<issue::Node> nodes;
  std::unordered_map<std::string, config::Category> closing;
  std::set<std::string> isReported;
};

}  // namespace dornic::ops
