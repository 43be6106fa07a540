/*
 * Builds the markup that gives a page the bound object and splices it into an HTML document.
 * BridgeElements writes the object's name and method names into an application/json data block,
 * then appends the fixed bridge script. InjectIntoHead picks the insertion point with
 * afterStartTag, falling back from <head> to <html> to a doctype and finally to offset 0.
 */
#include "desktop/shell/bridge_script.h"

#include <nlohmann/json.hpp>

#include "bridge_js.h"
#include "internal/base/ascii.h"

namespace mirvale::shell {
namespace {

// JSON fit for a data block: ASCII only, and "<" escaped so that no name can close the element.
std::string scriptData(const nlohmann::json& value) {
  const std::string text = value.dump(-1, ' ', true, nlohmann::json::error_handler_t::replace);
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    if (c == '<') {
      out += "\\u003c";
    } else {
      out.push_back(c);
    }
  }
  return out;
}

bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f'; }

// Position just past the start tag `<name ...>` (ASCII case-insensitive), or npos.
std::size_t afterStartTag(std::string_view html, std::string_view name) {
  for (std::size_t i = html.find('<'); i != std::string_view::npos; i = html.find('<', i + 1)) {
    // Every later "<" lies further on, so once the name no longer fits, nothing can match.
    if (i + 1 + name.size() > html.size()) return std::string_view::npos;
    if (!base::StartsWithIgnoreCase(html.substr(i + 1), name)) continue;
    const std::size_t next = i + 1 + name.size();
    // "<header" is not "<head".
    if (next < html.size() && html[next] != '>' && html[next] != '/' && !isSpace(html[next])) {
      continue;
    }
    const std::size_t close = html.find('>', next);
    return close == std::string_view::npos ? std::string_view::npos : close + 1;
  }
  return std::string_view::npos;
}

}  // namespace

std::string_view BridgeScript() { return generated::kBridgeScript; }

std::string BridgeElements(const BoundObject& object) {
  nlohmann::json methods = nlohmann::json::array();
  for (const BoundMethod& m : object.methods) methods.push_back(m.name);
  // nlohmann orders object keys, so "methods" comes before "name" in the output.
  const nlohmann::json data = {{"name", object.name}, {"methods", methods}};
  std::string out = "<script type=\"application/json\">" + scriptData(data) + "</script><script>";
  out.append(BridgeScript()).append("</script>");
  return out;
}

std::string InjectIntoHead(std::string_view html, std::string_view elements) {
  std::size_t at = afterStartTag(html, "head");
  if (at == std::string_view::npos) at = afterStartTag(html, "html");
  if (at == std::string_view::npos) {
    at = 0;
    // The "!doctype" name is matched case-insensitively, so "<!DOCTYPE html>" works too.
    const std::size_t doctype = afterStartTag(html, "!doctype");
    if (doctype != std::string_view::npos) at = doctype;
  }
  std::string out;
  out.reserve(html.size() + elements.size());
  out.append(html.substr(0, at)).append(elements).append(html.substr(at));
  return out;
}

}  // namespace mirvale::shell
