// The character data against ICU, the library it replaced, over every Unicode scalar value and
// over strings that exercise canonical ordering and composition.
//
// Where the two may differ, and why that is harmless:
// - A code point assigned in a later Unicode version than one library's data: both are at
//   Unicode 15.0 on Debian 12 (the first test says so); an upgrade of either shows up here as a
//   list of the new characters, to be judged before the data is taken.
// - Nowhere else: ß's upper case (utf8proc gives ẞ) and the simple folding of the characters whose
//   full folding is several (utf8proc folds fully) are answered by rules in unicode.cpp, and this
//   test holds them to ICU like every other code point.
#include <unicode/normalizer2.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>
#include <unicode/uversion.h>
#include <utf8proc.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "internal/base/unicode.h"

namespace mirvale::base {
namespace {

std::string hex(char32_t cp) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "U+%04X", static_cast<unsigned>(cp));
  return buf;
}

std::string hex(std::u32string_view text) {
  std::string out;
  for (char32_t cp : text) out += (out.empty() ? "" : " ") + hex(cp);
  return "[" + out + "]";
}

UChar32 u(char32_t cp) { return static_cast<UChar32>(cp); }

std::u32string icuNormalize(bool compose, std::u32string_view text) {
  UErrorCode status = U_ZERO_ERROR;
  const icu::Normalizer2* form =
      compose ? icu::Normalizer2::getNFCInstance(status) : icu::Normalizer2::getNFDInstance(status);
  icu::UnicodeString src;
  for (char32_t cp : text) src.append(u(cp));
  const icu::UnicodeString done = form->normalize(src, status);
  EXPECT_TRUE(U_SUCCESS(status)) << u_errorName(status);
  std::u32string out;
  for (int32_t i = 0; i < done.length();) {
    const UChar32 c = done.char32At(i);
    out.push_back(static_cast<char32_t>(c));
    i += U16_LENGTH(c);
  }
  return out;
}

// One operation the program uses, as unicode.h answers it and as ICU does.
template <class T>
struct Operation {
  const char* name;
  T (*ours)(char32_t);
  T (*icu)(char32_t);
};

// The first code points where the two answers differ, and how many do; empty when none does.
template <class T>
std::string differences(const Operation<T>& op) {
  std::string listed;
  int count = 0;
  for (char32_t cp = 0; cp <= 0x10FFFF; ++cp) {
    if (cp >= 0xD800 && cp <= 0xDFFF) continue;  // surrogates are no scalar values
    if (op.ours(cp) == op.icu(cp)) continue;
    if (++count <= 20) listed += " " + hex(cp);
  }
  return count == 0 ? "" : std::to_string(count) + " differ:" + listed;
}

TEST(UnicodeAgainstICU, SameUnicodeVersion) {
  char icu[U_MAX_VERSION_STRING_LENGTH];
  UVersionInfo version;
  u_getUnicodeVersion(version);
  u_versionToString(version, icu);
  // ICU writes "15.0"; utf8proc "15.0.0".
  EXPECT_EQ(std::string(utf8proc_unicode_version()).rfind(icu, 0), 0u)
      << "utf8proc " << utf8proc_unicode_version() << ", ICU " << icu;
}

TEST(UnicodeAgainstICU, EveryCodePoint) {
  static const Operation<bool> properties[] = {
      {"White_Space", isWhiteSpace, [](char32_t c) { return u_isUWhiteSpace(u(c)) != 0; }},
      {"Mn", isNonspacingMark, [](char32_t c) { return u_charType(u(c)) == U_NON_SPACING_MARK; }},
      {"L, M, N, P or S", isGraphic,
       [](char32_t c) {
         constexpr uint32_t kGraphic =
             U_GC_L_MASK | U_GC_M_MASK | U_GC_N_MASK | U_GC_P_MASK | U_GC_S_MASK;
         return (static_cast<uint32_t>(U_GET_GC_MASK(u(c))) & kGraphic) != 0;
       }},
  };
  static const Operation<char32_t> mappings[] = {
      {"upper case", toUpperSimple,
       [](char32_t c) { return static_cast<char32_t>(u_toupper(u(c))); }},
      {"lower case", toLowerSimple,
       [](char32_t c) { return static_cast<char32_t>(u_tolower(u(c))); }},
      {"simple case folding", foldSimple,
       [](char32_t c) { return static_cast<char32_t>(u_foldCase(u(c), U_FOLD_CASE_DEFAULT)); }},
  };
  static const Operation<std::u32string> forms[] = {
      {"NFD", [](char32_t c) { return decomposeCanonical(std::u32string(1, c)); },
       [](char32_t c) { return icuNormalize(false, std::u32string(1, c)); }},
      {"NFC", [](char32_t c) { return composeCanonical(std::u32string(1, c)); },
       [](char32_t c) { return icuNormalize(true, std::u32string(1, c)); }},
  };
  for (const auto& op : properties) EXPECT_EQ(differences(op), "") << op.name;
  for (const auto& op : mappings) EXPECT_EQ(differences(op), "") << op.name;
  for (const auto& op : forms) EXPECT_EQ(differences(op), "") << op.name;
}

// Sequences from characters that reorder, compose, decompose into several or are excluded from
// composition, in every order a small generator reaches, with the search fold's "marks removed
// from NFD, then NFC" among them.
TEST(UnicodeAgainstICU, NormalizationOfStrings) {
  static constexpr char32_t kPool[] = {
      U'a',   U'e',   U'o',    U'A',    U'S',    U'U',   0x00C5, 0x00E7, 0x00DF, 0x1E9E, 0x0130,
      0x2126, 0x212B, 0x0300,  0x0301,  0x0303,  0x0308, 0x0316, 0x0323, 0x0327, 0x0334, 0x0344,
      0x0345, 0x0313, 0x05B0,  0x093C,  0x0941,  0x0903, 0x0915, 0x0958, 0x0F71, 0x0F72, 0x0F73,
      0x20DD, 0x20D7, 0x03B1,  0x03C9,  0x1F00,  0x1F80, 0x1FB3, 0x1100, 0x1161, 0x11A8, 0xAC00,
      0xAC01, 0x2ADC, 0x1D15E, 0x1D165, 0x1D16E, 0xFFFD, 0x0041, 0x030A,
  };
  constexpr std::size_t kPoolSize = sizeof kPool / sizeof kPool[0];
  std::uint32_t state = 12345;
  const auto next = [&state] {
    state = state * 1664525u + 1013904223u;
    return state >> 8;
  };
  int failures = 0;
  for (int n = 0; n < 50000 && failures < 10; ++n) {
    std::u32string text;
    for (std::uint32_t len = 1 + next() % 10; len > 0; --len)
      text.push_back(kPool[next() % kPoolSize]);
    std::u32string unmarked;
    for (char32_t c : icuNormalize(false, text)) {
      if (u_charType(u(c)) != U_NON_SPACING_MARK) unmarked.push_back(c);
    }
    const struct {
      const char* what;
      std::u32string ours, icu;
    } checks[] = {
        {"NFD", decomposeCanonical(text), icuNormalize(false, text)},
        {"NFC", composeCanonical(text), icuNormalize(true, text)},
        {"NFC without marks", composeCanonical(unmarked), icuNormalize(true, unmarked)},
    };
    for (const auto& c : checks) {
      if (c.ours == c.icu) continue;
      ++failures;
      ADD_FAILURE() << c.what << " of " << hex(text) << ": " << hex(c.ours) << ", ICU "
                    << hex(c.icu);
    }
  }
}

}  // namespace
}  // namespace mirvale::base
