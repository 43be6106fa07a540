/*
 * Tests for configuration loading. isMissingFile is judged by the system error code alone, and
 * stringOrDefault falls back only on empty input. The LoadTest fixture runs each test in a fresh
 * temporary working directory. It saves and unsets every variable in kVars first, then restores
 * them, so each Load sees only what a case writes to .env or sets. The cases cover where the XML
 * path comes from, planted or swelling .env files, the geocoder settings, the key filter, how
 * reader errors are wrapped, and that a malformed file applies nothing.
 */
#include "internal/config/config.h"

#include <gtest/gtest.h>
#ifndef _WIN32
#include <sys/stat.h>
#endif

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <fstream>
#include <optional>
#include <random>

#include "internal/base/env_for_test.h"
#include "internal/base/quote.h"
#include "internal/base/system.h"
#include "internal/config/config_internal.h"
#include "internal/config/dotenv.h"

namespace mirvale::config {
namespace {

namespace fs = std::filesystem;

// ENOENT counts when it is bare, inside a path error, or wrapped once more. Other error numbers
// and plain messages do not count, whatever their words say.
TEST(IsMissingFileTest, OnlyTheSystemsOwnMissingFileAnswer) {
  static const struct {
    const char* name;
    base::Error err;
    bool want;
  } cases[] = {
      {"no error", base::Error(), false},
      {"ENOENT", base::SysError(ENOENT), true},
      {"ENOENT in a path error", base::PathError("open", ".env", ENOENT), true},
      {"wrapped path error", base::Error::Wrap("x", base::PathError("open", ".env", ENOENT)), true},
      {"not a directory", base::PathError("open", ".env", ENOTDIR), false},
      {"permission denied", base::PathError("open", ".env", EACCES), false},
      {"is a directory", base::PathError("read", ".env", EISDIR), false},
      // A reader's message quotes the file, so its words prove nothing.
      {"text: no such file", base::Error::New("no such file or directory"), false},
      {"text: cannot find the path", base::Error::New("The system cannot find the path"), false},
      {"text: not found", base::Error::New(R"(near "# not found")"), false},
      {"other text", base::Error::New("zero length string"), false},
  };
  for (const auto& c : cases) EXPECT_EQ(isMissingFile(c.err), c.want) << c.name;
}

TEST(ConfigDefaultsTest, DefaultsAndFallback) {
  EXPECT_EQ(defaultConfig().XMLPath, "Quorvane.xml");
  EXPECT_EQ(stringOrDefault("", "d"), "d");
  EXPECT_EQ(stringOrDefault("v", "d"), "v");
  // stringOrDefault falls back only on an empty value, so "  " is returned as given.
  EXPECT_EQ(stringOrDefault("  ", "d"), "  ");  // blanks are not empty
}

// A relative path as the configuration cleans it on this platform: "/" becomes "\\" on Windows.
std::string native(std::string path) {
#ifdef _WIN32
  // On Windows the cleaner writes backslashes, so the expected relative path is converted to
  // match: "dados/p.xml" becomes "dados\\p.xml". Elsewhere the path is returned unchanged.
  std::replace(path.begin(), path.end(), '/', '\\');
#endif
  return path;
}

// Load reads ./.env and the process environment: each test runs in a fresh working directory
// with QUORVANE_XML_PATH and the test's own variables restored afterwards. The environment and
// the working directory are process-wide, so these tests must not run on parallel threads.
class LoadTest : public ::testing::Test {
 protected:
  // These are all the variables a test sets or reads. saved_ holds their old values at the same
  // index, so TearDown can restore each one or unset it again.
  static constexpr const char* kVars[] = {
      "QUORVANE_XML_PATH", "MIRVALE_T_A",           "MIRVALE_T_B", "DIR",
      "MIRVALE_GEOCODER",  "MIRVALE_NOMINATIM_URL", "GTK_MODULES", "MIRVALE_GEOCODER_PACING",
      "LD_PRELOAD",        "mirvale_t_lower"};

  void SetUp() override {
    oldDir_ = fs::current_path();
    std::random_device random;
    // Two random numbers in the name make a clash with an existing folder unlikely.
    // create_directory returns false when the folder already exists, and the ASSERT then stops
    // SetUp before the working directory changes.
    dir_ = fs::temp_directory_path() /
           ("mirvale-config-" + std::to_string(random()) + std::to_string(random()));
    ASSERT_TRUE(fs::create_directory(dir_)) << dir_;
    fs::current_path(dir_);
    for (const char* k : kVars) {
      saved_.push_back(base::GetEnv(k));
      base::UnsetEnvForTest(k);
    }
  }

  void TearDown() override {
    // TearDown leaves the folder before removing it, so the removal does not delete the current
    // working directory.
    fs::current_path(oldDir_);
    fs::remove_all(dir_);
    for (std::size_t i = 0; i < std::size(kVars); ++i) {
      if (saved_[i]) {
        base::SetEnvForTest(kVars[i], *saved_[i]);
      } else {
        base::UnsetEnvForTest(kVars[i]);
      }
    }
  }

  static void writeDotenv(const std::string& text) {
    // Binary mode writes the test text byte for byte. Text mode on Windows would turn each "\n"
    // into "\r\n" and blur the CR LF cases.
    std::ofstream(".env", std::ios::binary) << text;
  }

  fs::path oldDir_;
  fs::path dir_;
  std::vector<std::optional<std::string>> saved_;
};

// These cases show that without .env the environment's path is ignored and the default is used.
// They also show that a variable already set beats the file, even when empty: applyDotenv skips
// keys that exist, and stringOrDefault then turns "" into "Quorvane.xml". In the double-quoted
// case, "\n" becomes a line feed and the backslash before "p" is dropped, which gives "C:", a line
// feed, then "ovop.xml". "DIR" is never applied, yet substitution still sees it.
TEST_F(LoadTest, PathFromDotenvAndEnvironment) {
  static const struct {
    const char* name;
    std::optional<std::string> dotenv;  // nullopt: no .env file
    std::optional<std::string> env;     // QUORVANE_XML_PATH before Load; nullopt: unset
    std::string want;
  } cases[] = {
      {"no .env: environment ignored", std::nullopt, "/env/p.xml", "Quorvane.xml"},
      {"empty .env, no variable", "", std::nullopt, "Quorvane.xml"},
      {"empty .env, variable set", "", "dados/p.xml", native("dados/p.xml")},
      {"empty .env, variable empty", "", "", "Quorvane.xml"},
      {"variable of blanks is used", "", "   ", "   "},
      {".env sets the path", "QUORVANE_XML_PATH=D:\\dados\\params.xml\n", std::nullopt,
       "D:\\dados\\params.xml"},
      {"environment wins", "QUORVANE_XML_PATH=file.xml\n", "/env/p.xml", native("/env/p.xml")},
      {"empty environment value wins", "QUORVANE_XML_PATH=file.xml\n", "", "Quorvane.xml"},
      {"escapes of double quotes", "QUORVANE_XML_PATH=\"C:\\novo\\p.xml\"\n", std::nullopt,
       "C:\novop.xml"},
      {"relative path cleaned", "QUORVANE_XML_PATH=./dados//sub/../p.xml", std::nullopt,
       native("dados/p.xml")},
#ifdef _WIN32
      // Rooted without a drive is relative to the current drive: cleaned like any other.
      {"rooted path cleaned", "QUORVANE_XML_PATH=/srv//x/../p.xml", std::nullopt, R"(\srv\p.xml)"},
      {"drive path unchanged", "QUORVANE_XML_PATH=C:/srv//x/../p.xml", std::nullopt,
       "C:/srv//x/../p.xml"},
      {"share path unchanged", R"(QUORVANE_XML_PATH=\\srv\dados\..\p.xml)", std::nullopt,
       R"(\\srv\dados\..\p.xml)"},
#else
      {"absolute path unchanged", "QUORVANE_XML_PATH=/srv//x/../p.xml", std::nullopt,
       "/srv//x/../p.xml"},
#endif
      {"substitution", "DIR=dados\nQUORVANE_XML_PATH=${DIR}/p.xml", std::nullopt,
       native("dados/p.xml")},
      {"CR LF lines", "DIR=dados\r\nQUORVANE_XML_PATH=${DIR}/p.xml\r\nMIRVALE_T_A=a\r\n",
       std::nullopt, native("dados/p.xml")},
      // Read as UTF-8 whatever the system's code page.
      {"accented name from the environment", "", "S\u00e3o Paulo/Bel\u00e9m.xml",
       native("S\u00e3o Paulo/Bel\u00e9m.xml")},
      {"accented name from .env", "QUORVANE_XML_PATH=Bras\u00edlia.xml\r\n", std::nullopt,
       "Bras\u00edlia.xml"},
  };
  // A previous Load may have put .env values into the process environment. Each case therefore
  // removes the file and unsets every variable before writing its own setup.
  for (const auto& c : cases) {
    fs::remove(".env");
    for (const char* k : kVars) base::UnsetEnvForTest(k);
    if (c.dotenv) writeDotenv(*c.dotenv);
    if (c.env) base::SetEnvForTest("QUORVANE_XML_PATH", *c.env);
    auto got = Load();
    if (!got) {
      ADD_FAILURE() << c.name << ": " << got.error().message();
      continue;
    }
    EXPECT_EQ(got->XMLPath, c.want) << c.name << ": got " << base::Quote(got->XMLPath);
  }
}

// A .env planted to hang or swell the start: only a regular file within the size limit is read,
// and what its references make of it is bounded; each is a clear error, never a hang.
TEST_F(LoadTest, PlantedOrSwellingDotenvIsAnErrorNotAHang) {
  // Each plant function is a captureless lambda that converts to a plain function pointer. A
  // failing ASSERT inside one returns only from that lambda.
  static const struct {
    const char* name;
    void (*plant)();
    const char* error;
  } cases[] = {
#ifndef _WIN32  // Windows has neither FIFOs in a folder nor /dev/zero
      {"FIFO", [] { ASSERT_EQ(::mkfifo(".env", 0600), 0); },
       "carregando .env (obrigatorio): open .env: not a regular file"},
      {"link to /dev/zero", [] { fs::create_symlink("/dev/zero", ".env"); },
       "carregando .env (obrigatorio): open .env: not a regular file"},
#endif
      {"over 64 KiB",
       [] { writeDotenv("MIRVALE_T_A=" + std::string(kMaxDotenvBytes, 'x') + "\n"); },
       "carregando .env (obrigatorio): read .env: file too large: more than 65536 bytes"},
      {"doubling references",
       [] {
         // X0 holds 64 bytes, and each Xi holds X(i-1) twice, so Xi is 64·2^i bytes. X10 is
         // exactly 65536 bytes and passes. X11 reaches 131072 while its second reference is being
         // appended, so substitute refuses X11 before the later lines are read.
         std::string text = "X0=" + std::string(64, 'x') + "\n";
         for (int i = 1; i < 40; ++i) {
           text += "X" + std::to_string(i) + "=$X" + std::to_string(i - 1) + "$X" +
                   std::to_string(i - 1) + "\n";
         }
         writeDotenv(text);
       },
       "carregando .env (obrigatorio): value of \"X11\" longer than 65536 bytes"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove(".env");
    c.plant();
    auto got = Load();
    ASSERT_FALSE(got.has_value());
    EXPECT_EQ(got.error().message(), c.error);
    // A refused file applies none of its keys, including the MIRVALE_T_A that the oversized file
    // sets.
    EXPECT_EQ(base::GetEnv("MIRVALE_T_A"), std::nullopt);
  }
}

// Unlike the XML path, the geocoder's name is read from the environment also without a .env
// file: working offline must not need one.
TEST_F(LoadTest, GeocoderFromDotenvOrEnvironment) {
  static const struct {
    const char* name;
    std::optional<std::string> dotenv;  // nullopt: no .env file
    std::optional<std::string> env;     // MIRVALE_GEOCODER before Load; nullopt: unset
    std::string want;
  } cases[] = {
      {"unset everywhere", std::nullopt, std::nullopt, ""},
      {"no .env, environment", std::nullopt, "builtin", "builtin"},
      {".env sets it", "MIRVALE_GEOCODER=builtin\n", std::nullopt, "builtin"},
      {"environment wins", "MIRVALE_GEOCODER=builtin\n", "nominatim", "nominatim"},
      {"kept as written", "MIRVALE_GEOCODER=' Outro '\n", std::nullopt, " Outro "},
  };
  for (const auto& c : cases) {
    fs::remove(".env");
    for (const char* k : kVars) base::UnsetEnvForTest(k);
    if (c.dotenv) writeDotenv(*c.dotenv);
    if (c.env) base::SetEnvForTest("MIRVALE_GEOCODER", *c.env);
    auto got = Load();
    if (!got) {
      ADD_FAILURE() << c.name << ": " << got.error().message();
      continue;
    }
    EXPECT_EQ(got->Geocoder, c.want) << c.name;
  }
}

TEST_F(LoadTest, GeocoderEndpointAndPacingReadOnceWithTheRest) {
  writeDotenv("MIRVALE_NOMINATIM_URL=http://127.0.0.1:9/search\nMIRVALE_GEOCODER_PACING=off\n");
  auto got = Load();
  ASSERT_TRUE(got) << got.error().message();
  EXPECT_EQ(got->NominatimURL, "http://127.0.0.1:9/search");
  EXPECT_EQ(got->GeocoderPacing, "off");

  // The second half has no .env file, yet the endpoint is still read from the environment with its
  // blanks kept. Pacing comes back empty because it is unset.
  fs::remove(".env");
  for (const char* k : kVars) base::UnsetEnvForTest(k);
  base::SetEnvForTest("MIRVALE_NOMINATIM_URL", " https://u:p@geo.example/search ");
  got = Load();
  ASSERT_TRUE(got) << got.error().message();
  EXPECT_EQ(got->NominatimURL, " https://u:p@geo.example/search ");  // as set: judged later
  EXPECT_EQ(got->GeocoderPacing, "");
}

// A .env from a stranger (an unpacked archive, a cloned folder) must not be able to load a
// library into the program or its web view: only the program's own keys are applied.
TEST_F(LoadTest, OnlyTheProgramsOwnKeysAreApplied) {
  // LD_PRELOAD appears twice but is listed once in IgnoredKeys, because the parsed assignments
  // keep one entry per key in first-appearance order. The lower-case prefix is refused because the
  // filter is case-sensitive.
  writeDotenv(
      "LD_PRELOAD=/tmp/evil.so\n"
      "QUORVANE_XML_PATH=p.xml\n"
      "GTK_MODULES=/tmp/evil.so\n"
      "MIRVALE_T_A=a\n"
      "mirvale_t_lower=x\n"
      "DIR=dados\n"
      "MIRVALE_T_B=${DIR}/b\n"
      "LD_PRELOAD=/tmp/again.so\n");
  auto got = Load();
  ASSERT_TRUE(got) << got.error().message();
  EXPECT_EQ(got->XMLPath, "p.xml");
  EXPECT_EQ(base::GetEnv("MIRVALE_T_A"), "a");
  // Substitution still sees every key of the file; only applying is limited.
  EXPECT_EQ(base::GetEnv("MIRVALE_T_B"), "dados/b");
  for (const char* k : {"LD_PRELOAD", "GTK_MODULES", "mirvale_t_lower", "DIR"}) {
    EXPECT_EQ(base::GetEnv(k), std::nullopt) << k;
  }
  // Refused keys appear in the order they first occur in the file.
  EXPECT_EQ(got->IgnoredKeys,
            (std::vector<std::string>{"LD_PRELOAD", "GTK_MODULES", "mirvale_t_lower", "DIR"}));
}

// The XML path must match exactly, and the "MIRVALE_" prefix is case-sensitive, so "MIRVALE_" on
// its own counts. A leading blank or a missing underscore does not.
TEST(IsOwnKeyTest, TheXMLPathAndTheProgramsPrefix) {
  static const struct {
    const char* key;
    bool own;
  } cases[] = {
      {"QUORVANE_XML_PATH", true}, {"MIRVALE_GEOCODER", true},    {"MIRVALE_", true},
      {"MIRVALE_ANYTHING", true},  {"quorvane_xml_path", false},  {"MIRVALE", false},
      {"mirvale_geocoder", false}, {"QUORVANE_XML_PATH2", false}, {"LD_PRELOAD", false},
      {"GTK_MODULES", false},      {" MIRVALE_X", false},         {"", false},
  };
  for (const auto& c : cases) EXPECT_EQ(IsOwnKey(c.key), c.own) << c.key;
}

// In the separator cases the key scan runs into the line feed, which is not a key byte. The quoted
// text ends at that line's end. After "export " the text ends, which gives "zero length string".
TEST_F(LoadTest, ErrorsWrapTheReadersError) {
  static const struct {
    const char* name;
    std::string dotenv;
    std::string want;
  } cases[] = {
      {"line without separator", "SEM_SEPARADOR\nQUORVANE_XML_PATH=x.xml\n",
       "carregando .env (obrigatorio): unexpected character \"\\n\" in variable name near "
       R"("SEM_SEPARADOR")"},
      {"byte-order mark", "\xEF\xBB\xBFQUORVANE_XML_PATH=x.xml\n",
       "carregando .env (obrigatorio): unexpected character \"\xC2\xBB\" in variable name "
       R"(near "\ufeffQUORVANE_XML_PATH=x.xml")"},
      {"unterminated quote", "QUORVANE_XML_PATH='x.xml\n",
       "carregando .env (obrigatorio): unterminated quoted value 'x.xml"},
      {"export at the end", "QUORVANE_XML_PATH=x.xml\nexport ",
       "carregando .env (obrigatorio): zero length string"},
      // The words of the reader's message do not make the file missing.
      {"\"not found\" in a bad key", "QUORVANE_XML_PATH=x.xml\nBROKEN not found\n",
       "carregando .env (obrigatorio): unexpected character \"\\n\" in variable name near "
       R"("BROKEN not found")"},
      // A secret on a line after the fault is never quoted.
      {"secret after the fault", "QUORVANE_XML_PATH=x.xml\nBROKEN\nDB_PASSWORD=hunter2\n",
       "carregando .env (obrigatorio): unexpected character \"\\n\" in variable name near "
       R"("BROKEN")"},
      {"\"no such file\" in a quoted value", "QUORVANE_XML_PATH='no such file\n",
       "carregando .env (obrigatorio): unterminated quoted value 'no such file"},
      {"\"cannot find the path\" in a key", "cannot find the path\n",
       "carregando .env (obrigatorio): unexpected character \"\\n\" in variable name near "
       R"("cannot find the path")"},
  };
  for (const auto& c : cases) {
    writeDotenv(c.dotenv);
    auto got = Load();
    if (got) {
      ADD_FAILURE() << c.name << ": loaded " << got->XMLPath;
      continue;
    }
    EXPECT_EQ(got.error().message(), c.want) << c.name;
    const std::string prefix = "carregando .env (obrigatorio): ";
    // Wrap keeps the reader's error as the cause, and the cause's message is exactly the text
    // after the prefix.
    EXPECT_EQ(got.error().cause().message(), c.want.substr(prefix.size())) << c.name;
    // The file is parsed in full before anything is applied, so even the valid first line leaves
    // QUORVANE_XML_PATH unset.
    EXPECT_EQ(base::GetEnv("QUORVANE_XML_PATH"), std::nullopt) << c.name << ": nothing applied";
  }
}

TEST_F(LoadTest, AppliesTheFileWithoutOverriding) {
  // A variable that is set but empty counts as set, so applyDotenv leaves it as "" while
  // MIRVALE_T_B, which is unset, takes the file's value.
  base::SetEnvForTest("MIRVALE_T_A", "");
  writeDotenv("MIRVALE_T_A=file\nMIRVALE_T_B=file\n");
  ASSERT_TRUE(Load());
  EXPECT_EQ(base::GetEnv("MIRVALE_T_A"), "");
  EXPECT_EQ(base::GetEnv("MIRVALE_T_B"), "file");
}

TEST_F(LoadTest, NothingAppliedWhenTheFileIsMalformed) {
  // Blanks are key bytes, so "MIRVALE T B" scans on to the line feed and fails. Parsing fails
  // before applying, so the two good lines before it leave nothing behind.
  writeDotenv("MIRVALE_T_A=1\nQUORVANE_XML_PATH=x.xml\nMIRVALE T B\n");
  ASSERT_FALSE(Load());
  EXPECT_EQ(base::GetEnv("MIRVALE_T_A"), std::nullopt);
  EXPECT_EQ(base::GetEnv("QUORVANE_XML_PATH"), std::nullopt);
}

TEST_F(LoadTest, UnreadableDotenvIsAnError) {
  // A folder named .env is not a missing file, so Load fails instead of falling back to defaults.
  // The message carries the system's wording, and the EISDIR code can be reached through
  // As<SysErrorKind>.
  fs::create_directory(".env");
  auto got = Load();
  ASSERT_FALSE(got);
  EXPECT_EQ(got.error().message(), "carregando .env (obrigatorio): read .env: e uma pasta");
  ASSERT_NE(got.error().As<base::SysErrorKind>(), nullptr);
  EXPECT_EQ(got.error().As<base::SysErrorKind>()->code(), EISDIR);
}

}  // namespace
}  // namespace mirvale::config
