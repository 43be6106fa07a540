// String concatenation from views, in one allocation: cat({"Cidade ", name, " adicionada."}).
#pragma once

#include <initializer_list>
#include <string>
#include <string_view>

namespace mirvale::base {

std::string cat(std::initializer_list<std::string_view> parts);

}  // namespace mirvale::base
