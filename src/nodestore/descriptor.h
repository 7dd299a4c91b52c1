#pragma once
// What the node store knows of a node type (Issues or Notes): its nouns, its
// value checks, the front matter keys that need a newer store format, and
// the fields that hold ids of other nodes of the same kind (a Descriptor);
// joined with the record's parse, serialize and alias functions, it is the
// type's Codec. Every write of the node store is written once against these
// values, so Issue files and Note files take the same code path.

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "config/config.h"
#include "frontmatter/error.h"
#include "issue/issue.h"
#include "knowledge/note.h"
#include "platform/error.h"

namespace dornic::nodestore {

// The value checks of a record whose file is path (working-tree relative):
// every problem, each with path, line and message; none when valid.
template <class T>
using ValidateFunc = std::function<std::vector<frontmatter::Error>(std::string_view path, const T& rec)>;

// A front matter key that needs store format Format or later. Line answers
// the key's 1-based line in the file the record was parsed from, 0 when the
// file does not carry it.
template <class T>
struct KeyFormat {
  std::string Key;
  int Format = 0;
  std::function<int(const T&)> Line;
};

// A field that holds ids of other nodes of the same kind. blocksRemoval:
// nodes naming a node here stop its removal unless the caller drops those
// entries. isSelfRefused: a node never names itself here, so a rename drops
// an entry that would.
template <class T>
struct refField {
  std::string key;
  std::function<std::vector<std::string>(const T&)> get;
  std::function<T(const T&, std::vector<std::string>)> set;
  bool blocksRemoval = false;
  bool isSelfRefused = false;
};

template <class T>
struct Descriptor {
  std::string Noun;        // "issue" or "Note"
  std::string NounPhrase;  // "an issue" or "a Note"
  ValidateFunc<T> Validate;
  // The keys that need a minimum store format, in a fixed order.
  std::vector<KeyFormat<T>> Formats;
  std::vector<refField<T>> refs;

  // The keys of refs in order.
  std::vector<std::string> RefKeys() const {
    std::vector<std::string> keys;
    for (const refField<T>& f : refs) keys.push_back(f.key);
    return keys;
  }
};

// The store format a record needs because of one key; an empty key and 0
// when no key needs one.
struct RequiredFormat {
  std::string key;
  int format = 0;
  bool operator==(const RequiredFormat&) const = default;
};

template <class T>
struct Codec {
  std::string Noun;
  std::function<platform::Result<T>(std::string_view path, std::string_view data)> Parse;
  std::function<std::string(const T&)> Serialize;
  ValidateFunc<T> Validate;
  std::function<std::vector<std::string>(const T&)> Aliases;
  std::string nounPhrase;
  std::function<T(const T&, std::vector<std::string>)> setAliases;
  std::vector<refField<T>> refs;
  std::vector<KeyFormat<T>> formats;

  // The key of the highest format among the keys the record's file carries;
  // on a tie the earlier key wins.
  RequiredFormat requiredFormat(const T& rec) const {
    RequiredFormat out;
    for (const KeyFormat<T>& f : formats)
      if (f.Line(rec) > 0 && f.Format > out.format) out = {f.Key, f.Format};
    return out;
  }
};

// The Issue descriptor; its Validate checks against cfg, copied now.
Descriptor<issue::Issue> IssueDescriptor(const config::Config& cfg);
Descriptor<knowledge::Note> NoteDescriptor();

Codec<issue::Issue> IssueCodec(const config::Config& cfg);
Codec<knowledge::Note> NoteCodec();

}  // namespace dornic::nodestore
