// The remote settings file: integers by name, or refused as a whole.
#include "fuzz.h"
#include "platform/services/file_remote_settings.h"

TAVRIN_FUZZ_TARGET(remote_settings) {
  tav::fuzz::Quiet();
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  (void)eng::ParseRemoteSettings(text, "fuzz.json");
  return 0;
}
