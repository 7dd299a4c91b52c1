/*
 * Composes the messages of located problems and turns lists of them into single error values. The
 * factory functions word a cause so that it stops just where the other file's path belongs, and
 * Error::Detail appends that path. What a problem answers to rests on its cause: the sentinels
 * given to platform::Wrapped, or the Answers override of the two private classes.
 */
#include "tree/errors.h"

#include <fmt/format.h>

#include "platform/format.h"

namespace dornic::tree {

namespace {

// The message does not carry the sentinel's text, so Answers makes the link; outermostOrphanDirs
// finds left-out directories by it.
class invalidIDDirectory : public platform::ErrorValue {
 public:
  invalidIDDirectory(std::string name, std::string reason) : name_(std::move(name)), reason_(std::move(reason)) {}
  std::string Message() const override {
    return fmt::format("directory left out: its node file {}.md {}", name_, reason_);
  }
  bool Answers(const platform::Error& target) const override { return target == ErrOrphanDirectory; }

 private:
  std::string name_, reason_;
};

class repeatedAlias : public platform::ErrorValue {
 public:
  explicit repeatedAlias(std::string message) : message_(std::move(message)) {}
  std::string Message() const override { return message_; }
  bool Answers(const platform::Error& target) const override {
    // A repeat within one node counts as a duplicate too, whereas an alias shared by two files
    // answers to ErrDuplicate only.
    return target == ErrRepeatedAlias || target == ErrDuplicate;
  }

 private:
  std::string message_;
};

// The claim must end in "of", since Detail adds a space and other after it.
ErrorRef newDuplicateAliasError(std::string path, std::string other, std::string alias, std::string_view claim) {
  auto err = platform::Wrapped(
      fmt::format("{} alias {}: {}", ErrDuplicate.Message(), platform::Quote(alias), claim), {ErrDuplicate});
  return std::make_shared<const Error>(std::move(path), std::move(other), std::move(alias), std::move(err));
}

}  // namespace

std::string Error::Detail() const {
  if (Other.empty()) return Err.Message();
  return Err.Message() + " " + Other;
}

std::string Error::Message() const { return Path + ": " + Detail(); }

std::string Errors::Message() const {
  std::string out;
  for (const ErrorRef& e : items) {
    // A non-empty out marks that a problem came before; this works because each message holds at
    // least ": ".
    if (!out.empty()) out += '\n';
    out += e->Message();
  }
  return out;
}

std::vector<platform::Error> Errors::Unwrap() const {
  std::vector<platform::Error> out;
  out.reserve(items.size());
  for (const ErrorRef& e : items) out.emplace_back(e);
  return out;
}

platform::Error AsError(const Errors& errs) {
  // An empty list wrapped as a value would still count as an error, one without text.
  if (errs.empty()) return {};
  return platform::Error::Make<Errors>(errs);
}

ErrorRef DuplicateIDError(std::string path, std::string other, std::string_view id) {
  auto err = platform::Wrapped(fmt::format("{} id {}, also at", ErrDuplicate.Message(), platform::Quote(id)),
                               {ErrDuplicate});
  return std::make_shared<const Error>(std::move(path), std::move(other), "", std::move(err));
}

ErrorRef DuplicateAliasError(std::string path, std::string other, std::string alias, bool isOtherAlias) {
  return newDuplicateAliasError(std::move(path), std::move(other), std::move(alias),
                                isOtherAlias ? "also an alias of" : "the id of");
}

ErrorRef DuplicateIDDirectoryError(std::string dir, std::string_view id) {
  // Other stays empty because the cause already names the node file.
  return std::make_shared<const Error>(std::move(dir), "", "",
                                       invalidIDDirectoryError(std::string(id), "has a duplicate id"));
}

platform::Error invalidIDDirectoryError(std::string name, std::string reason) {
  return platform::Error::Make<invalidIDDirectory>(std::move(name), std::move(reason));
}

platform::Error repeatedAliasError(std::string message) {
  return platform::Error::Make<repeatedAlias>(std::move(message));
}

}  // namespace dornic::tree
