// The reader of the parameter file, over expat.
//
// expat checks well-formedness and the encoding (UTF-8, or UTF-16 behind its byte-order mark);
// the handlers here pick out NewDataSet/Table/fields by local name and enforce what the format
// adds: the declaration's version and encoding, the name of the document element, and that no
// entity other than the five predefined ones is ever expanded. Nothing external is ever loaded
// (no external entity handler is installed). Parsing stops at the end tag of the document
// element, so whatever follows it is never looked at.
//
// What other programs put in the file beside the five fields is kept for the next write: a
// row's other child elements (its other columns) and an inline schema (xs:schema) in the
// dataset, as KeptMarkup writes them again.
#include <expat.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <optional>
#include <string>

#include "internal/base/ascii.h"
#include "internal/base/huge_pages.h"
#include "internal/xmlrepo/format.h"
#include "internal/xmlrepo/kept_markup.h"

namespace mirvale::xmlrepo {
namespace {

constexpr std::string_view kBOM = "\xEF\xBB\xBF";

bool isXMLSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

// Names are matched by their local part: the text after the prefix's colon, if any. Namespace
// declarations are plain attributes to this reader, so an undeclared prefix is no error either.
std::string_view localName(const XML_Char* name) {
  std::string_view qname(name);
  const std::size_t colon = qname.find(':');
  return colon == std::string_view::npos ? qname : qname.substr(colon + 1);
}

// True when the entity reference that starts at text[0] ('&') is a character reference or one
// of the five predefined entities.
bool isKnownReference(std::string_view text) {
  if (text.size() > 1 && text[1] == '#') return true;
  for (std::string_view known : {"&lt;", "&gt;", "&amp;", "&apos;", "&quot;"}) {
    if (text.starts_with(known)) return true;
  }
  return false;
}

struct Reader {
  XML_Parser parser = nullptr;
  unsigned long lineOffset = 0;  // lines removed in front of what expat was given
  std::vector<domain::CentralRecord> rows;
  InlineSchema schema;
  // UTF-16 input (its byte-order mark seen), little- or big-endian.
  bool utf16 = false;
  bool utf16LE = false;
  base::Error err;  // set when a handler stopped the parser
  int depth = 0;    // elements open
  bool sawRoot = false;
  bool done = false;  // the document element has ended
  bool sawDoctype = false;
  bool inTable = false;
  std::string* field = nullptr;  // the field being read, directly inside depth `fieldDepth`
  int fieldDepth = 0;
  KeptMarkup kept;              // an element being kept, while active
  NamespaceScope datasetScope;  // prefixes the document element declares
  NamespaceScope rowScope;      // and those of the current row, when it declares any
  bool rowDeclares = false;

  unsigned long line() const { return lineOffset + XML_GetCurrentLineNumber(parser); }

  void syntaxError(std::string_view description) {
    std::string msg = "XML syntax error on line ";
    msg += std::to_string(line());
    msg += ": ";
    msg += description;
    fail(base::Error::New(std::move(msg)));
  }

  void fail(base::Error e) {
    if (!err) err = std::move(e);
    XML_StopParser(parser, XML_FALSE);
  }

  std::string* fieldNamed(std::string_view local) {
    domain::CentralRecord& row = rows.back();
    if (local == "Cidade") return &row.City;
    if (local == "Url") return &row.URL;
    if (local == "Mapa") return &row.Map;
    if (local == "Ambiente") return &row.EnvType;
    if (local == "TipoImplantacao") return &row.DeployType;
    return nullptr;
  }

  // After a document type declaration, expat quietly expands internal entities in attribute
  // values and skips undeclared ones; attributes are ignored, but such references are still
  // refused, as everywhere else.
  void checkAttributeReferences() {
    int offset = 0, size = 0;
    const char* context = XML_GetInputContext(parser, &offset, &size);
    const int count = XML_GetCurrentByteCount(parser);
    if (context == nullptr || count <= 0 || offset + count > size) return;
    std::string_view tag(context + offset, static_cast<std::size_t>(count));
    // The references are ASCII: UTF-16 code units are narrowed to bytes, others to '?'.
    std::string narrow;
    if (utf16) {
      const auto* b = reinterpret_cast<const unsigned char*>(tag.data());
      for (std::size_t i = 0; i + 1 < tag.size(); i += 2) {
        const auto unit =
            static_cast<unsigned>(utf16LE ? (b[i] | b[i + 1] << 8) : (b[i] << 8 | b[i + 1]));
        narrow += unit < 0x80 ? static_cast<char>(unit) : '?';
      }
      tag = narrow;
    }
    for (std::size_t amp = tag.find('&'); amp != std::string_view::npos;
         amp = tag.find('&', amp + 1)) {
      if (!isKnownReference(tag.substr(amp))) {
        syntaxError(XML_ErrorString(XML_ERROR_UNDEFINED_ENTITY));
        return;
      }
    }
  }

