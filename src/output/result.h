#pragma once
// What a command produced, in the three forms the renderers write: a JSON
// data value, plain text and KEY=VALUE records.

#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "elsewhere/elsewhere.h"
#include "output/error.h"

namespace dornic::output {

struct KVPair {
  std::string Key;  // upper case by convention; written unchanged
  std::string Value;
};

// One KEY=VALUE record: its pairs in order, then "STATUS=" and Status ("ok"
// when empty).
struct KVRecord {
  std::vector<KVPair> Pairs;
  std::string Status;
};

struct Result {
  std::string Kind;
  std::string Match;  // "all" or "any" for searches; empty otherwise
  // The envelope's "data": absent leaves the member out; a JSON null writes
  // null (a list that is itself absent); an empty array writes [].
  std::optional<nlohmann::ordered_json> Data;
  std::string Text;  // complete lines, written unchanged
  // Absent: the command has no KV form, and --kv is refused.
  std::optional<std::vector<KVRecord>> KV;
  std::vector<elsewhere::Entry> Elsewhere;  // Issues of the result changed on other branches
  std::vector<std::string> Warnings;
  std::optional<Error> Failure;
};

}  // namespace dornic::output
