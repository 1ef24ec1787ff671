#pragma once
// Scenes: named sets of root objects. SceneManager loads them by name from
// resources/scenes/<name>.json, in place of the current scenes or beside them, at once (at the
// end of the frame) or asynchronously with a done flag polled per frame.
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/core/event.h"

namespace eng {

class GameObject;

class Scene {
 public:
  [[nodiscard]] const std::string& name() const { return m_name; }
  [[nodiscard]] int handle() const { return m_handle; }
  [[nodiscard]] bool isLoaded() const { return m_loaded; }
  [[nodiscard]] bool isPersistent() const { return m_persistent; }
  [[nodiscard]] const std::vector<GameObject*>& rootObjects() const { return m_roots; }
  [[nodiscard]] int rootCount() const { return static_cast<int>(m_roots.size()); }

 private:
  friend class Engine;
  friend class GameObject;
  friend class Transform;
  std::string m_name;
  int m_handle = 0;
  bool m_loaded = false;
  bool m_persistent = false;
  std::vector<GameObject*> m_roots;
};

enum class LoadSceneMode { Single, Additive };

/// Progress of an asynchronous load or unload; poll isDone once a frame.
class AsyncOperation {
 public:
  [[nodiscard]] bool isDone() const { return m_done; }
  [[nodiscard]] bool failed() const { return m_failed; }
  [[nodiscard]] float progress() const { return m_done ? 1.0f : 0.0f; }
  [[nodiscard]] const std::string& sceneName() const { return m_scene; }

 private:
  friend class Engine;
  std::string m_scene;
  bool m_done = false;
  bool m_failed = false;
};
using AsyncHandle = std::shared_ptr<AsyncOperation>;

class SceneManager {
 public:
  /// Loads at the end of this frame. Single: every object not kept across scene changes is
  /// destroyed first. A missing or bad scene is reported and nothing changes.
  static void LoadScene(std::string_view name, LoadSceneMode mode = LoadSceneMode::Single);
  static AsyncHandle LoadSceneAsync(std::string_view name, LoadSceneMode mode = LoadSceneMode::Single);
  static AsyncHandle UnloadSceneAsync(std::string_view name);
  [[nodiscard]] static Scene* GetActiveScene();
  static bool SetActiveScene(Scene* scene);
  [[nodiscard]] static Scene* GetSceneByName(std::string_view name);
  [[nodiscard]] static int sceneCount();
  [[nodiscard]] static Scene* GetSceneAt(int index);
  [[nodiscard]] static std::vector<std::string> LoadedSceneNames();
  /// Raised after a scene has been built and its objects have woken.
  static Event<Scene*, LoadSceneMode>& sceneLoaded();
  static Event<std::string>& sceneUnloaded();
};

}  // namespace eng
