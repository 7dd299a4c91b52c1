#pragma once
// The sets of ids the sidebar's trees and filters keep.

#include <memory>
#include <set>
#include <string>

namespace dornic::ui {

// A set of ids shared between copies of the model and never changed in
// place: a change makes a changed copy.
using idSet = std::shared_ptr<const std::set<std::string>>;

}  // namespace dornic::ui
