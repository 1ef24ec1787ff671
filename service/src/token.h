#pragma once
// Session tokens: "PLAYER.EXPIRY.SIGNATURE", the signature an HMAC-SHA256 of "PLAYER.EXPIRY"
// with the service's secret, in hex. Any process that holds the secret can check a token, so
// several service processes share sessions without sharing memory.
#include <chrono>
#include <optional>
#include <string>
#include <string_view>

namespace tsv {

class TokenSigner {
 public:
  /// Throws std::invalid_argument for a secret shorter than 16 bytes.
  TokenSigner(std::string secret, std::chrono::seconds lifetime);

  [[nodiscard]] std::string Issue(std::string_view playerId, std::chrono::system_clock::time_point now) const;
  /// The player of a token that is well formed, signed with our secret and not expired.
  [[nodiscard]] std::optional<std::string> Verify(std::string_view token,
                                                  std::chrono::system_clock::time_point now) const;
  [[nodiscard]] std::chrono::seconds lifetime() const { return m_lifetime; }

 private:
  [[nodiscard]] std::string Sign(std::string_view text) const;
  std::string m_secret;
  std::chrono::seconds m_lifetime;
};

/// Lowercase hex of SHA-256: how device ids are kept, since a device id is what signs a player in.
[[nodiscard]] std::string Sha256Hex(std::string_view text);
/// `bytes` random bytes from the system's generator, in hex.
[[nodiscard]] std::string RandomHex(int bytes);

}  // namespace tsv
