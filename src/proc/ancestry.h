#pragma once
// The chain of the caller's ancestor processes. An agent session runs the
// program many times under one long-lived host process; the Tree lock
// records which process holds it and later recognises runs made under that
// same process. A process counts as the same only when its id and its
// creation time agree, so a reused process id never passes for the holder.
//
// On Linux the chain is read from /proc, one ancestor at a time: the parent
// id and the start time come from /proc/<pid>/stat, the boot time from
// /proc/stat, the name from the /proc/<pid>/exe link.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/error.h"

namespace dornic::proc {

// One process of the chain.
struct Process {
  int PID = 0;
  // The creation time as Unix nanoseconds in decimal; compared only as text.
  std::string Started;
  // The executable's file name ("bash", "node").
  std::string Name;
  bool operator==(const Process&) const = default;
};

// What a reader gives for one process id: the process, its parent's id and
// its creation time in Unix nanoseconds (for the order test of walk).
struct Entry {
  Process process;
  int parentPID = 0;
  std::int64_t order = 0;
};

using Reader = std::function<platform::Result<Entry>(int pid)>;

// The longest chain.
inline constexpr int maxAncestry = 64;

// The caller's ancestors, direct parent first, at most maxAncestry; never a
// failure: what could not be read shortens the chain, down to empty.
std::vector<Process> Ancestry();

// The chain above pid, direct parent first, pid itself left out. It ends at
// a parent id below 2, at a read failure, at a parent created later than its
// child (the id now belongs to a younger process; an equal time is kept),
// or after maxAncestry entries. A failure to read pid gives the empty chain.
std::vector<Process> walk(int pid, const Reader& read);

// A reader over /proc. Fails with "process snapshot: CAUSE" when the boot
// time in /proc/stat cannot be read. Its read fails with "process PID: not in
// the snapshot" for a process that does not exist and "process PID: creation
// time: CAUSE" for another failure.
platform::Result<Reader> openReader();

// The fields of /proc/<pid>/stat that the chain needs. The name (comm) sits
// between the first "(" and the last ")", since it may hold blanks and ")".
struct StatFields {
  std::string comm;
  int parentPID = 0;               // field 4
  std::uint64_t startTicks = 0;    // field 22, clock ticks since boot
};
platform::Result<StatFields> parseStat(std::string_view data);

// Whether the name is a shell or wrapper that should not hold a lock: the
// part after the last "/" or "\", lower-cased, a final ".exe" cut, looked
// up among the known shells and wrappers (and this program's own name).
bool isWrapper(std::string_view name);

// The first process of the chain that is not a wrapper, or none.
std::optional<Process> Anchor(const std::vector<Process>& chain);

}  // namespace dornic::proc
