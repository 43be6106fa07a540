// The parameter file's XML format: rows, record keys, reading, de-duplication and the exact
// writer. Everything here is pure: no files, no state.
#pragma once

#include <cstddef>
#include <expected>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "internal/base/error.h"
#include "internal/domain/record.h"
#include "internal/xmlrepo/byte_source.h"

namespace mirvale::xmlrepo {

// The inline schemas (xs:schema) of a dataset, kept as read for the next write: those before the
// first row and those after it, each element on lines of its own as the writer puts it.
struct InlineSchema {
  std::string before, after;
  bool empty() const { return before.empty() && after.empty(); }
  bool operator==(const InlineSchema&) const = default;
};

// A whole file: its inline schema (empty when it had none) and its rows in document order.
struct XmlDataSet {
  InlineSchema Schema;
  std::vector<domain::CentralRecord> Tables;
};

// A row of a file that a rewrite leaves out.
struct DroppedRow {
  domain::CentralRecord row;
  // The City of the later row of the same record key that stays in its place; std::nullopt
  // when the row has no record key.
  std::optional<std::string> keptCity;
};

// The city part of a record key: NFD, U+0300..U+036F dropped, a-z upper-cased, nothing trimmed.
std::string cityKeyPart(std::string_view text);
// The text before the first " - " (the whole text when there is none); nothing trimmed.
std::string_view canonicalPrefix(std::string_view city);
// The environment part of a record key: White_Space trimmed, simple upper-case mapping.
std::string envKeyPart(std::string_view envType);
// cityKeyPart(cityPrefix) + U+001F + envKeyPart(envType).
std::string composeKey(std::string_view cityPrefix, std::string_view envType);
// The row's record key, or "" when it has none.
std::string recordKey(const domain::CentralRecord& row);

// Reads the file's bytes into rows, in document order (nothing removed). Empty or blank input
// (after one optional UTF-8 byte-order mark) gives no rows. Errors: "EOF" when there is no
// element, "expected element type <NewDataSet> but have <X>", "XML syntax error on line N: ..."
// and "unsupported XML version/encoding ..." for a declaration other than 1.0 / UTF-8.
std::expected<std::vector<domain::CentralRecord>, base::Error> readTables(std::string_view bytes);
// The same as readTables(bytes), for bytes read straight into the parser's own buffer: one
// buffer of `sizeHint` bytes (the file's length) holds a file that did not grow, so its bytes are
// never copied.
std::expected<std::vector<domain::CentralRecord>, base::Error> readTables(std::size_t sizeHint,
                                                                          const ByteSource& source);
// The same reading, with the inline schema. A row's child elements other than the five fields
// are kept in its Extra, in order, with their attributes and text.
std::expected<XmlDataSet, base::Error> readDataSet(std::string_view bytes);
std::expected<XmlDataSet, base::Error> readDataSet(std::size_t sizeHint, const ByteSource& source);
// One row per record key (the last wins), keyless rows dropped, in key byte order.
std::vector<domain::CentralRecord> dedupTables(const std::vector<domain::CentralRecord>& rows);
// The same, moving the surviving rows' texts instead of copying them.
std::vector<domain::CentralRecord> dedupTables(std::vector<domain::CentralRecord>&& rows);
// The same, appending each row it leaves out to `dropped`, in input order.
std::vector<domain::CentralRecord> dedupTables(std::vector<domain::CentralRecord>&& rows,
                                               std::vector<DroppedRow>& dropped);
// The whole file: the 39-byte header line and the document, no final line feed. A field of white
// space only is marked xml:space="preserve" (a dataset reader drops it otherwise); a row's Extra
// follows its fields.
std::expected<std::string, base::Error> writeTables(const std::vector<domain::CentralRecord>& rows);
// The same with an inline schema, in front of the rows and behind them; an empty dataset with a
// schema is not the one-line empty form.
std::expected<std::string, base::Error> writeTables(const std::vector<domain::CentralRecord>& rows,
                                                    const InlineSchema& schema);
// The same bytes, handed to `sink` in pieces of about 64 KiB as they are made, so that a large
// file is never held whole; stops at the sink's first error and returns it.
base::Error writeTablesTo(const std::vector<domain::CentralRecord>& rows,
                          const std::function<base::Error(std::string_view piece)>& sink);
base::Error writeTablesTo(const std::vector<domain::CentralRecord>& rows,
                          const InlineSchema& schema,
                          const std::function<base::Error(std::string_view piece)>& sink);

}  // namespace mirvale::xmlrepo
