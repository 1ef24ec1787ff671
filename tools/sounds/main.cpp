// tavrin_sounds: makes every clip of the game into a folder, as the build does for the game in
// the build tree, so that a first start synthesises nothing. Clips already made by the same
// recipe are kept, so running it again after a rebuild costs only the check.
//
//   tavrin_sounds FOLDER
#include <cstdio>
#include <string>

#include "platform/audio/sound_bank.h"

int main(int argc, char** argv) {
  if (argc != 2 || std::string(argv[1]).empty() || std::string(argv[1]).starts_with("-")) {
    std::fprintf(stderr, "usage: tavrin_sounds FOLDER\n");
    return 2;
  }
  const eng::SoundBank::CacheReport report = eng::SoundBank::writeCache(argv[1]);
  std::printf("tavrin_sounds: %d clip(s) made, %d kept, %d failed in %s\n", report.written, report.kept, report.failed,
              argv[1]);
  return report.failed == 0 ? 0 : 1;
}
