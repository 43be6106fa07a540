#include "internal/config/dotenv.h"

#include <cerrno>
#include <cstdlib>
#include <optional>
#include <unordered_map>

#include "internal/base/open_file.h"
#include "internal/base/quote.h"
#include "internal/base/system.h"
#include "internal/base/utf8.h"

namespace mirvale::config {

namespace {

constexpr std::string_view kExport = "export";

bool isBlankByte(unsigned char c) {
  switch (c) {
    case '\t':
    case '\v':
    case '\f':
    case '\r':
    case ' ':
    case 0x85:
    case 0xA0: return true;
    default: return false;
  }
}

// Width of the blank character at s[i], or 0 when it is not a blank. U+0085 and U+00A0 count in
// their UTF-8 form and as lone bytes; a byte inside another UTF-8 character (the A0 of "à") is
// not a blank.
std::size_t blankWidthAt(std::string_view s, std::size_t i) {
  const base::DecodedRune r = base::decodeRune(s, i);
  if (r.len == 1) return isBlankByte(static_cast<unsigned char>(s[i])) ? 1 : 0;
  return (r.cp == 0x85 || r.cp == 0xA0) ? r.len : 0;
}

std::size_t skipBlanks(std::string_view s, std::size_t i) {
  while (i < s.size()) {
    const std::size_t w = blankWidthAt(s, i);
    if (w == 0) break;
    i += w;
  }
  return i;
}

// `s` without the blanks at its end.
std::string_view trimBlanksRight(std::string_view s) {
  std::size_t end = 0;
  for (std::size_t i = 0; i < s.size();) {
    const std::size_t w = blankWidthAt(s, i);
    if (w == 0) {
      i += base::decodeRune(s, i).len;
      end = i;
    } else {
      i += w;
    }
  }
  return s.substr(0, end);
}

// Key bytes are judged one by one as Latin-1 characters: letters and numbers (as Unicode
// classifies those characters), "_", "." and blanks.
bool isKeyByte(unsigned char c) {
  if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')) return true;
  if (c == '_' || c == '.' || isBlankByte(c)) return true;
  switch (c) {
    case 0xAA:
    case 0xB5:
    case 0xBA:  // ª µ º
    case 0xB2:
    case 0xB3:
    case 0xB9:  // ² ³ ¹
    case 0xBC:
    case 0xBD:
    case 0xBE:  // ¼ ½ ¾
      return true;
    default: return c >= 0xC0 && c != 0xD7 && c != 0xF7;  // À..ÿ except × and ÷
  }
}

// The line of `s` that starts at `from`, without its line feed, cut to kMaxQuotedChars
// characters (a byte that is not part of valid UTF-8 counts as one).
std::string_view quotedLine(std::string_view s, std::size_t from) {
  std::string_view line = s.substr(from);
  line = line.substr(0, line.find('\n'));
  std::size_t end = 0;
  for (std::size_t n = 0; end < line.size() && n < kMaxQuotedChars; ++n) {
    end += base::decodeRune(line, end).len;
  }
  return line.substr(0, end);
}

bool isNameByte(char c) { return (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_'; }

// The assignments parsed so far, in first-appearance order, with lookup for substitution.
class OrderedValues {
 public:
  void set(std::string key, std::string value) {
    auto [it, inserted] = index_.try_emplace(key, items_.size());
    if (inserted) {
      items_.emplace_back(std::move(key), std::move(value));
    } else {
      items_[it->second].second = std::move(value);
    }
  }
  std::string_view get(const std::string& key) const {
    auto it = index_.find(key);
    return it == index_.end() ? std::string_view() : items_[it->second].second;
  }
  EnvAssignments take() { return std::move(items_); }

 private:
  EnvAssignments items_;
  std::unordered_map<std::string, std::size_t> index_;
};

std::expected<std::string, base::Error> valueTooLong(std::string_view key) {
  return std::unexpected(base::Error::New("value of " + base::QuoteCut(key, kMaxQuotedChars) +
                                          " longer than " + std::to_string(kMaxValueBytes) +
                                          " bytes"));
}

// Replaces $NAME and ${NAME} by earlier values; "\$" stands for a literal "$". Each reference
// can double what came before, so the result is bounded as it grows, never only at the end.
std::expected<std::string, base::Error> substitute(std::string_view v, const OrderedValues& vars,
                                                   std::string_view key) {
  if (v.size() > kMaxValueBytes) return valueTooLong(key);
  std::string out;
  out.reserve(v.size());
  for (std::size_t i = 0; i < v.size();) {
    if (v[i] == '\\' && i + 1 < v.size() && v[i + 1] == '$') {
      out.push_back('$');
      i += 2;
      continue;
    }
    if (v[i] != '$') {
      out.push_back(v[i++]);
      continue;
    }
    const bool braced = i + 1 < v.size() && v[i + 1] == '{';
    std::size_t nameStart = i + (braced ? 2 : 1);
    std::size_t nameEnd = nameStart;
    while (nameEnd < v.size() && isNameByte(v[nameEnd])) ++nameEnd;
    const bool closed = !braced || (nameEnd < v.size() && v[nameEnd] == '}');
    if (nameEnd == nameStart || !closed) {
      out.push_back(v[i++]);  // not a reference: the "$" stays as written
      continue;
    }
    const std::string_view value = vars.get(std::string(v.substr(nameStart, nameEnd - nameStart)));
    if (value.size() > kMaxValueBytes - out.size()) return valueTooLong(key);
    out.append(value);
    i = braced ? nameEnd + 1 : nameEnd;
  }
  if (out.size() > kMaxValueBytes) return valueTooLong(key);
  return out;
}

// Escapes of double-quoted values: \n and \r, "\$" kept for substitution, and a backslash before
// any other character dropped.
std::string unescapeDoubleQuoted(std::string_view v) {
  std::string out;
  out.reserve(v.size());
  for (std::size_t i = 0; i < v.size(); ++i) {
    if (v[i] != '\\' || i + 1 == v.size()) {
      out.push_back(v[i]);
      continue;
    }
    const char next = v[++i];
    switch (next) {
      case 'n': out.push_back('\n'); break;
      case 'r': out.push_back('\r'); break;
      case '$': out += "\\$"; break;
      default: out.push_back(next); break;
    }
  }
  return out;
}

class Parser {
 public:
  explicit Parser(std::string_view text) {
    // CR LF pairs are read as LF before anything else.
    src_.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
      if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') continue;
      src_.push_back(text[i]);
    }
  }

  std::expected<EnvAssignments, base::Error> run() {
    std::size_t pos = 0;
    while (auto start = statementStart(pos)) {
      pos = *start;
      if (pos + kExport.size() < src_.size() && src_.compare(pos, kExport.size(), kExport) == 0 &&
          blankWidthAt(src_, pos + kExport.size()) > 0) {
        pos = skipBlanks(src_, pos + kExport.size());
      }
      if (pos == src_.size()) return std::unexpected(base::Error::New("zero length string"));

      const std::size_t keyStart = pos;
      std::size_t sep = keyStart;
      for (; sep < src_.size(); ++sep) {
        const auto c = static_cast<unsigned char>(src_[sep]);
        if (c == '=' || c == ':') break;
        if (!isKeyByte(c)) {
          return std::unexpected(base::Error::New(
              "unexpected character " + base::Quote(base::Latin1Char(c)) +
              " in variable name near " + base::Quote(quotedLine(src_, keyStart))));
        }
      }
      // What is left is one key without a separator and without a line end: ignored.
      if (sep == src_.size()) break;

      std::string key(trimBlanksRight(std::string_view(src_).substr(keyStart, sep - keyStart)));
      pos = skipBlanks(src_, sep + 1);
      auto value = readValue(pos, key);
      if (!value) return std::unexpected(value.error());
      // Many values each within the bound can still add up: the file is bounded, what its
      // references make of it is bounded here.
      total_ += value->size();
      if (total_ > kMaxValuesBytes) {
        return std::unexpected(base::Error::New("values longer than " +
                                                std::to_string(kMaxValuesBytes) + " bytes in all"));
      }
      values_.set(std::move(key), std::move(*value));
    }
    return values_.take();
  }

 private:
  // Position of the next statement, skipping blanks, line feeds and comment lines; none at the
  // end of the text.
  std::optional<std::size_t> statementStart(std::size_t pos) const {
    for (;;) {
      while (pos < src_.size()) {
        if (src_[pos] == '\n') {
          ++pos;
        } else if (const std::size_t w = blankWidthAt(src_, pos)) {
          pos += w;
        } else {
          break;
        }
      }
      if (pos == src_.size()) return std::nullopt;
      if (src_[pos] != '#') return pos;
      pos = src_.find('\n', pos);
      if (pos == std::string::npos) return std::nullopt;
    }
  }

  // Reads the value that starts at `pos` and moves `pos` past it.
  std::expected<std::string, base::Error> readValue(std::size_t& pos, std::string_view key) const {
    std::string_view s = src_;
    if (pos < s.size() && (s[pos] == '"' || s[pos] == '\'')) {
      const char quote = s[pos];
      for (std::size_t i = pos + 1; i < s.size(); ++i) {
        if (s[i] != quote || s[i - 1] == '\\') continue;
        std::string_view body = s.substr(pos + 1, i - pos - 1);
        pos = i + 1;
        if (quote == '\'') return std::string(body);
        return substitute(unescapeDoubleQuoted(body), values_, key);
      }
      return std::unexpected(
          base::Error::New("unterminated quoted value " + std::string(quotedLine(s, pos))));
    }

    std::size_t eol = s.find_first_of("\n\r", pos);
    if (eol == std::string_view::npos) eol = s.size();
    std::string_view line = s.substr(pos, eol - pos);
    pos = eol;

    // An inline comment starts at the last "#" that follows a blank.
    std::size_t cut = line.size();
    bool prevBlank = false;
    for (std::size_t i = 0; i < line.size();) {
      if (line[i] == '#' && prevBlank) cut = i;
      const std::size_t w = blankWidthAt(line, i);
      prevBlank = w > 0;
      i += w > 0 ? w : base::decodeRune(line, i).len;
    }
    return substitute(trimBlanksRight(line.substr(0, cut)), values_, key);
  }

  std::string src_;
  OrderedValues values_;
  std::size_t total_ = 0;  // bytes of every value parsed so far
};

}  // namespace

std::expected<EnvAssignments, base::Error> parseDotenv(std::string_view text) {
  return Parser(text).run();
}

std::vector<std::string> applyDotenv(const EnvAssignments& assignments, KeyFilter allowed) {
  std::vector<std::string> refused;
  for (const auto& [key, value] : assignments) {
    if (key.empty()) continue;
    if (!allowed(key)) {
      refused.push_back(key);
      continue;
    }
    if (value.find('\0') != std::string::npos) continue;
    if (base::GetEnv(key).has_value()) continue;
    base::SetEnvIfUnset(key, value);
  }
  return refused;
}

std::expected<std::vector<std::string>, base::Error> loadDotenv(const std::string& path,
                                                                KeyFilter allowed) {
  auto text = base::ReadRegularFile(path, kMaxDotenvBytes);
  if (!text) return std::unexpected(text.error());
  auto assignments = parseDotenv(*text);
  if (!assignments) return std::unexpected(assignments.error());
  return applyDotenv(*assignments, allowed);
}

}  // namespace mirvale::config
