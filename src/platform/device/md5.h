#pragma once

#include <string>
#include <string_view>

namespace eng {

// MD5 of the given bytes (normally UTF-8 text) as 32 lowercase hexadecimal digits.
[[nodiscard]] std::string Md5Hex(std::string_view utf8);

}  // namespace eng
