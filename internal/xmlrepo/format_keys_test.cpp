#include <map>
#include <random>
#include <string>

#include <gtest/gtest.h>

#include "internal/xmlrepo/format.h"

namespace mirvale::xmlrepo {
namespace {

TEST(NormalizeCityStore, Cases) {
  static const struct {
    std::string_view in, want;
  } cases[] = {
      {"", ""},
      {"São José dos Campos", "SAO JOSE DOS CAMPOS"},
      {"Mogi Guaçu", "MOGI GUACU"},
      {"MOGI GUAÇU", "MOGI GUACU"},
      {"Ñandú", "NANDU"},
      {"são paulo", "SAO PAULO"},
      {"ø", "ø"},  // no decomposition, not in a-z
      {"ß", "ß"},
      {"é\u20D7", "E\u20D7"},  // a mark outside U+0300..U+036F stays
      {"  X  ", "  X  "},
      {"\u0301\u0300", ""},
      {"a\xFFz", "A\uFFFDZ"},
      {"Ǻ", "A"},  // two marks from the block, both dropped
  };
  for (const auto& c : cases) {
    EXPECT_EQ(cityKeyPart(c.in), c.want) << testing::PrintToString(std::string(c.in));
  }
}

// The ASCII short path must agree with the decomposition path for every ASCII byte.
TEST(NormalizeCityStore, ASCIIPathAgreesWithDecompositionPath) {
  for (int b = 0; b < 0x80; ++b) {
    const std::string ascii(1, static_cast<char>(b));
    EXPECT_EQ(cityKeyPart(ascii + "é"), cityKeyPart(ascii) + "E") << b;
  }
}

TEST(EnvKeyPart, TrimsAndUpperCases) {
  static const struct {
    std::string_view in, want;
  } cases[] = {
      {"Demo", "DEMO"},
      {"DEMO", "DEMO"},
      {" demo\t", "DEMO"},
      {"\r\n\v\fdemo ", "DEMO"},
      {"\u00A0demo\u3000", "DEMO"},
      {"\x1F"
       "demo",
       "\x1F"
       "DEMO"},  // U+001F is not White_Space
      {"", ""},
      {"homologação", "HOMOLOGAÇÃO"},
      {"de mo", "DE MO"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(envKeyPart(c.in), c.want) << testing::PrintToString(std::string(c.in));
  }
}

// Each ASCII pair of a byte around a letter gives the same result on both paths.
TEST(EnvKeyPart, ASCIIPathAgreesWithUnicodePath) {
  for (int b = 0; b < 0x80; ++b) {
    const std::string c(1, static_cast<char>(b));
    const std::string ascii = c + "x" + c;
    // U+2003 (em space) is White_Space and forces the Unicode path.
    EXPECT_EQ(envKeyPart("\u2003" + ascii + "\u2003"), envKeyPart(ascii)) << b;
  }
}

TEST(RecordKey, Cases) {
  static const struct {
    std::string_view city, env, want;
  } cases[] = {
      {"PORTO VELHO - RO - ONPREMISE - DEMO", "Demo",
       "PORTO VELHO\x1F"
       "DEMO"},
      {"ALTA FLORESTA D'OESTE - RO - CLOUD", "Default",
       "ALTA FLORESTA D'OESTE\x1F"
       "DEFAULT"},
      {"São Paulo - SP - CLOUD", " demo ",
       "SAO PAULO\x1F"
       "DEMO"},
      {"BRASILIA", "", "BRASILIA\x1F"},
      {"  X   - SP - CLOUD", "Teste",
       "  X  \x1F"
       "TESTE"},
      {"X-Y - SP", "Demo",
       "X-Y\x1F"
       "DEMO"},
      {"X -Y", "Demo",
       "X -Y\x1F"
       "DEMO"},
      // No key: empty city, label starting with " - ", only combining marks before " - ".
      {"", "Demo", ""},
      {" - SP - CLOUD", "Demo", ""},
      {"\u0301\u0302 - SP - CLOUD", "Demo", ""},
  };
  for (const auto& c : cases) {
    domain::CentralRecord row;
    row.City = c.city;
    row.EnvType = c.env;
    EXPECT_EQ(recordKey(row), c.want) << c.city << "|" << c.env;
  }
}

TEST(RecordKey, OnlyCityPrefixAndEnvironmentCount) {
  const domain::CentralRecord a{"X - SP - CLOUD", "http://a", "1;2", "Demo", "CLOUD"};
  const domain::CentralRecord b{"X - RJ - ONPREMISE - DEMO", "https://b", "3;4", "DEMO",
                                "ONPREMISE"};
  EXPECT_EQ(recordKey(a), recordKey(b));
  EXPECT_NE(recordKey(a), recordKey({"X - SP - CLOUD", "", "", "Default", ""}));
  EXPECT_NE(recordKey({"X", "", "", "", ""}), recordKey({"X", "", "", "Default", ""}));
  EXPECT_EQ(composeKey("São Paulo", "demo"),
            "SAO PAULO\x1F"
            "DEMO");
  EXPECT_EQ(composeKey("", "demo"),
            "\x1F"
            "DEMO");
}

TEST(CanonicalPrefix, Cases) {
  EXPECT_EQ(canonicalPrefix("A - B - C"), "A");
  EXPECT_EQ(canonicalPrefix("  A  - B"), "  A ");
  EXPECT_EQ(canonicalPrefix("A-B"), "A-B");
  EXPECT_EQ(canonicalPrefix(" - B"), "");
  EXPECT_EQ(canonicalPrefix(""), "");
  EXPECT_EQ(canonicalPrefix("-"), "-");
  EXPECT_EQ(canonicalPrefix(" -"), " -");
  EXPECT_EQ(canonicalPrefix("- "), "- ");
  EXPECT_EQ(canonicalPrefix(" - "), "");
  EXPECT_EQ(canonicalPrefix("A--B -- C - D"), "A--B -- C");
  EXPECT_EQ(canonicalPrefix("A  -  B"), "A ");
}

domain::CentralRecord row(std::string city, std::string env, std::string deploy = "CLOUD") {
  return domain::CentralRecord{std::move(city), "url-" + deploy, "0;0", std::move(env),
                               std::move(deploy)};
}

TEST(DedupTables, LastOfEachKeyInKeyByteOrder) {
  const std::vector<domain::CentralRecord> in = {
      row("PORTO VELHO - RO - ONPREMISE - DEMO", "Demo", "ONPREMISE"),
      row("ALTA FLORESTA D'OESTE - RO - CLOUD", "Default"),
      row("", "Demo"),                                            // keyless: dropped
      row("porto velho - RO - CLOUD - DEMO", " demo ", "CLOUD"),  // same key as the first: wins
      row(" - SP - CLOUD", "Default"),                            // keyless: dropped
      row("X - SP - CLOUD", "Default"),
      row("X (Y) - SP - CLOUD", "Default"),
      row("X - SP - CLOUD", ""),  // no Ambiente: its own key
      row("ÁGUA - SP - CLOUD", "Default"),
  };
  const std::vector<domain::CentralRecord> want = {
      in[8],  // AGUA
      in[1],  // ALTA FLORESTA D'OESTE
      in[3],  // PORTO VELHO (the later row, whole)
      in[7],  // X \x1F (a prefix of the next key)
      in[5],  // X \x1F DEFAULT: U+001F sorts before the space of "X (Y)"
      in[6],  // X (Y)
  };
  EXPECT_EQ(dedupTables(in), want);
}

TEST(DedupTables, NoRowsAndOnlyKeylessRows) {
  EXPECT_TRUE(dedupTables({}).empty());
  EXPECT_TRUE(dedupTables({row("", "Demo"), row(" - A", "")}).empty());
}

// Keys compare as unsigned bytes: a non-ASCII first byte sorts after every ASCII one.
TEST(DedupTables, UnsignedByteOrder) {
  const std::vector<domain::CentralRecord> in = {row("Ø - SP", "Demo"), row("Z - SP", "Demo"),
                                                 row("\x7F - SP", "Demo")};
  const std::vector<domain::CentralRecord> out = dedupTables(in);
  ASSERT_EQ(out.size(), 3u);
  EXPECT_EQ(out[0].City, "Z - SP");
  EXPECT_EQ(out[1].City, "\x7F - SP");
  EXPECT_EQ(out[2].City, "Ø - SP");
}

// Keys that share their first bytes are told apart further on; a key that is a prefix of
// another comes first even when the longer one continues with a NUL byte.
TEST(DedupTables, LongSharedPrefixesAndNulBytes) {
  const std::vector<domain::CentralRecord> in = {
      row("SAO JOSE DOS CAMPOS - SP", "Demo"), row("SAO JOSE DO RIO PRETO - SP", "Demo"),
      row("A - SP", std::string(1, '\0')),     row("A - SP", ""),
      row(std::string("A\0 - SP", 7), ""),
  };
  std::vector<std::string> cities;
  for (const domain::CentralRecord& t : dedupTables(in)) cities.push_back(t.City + "|" + t.EnvType);
  const std::vector<std::string> want = {
      std::string("A\0 - SP|", 8),        // A \0 \x1F: NUL sorts before U+001F
      "A - SP|",                          // A \x1F
      std::string("A - SP|") + '\0',      // A \x1F \0
      "SAO JOSE DO RIO PRETO - SP|Demo",  // "DO " before "DOS"
      "SAO JOSE DOS CAMPOS - SP|Demo",
  };
  EXPECT_EQ(cities, want);
}

// Against a plain model (an ordered map, last row wins) over random rows from a small alphabet,
// in random order and as a sorted file with rows appended.
TEST(DedupTables, MatchesOrderedMapModel) {
  std::mt19937 rng(99);
  const auto randomRow = [&] {
    static const char* const kParts[] = {"A",        "B",        " ",    "a", "-",
                                         "\xC3\x81", "\xCC\x81", "\x1F", "AB"};
    std::string city;
    for (int n = static_cast<int>(rng() % 4); n > 0; --n) city += kParts[rng() % std::size(kParts)];
    if (rng() % 2) city += " - SP - CLOUD";
    static const char* const kEnvs[] = {"", "Demo", "demo ", "Default", "\t"};
    return domain::CentralRecord{city, std::to_string(rng()), "", kEnvs[rng() % std::size(kEnvs)],
                                 ""};
  };
  const auto model = [](const std::vector<domain::CentralRecord>& rows) {
    std::map<std::string, domain::CentralRecord> last;
    for (const domain::CentralRecord& r : rows) {
      if (!recordKey(r).empty()) last[recordKey(r)] = r;
    }
    std::vector<domain::CentralRecord> out;
    for (auto& [key, r] : last) out.push_back(r);
    return out;
  };
  for (int round = 0; round < 300; ++round) {
    std::vector<domain::CentralRecord> rows;
    for (int n = static_cast<int>(rng() % 40); n > 0; --n) rows.push_back(randomRow());
    ASSERT_EQ(dedupTables(rows), model(rows)) << "round " << round;
    // A written file, then a few rows added at its end.
    std::vector<domain::CentralRecord> grown = dedupTables(rows);
    for (int n = static_cast<int>(rng() % 4); n > 0; --n) grown.push_back(randomRow());
    ASSERT_EQ(dedupTables(grown), model(grown)) << "round " << round;
  }
}

// What de-duplication leaves out, in input order: each row of a key that a later row replaces,
// with the city of the one that stays, and each keyless row.
TEST(DedupTables, TellsWhatItLeavesOut) {
  std::vector<domain::CentralRecord> in = {
      row("SANTA HELENA - PR - CLOUD", "Default"),
      row("", "Default"),
      row("SANTA HELENA - MA - CLOUD", "Default"),
      row("SANTA HELENA - SC - CLOUD", "Demo"),
      row(" - SP - CLOUD", "Default"),
      row("Santa Helena - GO - CLOUD", " default "),
  };
  const std::vector<domain::CentralRecord> copy = in;
  std::vector<DroppedRow> dropped;
  const std::vector<domain::CentralRecord> kept = dedupTables(std::move(in), dropped);
  EXPECT_EQ(kept, dedupTables(copy));
  ASSERT_EQ(dropped.size(), 4u);
  EXPECT_EQ(dropped[0].row, copy[0]);
  EXPECT_EQ(dropped[0].keptCity, "Santa Helena - GO - CLOUD");
  EXPECT_EQ(dropped[1].row, copy[1]);
  EXPECT_EQ(dropped[1].keptCity, std::nullopt);
  EXPECT_EQ(dropped[2].row, copy[2]);
  EXPECT_EQ(dropped[2].keptCity, "Santa Helena - GO - CLOUD");
  EXPECT_EQ(dropped[3].row, copy[4]);
  EXPECT_EQ(dropped[3].keptCity, std::nullopt);

  // A file this program wrote loses nothing.
  std::vector<DroppedRow> none;
  std::vector<domain::CentralRecord> tidy = kept;
  EXPECT_EQ(dedupTables(std::move(tidy), none), kept);
  EXPECT_TRUE(none.empty());
}

}  // namespace
}  // namespace mirvale::xmlrepo
