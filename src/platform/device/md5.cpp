/*
 * Hashes the bytes with one libcrypto call and spells the 16 digest bytes as hexadecimal, high
 * half of each byte first, so 0x0A becomes "0a"; a failed digest is logged and answered with an
 * empty string.
 */
#include "platform/device/md5.h"

#include <openssl/evp.h>
#include "platform/core/log.h"

namespace eng {

std::string Md5Hex(std::string_view utf8) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  if (EVP_Digest(utf8.data(), utf8.size(), digest, &length, EVP_md5(), nullptr) != 1 || length != 16) {
    // A crypto build without MD5 (a FIPS-only provider) lands here.
    eng::log::error("# MD5 digest failed: libcrypto has no usable MD5 provider");
    return {};
  }
  static constexpr char kHex[] = "0123456789abcdef";
  std::string hex(2 * length, '0');
  for (unsigned int i = 0; i < length; ++i) {
    hex[2 * i] = kHex[digest[i] >> 4];
    hex[2 * i + 1] = kHex[digest[i] & 0x0F];
  }
  return hex;
}

}  // namespace eng
