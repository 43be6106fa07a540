#include <algorithm>
#include <string>

#include <gtest/gtest.h>

#include "internal/xmlrepo/format.h"

namespace mirvale::xmlrepo {
namespace {

constexpr std::string_view kDecl = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";

// The ways bytes reach the parser: whole, or from a source that gives a few at a time, with the
// right length or none announced (so that the first piece ends early and later pieces come in
// new buffers).
struct Feed {
  const char* name;
  std::size_t piece;  // 0: readTables(bytes)
  bool announced;
};
constexpr Feed kFeeds[] = {{"whole", 0, true}, {"7-byte reads", 7, true}, {"1-byte reads, no length", 1, false}};

std::expected<std::vector<xmlTable>, base::Error> readVia(const Feed& feed, std::string_view in) {
  if (feed.piece == 0) return readTables(in);
  return readTables(feed.announced ? in.size() : 0, [&](char* into, std::size_t room) {
    const std::size_t n = std::min({room, feed.piece, in.size()});
    in.copy(into, n);
    in.remove_prefix(n);
    return n;
  });
}

TEST(ReadTables, BlankInputsHoldNoRows) {
  static const std::string_view cases[] = {
      "", "\xEF\xBB\xBF", " \t\r\n", "\xEF\xBB\xBF \n\r\t ",
  };
  for (const Feed& feed : kFeeds) {
    for (std::string_view in : cases) {
      auto rows = readVia(feed, in);
      ASSERT_TRUE(rows.has_value()) << feed.name << testing::PrintToString(std::string(in))
                                    << rows.error().message();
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
      {"<?xml version=\"1.0\"?>\n<newdataset/>", "expected element type <NewDataSet> but have <newdataset>"},
      // The declaration.
      {"<?xml version=\"1.1\"?><NewDataSet/>", "unsupported XML version \"1.1\""},
      {"<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><NewDataSet/>",
       "unsupported XML encoding \"ISO-8859-1\""},
      {"<?xml version=\"1.0\" encoding=\"UTF-16\"?><NewDataSet/>", "unsupported XML encoding \"UTF-16\""},
      {"<?xml version=\"1.0\" encoding=\"x-bogus\"?><NewDataSet/>", "unsupported XML encoding \"x-bogus\""},
      {"<?xml encoding=\"latin1\"?><NewDataSet/>", "unsupported XML encoding \"latin1\""},
      {"<?xml encoding='UTF-8' version='1.0'?><NewDataSet/>",
       "XML syntax error on line 1: XML declaration not well-formed"},
      {"<?xml standalone='yes' encoding='UTF-8'?><NewDataSet/>",
       "XML syntax error on line 1: XML declaration not well-formed"},
      {"<?xml encoding='UTF-8'encoding='UTF-8'?><NewDataSet/>",
       "XML syntax error on line 1: XML declaration not well-formed"},
      {"<?xml encoding='UTF-8'?>\n<NewDataSet>\n</Table>", "XML syntax error on line 3: mismatched tag"},
      {"<?xml encoding='UTF-8'?>", "EOF"},
      // Malformed input, with the line of the fault.
      {"<NewDataSet>\n<Table>\n</NewDataSet>", "XML syntax error on line 3: mismatched tag"},
      {"<NewDataSet>\n  <Table>", "XML syntax error on line 2: unexpected end of input"},
      {"<NewDataSet><Table><Cidade>\xFF</Cidade></Table></NewDataSet>",
       "XML syntax error on line 1: not well-formed (invalid token)"},
      {"<NewDataSet><Table><Cidade>\xED\xA0\x80</Cidade></Table></NewDataSet>",
       "XML syntax error on line 1: not well-formed (invalid token)"},
      {"<NewDataSet>\r\n\r\n\x01</NewDataSet>", "XML syntax error on line 3: not well-formed (invalid token)"},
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
      ASSERT_FALSE(rows.has_value()) << feed.name << testing::PrintToString(std::string(c.in));
      EXPECT_EQ(rows.error().message(), c.want) << feed.name << testing::PrintToString(std::string(c.in));
    }
  }
}

// A document that reads: its rows' fields, in order.
struct ReadCase {
  std::string_view name;
  std::string in;
  std::vector<xmlTable> want;
};

xmlTable t(std::string city, std::string url = "", std::string map = "", std::string env = "",
           std::string deploy = "") {
  return xmlTable{std::move(city), std::move(url), std::move(map), std::move(env),
                  std::move(deploy)};
}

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
      {"declaration without encoding", "<?xml version=\"1.0\"?><NewDataSet><Table/></NewDataSet>", {t("")}},
      {"declaration without version", "<?xml encoding=\"utf-8\"?>\n<NewDataSet><Table/></NewDataSet>",
       {t("")}},
      {"declaration without version or encoding",
       "<?xml  standalone='no' ?>\r\n<NewDataSet><Table/></NewDataSet>", {t("")}},
      {"empty declaration", "<?xml?><NewDataSet><Table/></NewDataSet>", {t("")}},
      {"BOM then declaration", "\xEF\xBB\xBF" + std::string(kDecl) + "<NewDataSet><Table/></NewDataSet>",
       {t("")}},
      {"white space before the declaration",
       " \r\n\t" + std::string(kDecl) + "<NewDataSet><Table/></NewDataSet>\n", {t("")}},
      {"namespaces and prefixes",
       "<ds:NewDataSet xmlns:ds=\"urn:ds\" xmlns=\"urn:d\"><x:Table xmlns:x=\"urn:x\"><y:Cidade>C</y:Cidade>"
       "<Url xmlns=\"urn:u\">U</Url></x:Table><Table><Mapa>M</Mapa></Table></ds:NewDataSet>",
       {t("C", "U"), t("", "", "M")}},
      {"undeclared prefixes", "<a:NewDataSet><b:Table><c:Cidade>C</c:Cidade></b:Table></a:NewDataSet>",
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
       "<NewDataSet><Table><Cidade>A<b>no<i>no</i></b>B</Cidade></Table></NewDataSet>", {t("AB")}},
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
       {t("a\nb\nc\nd\re\r\nf" "g\nh\ni")}},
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
      ASSERT_TRUE(rows.has_value()) << feed.name << ", " << c.name << ": " << rows.error().message();
      EXPECT_EQ(*rows, c.want) << feed.name << ", " << c.name;
    }
  }
}

