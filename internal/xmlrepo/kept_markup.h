// The markup of elements that the reader does not interpret but a rewrite keeps (a row's other
// columns, an inline schema), made again from the parser's events: the same elements,
// attributes and text, with every element written with a start and an end tag.
//
// Kept elements are written where the document element and the row element carry no namespace
// declarations, so a prefix that the element uses but an ancestor declared is declared again on
// the kept element itself. A default namespace is not carried over: the rows lose theirs on a
// rewrite too, and a kept column stays in the rows' namespace.
//
// Not thread-safe; one per parse.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace mirvale::xmlrepo {

// Prefixed namespace declarations (prefix, URI) in scope, the nearest first.
using NamespaceScope = std::vector<std::pair<std::string, std::string>>;

// Adds the element's "xmlns:p" declarations to `scope` (in front of those already there).
void AddNamespaceDeclarations(NamespaceScope& scope, const char** atts);

class KeptMarkup {
 public:
  // Starts keeping an element: `lead` (a line break and indent) and the element go to `*out`,
  // where `inherited` are the declarations of its ancestors. Both must outlive the element.
  void Begin(std::string* out, std::string_view lead, const NamespaceScope* inherited);
  bool active() const { return out_ != nullptr; }
  // The parser's events inside the kept element (its own start tag included).
  void Start(const char* name, const char** atts);
  void Text(std::string_view text);
  // The end tag; when it closes the kept element, declares the inherited prefixes it uses and
  // stops keeping.
  void End(const char* name);

 private:
  void notePrefix(std::string_view qname);

  std::string* out_ = nullptr;
  const NamespaceScope* inherited_ = nullptr;
  int depth_ = 0;
  std::size_t tagEnd_ = 0;             // the '>' of the kept element's start tag in *out_
  std::vector<std::string> declared_;  // prefixes the kept element declares itself
  std::vector<std::string> used_;      // prefixes used in its names, once each
};

}  // namespace mirvale::xmlrepo
