/*
 * Implements the seeded generator and the static Random calls, which forward to the running
 * engine's generator or, when there is none, to a shared fallback with a fixed seed. Both Range
 * forms draw from Rng::Next, so each draw moves the same sequence on and the order of calls
 * decides the results.
 */
#include "platform/core/random.h"

#include "platform/core/engine.h"

namespace eng {
namespace {
uint64_t SplitMix(uint64_t& x) {
  uint64_t z = (x += 0x9e3779b97f4a7c15ull);
  z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ull;
  z = (z ^ (z >> 27)) * 0x94d049bb133111ebull;
  return z ^ (z >> 31);
}
uint64_t Rotl(uint64_t x, int k) { return (x << k) | (x >> (64 - k)); }

Rng& EngineRng() {
  static Rng fallback(12345);
  Engine* e = Engine::current();
  return e ? e->rng() : fallback;
}
}  // namespace

void Rng::Seed(uint64_t seed) {
  // SplitMix advances seed on each pass, so the four words differ and even seed 0 can't leave the
  // all-zero state, from which Next would return only zeros.
  for (auto& s : m_s) s = SplitMix(seed);
}

uint64_t Rng::Next() {
  const uint64_t result = Rotl(m_s[1] * 5, 7) * 9;
  const uint64_t t = m_s[1] << 17;
  m_s[2] ^= m_s[0];
  m_s[3] ^= m_s[1];
  m_s[1] ^= m_s[2];
  m_s[0] ^= m_s[3];
  m_s[2] ^= t;
  m_s[3] = Rotl(m_s[3], 45);
  return result;
}

int Rng::Range(int lo, int hi) {
  // An empty range returns without drawing, so the sequence does not move.
  if (hi <= lo) return lo;
  // Widened first, since hi - lo can overflow an int.
  const uint64_t span = static_cast<uint64_t>(static_cast<int64_t>(hi) - lo);
  // Rejection keeps every value equally likely.
  const uint64_t limit = UINT64_MAX - UINT64_MAX % span;
  uint64_t r;
  do r = Next();
  while (r >= limit);
  return static_cast<int>(lo + static_cast<int64_t>(r % span));
}

float Rng::Range(float lo, float hi) {
  // 24 bits over [0, 2^24] inclusive, so both ends can come out.
  const uint64_t r = Next() % ((1u << 24) + 1);
  return lo + (hi - lo) * (static_cast<float>(r) / static_cast<float>(1u << 24));
}

void Random::InitState(uint64_t seed) { EngineRng().Seed(seed); }
int Random::Range(int lo, int hi) { return EngineRng().Range(lo, hi); }
float Random::Range(float lo, float hi) { return EngineRng().Range(lo, hi); }
float Random::value() { return EngineRng().Range(0.0f, 1.0f); }

}  // namespace eng
