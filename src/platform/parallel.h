#pragma once
// Work spread over a few threads. Each index is handed out once, to
// whichever thread asks next, so items of uneven cost balance out. The
// caller's thread works too; when no further thread can be started, the
// threads that did start and the caller do the rest.

#include <cstddef>
#include <functional>

namespace dornic::platform {

// Runs work(i) for every i in [0, n) on up to workers threads, the caller's
// included, and returns when every call has returned. work must be safe to
// call from several threads at once.
void ForEachIndex(std::size_t n, std::size_t workers, const std::function<void(std::size_t)>& work);

}  // namespace dornic::platform
