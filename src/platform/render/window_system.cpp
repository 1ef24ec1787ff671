// Until the renderer draws the scenes, a windowed run shows an empty sky-coloured frame: the
// window opens, pumps its events into the input state and presents once a frame.
#include <SDL.h>

#include "platform/core/engine.h"
#include "platform/core/screen.h"
#include "platform/core/system_registry.h"
#include "platform/render/window.h"

namespace eng {
namespace {

class WindowSystem : public EngineSystem {
 public:
  explicit WindowSystem(Engine& e) : m_engine(e) {
    if (e.config().headless) return;
    m_window = std::make_unique<Window>();
    if (!m_window->Open("Tavrin", Screen::width(), Screen::height())) {
      m_window.reset();
      e.RequestQuit();
    }
  }
  void OnPollEvents() override {
    if (m_window && !m_window->PumpEvents(m_engine.input())) m_engine.RequestQuit();
  }
  void OnRender() override {
    if (!m_window || !m_window->renderer()) return;
    SDL_Renderer* r = m_window->renderer();
    SDL_SetRenderDrawColor(r, 0, 0, 0, 255);
    SDL_RenderClear(r);
    const auto vp = m_window->viewport();
    SDL_Rect rect{vp.x, vp.y, vp.w, vp.h};
    SDL_SetRenderDrawColor(r, 0x8e, 0xd6, 0xf5, 255);
    SDL_RenderFillRect(r, &rect);
    SDL_RenderPresent(r);
  }

 private:
  Engine& m_engine;
  std::unique_ptr<Window> m_window;
};

}  // namespace
ENG_REGISTER_SYSTEM(WindowSystem, 1000);
}  // namespace eng