// What the first piece decides (white space before the declaration, a declaration without a
// version) and what a tag split between two pieces is checked for, far past the first piece.
TEST(ReadTables, AcrossPieces) {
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
       doctype + std::string(4085, ' ') + "<NewDataSet a=\"&amp;\"><Table><Cidade>C</Cidade></Table></NewDataSet>",
       ""},
  };
  for (const Feed& feed : kFeeds) {
    for (const auto& c : cases) {
      auto rows = readVia(feed, c.in);
      if (c.want.empty()) {
        ASSERT_TRUE(rows.has_value()) << feed.name << ", " << c.name << ": " << rows.error().message();
        EXPECT_EQ(*rows, std::vector<xmlTable>{t("C")}) << feed.name << ", " << c.name;
      } else {
        ASSERT_FALSE(rows.has_value()) << feed.name << ", " << c.name;
        EXPECT_EQ(rows.error().message(), c.want) << feed.name << ", " << c.name;
      }
    }
  }
}

// Elements the format does not know, attributes and comments are gone after the next write.
TEST(ReadTables, UnknownContentDoesNotSurviveAWrite) {
  const std::string in =
      "<?xml version=\"1.0\" standalone=\"yes\"?><!--x--><NewDataSet xmlns=\"urn:a\"><xs:schema/>"
      "<Table a=\"1\"><Cidade>A</Cidade><Extra>e</Extra></Table></NewDataSet>";
  auto rows = readTables(in);
  ASSERT_TRUE(rows.has_value()) << rows.error().message();
  auto out = writeTables(dedupTables(*rows));
  ASSERT_TRUE(out.has_value());
  EXPECT_EQ(*out,
            std::string(kDecl) +
                "<NewDataSet>\n  <Table>\n    <Cidade>A</Cidade>\n    <Url></Url>\n    <Mapa></Mapa>\n"
                "  </Table>\n</NewDataSet>");
}

}  // namespace
}  // namespace mirvale::xmlrepo
