#pragma once
// The error types and sentinels of the operation layer. The command line
// finds a ValueError anywhere in a chain and reports an invalid value with
// its valid ones; it finds a ChangeError and names its Path as the file at
// fault while the inner error decides the words.

#include <cstddef>
#include <string>
#include <vector>

#include "platform/error.h"

namespace dornic::ops {

inline constexpr std::size_t MaxExtValueBytes = 1024;

inline const platform::Error ErrBlankLog = platform::New("the log text is empty");
inline const platform::Error ErrBlankReason = platform::New("the reason is empty");
inline const platform::Error ErrCreatedClosed = platform::New("an issue is created open and closed after");
inline const platform::Error ErrExtKey = platform::New("not an ext key: a key must match [a-z0-9][a-z0-9_-]*");
inline const platform::Error ErrExtValueSize =
    platform::New("the value is over " + std::to_string(MaxExtValueBytes) + " bytes");
inline const platform::Error ErrLogAuthor = platform::New("not an author a Log entry can hold");
inline const platform::Error ErrNoChange = platform::New("the update changes nothing");
inline const platform::Error ErrNoDoingStatus =
    platform::New("config.yaml declares no status in the doing category");
inline const platform::Error ErrPriorityRange = platform::New("out of range");
inline const platform::Error ErrUndeclaredStatus = platform::New("not a status declared in config.yaml");
inline const platform::Error ErrUndeclaredType = platform::New("not a type declared in config.yaml");

// A value refused by config.yaml or a format rule: "%s %q: %v" (Field,
// Value, Err). Field is "status", "type", "priority", "plan", "ext" or
// "author"; Valid lists the accepted values, empty when no list applies.
class ValueError : public platform::ErrorValue {
 public:
  ValueError(std::string field, std::string value, std::vector<std::string> valid, platform::Error err)
      : Field(std::move(field)), Value(std::move(value)), Valid(std::move(valid)), Err(std::move(err)) {}
  std::string Message() const override;
  std::vector<platform::Error> Unwrap() const override { return {Err}; }
  std::string Field;
  std::string Value;
  std::vector<std::string> Valid;
  platform::Error Err;
};

// A change function refused the record of the node file at Path (working
// tree relative): "%s: %v".
class ChangeError : public platform::ErrorValue {
 public:
  ChangeError(std::string path, platform::Error err) : Path(std::move(path)), Err(std::move(err)) {}
  std::string Message() const override { return Path + ": " + Err.Message(); }
  std::vector<platform::Error> Unwrap() const override { return {Err}; }
  std::string Path;
  platform::Error Err;
};

// A body replacement that failed: "replacement #%d %q: %v", numbered from 1
// though Index counts from 0.
class ReplacementError : public platform::ErrorValue {
 public:
  ReplacementError(std::size_t index, std::string old, platform::Error err)
      : Index(index), Old(std::move(old)), Err(std::move(err)) {}
  std::string Message() const override;
  std::vector<platform::Error> Unwrap() const override { return {Err}; }
  std::size_t Index = 0;
  std::string Old;
  platform::Error Err;
};

// A new Note Ref inside the git directory, which a clone does not share:
// "ref %q %s". It wraps nothing.
class GitDirRefError : public platform::ErrorValue {
 public:
  GitDirRefError(std::string ref, std::string message) : Ref(std::move(ref)), Text(std::move(message)) {}
  std::string Message() const override;
  std::string Ref;
  std::string Text;  // the Ref check's words
};

}  // namespace dornic::ops
