// Text helpers of the city search: the search fold and code-point decoding.
#pragma once

#include <string>
#include <string_view>

namespace mirvale::search {

// The search fold: NFD, nonspacing marks (Mn) removed, NFC, then each character replaced by its
// simple lower-case mapping. "São José" folds to "sao jose". Invalid UTF-8 reads as U+FFFD.
std::string searchFold(std::string_view text);

// searchFold with a shortcut for ASCII texts, whose fold is plain A-Z lowering; the answer is
// always the same as searchFold's. Writes into `out` to let callers reuse its buffer.
void searchFoldInto(std::string_view text, std::string& out);

// Appends the code points of `text` to `out`; every byte that does not start a well-formed
// UTF-8 sequence counts as one U+FFFD (domain::decodeRune).
void appendRunes(std::string_view text, std::u32string& out);
std::u32string toRunes(std::string_view text);

}  // namespace mirvale::search
