// The lines of an import file: one city a line, "UF;CITY[;DEPLOY[;ENV]]".
//
// The separator is ";" or, on a line without ";", ",". Fields are trimmed of white space and of
// one pair of surrounding double quotes (as spreadsheets export them). Blank lines and lines
// whose first character is "#" are skipped, and so is a first line whose first field is "UF"
// (a header). A byte-order mark at the start and carriage returns at line ends are ignored. An
// empty DEPLOY or ENV takes the default (CLOUD, Default); given, they must be one of the types
// the page offers, in any letter case.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace mirvale::cli {

struct ImportLine {
  int number = 0;  // from 1, as an editor counts
  std::string uf;
  std::string city;
  std::string deployType;  // spelt as the page offers it
  std::string envType;
};

struct BadLine {
  int number = 0;
  std::string reason;  // Portuguese, without the line number
};

struct ImportLines {
  std::vector<ImportLine> good;  // in file order
  std::vector<BadLine> bad;      // in file order
};

ImportLines ReadImportLines(std::string_view text);

}  // namespace mirvale::cli
