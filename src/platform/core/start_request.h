#pragma once
// The scene the command line asked to start in. It has one owner, the running engine: the
// game's start-up takes it and goes there in place of its usual first scene; whatever it leaves,
// the app loads itself. Either way the outcome of that load is kept here, so a requested scene
// that does not load ends the run with an error instead of playing on somewhere else.
#include <optional>
#include <string>
#include <string_view>

namespace eng {

class StartRequest {
 public:
  void Ask(std::string scene);
  /// Takes the request, once; its load is then watched.
  [[nodiscard]] std::optional<std::string> Take();
  /// Asked and not taken yet.
  [[nodiscard]] bool pending() const { return m_state == State::Asked; }
  [[nodiscard]] const std::string& scene() const { return m_scene; }
  /// The taken scene failed to load.
  [[nodiscard]] bool failed() const { return m_state == State::Failed; }
  /// Told of every scene load by the engine.
  void SceneLoaded(std::string_view scene, bool ok);

 private:
  enum class State { None, Asked, Taken, Loaded, Failed };
  std::string m_scene;
  State m_state = State::None;
};

}  // namespace eng
