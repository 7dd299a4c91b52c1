// The know group: Knowledge Notes read, searched, added, changed, moved,
// removed, verified and seeded.

#include "cli/know.h"

#include "cli/commands.h"
#include "cli/root.h"

namespace dornic::cli {

std::unique_ptr<Command> newKnowCommand(app& a) {
  auto group = newCommand("know", "Read, search, add, update, move, remove and verify Knowledge Notes");
  group->AddCommand(newKnowAddCommand(a));
  group->AddCommand(newKnowMvCommand(a));
  group->AddCommand(newKnowRmCommand(a));
  group->AddCommand(newKnowSearchCommand(a));
  group->AddCommand(newKnowSeedCommand(a));
  group->AddCommand(newKnowShowCommand(a));
  group->AddCommand(newKnowTreeCommand(a));
  group->AddCommand(newKnowUpdateCommand(a));
  group->AddCommand(newKnowVerifyCommand(a));
  withSubcommandDispatch(a, *group);
  return group;
}

}  // namespace dornic::cli
