/*
 * Follows one requested scene from asked to taken to loaded or failed; a load result counts only
 * after Take, and only if its name matches.
 */
#include "platform/core/start_request.h"

namespace eng {

void StartRequest::Ask(std::string scene) {
  m_scene = std::move(scene);
  m_state = State::Asked;
}

std::optional<std::string> StartRequest::Take() {
  if (m_state != State::Asked) return std::nullopt;
  m_state = State::Taken;
  return m_scene;
}

void StartRequest::SceneLoaded(std::string_view scene, bool ok) {
  if (m_state == State::Taken && scene == m_scene) m_state = ok ? State::Loaded : State::Failed;
}

}  // namespace eng
