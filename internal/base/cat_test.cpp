/*
 * Checks that cat joins views in order, that an empty list or empty part adds nothing, and that
 * embedded NUL bytes are kept as bytes.
 */
#include "internal/base/cat.h"

#include <gtest/gtest.h>

namespace mirvale::base {
namespace {

TEST(CatTest, JoinsThePartsInOrder) {
  const std::string owned = "Goiania";
  static const struct {
    std::initializer_list<std::string_view> parts;
    std::string_view want;
  } cases[] = {
      {{}, ""},
      {{""}, ""},
      {{"a", "", "b"}, "ab"},
      {{"Cidade ", "Goiania", "/", "GO", " adicionada."}, "Cidade Goiania/GO adicionada."},
      {{std::string_view("a\0b", 3), "c"}, std::string_view("a\0bc", 4)},  // NULs are bytes
  };
  for (const auto& c : cases) {
    EXPECT_EQ(cat(c.parts), c.want);
  }
  // The owned string converts to a view inside the braces, and it lives through the whole call.
  EXPECT_EQ(cat({"[", owned, "]"}), "[Goiania]");
}

}  // namespace
}  // namespace mirvale::base
