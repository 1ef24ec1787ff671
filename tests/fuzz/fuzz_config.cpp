// The configuration file: a deployment's file over the shipped defaults, read key by key.
#include "base/config.h"
#include "fuzz.h"
#include "platform/core/resources.h"
#include "promo/service_settings.h"

// Parses the input as a configuration text laid over defaults read once, then builds the service
// settings and reads keys as string, integer and bool, so that conversions run on hostile values
// too.
TAVRIN_FUZZ_TARGET(config) {
  // Runs on the first input only; a defaults file that can't be read counts as an empty JSON
  // object.
  static const std::string defaults = [] {
    tav::fuzz::Quiet();
    eng::Paths::SetDataDir(tav::fuzz::ScratchDir());
    return eng::ReadFile(tav::Config::DefaultsFile()).value_or("{}");
  }();
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const tav::Config config = tav::Config::FromTexts(defaults, "config/tavrin.json", text, "fuzz.json");
  (void)tav::MakeServiceSettings(config);
  (void)config.GetString("store.private_key", "");
  (void)config.GetInt("video_ads.countdown_seconds", 0);
  (void)config.GetBool("app.flag", false);
  return 0;
}
