#pragma once
// The three output forms of a run: plain text (failures on standard error),
// one JSON envelope on one line, or KEY=VALUE lines ending in STATUS. Each
// rendering builds its whole output in memory and writes it once. Plain text
// and KV values pass termsafe::Escape; JSON relies on its own escaping.

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "output/error.h"
#include "output/result.h"
#include "output/stream.h"

namespace dornic::output {

inline constexpr int SchemaVersion = 1;

enum OutputFormat : int {
  FormatText = 0,
  FormatJSON = 1,
  FormatKV = 2,
};

class Renderer {
 public:
  virtual ~Renderer() = default;
  // Writes a result and the failure it carries; answers the write error.
  virtual platform::Result<> Render(const Result& result) = 0;
  // Writes a failure that has no result. A failure that cannot be written
  // to standard output goes to standard error as one plain line, the first
  // line of the text form, and the write error is answered.
  virtual platform::Result<> RenderError(const Error& err) = 0;
};

// JSON and KV write to out, and to err only a failure that out refused;
// text writes results to out and failures to err.
std::unique_ptr<Renderer> NewRenderer(OutputFormat format, Stream& out, Stream& err);

// The exit code of the run's outcome: 0 without error; for an Error already
// written, its code alone; otherwise the failure (typedFailure of err) is
// written with the renderer first, and a failed write gives 1.
int Exit(Renderer& renderer, const platform::Error& err);

// The KV pairs of a failure's proposals and hint, each only when set:
// SUGGESTION, SUGGESTIONS (joined by ","), VALID (joined by ","), HINT.
std::vector<KVPair> ErrorHintPairs(const Error& err);

// "a", "a or b", "a, b or c". items must not be empty.
std::string JoinAlternatives(const std::vector<std::string>& items);

// Each line break ("\r\n" as one, "\n", "\r") turned into one blank.
std::string KVLineBreaks(std::string_view text);

// Appends "KEY=value\n", the value on one line and made terminal-safe.
void writeKVLine(std::string& buf, std::string_view key, std::string_view value);

// The envelope's "error" member.
nlohmann::ordered_json errorBody(const Error& err);

}  // namespace dornic::output
