#pragma once
// The store check: validates the whole store as it stands on disk into one
// list of located findings, sorted by path and then by line. It covers
// every Issue and Note file, the links between them (deps, Related links,
// plans, superseded-by successors), dependency cycles, front matter keys
// that need a higher store format than the store declares, every Note Ref
// against the working tree and git's ignore rules, and the managed agents
// block with the agent guides that should reach it. A finding is never a
// failure: Run fails only when it cannot look at all.

#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "diagnose/finding.h"
#include "knowledge/note.h"
#include "platform/error.h"
#include "store/store.h"
#include "tree/tree.h"

namespace dornic::check {

// What Run writes into a dependency-cycle finding: the whole cycle, or
// (Omitted) "dependency cycle" alone. A caller that only counts findings is
// spared the text of every cycle, which grows with the cycles' lengths;
// the findings, their places and their order stay the same.
enum class CycleText { Full, Omitted };

// Every finding of the store, sorted stably by path (bytes) and line. On
// failure (a tree that cannot be loaded, a failing Ref check or agents
// inspection) no findings. With isSettled, also whether Heal would move
// nothing in the store as Run found it: every kept Issue parsed and stands
// in its home root, and no Issue file has a second, linked name. Then a
// check that heals first need not: these findings are those it would get.
platform::Result<std::vector<diagnose::Finding>> Run(const store::Store& st, CycleText cycleText = CycleText::Full,
                                                     bool* isSettled = nullptr);

// One "config" finding when err is or wraps a located config.yaml error,
// at its path, line and message; none for any other error.
std::vector<diagnose::Finding> ConfigProblems(const platform::Error& err);

// "is missing, so no agent guide reaches the dornic block in BLOCKFILE".
std::string MissingAGENTSMdMessage(std::string_view blockFile);
// "create AGENTS.md holding the line IMPORTLINE".
std::string MissingAGENTSMdHint(std::string_view importLine);
// "holds dornic markers, but the dornic block lives in BLOCKFILE".
std::string StrayMarkersMessage(std::string_view blockFile);

// The ids of the kept Notes that are retired or have a retired ancestor
// among the kept Notes. A Note that did not parse counts as not retired.
std::unordered_set<std::string> retiredSubtrees(const tree::Tree& t,
                                                const std::unordered_map<std::string, knowledge::Note>& parsed);

}  // namespace dornic::check
