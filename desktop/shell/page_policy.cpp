#include "desktop/shell/page_policy.h"

#include <openssl/evp.h>

namespace mirvale::shell {

std::string ScriptHashSource(std::string_view script) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int digestSize = 0;
  EVP_Digest(script.data(), script.size(), digest, &digestSize, EVP_sha256(), nullptr);
  // Base64 of a 32-byte digest: 44 characters and the terminating NUL.
  unsigned char base64[4 * ((EVP_MAX_MD_SIZE + 2) / 3) + 1];
  const int n = EVP_EncodeBlock(base64, digest, static_cast<int>(digestSize));
  const std::string_view text(reinterpret_cast<const char*>(base64), static_cast<std::size_t>(n));
  return "'sha256-" + std::string(text) + "'";
}

std::string DocumentPolicy(std::string_view inlineScript) {
  return "default-src 'none'; script-src 'self' " + ScriptHashSource(inlineScript) +
         "; style-src 'self'; font-src 'self'; img-src 'self' data:; connect-src 'self'; "
         "object-src 'none'; base-uri 'none'; form-action 'none'; frame-ancestors 'none'";
}

}  // namespace mirvale::shell
