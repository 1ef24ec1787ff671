// Pictures as they come from a download or a folder: decoded within limits, or refused.
#include "fuzz.h"
#include "platform/render/picture.h"

TAVRIN_FUZZ_TARGET(picture) {
  tav::fuzz::Quiet();
  const std::string file = tav::fuzz::WriteScratch("picture.png", data, size);
  std::string error;
  const auto picture = eng::Picture::LoadFile(file, &error);
  tav::fuzz::Expect(picture || !error.empty(), "a refused picture must say why");
  if (picture) tav::fuzz::Expect(picture->size().x <= 4096 && picture->size().y <= 4096, "picture beyond its limit");
  return 0;
}
