#include "platform/device/md5.h"

#include <gtest/gtest.h>

#include <string>

namespace {

struct Md5Case {
  std::string text;
  const char* hex;
};

class Md5HexTest : public testing::TestWithParam<Md5Case> {};

TEST_P(Md5HexTest, MatchesKnownDigest) { EXPECT_EQ(eng::Md5Hex(GetParam().text), GetParam().hex); }

// Every length from 0 to 300 bytes, across the padding's block boundaries (55, 56, 63, 64 and
// their multiples) and over all byte values, folded into one digest: the digest of the
// concatenated digests, as a reference implementation computes it.
TEST(Md5HexLengths, EveryLengthAroundTheBlockBoundaries) {
  std::string text;
  std::string digests;
  for (int n = 0; n <= 300; ++n) {
    digests += eng::Md5Hex(text);
    text.push_back(static_cast<char>((n * 97 + 13) & 0xFF));
  }
  EXPECT_EQ(eng::Md5Hex(digests), "45bbec6a212f3520e31a6443691dc133");
}

// Many blocks streamed through the rounds: the well-known digest of a million "a".
TEST(Md5HexLengths, AMillionBytes) {
  EXPECT_EQ(eng::Md5Hex(std::string(1'000'000, 'a')), "7707d6ae4e027c70eea2a935c2296f21");
}

INSTANTIATE_TEST_SUITE_P(
    KnownDigests, Md5HexTest,
    testing::Values(
        // The reference vectors of RFC 1321.
        Md5Case{"", "d41d8cd98f00b204e9800998ecf8427e"}, Md5Case{"a", "0cc175b9c0f1b6a831c399e269772661"},
        Md5Case{"abc", "900150983cd24fb0d6963f7d28e17f72"},
        Md5Case{"message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
        Md5Case{"abcdefghijklmnopqrstuvwxyz", "c3fcd3d76192e4007dfb496cca67e13b"},
        Md5Case{"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
                "57edf4a22be3c955ac49da2e2107b67a"},
        // Leading zero bytes keep their two digits.
        Md5Case{"key273", "004b48bfe0bfc6f9364ee7d8ca407b88"},
        // Multi-byte UTF-8 is digested byte for byte.
        Md5Case{"\xED\x95\x9C\xEA\xB8\x80 \xED\x85\x8C\xEC\x8A\xA4\xED\x8A\xB8", "7b0cfb1ac33b4594ecb234950223684f"},
        // Embedded NUL is part of the input, not its end.
        Md5Case{std::string("a\0b", 3), "70350f6027bce3713f6b76473084309b"}));

}  // namespace
