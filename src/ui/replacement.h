#pragma once
// The ids the sidebar's selections and filters work with, and where a
// selection goes when its entry vanished after a reload: the parent when it
// is still present, else the nearest present sibling after it, else the
// nearest one before it. Shared by the flat lists and the trees.

#include <functional>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace dornic::ui {

using presenceTest = std::function<bool(std::string_view)>;

// A set of ids shared between copies of the model and never changed in
// place: a change makes a changed copy.
using idSet = std::shared_ptr<const std::set<std::string>>;

// siblings are the ids among which id stood before, in their order. Empty
// when id is not among them and the parent is not present, or when nothing
// near it is present.
std::string replacementID(std::string_view id, std::string_view parentID, const std::vector<std::string>& siblings,
                          const presenceTest& isPresent);

}  // namespace dornic::ui
