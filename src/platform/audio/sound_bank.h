#pragma once

#include <filesystem>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/audio/synth/pcm_buffer.h"

namespace eng {

namespace synth {
struct Recipe;
}

// Every sound of the game, made by our own synthesiser: the effects (named after their sound
// ids), the captives' cries ("Cry_1" …) and the music ("Bgm_Level" …). Clips are rendered on
// request or written once into a cache folder as 16-bit WAV files that the audio layer loads.
class SoundBank {
 public:
  [[nodiscard]] static std::vector<std::string> clipNames();
  [[nodiscard]] static bool hasClip(std::string_view name);
  // Whether the clip is meant to be played looping (ambience loops and music).
  [[nodiscard]] static bool isLooping(std::string_view name);
  // The clip's samples; an empty buffer, with a log line, for a name that is not a clip.
  [[nodiscard]] static synth::PcmBuffer render(std::string_view name);

  // Where writeCache puts a clip: "<folder>/<name>.wav".
  [[nodiscard]] static std::filesystem::path cachedFile(const std::filesystem::path& folder, std::string_view name);

  // Whether the folder holds every clip, each made by its current recipe. Reads only the
  // version stamps and the files' headers.
  [[nodiscard]] static bool holdsEveryClip(const std::filesystem::path& folder);

  struct CacheReport {
    int written = 0;  // rendered and written now
    int kept = 0;     // already there, made by the same recipe version
    int failed = 0;   // could not be written (logged)
  };
  // Makes the folder hold every clip. A clip is rendered again only when its file is missing or
  // unreadable or its recipe version changed (recorded in "<name>.version" beside the file).
  // Files are written under a temporary name and renamed into place, so a crash never leaves
  // a half-written clip behind that looks finished. Clips are rendered on several threads.
  // At most `threads` at once (each rendering a track holds tens of megabytes).
  static CacheReport writeCache(const std::filesystem::path& folder, unsigned threads = 8);
  // The same for a chosen set of recipes.
  static CacheReport writeCache(const std::filesystem::path& folder, std::span<const synth::Recipe> recipes,
                                unsigned threads = 8);
};

}  // namespace eng
