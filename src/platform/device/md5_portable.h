#pragma once
// MD5 written out (RFC 1321), for builds without libcrypto (the web build). The native build
// keeps libcrypto's and its tests hold the two to the same answers.
#include <string>
#include <string_view>

namespace eng {

/// 32 lowercase hexadecimal digits, like Md5Hex.
[[nodiscard]] std::string Md5HexPortable(std::string_view bytes);

}  // namespace eng