  void onStart(const XML_Char* name, const XML_Char** atts) {
    if (sawDoctype) checkAttributeReferences();
    ++depth;
    if (kept.active()) {
      kept.Start(name, atts);
      return;
    }
    const std::string_view local = localName(name);
    if (depth == 1) {
      if (local != "NewDataSet") {
        std::string msg = "expected element type <NewDataSet> but have <";
        msg.append(local).append(">");
        fail(base::Error::New(std::move(msg)));
        return;
      }
      sawRoot = true;
      AddNamespaceDeclarations(datasetScope, atts);
    } else if (depth == 2 && local == "Table") {
      rows.emplace_back();
      inTable = true;
      rowDeclares = atts[0] != nullptr;
      if (rowDeclares) {
        rowScope = datasetScope;
        AddNamespaceDeclarations(rowScope, atts);
      }
    } else if (depth == 2 && local == "schema") {
      // Written back where it was: before the rows, or after them.
      kept.Begin(rows.empty() ? &schema.before : &schema.after, "\n  ", &datasetScope);
      kept.Start(name, atts);
    } else if (depth == 3 && inTable) {
      // A repeated field starts afresh: the last occurrence gives the value.
      field = fieldNamed(local);
      if (field != nullptr) {
        field->clear();
        fieldDepth = depth;
      } else {
        // Another column: kept, in order, after the five.
        kept.Begin(&rows.back().Extra, "\n    ", rowDeclares ? &rowScope : &datasetScope);
        kept.Start(name, atts);
      }
    }
  }

  void onEnd(const XML_Char* name) {
    --depth;
    if (kept.active()) {
      kept.End(name);
      return;
    }
    if (field != nullptr && depth < fieldDepth) field = nullptr;
    if (depth == 1) inTable = false;
    if (depth == 0) {
      done = true;
      XML_StopParser(parser, XML_FALSE);
    }
  }

  void onText(const XML_Char* s, int len) {
    if (field != nullptr && depth == fieldDepth) {
      field->append(s, static_cast<std::size_t>(len));
    } else if (kept.active()) {
      kept.Text(std::string_view(s, static_cast<std::size_t>(len)));
    }
  }

  // Receives what no other handler takes. Installing it also keeps expat from expanding
  // internal entities in content: their references arrive here instead, as do references to
  // external entities (which no handler loads) and to undeclared entities that expat skips
  // after a DTD it has not read.
  void onDefault(const XML_Char* s, int len) {
    if (len > 0 && s[0] == '&') syntaxError(XML_ErrorString(XML_ERROR_UNDEFINED_ENTITY));
  }

