// The lines of an import file (already decoded to UTF-8): one city a line,
// "UF;CITY[;DEPLOY[;ENV]]", each ended by LF, CR LF or a lone CR.
//
// The separator is ";" or, on a line without ";", ",". Fields are trimmed of white space (a
// carriage return included) and of one pair of surrounding double quotes (as spreadsheets export
// them). Skipped: blank lines and a spreadsheet's empty rows (";;;", ",,,"), lines whose first
// character is "#", a first line of column headings (its first field UF or Estado, or its second
// Cidade or Municipio, in any case, with or without accents), and a line that repeats an earlier
// line exactly (counted, so that a file with thousands of copies costs one check). An empty
// DEPLOY or ENV takes the default (CLOUD, Default); given, they must be one of the types the page
// offers, in any letter case. A field with a control or format character is refused, so that
// nothing an import file holds can drive the terminal or the log, and so is a field longer than
// kMaxFieldBytes.
#pragma once

#include <cstddef>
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
  std::string reason;  // Portuguese, without the line number; outside text quoted
};

// The bad lines reported one by one; the rest are only counted, so that a file of garbage costs
// a count rather than an error line per line.
inline constexpr std::size_t kMaxBadLines = 100;
// The longest field accepted, in bytes: the longest municipality name has 33 characters, a type
// 9. A longer field makes its line bad, so that nothing later normalises or geocodes megabytes.
inline constexpr std::size_t kMaxFieldBytes = 200;
// The most characters of a field that a bad line's reason quotes.
inline constexpr std::size_t kMaxQuotedChars = 80;

struct ImportLines {
  std::vector<ImportLine> good;  // in file order
  std::vector<BadLine> bad;      // the first kMaxBadLines bad lines, in file order
  std::size_t invalid = 0;       // every bad line, those in `bad` included
  std::size_t repeated = 0;      // lines skipped as exact repeats of an earlier line
};

ImportLines ReadImportLines(std::string_view text);

}  // namespace mirvale::cli
