/*
 * Tests readTables and readDataSet, which turn a NewDataSet XML document into CentralRecord rows
 * or fail with a base::Error whose message the tests compare exactly. Most readTables cases go
 * through readVia once for each entry of kFeeds. The same input is therefore parsed whole, in
 * 7-byte pieces with its size given, and in 1-byte pieces with no size, so results cannot depend
 * on where buffers split. Documents checks only the five named fields.
 * KeepsOtherColumnsAndTheInlineSchema checks Extra and Schema and that writeTables followed by
 * readDataSet gives the same result again. utf16 re-encodes UTF-8 literals so the encoding tests
 * can build UTF-16 inputs.
 */
#include <algorithm>
#include <string>

#include <gtest/gtest.h>

#include "internal/xmlrepo/format.h"

namespace mirvale::xmlrepo {
namespace {

// The declaration writeTables is expected to emit first. UTF16ThatSaysSo keeps its first 30
// characters, which end just after encoding=", to build a UTF-8 document that names another
// encoding.
constexpr std::string_view kDecl = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";

// The ways bytes reach the parser: whole, or from a source that gives a few at a time, with the
// right length or none announced (so that the first piece ends early and later pieces come in
// new buffers).
struct Feed {
  const char* name;
  // When nonzero, the most bytes one callback call hands over, even when the parser offers more
  // room.
  std::size_t piece;  // 0: readTables(bytes)
  // True passes the input's real size to readTables; false passes 0.
  bool announced;
};
// Every loop over kFeeds must get the same outcome, so a case that passes only when read whole
// shows a fault in piecewise reading.
constexpr Feed kFeeds[] = {
    {"whole", 0, true}, {"7-byte reads", 7, true}, {"1-byte reads, no length", 1, false}};

// in is taken by value, so remove_prefix in the callback consumes only this local view. Each call
// copies min(room, piece, bytes left), then drops those bytes from the view. For example, 20 bytes
// under the 7-byte feed with ample room come back as 7, 7, 6, and every later call returns 0.
std::expected<std::vector<domain::CentralRecord>, base::Error> readVia(const Feed& feed,
                                                                       std::string_view in) {
  if (feed.piece == 0) return readTables(in);
  return readTables(feed.announced ? in.size() : 0, [&](char* into, std::size_t room) {
    const std::size_t n = std::min({room, feed.piece, in.size()});
    in.copy(into, n);
    in.remove_prefix(n);
    return n;
  });
}

// Empty input, a UTF-8 BOM alone, ASCII white space, or a BOM followed by white space is a success
// with zero rows. A declaration or comment with no element after it is instead an "EOF" error, as
// Errors shows.
TEST(ReadTables, BlankInputsHoldNoRows) {
  static const std::string_view cases[] = {
      "",
      "\xEF\xBB\xBF",
      " \t\r\n",
      "\xEF\xBB\xBF \n\r\t ",
  };
  for (const Feed& feed : kFeeds) {
    for (std::string_view in : cases) {
      auto rows = readVia(feed, in);
      // gtest evaluates the streamed message only when the assertion fails, so error() is called
      // only when rows holds an error.
      ASSERT_TRUE(rows.has_value())
          << feed.name << testing::PrintToString(std::string(in)) << rows.error().message();
      EXPECT_TRUE(rows->empty());
    }
  }
}

TEST(ReadTables, Errors) {
  static const struct {
    std::string_view in, want;
  } cases[] = {
      // No element at all.
      {"<?xml version=\"1.0\"?>", "EOF"},
      {"<!-- only a comment -->\n", "EOF"},
      {"\xEF\xBB\xBF<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<!--c-->\n<?pi x?>\n", "EOF"},
      // Other white space is not blank.
      {"\v", "XML syntax error on line 1: not well-formed (invalid token)"},
      {"\xC2\xA0", "XML syntax error on line 1: not well-formed (invalid token)"},
      // The document element.
      {"<DataSet></DataSet>", "expected element type <NewDataSet> but have <DataSet>"},
      {"<x:Table xmlns:x=\"urn:a\"/>", "expected element type <NewDataSet> but have <Table>"},
      {"<?xml version=\"1.0\"?>\n<newdataset/>",
       "expected element type <NewDataSet> but have <newdataset>"},
      // The declaration.
      {"<?xml version=\"1.1\"?><NewDataSet/>", "unsupported XML version \"1.1\""},
      {"<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><NewDataSet/>",
       "unsupported XML encoding \"ISO-8859-1\""},
      {"<?xml version=\"1.0\" encoding=\"UTF-16\"?><NewDataSet/>",
       "unsupported XML encoding \"UTF-16\""},
      {"<?xml version=\"1.0\" encoding=\"x-bogus\"?><NewDataSet/>",
       "unsupported XML encoding \"x-bogus\""},
      {"<?xml encoding=\"latin1\"?><NewDataSet/>", "unsupported XML encoding \"latin1\""},
      {"<?xml encoding='UTF-8' version='1.0'?><NewDataSet/>",
       "XML syntax error on line 1: XML declaration not well-formed"},
      {"<?xml standalone='yes' encoding='UTF-8'?><NewDataSet/>",
       "XML syntax error on line 1: XML declaration not well-formed"},
      {"<?xml encoding='UTF-8'encoding='UTF-8'?><NewDataSet/>",
       "XML syntax error on line 1: XML declaration not well-formed"},
      {"<?xml encoding='UTF-8'?>\n<NewDataSet>\n</Table>",
       "XML syntax error on line 3: mismatched tag"},
      {"<?xml encoding='UTF-8'?>", "EOF"},
      // Malformed input, with the line of the fault.
      {"<NewDataSet>\n<Table>\n</NewDataSet>", "XML syntax error on line 3: mismatched tag"},
      {"<NewDataSet>\n  <Table>", "XML syntax error on line 2: unexpected end of input"},
      {"<NewDataSet><Table><Cidade>\xFF</Cidade></Table></NewDataSet>",
       "XML syntax error on line 1: not well-formed (invalid token)"},
      {"<NewDataSet><Table><Cidade>\xED\xA0\x80</Cidade></Table></NewDataSet>",
       "XML syntax error on line 1: not well-formed (invalid token)"},
      {"<NewDataSet>\r\n\r\n\x01</NewDataSet>",
       "XML syntax error on line 3: not well-formed (invalid token)"},
      {"<NewDataSet>\r\r<Cidade>&#1;</Cidade></NewDataSet>",
       "XML syntax error on line 3: reference to invalid character number"},
      {"<NewDataSet><Table><Cidade>\xEF\xBF\xBF</Cidade></Table></NewDataSet>",
       "XML syntax error on line 1: not well-formed (invalid token)"},
      {"<NewDataSet>&nbsp;</NewDataSet>", "XML syntax error on line 1: undefined entity"},
      {"<NewDataSet a=\"&nbsp;\"/>", "XML syntax error on line 1: undefined entity"},
      {"hello", "XML syntax error on line 1: syntax error"},
      // UTF-16, with or without a byte-order mark, is not UTF-8.
      {std::string_view("\xFF\xFE<\0N\0e\0w\0D\0a\0t\0a\0S\0e\0t\0/\0>\0", 26),
       "XML syntax error on line 1: unclosed token"},
      {std::string_view("<\0N\0e\0w\0D\0a\0t\0a\0S\0e\0t\0/\0>\0", 24),
       "XML syntax error on line 1: unclosed token"},
      {"\n\n  <?xml version=\"1.0\"?>\n<NewDataSet>\n</Table>",
       "XML syntax error on line 5: mismatched tag"},
      // A declared entity is still not one of the five.
      {"<!DOCTYPE NewDataSet [<!ENTITY e \"x\">]>\n<NewDataSet><Table><Cidade>&e;</Cidade></Table></NewDataSet>",
       "XML syntax error on line 2: undefined entity"},
      {"<!DOCTYPE NewDataSet [<!ENTITY e \"x\">]>\n<NewDataSet a=\"&e;\"/>",
       "XML syntax error on line 2: undefined entity"},
      {"<!DOCTYPE NewDataSet [<!ENTITY e SYSTEM \"/etc/passwd\">]>\n<NewDataSet><Table><Cidade>&e;</Cidade>"
       "</Table></NewDataSet>",
       "XML syntax error on line 2: undefined entity"},
      {"<!DOCTYPE NewDataSet SYSTEM \"x.dtd\">\n\n<NewDataSet><Table><Cidade>&e;</Cidade></Table></NewDataSet>",
       "XML syntax error on line 3: undefined entity"},
      {"<!DOCTYPE NewDataSet SYSTEM \"x.dtd\">\n<NewDataSet a=\"&e;\"/>",
       "XML syntax error on line 2: undefined entity"},
      {"<!DOCTYPE NewDataSet [<!ENTITY % p \"x\"> %p;]>\n<NewDataSet>&e;</NewDataSet>",
       "XML syntax error on line 2: undefined entity"},
  };
  for (const Feed& feed : kFeeds) {
    for (const auto& c : cases) {
      auto rows = readVia(feed, c.in);
      // The assertion stops the test before error() would be read on a value.
      ASSERT_FALSE(rows.has_value()) << feed.name << testing::PrintToString(std::string(c.in));
      EXPECT_EQ(rows.error().message(), c.want)
          << feed.name << testing::PrintToString(std::string(c.in));
    }
  }
}

// A document that reads: its rows' fields, in order.
struct ReadCase {
  std::string_view name;
  std::string in;
  std::vector<domain::CentralRecord> want;
};

// The arguments follow the order of the Cidade, Url, Mapa, Ambiente and TipoImplantacao case, and
// omitted ones default to empty. So t("C", "", "", "E") is a row with only Cidade and Ambiente
// set.
domain::CentralRecord t(std::string city, std::string url = "", std::string map = "",
                        std::string env = "", std::string deploy = "") {
  return domain::CentralRecord{std::move(city), std::move(url), std::move(map), std::move(env),
                               std::move(deploy)};
}

// Every case must read the same under every feed. Cases worth noting: a later field element
// replaces an earlier one even when empty, so A, B, then <Cidade/> gives ""; text inside an
// element nested in a field is dropped, so "A<b>no…</b>B" gives "AB"; only Table children of the
// dataset make rows, and a Table nested in a row is skipped; and nothing after the first document
// element is parsed, even bytes that would be malformed.
TEST(ReadTables, Documents) {
  const ReadCase cases[] = {
      {"self-closing dataset", std::string(kDecl) + "<NewDataSet/>", {}},
      {"empty dataset", std::string(kDecl) + "<NewDataSet></NewDataSet>", {}},
      {"no declaration, all fields",
       "<NewDataSet><Table><Cidade>C</Cidade><Url>U</Url><Mapa>M</Mapa><Ambiente>E</Ambiente>"
       "<TipoImplantacao>D</TipoImplantacao></Table></NewDataSet>",
       {t("C", "U", "M", "E", "D")}},
      {"fields in any order, missing ones empty",
       "<NewDataSet><Table><Ambiente>E</Ambiente><Cidade>C</Cidade></Table><Table/></NewDataSet>",
       {t("C", "", "", "E"), t("")}},
      {"last occurrence wins",
       "<NewDataSet><Table><Cidade>A</Cidade><Cidade>B</Cidade><Cidade/></Table>"
       "<Table><Url>1</Url><Url>2</Url></Table></NewDataSet>",
       {t(""), t("", "2")}},
      {"lower-case declaration encoding, standalone",
       "<?xml version='1.0' encoding='utf-8' standalone='yes'?><NewDataSet><Table><Cidade>C</Cidade>"
       "</Table></NewDataSet>",
       {t("C")}},
      {"declaration without encoding",
       "<?xml version=\"1.0\"?><NewDataSet><Table/></NewDataSet>",
       {t("")}},
      {"declaration without version",
       "<?xml encoding=\"utf-8\"?>\n<NewDataSet><Table/></NewDataSet>",
       {t("")}},
      {"declaration without version or encoding",
       "<?xml  standalone='no' ?>\r\n<NewDataSet><Table/></NewDataSet>",
       {t("")}},
      {"empty declaration", "<?xml?><NewDataSet><Table/></NewDataSet>", {t("")}},
      {"BOM then declaration",
       "\xEF\xBB\xBF" + std::string(kDecl) + "<NewDataSet><Table/></NewDataSet>",
       {t("")}},
      {"white space before the declaration",
       " \r\n\t" + std::string(kDecl) + "<NewDataSet><Table/></NewDataSet>\n",
       {t("")}},
      {"namespaces and prefixes",
       "<ds:NewDataSet xmlns:ds=\"urn:ds\" xmlns=\"urn:d\"><x:Table xmlns:x=\"urn:x\"><y:Cidade>C</y:Cidade>"
       "<Url xmlns=\"urn:u\">U</Url></x:Table><Table><Mapa>M</Mapa></Table></ds:NewDataSet>",
       {t("C", "U"), t("", "", "M")}},
      {"undeclared prefixes",
       "<a:NewDataSet><b:Table><c:Cidade>C</c:Cidade></b:Table></a:NewDataSet>",
       {t("C")}},
      {"other children passed over with their content",
       "<NewDataSet><xs:schema xmlns:xs=\"urn:s\"><Table><Cidade>no</Cidade></Table></xs:schema>"
       "<Table1><Cidade>no</Cidade></Table1><Table><Outro>o</Outro><Cidade>C</Cidade>"
       "<Table><Cidade>no</Cidade></Table></Table></NewDataSet>",
       {t("C")}},
      {"attributes, comments and processing instructions ignored",
       "<?xml version=\"1.0\"?><!--a--><?pi?><NewDataSet a=\"1\"><!--b--><Table id=\"2\" "
       "Cidade=\"no\"><Cidade x=\"&amp;\">A<!--c-->B<?p q?>C</Cidade></Table></NewDataSet>",
       {t("ABC")}},
      {"nested element inside a field passed over with its text",
       "<NewDataSet><Table><Cidade>A<b>no<i>no</i></b>B</Cidade></Table></NewDataSet>",
       {t("AB")}},
      {"text taken exactly, no trimming",
       "<NewDataSet><Table><Cidade>  X  </Cidade><Url>\n  u\n</Url></Table></NewDataSet>",
       {t("  X  ", "\n  u\n")}},
      {"CDATA sections and references",
       "<NewDataSet><Table><Cidade>a<![CDATA[<&>]]>b&lt;&gt;&amp;&apos;&quot;&#65;&#x42;&#xE7;</Cidade>"
       "</Table></NewDataSet>",
       {t("a<&>b<>&'\"ABç")}},
      {"line ends: CR LF and lone CR become LF, &#xD; gives CR",
       "<NewDataSet><Table><Cidade>a\r\nb\rc\nd&#xD;e&#13;&#xA;f<![CDATA[g\r\nh\ri]]></Cidade>"
       "</Table></NewDataSet>",
       {t("a\nb\nc\nd\re\r\nf"
          "g\nh\ni")}},
      {"text after the document element is never read",
       "<NewDataSet><Table><Cidade>C</Cidade></Table></NewDataSet>trailing <garbage \xFF &bogus; <NewDataSet>",
       {t("C")}},
      {"second document element not read", "<NewDataSet/><NewDataSet><Table/></NewDataSet>", {}},
      {"DOCTYPE passed over",
       "<!DOCTYPE NewDataSet [<!ELEMENT NewDataSet ANY><!ENTITY unused \"x\">]><NewDataSet><Table>"
       "<Cidade>&amp;&#38;</Cidade></Table></NewDataSet>",
       {t("&&")}},
      {"DOCTYPE with external id, nothing loaded",
       "<!DOCTYPE NewDataSet SYSTEM \"http://127.0.0.1:1/x.dtd\"><NewDataSet><Table a=\"&lt;&#1234;\">"
       "<Cidade>C</Cidade></Table></NewDataSet>",
       {t("C")}},
      {"non-ASCII names and text",
       "<NewDataSet><Table><Cidade>São Paulo 😀</Cidade><Ambientação>x</Ambientação></Table></NewDataSet>",
       {t("São Paulo 😀")}},
      {"keyless and duplicate rows all returned",
       "<NewDataSet><Table><Cidade></Cidade></Table><Table><Cidade>X</Cidade></Table>"
       "<Table><Cidade>X</Cidade></Table></NewDataSet>",
       {t(""), t("X"), t("X")}},
  };
  for (const Feed& feed : kFeeds) {
    for (const ReadCase& c : cases) {
      auto rows = readVia(feed, c.in);
      ASSERT_TRUE(rows.has_value())
          << feed.name << ", " << c.name << ": " << rows.error().message();
      // The five fields; what else a row holds is KeepsOtherColumnsAndTheInlineSchema's.
      for (domain::CentralRecord& row : *rows) row.Extra.clear();
      EXPECT_EQ(*rows, c.want) << feed.name << ", " << c.name;
    }
  }
}

// What the first piece decides (white space before the declaration, a declaration without a
// version) and what a tag split between two pieces is checked for, far past the first piece.
TEST(ReadTables, AcrossPieces) {
  // Ten thousand spaces push the declaration well past the first 7- or 1-byte piece, so what is
  // decided about leading white space and a versionless declaration cannot rest on the first
  // buffer alone.
  const std::string space(10000, ' ');
  const std::string lines(5000, '\n');
  const std::string tail = "<NewDataSet><Table><Cidade>C</Cidade></Table></NewDataSet>";
  const std::string doctype = "<!DOCTYPE NewDataSet [<!ENTITY e \"x\">]>";
  static const struct {
    const char* name;
    std::string in;
    std::string want;  // error text; "" for one row "C"
  } cases[] = {
      {"long white space, then a declaration without a version",
       space + "\r\n" + "<?xml encoding='UTF-8'?>" + lines + tail, ""},
      {"long white space, then a fault",
       space + lines + "<?xml version='1.0'?><NewDataSet></Table>",
       "XML syntax error on line 5001: mismatched tag"},
      {"an unknown entity in an attribute, long after the document type",
       doctype + lines + std::string(70000, ' ') + "<NewDataSet a=\"&e;\"/>",
       "XML syntax error on line 5001: undefined entity"},
      {"a known entity in an attribute, long after the document type",
       doctype + std::string(4085, ' ') +
           "<NewDataSet a=\"&amp;\"><Table><Cidade>C</Cidade></Table></NewDataSet>",
       ""},
  };
  for (const Feed& feed : kFeeds) {
    for (const auto& c : cases) {
      auto rows = readVia(feed, c.in);
      // An empty want means the input must read as exactly one row with Cidade "C".
      if (c.want.empty()) {
        ASSERT_TRUE(rows.has_value())
            << feed.name << ", " << c.name << ": " << rows.error().message();
        EXPECT_EQ(*rows, std::vector<domain::CentralRecord>{t("C")}) << feed.name << ", " << c.name;
      } else {
        ASSERT_FALSE(rows.has_value()) << feed.name << ", " << c.name;
        EXPECT_EQ(rows.error().message(), c.want) << feed.name << ", " << c.name;
      }
    }
  }
}

// What another program puts beside the five fields is read for the next write: a row's other
// columns, in order, with their attributes, nested elements and text, and an inline schema
// before or after the rows. Comments and processing instructions inside them are not.
TEST(ReadDataSet, KeepsOtherColumnsAndTheInlineSchema) {
  static const struct {
    std::string_view name, body;  // inside NewDataSet
    std::string_view extra, before, after;
  } cases[] = {
      {"a column after the fields",
       "<Table><Cidade>A</Cidade><Observacao>obs 0</Observacao></Table>",
       "\n    <Observacao>obs 0</Observacao>", "", ""},
      {"columns before and after, in order, with attributes",
       "<Table><X>1</X><Cidade>A</Cidade><Y a=\"v&amp;&quot;&#9;\" b='&lt;'>2</Y></Table>",
       "\n    <X>1</X>\n    <Y a=\"v&amp;&#34;&#x9;\" b=\"&lt;\">2</Y>", "", ""},
      {"white space, a CR and a tab kept",
       "<Table><Cidade>A</Cidade><Obs xml:space=\"preserve\"> &#xD;&#x9;\n </Obs></Table>",
       "\n    <Obs xml:space=\"preserve\"> &#xD;\t\n </Obs>", "", ""},
      {"nested and self-closing elements; comments and instructions left out; CDATA as text",
       "<Table><Cidade>A</Cidade><N><M k='x'/>t&gt;<!--c--><?pi x?><![CDATA[<b>]]></N></Table>",
       "\n    <N><M k=\"x\"></M>t&gt;&lt;b&gt;</N>", "", ""},
      {"a prefix declared on the dataset or the row is declared on the column",
       "<Table xmlns:q=\"urn:q\"><Cidade>A</Cidade><p:Obs p:k=\"1\">x</p:Obs><q:R/><s:T/></Table>",
       "\n    <p:Obs p:k=\"1\" xmlns:p=\"urn:p\">x</p:Obs>\n    <q:R xmlns:q=\"urn:q\"></q:R>"
       "\n    <s:T></s:T>",
       "", ""},
      {"an inline schema before the rows",
       "<xs:schema id=\"NewDataSet\" xmlns=\"\" xmlns:xs=\"urn:xs\">\n    <xs:element "
       "name=\"Table\" />\n  </xs:schema><Table><Cidade>A</Cidade></Table>",
       "",
       "\n  <xs:schema id=\"NewDataSet\" xmlns=\"\" xmlns:xs=\"urn:xs\">\n    <xs:element "
       "name=\"Table\"></xs:element>\n  </xs:schema>",
       ""},
      {"and one after them", "<Table><Cidade>A</Cidade></Table><xs:schema/>", "", "",
       "\n  <xs:schema></xs:schema>"},
  };
  for (const auto& c : cases) {
    // The dataset declares prefix p so the prefix case can show a declaration inherited from the
    // dataset being copied onto the column.
    const std::string in = std::string(kDecl) + "<NewDataSet xmlns:p=\"urn:p\">" +
                           std::string(c.body) + "</NewDataSet>";
    auto read = readDataSet(in);
    ASSERT_TRUE(read.has_value()) << c.name << ": " << read.error().message();
    ASSERT_EQ(read->Tables.size(), 1u) << c.name;
    EXPECT_EQ(read->Tables[0].City, "A") << c.name;
    EXPECT_EQ(read->Tables[0].Extra, c.extra) << c.name;
    EXPECT_EQ(read->Schema.before, c.before) << c.name;
    EXPECT_EQ(read->Schema.after, c.after) << c.name;
    // Written and read again, the same: a second rewrite changes nothing.
    auto written = writeTables(read->Tables, read->Schema);
    ASSERT_TRUE(written.has_value());
    auto again = readDataSet(*written);
    ASSERT_TRUE(again.has_value()) << c.name << ": " << again.error().message() << "\n" << *written;
    EXPECT_EQ(again->Tables, read->Tables) << c.name;
    EXPECT_EQ(again->Schema, read->Schema) << c.name;
    EXPECT_EQ(*writeTables(again->Tables, again->Schema), *written) << c.name;
  }
}

// The rest of what the format does not read is still gone after a write: a comment, the
// attributes and namespace of the dataset and row elements, other children of the dataset.
TEST(ReadDataSet, WhatIsNotKept) {
  // The expected output shows what a write keeps. The standalone attribute and the comment are
  // replaced by kDecl; the dataset's namespace and attribute, <Other> and the row's attribute are
  // gone; the nested <b> in Url is dropped, leaving "u". Mapa is written empty though absent,
  // while the missing Ambiente and TipoImplantacao are not written.
  const std::string in =
      "<?xml version=\"1.0\" standalone=\"yes\"?><!--x--><NewDataSet xmlns=\"urn:a\" a=\"1\">"
      "<Other>o</Other><Table a=\"1\"><Cidade>A</Cidade><Url><b>nested</b>u</Url></Table>"
      "</NewDataSet>";
  auto read = readDataSet(in);
  ASSERT_TRUE(read.has_value()) << read.error().message();
  EXPECT_EQ(
      *writeTables(dedupTables(read->Tables), read->Schema),
      std::string(kDecl) +
          "<NewDataSet>\n  <Table>\n    <Cidade>A</Cidade>\n    <Url>u</Url>\n    <Mapa></Mapa>\n"
          "  </Table>\n</NewDataSet>");
}

// UTF-8 text as UTF-16 with its byte-order mark, little- or big-endian.
std::string utf16(std::string_view utf8, bool littleEndian) {
  // The output starts with the byte-order mark for the chosen byte order, which readTables uses to
  // tell UTF-16 from UTF-8.
  std::string out = littleEndian ? "\xFF\xFE" : "\xFE\xFF";
  // Writes one 16-bit unit as two bytes, low byte first for little-endian.
  const auto unit = [&](unsigned u) {
    const char hi = static_cast<char>(u >> 8), lo = static_cast<char>(u & 0xFF);
    out += littleEndian ? lo : hi;
    out += littleEndian ? hi : lo;
  };
  for (std::size_t i = 0; i < utf8.size();) {
    const auto b = static_cast<unsigned char>(utf8[i]);
    // The lead byte gives the sequence length: below 0x80 one byte, below 0xE0 two, below 0xF0
    // three, otherwise four. The input must be valid UTF-8, because continuation bytes are never
    // checked.
    const int len = b < 0x80 ? 1 : b < 0xE0 ? 2 : b < 0xF0 ? 3 : 4;
    // 0x7F >> len keeps the lead byte's payload bits: 0x1F for two bytes, 0x0F for three, 0x07 for
    // four.
    unsigned cp = len == 1 ? b : b & (0x7Fu >> len);
    for (int k = 1; k < len; ++k)
      cp = cp << 6 | (static_cast<unsigned char>(utf8[i + static_cast<std::size_t>(k)]) & 0x3Fu);
    i += static_cast<std::size_t>(len);
    // Code points above the 16-bit range become a surrogate pair. For U+1F600, cp - 0x10000 is
    // 0xF600, which gives 0xD800 + 0x3D = 0xD83D and 0xDC00 + 0x200 = 0xDE00.
    if (cp >= 0x10000) {
      unit(0xD800 + ((cp - 0x10000) >> 10));
      unit(0xDC00 + ((cp - 0x10000) & 0x3FF));
    } else {
      unit(cp);
    }
  }
  return out;
}

// A file a dataset wrote through an XmlWriter in UTF-16: a byte-order mark and a declaration
// that says so. The declaration may name only the encoding the bytes are in.
TEST(ReadTables, UTF16ThatSaysSo) {
  const std::string body =
      "\n<NewDataSet>\n  <Table>\n    <Cidade>SÃO JOSÉ 😀 - SP - CLOUD</Cidade>\n    "
      "<Url a=\"&lt;\">u&amp;</Url>\n  </Table>\n</NewDataSet>";
  for (bool le : {true, false}) {
    for (std::string_view decl : {"<?xml version=\"1.0\" encoding=\"utf-16\"?>",
                                  "<?xml version=\"1.0\" encoding=\"UTF-16\" standalone=\"yes\"?>",
                                  "<?xml version=\"1.0\"?>", ""}) {
      const std::string in = utf16(std::string(decl) + body, le);
      for (const Feed& feed : kFeeds) {
        auto rows = readVia(feed, in);
        ASSERT_TRUE(rows.has_value()) << feed.name << " " << decl << ": " << rows.error().message();
        ASSERT_EQ(rows->size(), 1u);
        EXPECT_EQ((*rows)[0].City, "SÃO JOSÉ 😀 - SP - CLOUD");
        EXPECT_EQ((*rows)[0].URL, "u&");
      }
    }
  }
  // Refused: UTF-8 bytes whose declaration says UTF-16, and UTF-16 bytes whose declaration names
  // ISO-8859-1. A declared entity in UTF-16 input fails the same way as in UTF-8, on the same
  // line.
  static const struct {
    std::string in, want;
  } refused[] = {
      {std::string(kDecl.substr(0, 30)) + "UTF-16\"?><NewDataSet/>",
       "unsupported XML encoding \"UTF-16\""},
      {utf16("<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><NewDataSet/>", true),
       "unsupported XML encoding \"ISO-8859-1\""},
      {utf16("<!DOCTYPE NewDataSet [<!ENTITY e \"x\">]>\n<NewDataSet a=\"&e;\"/>", true),
       "XML syntax error on line 2: undefined entity"},
      {utf16("<!DOCTYPE NewDataSet [<!ENTITY e \"x\">]>\n<NewDataSet a=\"&e;\"/>", false),
       "XML syntax error on line 2: undefined entity"},
  };
  for (const auto& c : refused) {
    auto rows = readTables(c.in);
    ASSERT_FALSE(rows.has_value()) << testing::PrintToString(c.in);
    EXPECT_EQ(rows.error().message(), c.want);
  }
  // The references that are allowed still are, after a document type declaration too.
  auto ok = readTables(utf16("<!DOCTYPE NewDataSet>\n<NewDataSet a=\"&lt;&#38;\"/>", true));
  EXPECT_TRUE(ok.has_value()) << ok.error().message();
}

}  // namespace
}  // namespace mirvale::xmlrepo
