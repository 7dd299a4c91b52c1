#pragma once
// The operations of an apply file: one Op per item of its list, located by
// its place in the list and its line, and the located Error that refuses a
// file for its first problem.

#include <string>
#include <utility>

#include "ops/create.h"
#include "ops/update.h"
#include "platform/error.h"

namespace dornic::batch {

// The name of an operation kind: "create", "update", "dep add", "close" or
// "log".
using Kind = std::string;

inline constexpr std::string_view CreateKind = "create";
inline constexpr std::string_view UpdateKind = "update";
inline constexpr std::string_view DepAddKind = "dep add";
inline constexpr std::string_view CloseKind = "close";
inline constexpr std::string_view LogKind = "log";

struct Op {
  batch::Kind Kind;
  int Position = 0;  // 1-based place in the list
  int Line = 0;      // the line of its mapping
  std::string ID;
  std::string IfMatch;  // empty when not given; always empty for create
  ops::NewIssue Create;     // create only; its creation time is left unset
  ops::IssueUpdate Update;  // update only
  std::string Dep;      // dep add
  std::string Status, Reason;  // close
  std::string Text;            // log
};

// A parse failure of an apply file: name is the file's name ("stdin" for
// standard input), line is 1-based (0 when no line is known), position the
// failing operation's 1-based place (0 for the file as a whole). Prints
// "name:line: message", or "name: message" without a line.
class Error : public platform::ErrorValue {
 public:
  Error(std::string name, int line, int position, std::string message)
      : name(std::move(name)), line(line), position(position), message(std::move(message)) {}
  std::string Message() const override;

  std::string name;
  int line;
  int position;
  std::string message;
};

}  // namespace dornic::batch
