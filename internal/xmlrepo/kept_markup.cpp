// Kept elements, written again from the parser's events.
#include "internal/xmlrepo/kept_markup.h"

#include <algorithm>

namespace mirvale::xmlrepo {
namespace {

constexpr std::string_view kXmlns = "xmlns:";

std::string_view prefixOf(std::string_view qname) {
  const std::size_t colon = qname.find(':');
  return colon == std::string_view::npos ? std::string_view() : qname.substr(0, colon);
}

// Element content: the parser has already checked the characters; a CR must stay a reference or
// the next read would turn it into a line feed.
void appendText(std::string& out, std::string_view text) {
  for (char c : text) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '\r': out += "&#xD;"; break;
      default: out += c;
    }
  }
}

// An attribute value: white space other than the space would be normalised away on reading.
void appendAttribute(std::string& out, std::string_view value) {
  for (char c : value) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&#34;"; break;
      case '\t': out += "&#x9;"; break;
      case '\n': out += "&#xA;"; break;
      case '\r': out += "&#xD;"; break;
      default: out += c;
    }
  }
}

}  // namespace

void AddNamespaceDeclarations(NamespaceScope& scope, const char** atts) {
  for (; atts[0] != nullptr; atts += 2) {
    const std::string_view name(atts[0]);
    if (name.starts_with(kXmlns))
      scope.insert(scope.begin(), {std::string(name.substr(kXmlns.size())), atts[1]});
  }
}

void KeptMarkup::Begin(std::string* out, std::string_view lead, const NamespaceScope* inherited) {
  out_ = out;
  inherited_ = inherited;
  depth_ = 0;
  declared_.clear();
  used_.clear();
  *out_ += lead;
}

void KeptMarkup::notePrefix(std::string_view qname) {
  const std::string_view prefix = prefixOf(qname);
  // "xml" is bound by definition; "xmlns" marks a declaration.
  if (prefix.empty() || prefix == "xml" || prefix == "xmlns") return;
  if (std::find(used_.begin(), used_.end(), prefix) == used_.end()) used_.emplace_back(prefix);
}

void KeptMarkup::Start(const char* name, const char** atts) {
  std::string& out = *out_;
  out += '<';
  out += name;
  notePrefix(name);
  for (; atts[0] != nullptr; atts += 2) {
    const std::string_view attr(atts[0]);
    out += ' ';
    out += attr;
    out += "=\"";
    appendAttribute(out, atts[1]);
    out += '"';
    notePrefix(attr);
    if (depth_ == 0 && attr.starts_with(kXmlns)) declared_.emplace_back(attr.substr(kXmlns.size()));
  }
  out += '>';
  if (depth_ == 0) tagEnd_ = out.size() - 1;
  ++depth_;
}

void KeptMarkup::Text(std::string_view text) { appendText(*out_, text); }

void KeptMarkup::End(const char* name) {
  std::string& out = *out_;
  out += "</";
  out += name;
  out += '>';
  if (--depth_ > 0) return;
  std::string declarations;
  for (const std::string& prefix : used_) {
    if (std::find(declared_.begin(), declared_.end(), prefix) != declared_.end()) continue;
    const auto in = std::find_if(inherited_->begin(), inherited_->end(),
                                 [&](const auto& d) { return d.first == prefix; });
    if (in == inherited_->end()) continue;  // undeclared in the input too
    declarations += " xmlns:" + prefix + "=\"";
    appendAttribute(declarations, in->second);
    declarations += '"';
  }
  if (!declarations.empty()) out.insert(tagEnd_, declarations);
  out_ = nullptr;
}

}  // namespace mirvale::xmlrepo
