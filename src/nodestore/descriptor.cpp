/*
 * Builds the codecs through which the node store handles Issue and Note records. A descriptor
 * function supplies the nouns, value checks, format-bound keys and reference fields; codecOf
 * copies these into a Codec and adds the type's parser, serializer and alias access. The setters
 * take the record by value and return the changed copy, so the caller's record stays as it was.
 */
#include "nodestore/descriptor.h"

#include "issue/validate.h"

namespace dornic::nodestore {

using issue::Issue;
using knowledge::Note;

// Removal is blocked by "deps" entries but not by "related" ones. A file carrying both "related"
// and "ext" needs format 8, the higher of 2 and 8.
Descriptor<Issue> IssueDescriptor(const config::Config& cfg) {
  return {
      .Noun = "issue",
      .NounPhrase = "an issue",
      .Validate = [cfg](std::string_view path, const Issue& rec) { return issue::Validate(path, rec, cfg); },
      .Formats = {{"related", 2, [](const Issue& r) { return r.RelatedLine(); }},
                  {"standing", 5, [](const Issue& r) { return r.StandingLine(); }},
                  {"ext", 8, [](const Issue& r) { return r.ExtLine(); }}},
      .refs = {{.key = "deps",
                .get = [](const Issue& r) { return r.Deps; },
                .set =
                    [](Issue r, std::vector<std::string> ids) {
                      r.Deps = std::move(ids);
                      return r;
                    },
                .blocksRemoval = true},
               {.key = "related",
                .get = [](const Issue& r) { return r.Related; },
                .set =
                    [](Issue r, std::vector<std::string> ids) {
                      r.Related = std::move(ids);
                      return r;
                    }}},
  };
}

// Both keys need format 3, so their order decides which one requiredFormat names: a file carrying
// both reports "retired".
Descriptor<Note> NoteDescriptor() {
  return {
      .Noun = "Note",
      .NounPhrase = "a Note",
      .Validate = [](std::string_view path, const Note& rec) { return knowledge::Validate(path, rec); },
      .Formats = {{"retired", 3, [](const Note& r) { return r.RetiredLine(); }},
                  {"superseded-by", 3, [](const Note& r) { return r.SupersededByKeyLine(); }}},
      .refs = {{.key = "superseded-by",
                .get = [](const Note& r) { return r.SupersededBy; },
                .set =
                    [](Note r, std::vector<std::string> ids) {
                      r.SupersededBy = std::move(ids);
                      return r;
                    },
                .isSelfRefused = true}},
  };
}

namespace {

template <class T>
Codec<T> codecOf(Descriptor<T> d, std::function<platform::Result<T>(std::string_view, std::string_view)> parse) {
  // Designated initializers must follow the order in which Codec declares its members.
  return {
      .Noun = d.Noun,
      .Parse = std::move(parse),
      .Serialize = [](const T& r) { return r.Serialize(); },
      .Validate = d.Validate,
      .Aliases = [](const T& r) { return r.Aliases; },
      .nounPhrase = d.NounPhrase,
      .setAliases =
          [](T r, std::vector<std::string> aliases) {
            r.Aliases = std::move(aliases);
            return r;
          },
      .refs = d.refs,
      .formats = d.Formats,
  };
}

}  // namespace

// The record type is spelled out because a lambda gives the compiler nothing to deduce the
// std::function parameter from.
Codec<Issue> IssueCodec(const config::Config& cfg) {
  return codecOf<Issue>(IssueDescriptor(cfg), [](std::string_view p, std::string_view d) { return issue::Parse(p, d); });
}

Codec<Note> NoteCodec() {
  return codecOf<Note>(NoteDescriptor(), [](std::string_view p, std::string_view d) { return knowledge::Parse(p, d); });
}

}  // namespace dornic::nodestore
