// Feeds arbitrary bytes to the apply-file parser. Beyond not crashing, a
// parse either gives operations numbered 1, 2, ... in file order, each of a
// known kind at a line of the text, or one located error that names the
// file, sits on a line of the text (0 for none) and belongs to an operation
// of the list; the same bytes always give the same answer.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "batch/parse.h"

namespace {

using namespace dornic;

[[noreturn]] void fail(const char* what, std::string_view data) {
  std::fprintf(stderr, "%s:\n%.*s\n", what, static_cast<int>(std::min<std::size_t>(data.size(), 4096)), data.data());
  std::abort();
}

bool knownKind(std::string_view k) {
  return k == batch::CreateKind || k == batch::UpdateKind || k == batch::DepAddKind || k == batch::CloseKind ||
         k == batch::LogKind;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size) {
  const std::string_view data(reinterpret_cast<const char*>(bytes), size);
  // Lines as the reader counts them, with room for its closing line.
  const int lines = 2 + static_cast<int>(std::count(data.begin(), data.end(), '\n') + std::count(data.begin(), data.end(), '\r'));
  auto got = batch::Parse("in.yaml", data);
  auto again = batch::Parse("in.yaml", data);
  if (got.has_value() != again.has_value()) fail("two answers to one text", data);
  if (got) {
    if (got->empty()) fail("success without operations", data);
    if (got->size() != again->size()) fail("two answers to one text", data);
    for (std::size_t i = 0; i < got->size(); ++i) {
      const batch::Op& op = (*got)[i];
      if (op.Position != static_cast<int>(i) + 1) fail("an operation out of place", data);
      if (!knownKind(op.Kind)) fail("an operation of no kind", data);
      if (op.Line < 1 || op.Line > lines) fail("an operation outside the text", data);
      if (op.Kind == batch::CreateKind && !op.IfMatch.empty()) fail("a create with an if-match", data);
      if (op.Update.Replacements.size() && op.Kind != batch::UpdateKind) fail("replacements outside an update", data);
    }
    return 0;
  }
  const auto* e = dornic::platform::As<batch::Error>(got.error());
  if (!e) fail("a failure that is no located error", data);
  if (got.error().Message() != again.error().Message()) fail("two answers to one text", data);
  if (e->name != "in.yaml") fail("an error naming another file", data);
  if (e->line < 0 || e->line > lines) fail("an error outside the text", data);
  if (e->position < 0 || e->message.empty()) fail("an error without its place or message", data);
  if (e->position > 0 && !e->message.starts_with("operation " + std::to_string(e->position)))
    fail("an operation's error without its prefix", data);
  return 0;
}