  void onXMLDecl(const XML_Char* version, const XML_Char* encoding) {
    if (version != nullptr && std::strcmp(version, "1.0") != 0) {
      fail(base::Error::New(std::string("unsupported XML version \"") + version + "\""));
    } else if (encoding != nullptr && !base::EqualsIgnoreCase(encoding, "UTF-8") &&
               !(utf16 && base::EqualsIgnoreCase(encoding, "UTF-16"))) {
      fail(base::Error::New(std::string("unsupported XML encoding \"") + encoding + "\""));
    }
  }
};

Reader& self(void* data) { return *static_cast<Reader*>(data); }

void XMLCALL startHandler(void* data, const XML_Char* name, const XML_Char** atts) {
  self(data).onStart(name, atts);
}
void XMLCALL endHandler(void* data, const XML_Char* name) { self(data).onEnd(name); }
void XMLCALL textHandler(void* data, const XML_Char* s, int len) { self(data).onText(s, len); }
void XMLCALL defaultHandler(void* data, const XML_Char* s, int len) {
  self(data).onDefault(s, len);
}
void XMLCALL declHandler(void* data, const XML_Char* version, const XML_Char* encoding, int) {
  self(data).onXMLDecl(version, encoding);
}
void XMLCALL doctypeHandler(void* data, const XML_Char*, const XML_Char*, const XML_Char*, int) {
  self(data).sawDoctype = true;
}

// The number of line breaks in leading white space, counted as expat counts them (CR LF, CR
// and LF each end one line).
unsigned long countLines(std::string_view space) {
  unsigned long lines = 0;
  for (std::size_t i = 0; i < space.size(); ++i) {
    if (space[i] == '\n' || (space[i] == '\r' && (i + 1 == space.size() || space[i + 1] != '\n'))) {
      ++lines;
    }
  }
  return lines;
}

// The rows to make room for, so that the result is sized once for any file this program writes
// (a row there takes well over 128 bytes). Only the rows filled are touched: room beyond them
// costs address space, not memory.
std::size_t estimateRows(std::size_t bytes) { return bytes / 128 + 16; }

// An XML declaration that leaves out the version ("<?xml encoding='UTF-8'?>"), which expat
// refuses although the format allows it. Only the well-formed rest of the grammar is recognised
// (encoding, then standalone, each at most once); anything else is left to expat to judge.
struct VersionlessDeclaration {
  std::size_t length;         // bytes up to and including "?>"
  std::string_view encoding;  // empty when not given
};

std::optional<VersionlessDeclaration> versionlessDeclaration(std::string_view in) {
  if (!in.starts_with("<?xml") || in.size() < 7 ||
      !(isXMLSpace(in[5]) || in.substr(5, 2) == "?>")) {
    return std::nullopt;
  }
  VersionlessDeclaration decl{0, {}};
  std::size_t pos = 5;
  int next = 0;  // 0: encoding or standalone may follow, 1: only standalone, 2: nothing
  const auto skipSpace = [&] {
    const std::size_t at = pos;
    while (pos < in.size() && isXMLSpace(in[pos])) ++pos;
    return pos > at;
  };
  for (;;) {
    const bool spaced = skipSpace();
    if (in.substr(pos, 2) == "?>") {
      decl.length = pos + 2;
      return decl;
    }
    if (!spaced) return std::nullopt;
    std::size_t nameEnd = pos;
    while (nameEnd < in.size() && in[nameEnd] >= 'a' && in[nameEnd] <= 'z') ++nameEnd;
    const std::string_view name = in.substr(pos, nameEnd - pos);
    pos = nameEnd;
    skipSpace();
    if (pos >= in.size() || in[pos] != '=') return std::nullopt;
    ++pos;
    skipSpace();
    if (pos >= in.size() || (in[pos] != '"' && in[pos] != '\'')) return std::nullopt;
    const std::size_t close = in.find(in[pos], pos + 1);
    if (close == std::string_view::npos) return std::nullopt;
    const std::string_view value = in.substr(pos + 1, close - pos - 1);
    pos = close + 1;
    if (name == "encoding" && next == 0 && !value.empty() &&
        std::all_of(value.begin(), value.end(), [](char c) {
          return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                 c == '.' || c == '_' || c == '-';
        })) {
      decl.encoding = value;
      next = 1;
    } else if (name == "standalone" && next < 2 && (value == "yes" || value == "no")) {
      next = 2;
    } else {
      return std::nullopt;  // a version, an unknown name, a repeated or misplaced one
    }
  }
}

struct ParserDeleter {
  void operator()(XML_Parser p) const { XML_ParserFree(p); }
};

// The bytes come straight into expat's buffer, a piece at a time. The first piece is looked at
// before expat sees it: a byte-order mark and white space before the declaration are removed
// (expat alone would refuse a declaration that is not at the very start), and a declaration
// without a version is blanked in place (line breaks kept), so that line numbers stay those of
// the input.
class Feeder {
 public:
  Feeder(Reader& r, const ByteSource& source) : r_(r), source_(source) {}

  // Parses everything the source gives; false when the input was blank (no rows, no error).
  std::expected<bool, base::Error> Run(std::size_t sizeHint) {
    // One byte more than the length, to see the end in the same piece.
    const std::size_t first = std::clamp<std::size_t>(sizeHint + 1, kMinFirstPiece, kMaxPiece);
    char* buf = static_cast<char*>(XML_GetBuffer(r_.parser, static_cast<int>(first)));
    if (buf == nullptr) return std::unexpected(base::Error::New("out of memory"));
    // Written at once by the reads, like the rows below: a large file's buffers are best backed
    // by huge pages.
    base::AdviseHugePages(buf, first);
    std::size_t have = fill(buf, 0, first);
    if (std::string_view(buf, have).starts_with(kBOM)) have = drop(buf, have, kBOM.size(), first);
    // expat follows a UTF-16 byte-order mark itself; a declaration may then name UTF-16.
    if (std::string_view(buf, have).starts_with("\xFF\xFE") ||
        std::string_view(buf, have).starts_with("\xFE\xFF")) {
      r_.utf16 = true;
      r_.utf16LE = buf[0] == '\xFF';
    }
    // White space, then the document: a piece all blank is counted and read past.
    for (;;) {
      const std::string_view piece(buf, have);
      const std::size_t start = std::min(piece.find_first_not_of(" \t\r\n"), have);
      r_.lineOffset += countLines(piece.substr(0, start));
      if (start < have) {
        have = drop(buf, have, start, first);
        break;
      }
      if (ended_) return false;
      have = fill(buf, 0, first);
    }
    const std::string_view piece(buf, have);
    if (auto decl = versionlessDeclaration(piece)) {
      if (!decl->encoding.empty() && !base::EqualsIgnoreCase(decl->encoding, "UTF-8")) {
        return std::unexpected(
            base::Error::New("unsupported XML encoding \"" + std::string(decl->encoding) + "\""));
      }
      std::replace_if(
          buf, buf + decl->length, [](char c) { return c != '\n' && c != '\r'; }, ' ');
    }
    r_.rows.reserve(estimateRows(sizeHint));
    base::AdviseHugePages(r_.rows.data(), r_.rows.capacity() * sizeof(domain::CentralRecord));
    XML_Status status = XML_ParseBuffer(r_.parser, static_cast<int>(have), ended_);
    while (status == XML_STATUS_OK && !ended_) {
      buf = static_cast<char*>(XML_GetBuffer(r_.parser, static_cast<int>(kNextPiece)));
      if (buf == nullptr) return std::unexpected(base::Error::New("out of memory"));
      have = fill(buf, 0, kNextPiece);
      status = XML_ParseBuffer(r_.parser, static_cast<int>(have), ended_);
    }
    return true;
  }

