#pragma once
// Signs the player in to the game services once per run, takes the account's name and id,
// builds the leaderboard table and tells the game that leaderboards can be used.
//
// Signed out (from creation) -> signing in (AuthenticateUser at start) -> connected, or signed
// out for the rest of the run. There is no retry and no sign-out.
//
// Whatever the outcome (except the two early stops of AuthenticateUser: no local player, or one
// already signed in), the cloud services are started with it: ActionSignInFinished is raised
// with true after a successful sign-in and with false after a failed one or when the device has
// no game services. The cloud manager subscribes to it when it wakes and, if it wakes later,
// reads SIGN_IN_OUTCOME() of the existing manager instead.
#include <optional>
#include <string>

#include "platform/core/event.h"
#include "platform/core/singleton.h"

namespace tav {

class GameServiceManager : public eng::Singleton<GameServiceManager> {
  ENG_COMPONENT(GameServiceManager)

 public:
  // After a successful sign-in, once the leaderboards exist; at most once per run. A handler
  // added later is never called and must read IS_CONNECTED first.
  static inline eng::Event<> ActionServiceConnected;
  // The sign-in outcome that starts the cloud services (bSignedIn).
  static inline eng::Event<bool> ActionSignInFinished;

  void Awake() override;
  void Start() override;

  void AuthenticateUser();
  void Connected();
  void LoadLocalUser();

  [[nodiscard]] bool IS_CONNECTED() const { return m_bConnected; }
  // Nothing until the cloud services were started; then the outcome they were started with.
  [[nodiscard]] std::optional<bool> SIGN_IN_OUTCOME() const { return m_bSignInOutcome; }

 private:
  void OnSignInDone(bool bSuccess, const std::string& strError);
  void StartCloudServices(bool bSignedIn);

  bool m_bConnected = false;
  std::optional<bool> m_bSignInOutcome;
};

}  // namespace tav
