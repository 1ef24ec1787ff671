#pragma once
// The first scene's controller: keeps the screen awake, chooses the resolution, records the
// install version, runs the one-time loading and moves on to the lobby (or the special lobby,
// or the scene asked for on the command line).
#include <optional>
#include <string>

#include "platform/core/screen.h"
#include "platform/core/singleton.h"

namespace tav {

class LoginManager : public eng::Singleton<LoginManager> {
  ENG_COMPONENT(LoginManager)

 public:
  // The install version of a player whose release kept no version yet.
  static constexpr int OLD_USER_APK_VERSION = 10604;

  struct Resolution {
    int width = 0;
    int height = 0;
    bool fullScreen = false;
  };
  // What SetResolution asks for on a platform, given Global's scale factors and the screen
  // size; nothing on platforms where the screen is left as it is.
  [[nodiscard]] static std::optional<Resolution> ChooseResolution(eng::Platform platform, float scaleHeight,
                                                                  float scaleWidth, int screenWidth);
  static void SetResolution();
  // Stores the install version: 10604 for a player of an older release, else this build's
  // version when none is stored yet.
  static void RecordInstallVersion();
  // "Special" when the player left the app inside the special games and has reached them,
  // else "Lobby".
  [[nodiscard]] static std::string FirstSceneName();

  void Awake() override;
  void Start() override;
};

}  // namespace tav
