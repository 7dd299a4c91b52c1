/*
 * Walks forward, then backward, from the place where id stood. The id itself is never tested, and
 * an id missing from siblings leaves the parent as the one candidate.
 */
#include "ui/replacement.h"

#include <algorithm>

namespace dornic::ui {

std::string replacementID(std::string_view id, std::string_view parentID, const std::vector<std::string>& siblings,
                          const presenceTest& isPresent) {
  if (!parentID.empty() && isPresent(parentID)) return std::string(parentID);
  auto at = std::find(siblings.begin(), siblings.end(), id);
  if (at == siblings.end()) return {};
  for (auto it = at + 1; it != siblings.end(); ++it)
    if (isPresent(*it)) return *it;
  for (auto it = at; it != siblings.begin();)
    if (isPresent(*--it)) return *it;
  return {};
}

}  // namespace dornic::ui
