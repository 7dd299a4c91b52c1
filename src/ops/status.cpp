/*
 * Changes an Issue's status or log by handing EditIssue a function that turns the record as read
 * into a new one. A blank reason or log text, or a refused author, ends the call before any edit.
 * Closing runs through a Closer, whose state lasts from one close to the next, so a run of closes
 * works on one set of nodes and names each newly ready Issue once.
 */
#include "edit/edit.h"
#include "issue/status.h"
#include "nodefile/atomic_write.h"
#include "ops/closer.h"
#include "ops/ops.h"

namespace dornic::ops {

using platform::Fail;
using platform::Result;

nodestore::Edited Ops::SetStatus(std::string_view ref, std::string_view ifMatch, std::string_view status) const {
  // The lambda owns its copies of the config and the status text, so it holds no view of the
  // caller's string.
  return EditIssue(ref, ifMatch, [cfg = store_.Config, to = std::string(status)](const issue::Issue& rec) {
    return issue::SetStatus(rec, cfg, to);
  });
}

nodestore::Edited Ops::Claim(std::string_view ref, std::string_view ifMatch) const {
  auto doing = store_.Config.DefaultStatus(config::Category::Doing);
  // Without a default status in the Doing category the claim ends here, before the Issue is
  // touched.
  if (!doing) return {{}, ErrNoDoingStatus};
  return SetStatus(ref, ifMatch, *doing);
}

Result<Closer> Ops::NewCloser() const {
  auto nodes = IssueNodes();
  if (!nodes) return Fail(nodes.error());
  return Closer(*this, std::move(*nodes));
}

Answer<CloseResult> Ops::Close(std::string_view ref, std::string_view ifMatch, std::string_view status,
                               std::string_view reason, std::chrono::sys_seconds at) const {
  // A Closer made for this one call has reported nothing yet, so no earlier close can hold an id
  // back from the result.
  auto closer = NewCloser();
  if (!closer) return {{}, closer.error()};
  return closer->Close(ref, ifMatch, status, reason, at);
}

Answer<CloseResult> Closer::Close(std::string_view ref, std::string_view ifMatch, std::string_view status,
                                  std::string_view reason, std::chrono::sys_seconds at) {
  if (edit::IsBlank(reason)) return {{}, ErrBlankReason};
  const config::Config& cfg = ops.Store().Config;
  auto edited = ops.EditIssue(ref, ifMatch, [&](const issue::Issue& rec) {
    return issue::Close(rec, cfg, status, reason, at);
  });
  // A close undone whole says that the Issue was not closed.
  if (edited.Err) return {{std::move(edited.Written), {}}, nodefile::Retold(edited.Err, "closed")};
  // Must come before NewlyReady, which learns of this close through the map, since nodes is not
  // updated here. The key is the ID of the written record, not ref.
  if (auto category = cfg.CategoryOf(status)) closing[edited.Written.ID] = *category;
  std::vector<std::string> fresh;
  // insert answers true only for an id not reported before. If one close yields A and the next
  // yields A and B, the second returns B alone. The set copies the id, so moving it afterwards is
  // sound.
  for (std::string& id : issue::NewlyReady(nodes, cfg, closing))
    if (isReported.insert(id).second) fresh.push_back(std::move(id));
  return {{std::move(edited.Written), std::move(fresh)}, {}};
}

nodestore::Edited Ops::Reopen(std::string_view ref, std::string_view ifMatch, std::string_view status,
                              std::string_view reason, std::string_view author, const platform::Time& at) const {
  if (edit::IsBlank(reason)) return {{}, ErrBlankReason};
  if (auto ok = CheckAuthor(author); !ok) return {{}, ok.error()};
  const config::Config& cfg = store_.Config;
  // A function rather than a name: logAuthor runs only if the source is called. It owns its copy
  // of author.
  issue::AuthorFunc source = [this, author = std::string(author)] { return logAuthor(author); };
  nodestore::Edited edited = EditIssue(ref, ifMatch, [&](const issue::Issue& rec) {
    return issue::Reopen(rec, cfg, status, reason, source, at);
  });
  // Runs after a success too, so Retold has to give back an empty error for an empty one.
  edited.Err = nodefile::Retold(edited.Err, "reopened");
  return edited;
}

nodestore::Edited Ops::AppendLog(std::string_view ref, std::string_view ifMatch, std::string_view text,
                                 std::string_view author, const platform::Time& at) const {
  if (edit::IsBlank(text)) return {{}, ErrBlankLog};
  if (auto ok = CheckAuthor(author); !ok) return {{}, ok.error()};
  // The return type is spelled out because the two returns differ in type. A failure of logAuthor
  // becomes the result of the edit function.
  return EditIssue(ref, ifMatch, [&](const issue::Issue& rec) -> Result<issue::Issue> {
    auto name = logAuthor(author);
    if (!name) return Fail(name.error());
    return rec.AppendLog(at, *name, text);
  });
}

}  // namespace dornic::ops
