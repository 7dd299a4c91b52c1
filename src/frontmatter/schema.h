#pragma once
// The typed front matter schema of one record type: each key of a node kind,
// in canonical file order, bound to a reader and a writer of one field of the
// record. Decoding walks the file's keys in file order; encoding writes every
// key in schema order. A schema is built once at start-up and only read
// afterwards, so any number of threads may use it at once.

#include <cassert>
#include <cstddef>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "frontmatter/decode.h"
#include "frontmatter/encoder.h"
#include "platform/error.h"

namespace dornic::frontmatter {

// One key of a schema over Record.
template <class Record>
struct SchemaField {
  std::string key;
  // Stores the field's value into the record, or fails with a located Error.
  std::function<platform::Result<>(const Field&, Record&)> decode;
  // Appends the key's lines for the record, or nothing.
  std::function<void(const Record&, Encoder&)> encode;
};

template <class Record>
class Schema {
 public:
  // The keys of the fields must be distinct.
  Schema(std::string noun, std::vector<SchemaField<Record>> fields) : fields_(std::move(fields)) {
    kind_.noun = std::move(noun);
    kind_.keys.reserve(fields_.size());
    for (std::size_t i = 0; i < fields_.size(); ++i) {
      kind_.keys.push_back(fields_[i].key);
      [[maybe_unused]] bool added = byKey_.emplace(fields_[i].key, i).second;
      assert(added && "schema keys must be distinct");
    }
  }

  // The noun and the keys in schema order.
  const frontmatter::Kind& Kind() const { return kind_; }

  // Decodes the file bytes into node, key by key in file order. The caller
  // takes the body and key lines from the Document; on failure whatever was
  // stored into node is the caller's to discard.
  platform::Result<Document> Decode(std::string_view path, std::string_view data, Record& node) const {
    return frontmatter::Decode(path, data, kind_, [&](const Field& field) -> platform::Result<> {
      // Decode only hands over keys of the kind, so the lookup always hits.
      return fields_[byKey_.find(field.key)->second].decode(field, node);
    });
  }

  // The file bytes: every field's lines in schema order, framed with the
  // body. Records are written without validation; callers validate first.
  std::string Encode(const Record& node, std::string_view body) const {
    Encoder enc;
    for (const SchemaField<Record>& f : fields_) f.encode(node, enc);
    return enc.File(body);
  }

 private:
  frontmatter::Kind kind_;
  std::vector<SchemaField<Record>> fields_;
  std::map<std::string, std::size_t, std::less<>> byKey_;
};

template <class Record>
Schema<Record> NewSchema(std::string noun, std::vector<SchemaField<Record>> fields) {
  return Schema<Record>(std::move(noun), std::move(fields));
}

// A text field: decoded with Field::Text (left empty on failure), written
// with Encoder::Text.
template <class Record>
SchemaField<Record> Text(std::string key, std::string Record::*at) {
  return {key,
          [at](const Field& field, Record& r) -> platform::Result<> {
            auto text = field.Text();
            if (!text) {
              (r.*at).clear();
              return platform::Fail(text.error());
            }
            r.*at = std::move(*text);
            return {};
          },
          [at, key](const Record& r, Encoder& enc) { enc.Text(key, r.*at); }};
}

// A list field: decoded with Field::List (the entry lines are not kept),
// written with Encoder::List.
template <class Record>
SchemaField<Record> List(std::string key, std::vector<std::string> Record::*at) {
  return {key,
          [at](const Field& field, Record& r) -> platform::Result<> {
            auto list = field.List();
            if (!list) {
              (r.*at).clear();
              return platform::Fail(list.error());
            }
            r.*at = std::move(list->entries);
            return {};
          },
          [at, key](const Record& r, Encoder& enc) { enc.List(key, r.*at); }};
}

}  // namespace dornic::frontmatter
