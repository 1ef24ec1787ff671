// Sound clips in the cache: read, or refused as not a clip of ours.
#include "fuzz.h"
#include "platform/audio/synth/wav.h"

TAVRIN_FUZZ_TARGET(wav) {
  tav::fuzz::Quiet();
  const std::string file = tav::fuzz::WriteScratch("clip.wav", data, size);
  const auto info = eng::synth::readWavInfo(file);
  const auto pcm = eng::synth::readWav(file);
  if (pcm) tav::fuzz::Expect(info.has_value(), "samples read from a file whose format was refused");
  return 0;
}
