#pragma once
// The batch runner: the operations of a parsed apply file carried out in
// order through the operation layer over the batch's staging overlay, so
// nothing reaches the disk until the caller lands the overlay. Every if-match
// is compared with the Issue's file as it was before the batch, whatever
// earlier operations staged; an if-match on an Issue the batch creates is
// always refused. The first failing operation ends the batch.

#include <chrono>
#include <string>
#include <vector>

#include "batch/op.h"
#include "nodestore/written.h"
#include "ops/ops.h"
#include "platform/error.h"
#include "stage/overlay.h"
#include "tree/errors.h"

namespace dornic::batch {

inline const platform::Error ErrIfMatchCreated =
    platform::New("if-match names an issue this batch creates, which has no etag before the batch");

// One operation that succeeded.
struct Result {
  nodestore::Written Written{};
  int Position = 0;
  batch::Kind Kind{};
  tree::Errors Problems{};   // create only
  bool IsBodyEmpty = false;  // create only
  std::string MissingPlan{};  // a create's, or an update's that sets a plan
};

struct Outcome {
  std::vector<Result> Results;
  // Issues that existed before the batch, were not Ready then, and are
  // Ready and not hidden after it.
  std::vector<std::string> NowReady;
};

// The failure of one operation: "operation %d (%s): %v". It unwraps to the
// cause, so the operation layer's errors are found through it.
class OpError : public platform::ErrorValue {
 public:
  OpError(int index, int line, batch::Kind op, platform::Error err)
      : Index(index), Line(line), Op(std::move(op)), Err(std::move(err)) {}
  std::string Message() const override;
  std::vector<platform::Error> Unwrap() const override { return {Err}; }

  int Index, Line;
  batch::Kind Op;
  platform::Error Err;
};

// A close named a status outside the closed categories: "status %q is in
// the %s category; close takes a status in the [done dropped] categories".
class CategoryError : public platform::ErrorValue {
 public:
  CategoryError(std::string status, std::string category, std::string command)
      : Status(std::move(status)), Category(std::move(category)), Command(std::move(command)) {}
  std::string Message() const override;

  std::string Status, Category, Command;
};

// Runs the operations on ops (built by ops::Staged over overlay and its
// catalog) at the batch time at: creates and closes carry it in UTC, cut to
// whole seconds, and Log entries its local date. A failing operation gives
// an OpError and no results; a failure to take the Issue nodes before or
// after is returned as it is.
platform::Result<Outcome> Run(const ops::Ops& ops, stage::Overlay& overlay, const std::vector<Op>& operations,
                              std::chrono::system_clock::time_point at);

}  // namespace dornic::batch
