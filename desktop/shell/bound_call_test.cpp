/*
 * Table-driven tests check argument validation, result encoding, invocation and page-message
 * parsing against one small bound object. The object has four methods, with arities 0, 1, 2 and 0.
 * A seeded random test feeds EncodeResult bytes chosen to hit escapes and broken UTF-8, and
 * compares the output with nlohmann's strict encoder wherever that encoder accepts the text. The
 * Invoke tests cover one normal run and one exception turned into an error message.
 */
#include "desktop/shell/bound_call.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <stdexcept>

namespace mirvale::shell {
namespace {

using ::testing::HasSubstr;

// None returns a fixed text, One returns its argument, Echo returns both arguments as a list, and
// Throws throws "boom".
BoundObject testObject() {
  BoundObject o{"App", {}};
  o.methods.push_back({"None", 0, [](const std::vector<std::string>&) -> BoundResult {
                         return std::string("none");
                       }});
  o.methods.push_back(
      {"One", 1, [](const std::vector<std::string>& a) -> BoundResult { return a[0]; }});
  o.methods.push_back({"Echo", 2, [](const std::vector<std::string>& a) -> BoundResult {
                         return std::optional<std::vector<std::string>>(a);
                       }});
  o.methods.push_back({"Throws", 0, [](const std::vector<std::string>&) -> BoundResult {
                         throw std::runtime_error("boom");
                       }});
  return o;
}

// An error case passes if the error message contains wantError. An accepted case must yield the
// named method and exactly the decoded wantArgs.
TEST(PrepareCallTest, Table) {
  const BoundObject object = testObject();
  static const struct {
    const char* method;
    const char* args;
    const char* wantError;  // nullptr: accepted
    std::vector<std::string> wantArgs;
  } cases[] = {
      {"None", "[]", nullptr, {}},
      {"None", " [ ] ", nullptr, {}},
      {"One", R"(["SP"])", nullptr, {"SP"}},
      {"One", R"([""])", nullptr, {""}},
      {"Echo", R"(["a","b"])", nullptr, {"a", "b"}},
      {"Echo", R"(["D'OESTE","S\u00c3O \"X\""])", nullptr, {"D'OESTE", "S\xc3\x83O \"X\""}},
      // Unknown method, whatever the body.
      {"Nope", "[]", "unknown method: Nope", {}},
      {"none", "[]", "unknown method: none", {}},
      {"", "[]", "unknown method: ", {}},
      {"Nope", "{", "unknown method: Nope", {}},
      // Malformed JSON.
      {"One", "", "malformed JSON", {}},
      {"One", "[\"a\"", "malformed JSON", {}},
      {"One", "[\"a\"] x", "malformed JSON", {}},
      {"One", "[\"a\",]", "malformed JSON", {}},
      // Not an array.
      {"One", R"("a")", "must be a JSON array", {}},
      {"One", R"({"0":"a"})", "must be a JSON array", {}},
      {"None", "null", "must be a JSON array", {}},
      // Wrong number.
      {"None", R"(["a"])", "None expects 0 arguments, got 1", {}},
      {"One", "[]", "One expects 1 arguments, got 0", {}},
      {"Echo", R"(["a"])", "Echo expects 2 arguments, got 1", {}},
      {"Echo", R"(["a","b","c"])", "Echo expects 2 arguments, got 3", {}},
      // Wrong kind.
      {"One", "[1]", "argument 1 of One must be a string, got number", {}},
      {"One", "[null]", "argument 1 of One must be a string, got null", {}},
      {"One", "[true]", "argument 1 of One must be a string, got boolean", {}},
      {"One", R"([["a"]])", "argument 1 of One must be a string, got array", {}},
      {"Echo", R"(["a",{}])", "argument 2 of Echo must be a string, got object", {}},
  };
  for (const auto& c : cases) {
    const auto got = PrepareCall(object, c.method, c.args);
    if (c.wantError == nullptr) {
      // The streamed message is only evaluated when the assertion fails, that is when `got` holds
      // an error, so calling error() there is valid.
      ASSERT_TRUE(got.has_value()) << c.method << " " << c.args << ": " << got.error().message();
      EXPECT_EQ(got->method->name, c.method);
      EXPECT_EQ(got->args, c.wantArgs) << c.method << " " << c.args;
    } else {
      ASSERT_FALSE(got.has_value()) << c.method << " " << c.args;
      EXPECT_THAT(got.error().message(), HasSubstr(c.wantError)) << c.method << " " << c.args;
    }
  }
}

// Each result is compared byte for byte with its expected JSON text. That covers escapes, raw
// multi-byte UTF-8, U+FFFD replacement of malformed sequences, an embedded NUL, null, and empty
// and non-empty lists.
TEST(EncodeResultTest, Table) {
  using List = std::optional<std::vector<std::string>>;
  static const struct {
    BoundResult result;
    const char* want;
  } cases[] = {
      {std::string(""), R"("")"},
      {std::string("Erro: \"x\"\n"), R"("Erro: \"x\"\n")"},
      {std::string("S\xc3\x83O PAULO"), "\"S\xc3\x83O PAULO\""},
      {std::string("bad \xff byte"), "\"bad \xef\xbf\xbd byte\""},  // replaced, not thrown
      {std::string("tab\there\r\b\f\x01\x1f\x7f/"), "\"tab\\there\\r\\b\\f\\u0001\\u001f\x7f/\""},
      {std::string("emoji \xf0\x9f\x98\x80 ok"), "\"emoji \xf0\x9f\x98\x80 ok\""},
      {std::string("overlong \xc0\xaf"), "\"overlong \xef\xbf\xbd\xef\xbf\xbd\""},
      {std::string("surrogate \xed\xa0\x80"), "\"surrogate \xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd\""},
      {std::string("cut \xc3"), "\"cut \xef\xbf\xbd\""},
      {std::string("cut \xe2\x82"), "\"cut \xef\xbf\xbd\xef\xbf\xbd\""},
      {std::string("big \xf4\x90\x80\x80"),
       "\"big \xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd\""},
      {std::string("nul \0 in", 8), R"("nul \u0000 in")"},
      {List(std::nullopt), "null"},
      {List(std::vector<std::string>{}), "[]"},
      {List(std::vector<std::string>{"SP", "RJ"}), R"(["SP","RJ"])"},
      {List(std::vector<std::string>{"</script>"}), R"(["</script>"])"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(EncodeResult(c.result), c.want);
  }
}

// Whatever bytes a method returns, the answer is valid JSON, and valid UTF-8 comes back unchanged.
TEST(EncodeResultTest, AlwaysValidJsonThatRoundTrips) {
  // A fixed-seed linear congruential generator keeps the 2000 rounds repeatable. Its modulus of
  // 2^32 comes from uint32 wraparound.
  std::uint32_t seed = 12345;
  auto next = [&] { return seed = seed * 1103515245u + 12345u; };
  for (int round = 0; round < 2000; ++round) {
    std::string text;
    // Lengths run from 0 to 23 bytes.
    const std::size_t len = next() % 24;
    for (std::size_t i = 0; i < len; ++i) {
      // Mostly bytes that matter: controls, quotes, lead and continuation bytes.
      static constexpr unsigned char kBytes[] = {0x00, 0x01, 0x1f, '"',  '\\', 'a',  0x7f, 0x80,
                                                 0xbf, 0xc2, 0xc3, 0xe2, 0xed, 0xf0, 0xf4, 0xff};
      // The low bits of a power-of-two-modulus LCG cycle quickly, so the byte is picked from bits
      // 8 and up.
      text.push_back(static_cast<char>(kBytes[(next() >> 8) % sizeof kBytes]));
    }
    const std::string encoded = JsonString(text);
    // With exceptions off, a parse failure yields a discarded value, which is not a string, so the
    // assertion reports the bad output.
    const auto parsed = nlohmann::json::parse(encoded, nullptr, false);
    ASSERT_TRUE(parsed.is_string()) << "not JSON: " << encoded;
    // nlohmann accepts only valid UTF-8, so a text it can dump strictly is one that must survive.
    std::string strict;
    try {
      // The default strict handler throws on invalid UTF-8. Such texts are only checked for
      // producing valid JSON, not for round-tripping.
      strict = nlohmann::json(text).dump();
    } catch (const nlohmann::json::exception&) {
      continue;
    }
    EXPECT_EQ(parsed.get<std::string>(), text);
    // For valid text, the hand-written encoder must choose exactly the same escapes as nlohmann.
    EXPECT_EQ(encoded, strict);
  }
}

TEST(InvokeCallTest, RunsTheMethodWithItsArguments) {
  const BoundObject object = testObject();
  const auto call = PrepareCall(object, "Echo", R"(["x","y"])");
  ASSERT_TRUE(call.has_value());
  const auto got = InvokeCall(*call);
  ASSERT_TRUE(got.has_value());
  EXPECT_EQ(*got, R"(["x","y"])");
}

// The error text is the method name, " failed: " and what() of the exception.
TEST(InvokeCallTest, AnExceptionBecomesAnError) {
  const BoundObject object = testObject();
  const auto call = PrepareCall(object, "Throws", "[]");
  ASSERT_TRUE(call.has_value());
  const auto got = InvokeCall(*call);
  ASSERT_FALSE(got.has_value());
  EXPECT_EQ(got.error().message(), "Throws failed: boom");
}

TEST(ErrorBodyTest, IsAnObjectWithTheMessage) {
  // The quotes inside the message must come out escaped within the error value.
  EXPECT_EQ(ErrorBody("unknown method: \"X\""), R"({"error":"unknown method: \"X\""})");
}

// Covers the extra shape checks of a posted message (object, string method, args present) on top
// of the PrepareCall rules. An extra "id" key must still be accepted.
TEST(ParsePageCallTest, Table) {
  const BoundObject object = testObject();
  static const struct {
    const char* message;
    const char* wantError;  // nullptr: accepted
  } cases[] = {
      {R"({"method":"One","args":["SP"]})", nullptr},
      {R"({"args":[],"method":"None","id":42})", nullptr},
      {R"({"method":"Nope","args":[]})", "unknown method: Nope"},
      {R"({"method":"One","args":[]})", "One expects 1 arguments, got 0"},
      {R"({"method":"One","args":[5]})", "argument 1 of One must be a string"},
      {R"({"method":"One"})", "must be a JSON array"},
      {R"({"method":"One","args":"SP"})", "must be a JSON array"},
      {R"({"method":3,"args":[]})", "malformed call: no method name"},
      {R"({"args":[]})", "malformed call: no method name"},
      {R"([1,"None",[]])", "malformed call: not an object"},
      {R"("None")", "malformed call: not an object"},
      {"not json", "malformed JSON"},
      {"", "malformed JSON"},
  };
  for (const auto& c : cases) {
    const auto got = ParsePageCall(object, c.message);
    if (c.wantError == nullptr) {
      // EXPECT is used rather than ASSERT so that later cases still run after a failed accepted
      // case.
      EXPECT_TRUE(got.has_value()) << c.message << ": " << got.error().message();
    } else {
      ASSERT_FALSE(got.has_value()) << c.message;
      EXPECT_THAT(got.error().message(), HasSubstr(c.wantError)) << c.message;
    }
  }
  // The table only checks acceptance, so this call checks the extracted method and arguments.
  const auto ok = ParsePageCall(object, R"({"method":"Echo","args":["a","b"]})");
  ASSERT_TRUE(ok.has_value());
  EXPECT_EQ(ok->method->name, "Echo");
  EXPECT_EQ(ok->args, (std::vector<std::string>{"a", "b"}));
}

}  // namespace
}  // namespace mirvale::shell
