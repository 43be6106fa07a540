// Decoding of the search service's 200 answers, and of the coordinate texts in them.
#include "internal/geocode/answer.h"

#include <gtest/gtest.h>

namespace mirvale::geocode {
namespace {

// Each body must decode to exactly these numbers. Members other than lat and lon are skipped at
// any depth: "place_id" is a number with no field waiting, so it raises no type error, and the
// "lat" inside "x" sits in a skipped object, so it neither sets nor breaks the result's lat.
// Repeated members end on the last value because each string overwrites the field.
TEST(DecodeAnswer, UsesTheFirstResultsCoordinates) {
  static const struct {
    std::string_view body;
    double lat, lon;
  } cases[] = {
      {R"([{"lat":"-23.5506507","lon":"-46.6333824"}])", -23.5506507, -46.6333824},
      {R"([{"lat":"1.5","lon":"2.5"},{"lat":"9","lon":"9"}])", 1.5, 2.5},
      {R"([{"place_id":1,"lat":" -10.25 ","lon":"\t+20\n","boundingbox":["1","2"],"x":{"lat":5}}])",
       -10.25, 20},
      {R"([{"LAT":"3","Lon":"4"}])", 3, 4},
      {R"([{"lat":"1","lat":"7","lon":"8"}])", 7, 8},  // the last of repeated members wins
      {R"([{"lat":"1e2","lon":"-0.5"}])", 100, -0.5},
      {"[{\"lat\":\"\xC2\xA0"
       "5\xE3\x80\x80\",\"lon\":\"6\"}]",
       5, 6},  // Unicode spaces trimmed
      {" \n[{\"lat\":\"1\",\"lon\":\"2\"}]\n", 1, 2},
      {R"([{"lat":"1","lon":"2"}, null, {}])", 1, 2},  // later results need not hold anything
  };
  for (const auto& c : cases) {
    auto got = decodeAnswer(c.body);
    ASSERT_TRUE(got.has_value()) << c.body << " -> " << got.error().message();
    // Exact equality is sound here. std::from_chars rounds correctly, just as the compiler rounds
    // the literal, so the same decimal text gives the same double.
    EXPECT_EQ(got->lat, c.lat) << c.body;
    EXPECT_EQ(got->lon, c.lon) << c.body;
  }
}

// A top-level null is a null scalar at depth 0. It notes no type error and adds no result, so
// decodeAnswer returns ErrNotFound itself, not a wrapped copy.
TEST(DecodeAnswer, EmptyArrayAndNullAreNotFound) {
  for (std::string_view body : {"[]", "null", " [ ] ", "\tnull\n"}) {
    auto got = decodeAnswer(body);
    ASSERT_FALSE(got.has_value()) << body;
    EXPECT_TRUE(got.error().SameAs(ErrNotFound)) << body << " -> " << got.error().message();
  }
}

// The text after the prefix is matched only in part, because syntax errors carry the JSON
// library's own exception text. A mismatch in a later result still fails, even though only the
// first result is used. For example, [[1]] skips the inner array at depth 1 and reports it as a
// "result object" mismatch.
TEST(DecodeAnswer, RejectsWhatIsNotAnArrayOfResultsWithStringCoordinates) {
  static const struct {
    std::string_view body;
    std::string_view wantInText;  // part of the description after the fixed prefix
  } cases[] = {
      {"", "parse error"},
      {"<html>busy</html>", "parse error"},
      {R"([{"lat":"1","lon":"2"}] x)", "parse error"},
      {R"([{"lat":"1","lon":"2"})", "parse error"},
      {R"({"lat":"1","lon":"2"})", "cannot unmarshal object into array of results"},
      {R"("text")", "cannot unmarshal string into array of results"},
      {"42", "cannot unmarshal number into array of results"},
      {R"([[1]])", "cannot unmarshal array into result object"},
      {R"(["a"])", "cannot unmarshal string into result object"},
      {R"([{"lat":"1","lon":"2"}, 5])", "cannot unmarshal number into result object"},
      {R"([{"lat":-23.5,"lon":"2"}])", "cannot unmarshal number into field \"lat\" of type string"},
      {R"([{"lat":"1","LON":true}])", "cannot unmarshal bool into field \"LON\" of type string"},
      {R"([{"lat":{"v":"1"},"lon":"2"}])",
       "cannot unmarshal object into field \"lat\" of type string"},
      {R"([{"lat":"1","lon":"2"},{"lat":1}])", "cannot unmarshal number into field \"lat\""},
      // A syntax error anywhere outweighs a type mismatch before it.
      {R"([{"lat":1,"lon":"2"},])", "parse error"},
  };
  // WithDetail is expected to join the sentinel's message and the detail with ": ".
  const std::string prefix = ErrInvalidResponse.message() + ": ";
  for (const auto& c : cases) {
    auto got = decodeAnswer(c.body);
    ASSERT_FALSE(got.has_value()) << c.body;
    const std::string& msg = got.error().message();
    EXPECT_TRUE(got.error().Is(ErrInvalidResponse)) << c.body;
    // rfind from position 0 is a starts-with test.
    EXPECT_EQ(msg.rfind(prefix, 0), 0u) << msg;
    EXPECT_NE(msg.find(c.wantInText), std::string::npos) << c.body << " -> " << msg;
  }
}

// A missing lat, a null lat, and a null element all leave lat empty, so parseFloat reports the
// empty text. For "2,5", from_chars stops at the comma, short of the end. For "- 2", the sign is
// stripped and the remaining " 2" starts with a space.
TEST(DecodeAnswer, CoordinatesThatAreNotNumbers) {
  static const struct {
    std::string_view body;
    std::string_view want;  // the whole text
  } cases[] = {
      {R"([{"lat":"abc","lon":"2"}])",
       "geocode: resposta invalida do servico: lat invalida: parsing \"abc\": invalid syntax"},
      {R"([{"lon":"2"}])",
       "geocode: resposta invalida do servico: lat invalida: parsing \"\": invalid syntax"},
      {R"([{"lat":null,"lon":"2"}])",
       "geocode: resposta invalida do servico: lat invalida: parsing \"\": invalid syntax"},
      {R"([null])",
       "geocode: resposta invalida do servico: lat invalida: parsing \"\": invalid syntax"},
      {R"([{"lat":"1e400","lon":"2"}])",
       "geocode: resposta invalida do servico: lat invalida: parsing \"1e400\": value out of range"},
      {R"([{"lat":"1","lon":"2,5"}])",
       "geocode: resposta invalida do servico: lon invalido: parsing \"2,5\": invalid syntax"},
      {R"([{"lat":"1","lon":"- 2"}])",
       "geocode: resposta invalida do servico: lon invalido: parsing \"- 2\": invalid syntax"},
  };
  for (const auto& c : cases) {
    auto got = decodeAnswer(c.body);
    ASSERT_FALSE(got.has_value()) << c.body;
    EXPECT_TRUE(got.error().Is(ErrInvalidResponse)) << c.body;
    EXPECT_EQ(got.error().message(), c.want) << c.body;
  }
}

// "0x10" reads as 0 and stops at the 'x', so it fails as trailing text. In "-1e999" our own sign
// is stripped first, then from_chars reports the range error.
TEST(ParseFloat, AcceptsSignsAndRejectsTrailingText) {
  static const struct {
    std::string_view in;
    bool ok;
    double want;
  } cases[] = {
      {"0", true, 0},        {"-46.6333824", true, -46.6333824},
      {"+7.25", true, 7.25}, {"1e-3", true, 0.001},
      {".5", true, 0.5},     {"5.", true, 5},
      {"", false, 0},        {"+", false, 0},
      {"--1", false, 0},     {"+-1", false, 0},
      {"1 ", false, 0},      {"0x10", false, 0},
      {"1e999", false, 0},   {"-1e999", false, 0},
  };
  for (const auto& c : cases) {
    auto got = parseFloat(c.in);
    EXPECT_EQ(got.has_value(), c.ok) << "input: \"" << c.in << "\"";
    // The value is compared only when both the test and the result expect success, so a failed
    // parse is never dereferenced.
    if (got && c.ok) {
      EXPECT_EQ(*got, c.want) << "input: \"" << c.in << "\"";
    }
  }
}

}  // namespace
}  // namespace mirvale::geocode
