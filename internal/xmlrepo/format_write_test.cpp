/*
 * Pins the parameter-file writer byte for byte: the empty dataset, a worked two-row file, escapes
 * and U+FFFD replacements, xml:space on white-space-only fields, and kept columns with an inline
 * schema. Several cases read the output back with readTables to show that each escape returns its
 * character. writeTablesTo is checked against writeTables on the same rows, for how many pieces it
 * hands on, how large they are, and for stopping at the sink's first error. The helpers write and
 * writtenCity wrap writeTables and cut out one field's text.
 */
#include <algorithm>
#include <string>

#include <gtest/gtest.h>

#include "internal/domain/label.h"
#include "internal/domain/url.h"
#include "internal/xmlrepo/format.h"

namespace mirvale::xmlrepo {
namespace {

// The test is marked failed but still gets "" on an error, so its own comparison fails as well
// instead of the test stopping.
std::string write(const std::vector<domain::CentralRecord>& rows) {
  auto out = writeTables(rows);
  EXPECT_TRUE(out.has_value());
  return out.value_or("");
}

// 39 header bytes (newline included) plus 25 for "<NewDataSet></NewDataSet>" make 64; the short
// form applies because both the rows and the schema are empty.
TEST(WriteTables, EmptyDatasetIs64Bytes) {
  const std::string out = write({});
  EXPECT_EQ(out, "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<NewDataSet></NewDataSet>");
  EXPECT_EQ(out.size(), 64u);
}

// Arguments are positional: City, URL, Map, then env as EnvType (Ambiente) and deploy as
// DeployType (TipoImplantacao), kept raw.
domain::CentralRecord makeRecord(std::string_view city, std::string_view uf,
                                 std::string_view deploy, std::string_view env, double lat,
                                 double lon) {
  return domain::CentralRecord{domain::formatDisplayCity(city, uf, deploy, env),
                               domain::BuildURL(city, uf, deploy, env), domain::BuildMap(lat, lon),
                               std::string(env), std::string(deploy)};
}

// Two records added in the opposite of key order give exactly these 17 lines.
TEST(WriteTables, WorkedExampleByteForByte) {
  // PORTO VELHO is given first, but the expected text puts ALTA FLORESTA first, so the test relies
  // on dedupTables to reorder them.
  const std::vector<domain::CentralRecord> added = {
      makeRecord("PORTO VELHO", "RO", "ONPREMISE", "Demo", -8.76, -63.9),
      makeRecord("ALTA FLORESTA D'OESTE", "RO", "CLOUD", "Default", -11.93, -61.99),
  };
  // The apostrophe becomes &#39; in both Cidade and Url, and the Demo row's city ends in " - DEMO"
  // while the Default row adds nothing.
  const std::string want = std::string("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n") +
                           "<NewDataSet>\n"
                           "  <Table>\n"
                           "    <Cidade>ALTA FLORESTA D&#39;OESTE - RO - CLOUD</Cidade>\n"
                           "    <Url>" +
                           std::string(domain::kCloudBaseURL) +
                           "/alta-floresta-d&#39;oeste-ro</Url>\n"
                           "    <Mapa>-11.93;-61.99</Mapa>\n"
                           "    <Ambiente>Default</Ambiente>\n"
                           "    <TipoImplantacao>CLOUD</TipoImplantacao>\n"
                           "  </Table>\n"
                           "  <Table>\n"
                           "    <Cidade>PORTO VELHO - RO - ONPREMISE - DEMO</Cidade>\n"
                           "    <Url>" +
                           std::string(domain::kOnPremiseBaseURL) +
                           "/porto-velho-ro-demo</Url>\n"
                           "    <Mapa>-8.76;-63.9</Mapa>\n"
                           "    <Ambiente>Demo</Ambiente>\n"
                           "    <TipoImplantacao>ONPREMISE</TipoImplantacao>\n"
                           "  </Table>\n"
                           "</NewDataSet>";
  const std::string out = write(dedupTables(added));
  EXPECT_EQ(out, want);
  // The header line plus 16 lines from <NewDataSet> to </NewDataSet> make 17 lines joined by 16
  // newlines.
  EXPECT_EQ(std::count(out.begin(), out.end(), '\n'), 16);

  // The reader gives City back unescaped. Both sides go through dedupTables, so only the first
  // row's position is checked directly.
  auto back = readTables(out);
  ASSERT_TRUE(back.has_value()) << back.error().message();
  ASSERT_EQ(back->size(), 2u);
  EXPECT_EQ((*back)[0].City, "ALTA FLORESTA D'OESTE - RO - CLOUD");
  EXPECT_EQ(dedupTables(*back), dedupTables(added));
}

// Empty EnvType and DeployType drop their elements altogether, while empty Cidade, Url and Mapa
// still appear as empty pairs. In the second row " " and "  " are white space only, so they carry
// xml:space.
TEST(WriteTables, EmptyFieldsAndOptionalElements) {
  const std::string out = write(
      {domain::CentralRecord{"", "", "", "", ""}, domain::CentralRecord{"A", "", "", " ", "  "}});
  EXPECT_EQ(out,
            "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
            "<NewDataSet>\n"
            "  <Table>\n"
            "    <Cidade></Cidade>\n"
            "    <Url></Url>\n"
            "    <Mapa></Mapa>\n"
            "  </Table>\n"
            "  <Table>\n"
            "    <Cidade>A</Cidade>\n"
            "    <Url></Url>\n"
            "    <Mapa></Mapa>\n"
            "    <Ambiente xml:space=\"preserve\"> </Ambiente>\n"
            "    <TipoImplantacao xml:space=\"preserve\">  </TipoImplantacao>\n"
            "  </Table>\n"
            "</NewDataSet>");
}

// Searching for the '>' after "<Cidade" rather than using a fixed tag length also handles the
// xml:space form of the open tag.
std::string writtenCity(std::string_view city) {
  const std::string out = write({domain::CentralRecord{std::string(city), "", "", "", ""}});
  // White space alone opens with <Cidade xml:space="preserve">.
  const std::size_t open = out.find('>', out.find("<Cidade")) + 1;
  return out.substr(open, out.find("</Cidade>") - open);
}

// Controls other than tab, LF and CR become U+FFFD. DEL, U+0085 and U+00A0 pass through unchanged.
// Only U+FFFE and U+FFFF are replaced among noncharacters. Each bad byte of an invalid sequence
// gets its own U+FFFD, so F4 90 80 80, which is past U+10FFFF, gives four.
TEST(WriteTables, EscapesAndReplacements) {
  static const struct {
    std::string_view in, want;
  } cases[] = {
      {"a&b", "a&amp;b"},
      {"<x>", "&lt;x&gt;"},
      {"\"q\"", "&#34;q&#34;"},
      {"D'O", "D&#39;O"},
      {"\t\n\r", "&#x9;&#xA;&#xD;"},
      {"\r\n", "&#xD;&#xA;"},
      {std::string_view("\0", 1), "\uFFFD"},
      {"\x01\x08\x0B\x0C\x0E\x1F", "\uFFFD\uFFFD\uFFFD\uFFFD\uFFFD\uFFFD"},
      {"\x7F\u0085\u00A0", "\x7F\u0085\u00A0"},
      {"\uFFFE\uFFFF", "\uFFFD\uFFFD"},
      {"\uFFFD\uFDD0\U0001FFFE\U0010FFFF", "\uFFFD\uFDD0\U0001FFFE\U0010FFFF"},
      {"São Paulo ø 😀", "São Paulo ø 😀"},
      // Bad bytes, one U+FFFD each: a lone continuation, an encoded surrogate, an overlong
      // form, a truncated sequence at the end.
      {"a\x80z", "a\uFFFDz"},
      {"\xED\xA0\x80", "\uFFFD\uFFFD\uFFFD"},
      {"\xC0\xAF", "\uFFFD\uFFFD"},
      {"x\xE2\x82", "x\uFFFD\uFFFD"},
      {"\xF4\x90\x80\x80", "\uFFFD\uFFFD\uFFFD\uFFFD"},
  };
  for (const auto& c : cases) {
    // Printing the input as a std::string shows its raw bytes when a case fails.
    EXPECT_EQ(writtenCity(c.in), c.want) << testing::PrintToString(std::string(c.in));
  }
}

// Every escaped character reads back as itself; what XML cannot hold reads back as U+FFFD.
TEST(WriteTables, RoundTripThroughReader) {
  // The same text goes into all four fields except City. "]]>" and "&amp;" come back literally
  // because '>' and '&' are escaped. "  X  " keeps its spaces without xml:space.
  static const struct {
    std::string_view in, back;
  } cases[] = {
      {"& < > \" ' \t \n \r", "& < > \" ' \t \n \r"},
      {"\r\n", "\r\n"},
      {"  X  ", "  X  "},
      {"\x01", "\uFFFD"},
      {"a\xFF", "a\uFFFD"},
      {"\uFFFF", "\uFFFD"},
      {"]]>", "]]>"},
      {"&amp;", "&amp;"},
      {"\U0001F600\U0010FFFF", "\U0001F600\U0010FFFF"},
  };
  for (const auto& c : cases) {
    const domain::CentralRecord in{"C", std::string(c.in), std::string(c.in), std::string(c.in),
                                   std::string(c.in)};
    auto back = readTables(write({in}));
    ASSERT_TRUE(back.has_value()) << back.error().message();
    ASSERT_EQ(back->size(), 1u);
    const domain::CentralRecord want{"C", std::string(c.back), std::string(c.back),
                                     std::string(c.back), std::string(c.back)};
    EXPECT_EQ((*back)[0], want) << testing::PrintToString(std::string(c.in));
  }
}

// Written in pieces, the same bytes; a sink's error ends the writing.
TEST(WriteTables, InPieces) {
  // 1500 rows make enough output for several 64 KiB pieces.
  std::vector<domain::CentralRecord> rows;
  for (int i = 0; i < 1500; ++i) {
    rows.push_back({"CIDADE " + std::to_string(i) + " - SP - CLOUD",
                    "https://x/" + std::to_string(i), "1;2", "Default", "CLOUD"});
  }
  // The empty set is written with a single flush at the end.
  for (const std::vector<domain::CentralRecord>& set :
       {std::vector<domain::CentralRecord>{}, rows}) {
    std::string joined;
    int pieces = 0;
    std::size_t largest = 0;
    EXPECT_FALSE(writeTablesTo(set, [&](std::string_view piece) {
      joined += piece;
      ++pieces;
      largest = std::max(largest, piece.size());
      return base::Error{};
    }));
    EXPECT_EQ(joined, writeTables(set).value());
    // About 300 KB, in pieces of 64 KiB and the rest of a row.
    EXPECT_EQ(pieces, set.empty() ? 1 : static_cast<int>(joined.size() / (64 << 10)) + 1);
    EXPECT_LT(largest, (64 << 10) + 1024);
  }
  // The second flush fails. encode returns that error at once, so there is no third call.
  int calls = 0;
  const base::Error err = writeTablesTo(rows, [&](std::string_view) {
    return ++calls == 2 ? base::Error::New("disk full") : base::Error{};
  });
  EXPECT_EQ(err.message(), "disk full");
  EXPECT_EQ(calls, 2);
}

// A field of white space only says xml:space="preserve", which a dataset reader needs to keep
// it; any other text, and the empty one, is written as before.
TEST(WriteTables, WhiteSpaceOnlyValuesArePreserved) {
  // "\v" is neither XML white space nor an allowed control, so it gets no xml:space and is written
  // as U+FFFD.
  static const struct {
    std::string_view value, want;
  } cases[] = {
      {" ", "<Url xml:space=\"preserve\"> </Url>"},
      {"\t", "<Url xml:space=\"preserve\">&#x9;</Url>"},
      {"\r\n \n", "<Url xml:space=\"preserve\">&#xD;&#xA; &#xA;</Url>"},
      {"", "<Url></Url>"},
      {" x ", "<Url> x </Url>"},
      {"\u00A0", "<Url>\u00A0</Url>"},  // not XML white space: a reader keeps it
      {"\v", "<Url>\uFFFD</Url>"},
  };
  for (const auto& c : cases) {
    const std::string out = write({domain::CentralRecord{"A", std::string(c.value), "", "", ""}});
    // The match includes the indent before the element and the newline after it, so it must cover
    // the whole line.
    EXPECT_NE(out.find(std::string("\n    ") + std::string(c.want) + "\n"), std::string::npos)
        << testing::PrintToString(std::string(c.value)) << out;
  }
}

// A row's other columns follow its fields; an inline schema stands before the rows (or after
// them) and keeps an empty dataset in the long form.
TEST(WriteTables, KeptColumnsAndSchema) {
  // Extra is appended verbatim after the fields, with no escaping. An empty EnvType leaves out
  // Ambiente while TipoImplantacao stays.
  domain::CentralRecord row{"A", "u", "m", "", "CLOUD"};
  row.Extra = "\n    <Observacao>obs</Observacao>";
  // schema.before follows <NewDataSet> directly; schema.after comes after the last row.
  const InlineSchema schema{"\n  <xs:schema id=\"NewDataSet\"></xs:schema>", "\n  <After></After>"};
  EXPECT_EQ(*writeTables({row}, schema),
            "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
            "<NewDataSet>\n"
            "  <xs:schema id=\"NewDataSet\"></xs:schema>\n"
            "  <Table>\n"
            "    <Cidade>A</Cidade>\n"
            "    <Url>u</Url>\n"
            "    <Mapa>m</Mapa>\n"
            "    <TipoImplantacao>CLOUD</TipoImplantacao>\n"
            "    <Observacao>obs</Observacao>\n"
            "  </Table>\n"
            "  <After></After>\n"
            "</NewDataSet>");
  // With no rows but a non-empty schema, the long form is written, ending in "\n</NewDataSet>".
  EXPECT_EQ(*writeTables({}, InlineSchema{schema.before, ""}),
            "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
            "<NewDataSet>\n"
            "  <xs:schema id=\"NewDataSet\"></xs:schema>\n"
            "</NewDataSet>");
  // An empty InlineSchema gives the same bytes as the overload without a schema, 64-byte short
  // form included.
  EXPECT_EQ(*writeTables({}, InlineSchema{}), *writeTables({}));
  std::string joined;
  // The schema and Extra also come out the same when written in pieces.
  EXPECT_FALSE(writeTablesTo({row}, schema, [&](std::string_view piece) {
    joined += piece;
    return base::Error{};
  }));
  EXPECT_EQ(joined, *writeTables({row}, schema));
}

}  // namespace
}  // namespace mirvale::xmlrepo
