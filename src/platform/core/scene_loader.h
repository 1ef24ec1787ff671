#pragma once
// Builds object trees from scene and template data (format: docs/scene-format.md) and copies
// templates into the running game.
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "platform/core/fields.h"
#include "platform/core/game_object.h"

namespace eng {

class SceneLoader {
 public:
  /// Builds resources/scenes/<name>.json into the engine's build target. On failure nothing
  /// is woken, the error names file, object and field, and the caller destroys what was built.
  static bool BuildScene(std::string_view name, std::vector<GameObject*>& roots, std::string* error);
  /// Builds a scene from JSON text (for tests and tools); `file` names it in messages.
  static bool BuildSceneFromText(std::string_view text, std::string_view file, std::vector<GameObject*>& roots,
                                 std::string* error);
  /// Runs Awake and OnEnable over a freshly built tree, parents first.
  static void Wake(GameObject* root);
  /// Drops cached template data (tests that write templates).
  static void ClearCache();
  /// Registers template data under a name without a file (tests and tools).
  static void DefineTemplate(std::string name, std::string_view jsonText);
};

/// Copies a template into the active scene at a world position and rotation, under an
/// optional parent. Null (with an error in the log) when the template is missing or bad.
GameObject* Instantiate(const TemplateRef& tpl, Vec2 position, float rotation = 0.0f, Transform* parent = nullptr);
/// Copies a template with its own local pose, under an optional parent.
GameObject* Instantiate(const TemplateRef& tpl, Transform* parent = nullptr);
GameObject* Instantiate(std::string_view templateName, Vec2 position, float rotation = 0.0f,
                        Transform* parent = nullptr);
/// Copies a live object and its subtree (through the same field data the loaders read):
/// references inside the copied tree point into the copy, others stay as they were.
GameObject* Instantiate(GameObject* original, Vec2 position, float rotation = 0.0f, Transform* parent = nullptr);

}  // namespace eng
