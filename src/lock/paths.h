#pragma once
// Failure texts of the lock files: "PATH: CAUSE".

#include <string>

#include "platform/error.h"

namespace dornic::lock {

// "PATH: CAUSE", with the cause behind a path error of the file layer so
// that the path is not named twice.
platform::Error pathFailure(const std::string& path, const platform::Error& err);

}  // namespace dornic::lock
