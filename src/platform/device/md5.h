#pragma once

#include <string>
#include <string_view>

namespace eng {

// MD5 of the given bytes (normally UTF-8 text) as 32 lowercase hexadecimal digits.
// Answers an empty string, after logging, if the digest is unavailable; an empty result never
// equals a stored tag, so callers fall back to their defaults.
[[nodiscard]] std::string Md5Hex(std::string_view utf8);

}  // namespace eng
