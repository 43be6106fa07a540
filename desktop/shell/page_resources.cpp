/*
 * Answers the web view's resource requests from the static file set. The constructor builds the
 * document once, with the bridge elements injected first into the head of index.html, and fetches
 * the policy. After that, Answer only reads: it gives 405 for methods other than GET, 404 for
 * paths outside the origin or the set, and otherwise the file with its content type and cache
 * header, plus the policy for the document.
 */
#include "desktop/shell/page_resources.h"

#include "desktop/shell/bridge_script.h"
#include "desktop/shell/file_set.h"
#include "desktop/shell/page_policy.h"

namespace mirvale::shell {

PageResources::PageResources(std::span<const StaticFile> files, const BoundObject& bound)
    : files_(files) {
  // Without an index file, document_ and policy_ stay empty.
  if (const StaticFile* index = FindFile(files, kIndexFile)) {
    document_ = InjectIntoHead(index->data, BridgeElements(bound));
    policy_ = DocumentPolicy();
  }
}

std::string PageResources::StartUri() { return std::string(kPageOrigin) + "/"; }

ResourceAnswer PageResources::Answer(std::string_view method, std::string_view uri) const {
  const std::string plain = "Content-Type: text/plain\r\nX-Content-Type-Options: nosniff";
  if (method != "GET") return {405, "Method Not Allowed", plain, {}};
  // Only this origin's own paths: "https://app.mirvale.invalid/..." exactly, any case of the
  // scheme and host aside, which the web view has already lowered.
  const std::string prefix = std::string(kPageOrigin) + "/";
  if (!uri.starts_with(prefix)) return {404, "Not Found", plain, {}};
  const StaticFile* file = ResolvePath(files_, uri.substr(prefix.size() - 1));
  if (file == nullptr) return {404, "Not Found", plain, {}};
  std::string headers = "Content-Type: " + std::string(file->contentType) +
                        "\r\nX-Content-Type-Options: nosniff\r\nCache-Control: " +
                        std::string(CacheControl(file->path));
  if (file->path == kIndexFile) {
    headers += "\r\nContent-Security-Policy: " + policy_;
    return {200, "OK", std::move(headers), document_};
  }
  return {200, "OK", std::move(headers), file->data};
}

}  // namespace mirvale::shell