 private:
  // Small enough for one read, large enough for any declaration after a little white space.
  static constexpr std::size_t kMinFirstPiece = 4096;
  static constexpr std::size_t kNextPiece = 64 << 10;
  // expat takes int lengths.
  static constexpr std::size_t kMaxPiece = std::size_t{1} << 30;

  // Fills buf[have, room) from the source, short only at the end.
  std::size_t fill(char* buf, std::size_t have, std::size_t room) {
    while (!ended_ && have < room) {
      const std::size_t got = source_(buf + have, room - have);
      if (got == 0) ended_ = true;
      have += got;
    }
    return have;
  }

  // Removes the first `n` bytes of the piece and fills it up again.
  std::size_t drop(char* buf, std::size_t have, std::size_t n, std::size_t room) {
    if (n == 0) return have;
    std::memmove(buf, buf + n, have - n);
    return fill(buf, have - n, room);
  }

  Reader& r_;
  const ByteSource& source_;
  bool ended_ = false;
};

}  // namespace

std::expected<XmlDataSet, base::Error> readDataSet(std::size_t sizeHint, const ByteSource& source) {
  Reader r;
  // The input is UTF-8 (or UTF-16 by its byte-order mark) whatever a declaration says; a
  // declaration naming anything else is refused.
  std::unique_ptr<XML_ParserStruct, ParserDeleter> parser(XML_ParserCreate("UTF-8"));
  if (!parser) return std::unexpected(base::Error::New("out of memory"));
  r.parser = parser.get();
  XML_SetUserData(r.parser, &r);
  XML_SetElementHandler(r.parser, startHandler, endHandler);
  XML_SetCharacterDataHandler(r.parser, textHandler);
  XML_SetDefaultHandler(r.parser, defaultHandler);
  XML_SetXmlDeclHandler(r.parser, declHandler);
  XML_SetStartDoctypeDeclHandler(r.parser, doctypeHandler);
  XML_SetParamEntityParsing(r.parser, XML_PARAM_ENTITY_PARSING_NEVER);

  Feeder feeder(r, source);
  auto fed = feeder.Run(sizeHint);
  if (!fed) return std::unexpected(fed.error());
  if (!*fed) return XmlDataSet{};
  if (r.err) return std::unexpected(r.err);
  if (r.done) return XmlDataSet{std::move(r.schema), std::move(r.rows)};
  const XML_Error code = XML_GetErrorCode(r.parser);
  if (code == XML_ERROR_NO_ELEMENTS && !r.sawRoot) return std::unexpected(base::Error::New("EOF"));
  // expat names an input that ends inside the document element "no element found".
  const char* description =
      code == XML_ERROR_NO_ELEMENTS ? "unexpected end of input" : XML_ErrorString(code);
  std::string msg = "XML syntax error on line ";
  msg += std::to_string(r.line());
  msg += ": ";
  msg += description;
  return std::unexpected(base::Error::New(std::move(msg)));
}

std::expected<std::vector<domain::CentralRecord>, base::Error> readTables(
    std::size_t sizeHint, const ByteSource& source) {
  auto read = readDataSet(sizeHint, source);
  if (!read) return std::unexpected(read.error());
  return std::move(read->Tables);
}

std::expected<std::vector<domain::CentralRecord>, base::Error> readTables(std::string_view bytes) {
  return readTables(bytes.size(), SourceOf(bytes));
}

std::expected<XmlDataSet, base::Error> readDataSet(std::string_view bytes) {
  return readDataSet(bytes.size(), SourceOf(bytes));
}

}  // namespace mirvale::xmlrepo
