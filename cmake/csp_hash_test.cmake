# The build's hashing of the bridge script (cmake/csp_hash.cmake): RFC 4648's base64 test vectors,
# and the hash sources of known texts (digests computed apart, with Python's hashlib).
# Run: cmake -P cmake/csp_hash_test.cmake
cmake_minimum_required(VERSION 3.25)
include(${CMAKE_CURRENT_LIST_DIR}/csp_hash.cmake)

function(expect what got want)
  if(NOT got STREQUAL want)
    message(SEND_ERROR "${what}: got \"${got}\", want \"${want}\"")
  endif()
endfunction()

# "", "f", "fo", "foo", "foob", "fooba", "foobar" in hexadecimal, and bytes over 0x7f.
foreach(pair "=" "66=Zg==" "666f=Zm8=" "666f6f=Zm9v" "666f6f62=Zm9vYg==" "666f6f6261=Zm9vYmE="
             "666f6f626172=Zm9vYmFy" "00ff10fb=AP8Q+w==")
  string(FIND "${pair}" "=" eq)
  string(SUBSTRING "${pair}" 0 ${eq} hex)
  math(EXPR rest "${eq} + 1")
  string(SUBSTRING "${pair}" ${rest} -1 want)
  mirvale_hex_to_base64("${hex}" got)
  expect("base64 of \"${hex}\"" "${got}" "${want}")
endforeach()

mirvale_sha256_base64("" got)
expect("hash of the empty text" "${got}" "47DEQpj8HBSa+/TImW+5JCeuQeRkm5NMpJWZG3hSuFU=")
mirvale_sha256_base64("alert(1)" got)
expect("hash of alert(1)" "${got}" "bhHHL3z2vDgxUt0W3dWQOrprscmda2Y5pLsLg4GF+pI=")
# UTF-8 text ("ã" is C3 A3) with a line end: hashed byte for byte.
string(ASCII 195 163 a_tilde)
mirvale_sha256_base64("var x = \"${a_tilde}\";\n" got)
expect("hash of UTF-8 text" "${got}" "MDslai/8GgcxfuEEaV2Lhvk1aDHQFLYlwOexErJhmoU=")
