// The exact writer of the parameter file: fixed layout, fixed escapes, U+FFFD for whatever XML
// cannot carry, so that every write of the same rows gives the same bytes. What the reader kept
// of a file (a row's other columns, an inline schema) is written back as it was made.
#include <array>
#include <functional>

#include "internal/domain/text.h"
#include "internal/xmlrepo/format.h"

namespace mirvale::xmlrepo {
namespace {

constexpr std::string_view kHeader = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
constexpr std::string_view kReplacement = "\xEF\xBF\xBD";

enum ByteClass : unsigned char { kCopy, kEscape, kReplace, kMultiByte };

constexpr std::array<ByteClass, 256> makeByteClasses() {
  std::array<ByteClass, 256> classes{};
  for (int b = 0; b < 256; ++b) {
    if (b >= 0x80) {
      classes[static_cast<std::size_t>(b)] = kMultiByte;
    } else if (b < 0x20) {
      classes[static_cast<std::size_t>(b)] =
          (b == '\t' || b == '\n' || b == '\r') ? kEscape : kReplace;
    } else if (b == '&' || b == '<' || b == '>' || b == '"' || b == '\'') {
      classes[static_cast<std::size_t>(b)] = kEscape;
    } else {
      classes[static_cast<std::size_t>(b)] = kCopy;
    }
  }
  return classes;
}
constexpr std::array<ByteClass, 256> kByteClass = makeByteClasses();

std::string_view escapeOf(char c) {
  switch (c) {
    case '&': return "&amp;";
    case '<': return "&lt;";
    case '>': return "&gt;";
    case '"': return "&#34;";
    case '\'': return "&#39;";
    case '\t': return "&#x9;";
    case '\n': return "&#xA;";
    default: return "&#xD;";  // '\r', the last byte classed kEscape
  }
}

void appendEscaped(std::string& out, std::string_view text) {
  std::size_t i = 0;
  while (i < text.size()) {
    // Copy the longest run of bytes that need nothing in one go.
    std::size_t run = i;
    while (run < text.size() && kByteClass[static_cast<unsigned char>(text[run])] == kCopy) ++run;
    out.append(text, i, run - i);
    i = run;
    if (i == text.size()) break;
    switch (kByteClass[static_cast<unsigned char>(text[i])]) {
      case kEscape:
        out += escapeOf(text[i]);
        ++i;
        break;
      case kReplace:
        out += kReplacement;
        ++i;
        break;
      default: {
        const domain::DecodedRune r = domain::decodeRune(text, i);
        // A bad byte (len 1) and the noncharacters U+FFFE and U+FFFF are outside XML's range.
        if (!r.valid || r.cp == 0xFFFE || r.cp == 0xFFFF) {
          out += kReplacement;
        } else {
          out.append(text, i, r.len);
        }
        i += r.len;
        break;
      }
    }
  }
}

// A field element on its own line: open tag (with its line break and indent), text, close tag.
struct FieldTags {
  std::string_view open, close;
};
constexpr FieldTags kCidade{"\n    <Cidade>", "</Cidade>"};
constexpr FieldTags kUrl{"\n    <Url>", "</Url>"};
constexpr FieldTags kMapa{"\n    <Mapa>", "</Mapa>"};
constexpr FieldTags kAmbiente{"\n    <Ambiente>", "</Ambiente>"};
constexpr FieldTags kTipoImplantacao{"\n    <TipoImplantacao>", "</TipoImplantacao>"};

// Only XML's four white-space characters, at least one: the text that a dataset reader drops
// unless the element says xml:space="preserve".
bool isWhiteSpaceOnly(std::string_view value) {
  return !value.empty() && value.find_first_not_of(" \t\n\r") == std::string_view::npos;
}

void appendField(std::string& out, const FieldTags& tags, std::string_view value) {
  if (isWhiteSpaceOnly(value)) {
    out += tags.open.substr(0, tags.open.size() - 1);
    out += " xml:space=\"preserve\">";
  } else {
    out += tags.open;
  }
  appendEscaped(out, value);
  out += tags.close;
}

// The whole file into `out`, handed to `flush` whenever it holds `piece` bytes or more (and once
// more at the end); stops at flush's first error.
base::Error encode(const std::vector<domain::CentralRecord>& rows, const InlineSchema& schema,
                   std::string& out, std::size_t piece,
                   const std::function<base::Error(std::string_view)>& flush) {
  out += kHeader;
  out += "<NewDataSet>";
  if (rows.empty() && schema.empty()) {
    out += "</NewDataSet>";
    return flush(out);
  }
  out += schema.before;
  for (const domain::CentralRecord& row : rows) {
    out += "\n  <Table>";
    appendField(out, kCidade, row.City);
    appendField(out, kUrl, row.URL);
    appendField(out, kMapa, row.Map);
    if (!row.EnvType.empty()) appendField(out, kAmbiente, row.EnvType);
    if (!row.DeployType.empty()) appendField(out, kTipoImplantacao, row.DeployType);
    out += row.Extra;
    out += "\n  </Table>";
    if (out.size() >= piece) {
      if (base::Error err = flush(out)) return err;
      out.clear();
    }
  }
  out += schema.after;
  out += "\n</NewDataSet>";
  return flush(out);
}

}  // namespace

std::expected<std::string, base::Error> writeTables(const std::vector<domain::CentralRecord>& rows,
                                                    const InlineSchema& schema) {
  std::size_t size = kHeader.size() + 32 + schema.before.size() + schema.after.size();
  for (const domain::CentralRecord& row : rows) {
    // Tags and indents take about 190 bytes a row; escapes rarely grow a text much.
    size += 200 + row.City.size() + row.URL.size() + row.Map.size() + row.EnvType.size() +
            row.DeployType.size() + row.Extra.size();
  }
  std::string out;
  out.reserve(size + size / 8);
  (void)encode(rows, schema, out, std::string::npos,
               [](std::string_view) { return base::Error{}; });
  return out;
}

base::Error writeTablesTo(const std::vector<domain::CentralRecord>& rows,
                          const InlineSchema& schema,
                          const std::function<base::Error(std::string_view piece)>& sink) {
  // A piece fills the buffer once and is handed on, so the buffer is reused, not grown.
  constexpr std::size_t kPiece = 64 << 10;
  std::string out;
  out.reserve(kPiece + 4096);
  return encode(rows, schema, out, kPiece, sink);
}

std::expected<std::string, base::Error> writeTables(
    const std::vector<domain::CentralRecord>& rows) {
  return writeTables(rows, InlineSchema{});
}

base::Error writeTablesTo(const std::vector<domain::CentralRecord>& rows,
                          const std::function<base::Error(std::string_view piece)>& sink) {
  return writeTablesTo(rows, InlineSchema{}, sink);
}

}  // namespace mirvale::xmlrepo
