/*
 * Issues and checks tokens of the form player.expiry.signature, which carry their own state, so
 * nothing is stored per token. Issue and Verify both go through Sign, an HMAC-SHA-256 under the
 * secret, and so agree only between signers with the same secret. The hashing and random helpers
 * share the hex encoding but not the secret.
 */
#include "token.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <openssl/rand.h>

#include <charconv>
#include <stdexcept>
#include <vector>

namespace tsv {
namespace {

std::string Hex(const unsigned char* data, size_t n) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string out(n * 2, '0');
  for (size_t i = 0; i < n; ++i) {
    // High half first: the byte 175 gives 10 and 15, written "af".
    out[2 * i] = kDigits[data[i] >> 4];
    out[2 * i + 1] = kDigits[data[i] & 15];
  }
  return out;
}

bool IsPlayerId(std::string_view id) {
  if (id.empty() || id.size() > 64) return false;
  for (char c : id)
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
  return true;
}

}  // namespace

TokenSigner::TokenSigner(std::string secret, std::chrono::seconds lifetime)
    : m_secret(std::move(secret)), m_lifetime(lifetime) {
  if (m_secret.size() < 16) throw std::invalid_argument("the token secret must be at least 16 bytes");
}

std::string TokenSigner::Sign(std::string_view text) const {
  unsigned char mac[EVP_MAX_MD_SIZE];
  unsigned int len = 0;
  HMAC(EVP_sha256(), m_secret.data(), static_cast<int>(m_secret.size()),
       reinterpret_cast<const unsigned char*>(text.data()), text.size(), mac, &len);
  return Hex(mac, len);
}

std::string TokenSigner::Issue(std::string_view playerId, std::chrono::system_clock::time_point now) const {
  // Whole seconds since 1970: a 60-second token issued at 1000 carries 1060 and is accepted
  // through 1059.
  const auto expiry = std::chrono::duration_cast<std::chrono::seconds>((now + m_lifetime).time_since_epoch()).count();
  std::string body = std::string(playerId) + "." + std::to_string(expiry);
  return body + "." + Sign(body);
}

std::optional<std::string> TokenSigner::Verify(std::string_view token,
                                               std::chrono::system_clock::time_point now) const {
  // The signature follows the last dot and covers everything before it, both the player and the
  // expiry.
  const size_t last = token.rfind('.');
  if (last == std::string_view::npos || last == 0) return std::nullopt;
  const std::string_view body = token.substr(0, last);
  const std::string_view signature = token.substr(last + 1);
  const std::string expected = Sign(body);
  // CRYPTO_memcmp reads the same number of bytes from both sides, so the lengths must agree first;
  // its time does not depend on where they differ.
  if (signature.size() != expected.size() || CRYPTO_memcmp(signature.data(), expected.data(), expected.size()) != 0)
    return std::nullopt;
  const size_t dot = body.find('.');
  if (dot == std::string_view::npos) return std::nullopt;
  const std::string_view player = body.substr(0, dot);
  const std::string_view expiryText = body.substr(dot + 1);
  long long expiry = 0;
  auto [end, ec] = std::from_chars(expiryText.data(), expiryText.data() + expiryText.size(), expiry);
  // The number must fill its whole field: "1060x" stops early and is refused.
  if (ec != std::errc() || end != expiryText.data() + expiryText.size() || !IsPlayerId(player)) return std::nullopt;
  const auto nowSeconds = std::chrono::duration_cast<std::chrono::seconds>(now.time_since_epoch()).count();
  if (nowSeconds >= expiry) return std::nullopt;
  return std::string(player);
}

std::string Sha256Hex(std::string_view text) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int len = 0;
  EVP_Digest(text.data(), text.size(), digest, &len, EVP_sha256(), nullptr);
  return Hex(digest, len);
}

std::string RandomHex(int bytes) {
  std::vector<unsigned char> buf(static_cast<size_t>(bytes));
  // Failing here keeps the zero-filled buffer from being passed off as random. The result has two
  // characters per byte, so 16 bytes give 32.
  if (RAND_bytes(buf.data(), bytes) != 1) throw std::runtime_error("the system's random generator failed");
  return Hex(buf.data(), buf.size());
}

}  // namespace tsv
