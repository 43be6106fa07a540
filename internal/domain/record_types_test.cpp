#include "internal/domain/record_types.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace mirvale::domain {
namespace {

TEST(MatchTypeTest, TrimmedAndWithoutRegardToASCIICase) {
  static const struct {
    std::string value;
    bool deploy;  // judged against kDeployTypes, else kEnvTypes
    std::optional<std::string_view> want;
  } cases[] = {
      {"CLOUD", true, "CLOUD"},
      {"cloud", true, "CLOUD"},
      {" OnPremise\t", true, "ONPREMISE"},
      {"ON PREMISE", true, std::nullopt},
      {"", true, std::nullopt},
      {"Default", false, "Default"},
      {"DEFAULT", false, "Default"},
      {"\xC2\xA0"
       "demo ",
       false, "Demo"},  // no-break space is white space
      {"teste", false, "Teste"},
      {"Producao", false, std::nullopt},
      {"Teste\nx", false, std::nullopt},
      {"Te\xC5\xBFte", false, std::nullopt},  // long s: only ASCII letters fold
      {"CLOUD", false, std::nullopt},
  };
  for (const auto& c : cases) {
    auto got = MatchType(c.value, c.deploy ? std::span<const std::string_view>(kDeployTypes)
                                           : std::span<const std::string_view>(kEnvTypes));
    EXPECT_EQ(got, c.want) << "\"" << c.value << "\"";
  }
}

TEST(HasControlCharacterTest, C0DeleteAndC1) {
  static const struct {
    std::string text;
    bool want;
  } cases[] = {
      {"", false},
      {"SAO PAULO", false},
      {"S\xC3\xA3o Paulo", false},  // ã
      {"\xC2\xA0nbsp", false},      // U+00A0 is white space, not a control
      {std::string("a\0b", 3), true},
      {"Demo\n", true},
      {"\tCLOUD", true},
      {"x\x1B[2Ky", true},  // ESC
      {"del\x7F", true},
      {"c1 \xC2\x85", true},  // U+0085
      {"c1 \xC2\x9F", true},  // U+009F
      {"lone \xC2", false},
      {"\xE2\x80\x8B", false},  // zero width space: a format character, not Cc
  };
  for (const auto& c : cases) EXPECT_EQ(HasControlCharacter(c.text), c.want) << c.text;
}

}  // namespace
}  // namespace mirvale::domain
