#pragma once
// The import lines by which the agent guides (agents.guides, default
// CLAUDE.md and GEMINI.md) reach the Managed block: each guide that exists
// imports AGENTS.md ("@" and its relative path), and when agents.file names
// another file, AGENTS.md imports that one. A guide that does not exist is
// never created; one that links out of the working tree is skipped. Only
// ModeWrite appends lines.

#include <string>
#include <vector>

#include "agents/block.h"
#include "platform/error.h"

namespace dornic::agents {

enum GuideState {
  GuideMissing = 0,    // the file does not exist
  GuideReaches = 1,    // the block's home itself, a link to it, or holds the import line
  GuideUnreached = 2,  // exists without the import line; nothing was written
  GuideImported = 3,   // the import line was appended by this call
  GuideOutside = 4,    // resolves outside the working tree; skipped
};

struct Guide {
  std::string Path;  // the configured name in slash form
  GuideState State = GuideMissing;
  std::string ImportLine;
  // Only on the agents guide: AGENTS.md carries markers of its own while the
  // block lives in another file.
  bool HasMarkers = false;
  // Only on the agents guide: the configured block file.
  std::string blockFile;

  // For GuideUnreached, what to tell the user; "" otherwise.
  std::string Problem() const;
  // The agents guide, and AGENTS.md does not exist.
  bool IsMissingAGENTSMd() const;
  bool operator==(const Guide&) const = default;
};

// One Guide per configured name, in order; none (and no failure) when the
// block file carries no well-formed block. A guide that cannot be resolved,
// read, related to AGENTS.md or written fails the whole call; guides
// written before stay written.
// A guide in one of git's directories counts as outside.
platform::Result<std::vector<Guide>> Guides(const std::string& root, std::string_view blockFile,
                                            const std::vector<std::string>& guides, Mode mode,
                                            const GitDirs& git = {});
// How AGENTS.md reaches a block file other than AGENTS.md; the zero Guide
// when the block file is AGENTS.md.
platform::Result<Guide> AgentsGuide(const std::string& root, std::string_view blockFile, Mode mode,
                                    const GitDirs& git = {});

}  // namespace dornic::agents
