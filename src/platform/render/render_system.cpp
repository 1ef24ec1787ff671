#include "platform/render/render_system.h"

#include <SDL.h>
#include <SDL_image.h>

#include <algorithm>

#include "platform/core/game_object.h"
#include "platform/core/log.h"
#include "platform/core/screen.h"
#include "platform/render/renderer2d.h"
#include "platform/render/text.h"
#include "platform/render/window.h"

namespace eng {
namespace {

RenderSystem::OverlayDrawer& Overlay() {
  static RenderSystem::OverlayDrawer drawer;
  return drawer;
}

bool IsOverlay(const GameObject* go) {
  for (auto& c : go->components())
    if (dynamic_cast<const OverlayRoot*>(c.get())) return true;
  return false;
}

void CollectRenderers(GameObject* go, std::vector<Renderer2D*>& out) {
  if (!go->activeInHierarchy() || IsOverlay(go)) return;
  for (auto& c : go->components())
    if (auto* r = dynamic_cast<Renderer2D*>(c.get()); r && r->enabled()) out.push_back(r);
  for (Transform* ch : go->transform().children()) CollectRenderers(ch->gameObject(), out);
}

template <class F>
void ForEachRoot(Engine& e, F&& f) {
  for (auto& s : e.scenes())
    if (s->isLoaded())
      for (GameObject* go : s->rootObjects()) f(go);
  if (Scene* p = e.persistentScene())
    for (GameObject* go : p->rootObjects()) f(go);
}

bool Overlaps(const Rect& a, const Rect& b) {
  return a.x <= b.xMax() && b.x <= a.xMax() && a.y <= b.yMax() && b.y <= a.yMax();
}

}  // namespace

void RenderSystem::SetOverlayDrawer(OverlayDrawer drawer) { Overlay() = std::move(drawer); }

RenderSystem::RenderSystem(Engine& engine) : m_engine(engine) {
  if (engine.config().headless) return;
  m_window = std::make_unique<Window>();
  if (!m_window->Open("Tavrin", Screen::width(), Screen::height())) {
    m_window.reset();
    engine.RequestQuit();
    return;
  }
  m_canvas = std::make_unique<Canvas>(m_window->renderer());
  Window* w = m_window.get();
  engine.onResolutionRequest = [w](int width, int height, bool full) { w->Resize(width, height, full); };
}

RenderSystem::~RenderSystem() {
  if (m_engine.onResolutionRequest && m_window) m_engine.onResolutionRequest = nullptr;
  m_canvas.reset();
  if (m_softRenderer) SDL_DestroyRenderer(m_softRenderer);
  if (m_surface) SDL_FreeSurface(m_surface);
  m_window.reset();
}

RenderSystem* RenderSystem::current() {
  Engine* e = Engine::current();
  return e ? e->GetSystem<RenderSystem>() : nullptr;
}

void RenderSystem::OnPollEvents() {
  if (m_window && !m_window->PumpEvents(m_engine.input())) m_engine.RequestQuit();
}

bool RenderSystem::EnsureTarget() {
  if (m_window) return m_canvas != nullptr;
  const int w = std::max(1, Screen::width()), h = std::max(1, Screen::height());
  if (m_surface && m_surface->w == w && m_surface->h == h) return true;
  m_canvas.reset();
  if (m_softRenderer) SDL_DestroyRenderer(m_softRenderer);
  if (m_surface) SDL_FreeSurface(m_surface);
  m_softRenderer = nullptr;
  m_surface = SDL_CreateRGBSurfaceWithFormat(0, w, h, 32, SDL_PIXELFORMAT_ARGB8888);
  if (m_surface) m_softRenderer = SDL_CreateSoftwareRenderer(m_surface);
  if (!m_softRenderer) {
    log::error("the off-screen renderer could not be made ({} x {}): {}", w, h, SDL_GetError());
    return false;
  }
  m_canvas = std::make_unique<Canvas>(m_softRenderer);
  return true;
}

void RenderSystem::DrawFrame() {
  if (!EnsureTarget()) return;
  SDL_Renderer* r = m_canvas->renderer();
  if (m_window) m_window->ApplyViewport();
  m_canvas->BeginFrame(Screen::width(), Screen::height());
  SDL_SetRenderDrawBlendMode(r, SDL_BLENDMODE_NONE);
  SDL_SetRenderDrawColor(r, 0, 0, 0, 255);
  SDL_RenderFillRect(r, nullptr);
  const auto cameras = Camera::allCameras();
  if (cameras.empty()) {
    // A scene without cameras still shows: the stage at the origin, then the UI.
    DrawCamera({{0, 0}, 4.5f}, -1, false);
    DrawCamera({{0, 0}, 360.0f}, -1, true);
  }
  for (Camera* c : cameras) {
    if (c->clearFlags == CameraClear::SolidColor) {
      const Color b = c->backgroundColor;
      SDL_SetRenderDrawBlendMode(r, SDL_BLENDMODE_NONE);
      SDL_SetRenderDrawColor(r, static_cast<uint8_t>(b.r * 255), static_cast<uint8_t>(b.g * 255),
                             static_cast<uint8_t>(b.b * 255), 255);
      SDL_RenderFillRect(r, nullptr);
    }
    DrawCamera(c->view(), c->cullingMask, c->isUI);
  }
  m_canvas->SetClip(std::nullopt);
  m_canvas->Trim();
}

void RenderSystem::DrawCamera(const Camera::View& view, int mask, bool ui) {
  if (ui) {
    if (Overlay()) Overlay()(*m_canvas, view, mask);
    return;
  }
  std::vector<Renderer2D*> all;
  ForEachRoot(m_engine, [&](GameObject* go) { CollectRenderers(go, all); });
  const Affine2 toPixels = Camera::WorldToPixel(view, m_canvas->width(), m_canvas->height());
  const float aspect = static_cast<float>(m_canvas->width()) / static_cast<float>(std::max(m_canvas->height(), 1));
  const Rect seen{view.center.x - view.size * aspect, view.center.y - view.size, 2 * view.size * aspect, 2 * view.size};
  std::vector<Renderer2D*> shown;
  for (Renderer2D* rd : all)
    if (((mask >> rd->gameObject()->layer()) & 1) && Overlaps(rd->worldBounds(), seen)) shown.push_back(rd);
  std::stable_sort(shown.begin(), shown.end(), [](Renderer2D* a, Renderer2D* b) { return a->sortingOrder < b->sortingOrder; });
  for (Renderer2D* rd : shown) rd->Draw(*m_canvas, toPixels);
}

void RenderSystem::UpdateVisibility() {
  const auto cameras = Camera::allCameras();
  std::vector<const Camera*> stage;
  for (Camera* c : cameras)
    if (!c->isUI) stage.push_back(c);
  if (stage.empty()) return;  // nothing can be seen, and nothing has left the view either
  std::vector<Renderer2D*> all;
  ForEachRoot(m_engine, [&](GameObject* go) { CollectRenderers(go, all); });
  std::vector<std::pair<ObjectRef, bool>> changes;
  for (Renderer2D* r : all) {
    const Rect b = r->worldBounds();
    bool seen = false;
    for (const Camera* c : stage)
      if (c->SeesLayer(r->gameObject()->layer()) && Overlaps(b, c->viewRect())) seen = true;
    if (seen != r->m_visible) {
      r->m_visible = seen;
      changes.emplace_back(r->gameObject()->ref(), seen);
    }
  }
  // Callbacks may move or destroy objects, so they run after the scan.
  for (auto& [ref, seen] : changes) {
    GameObject* go = ref.Get();
    if (!go) continue;
    std::vector<Ref<Component>> comps;
    for (auto& c : go->components()) comps.emplace_back(c.get());
    for (auto& c : comps)
      if (Component* p = c.Get()) seen ? p->OnBecameVisible() : p->OnBecameInvisible();
  }
}

void RenderSystem::OnRender() {
  UpdateVisibility();
  if (m_window) {
    SDL_Renderer* r = m_window->renderer();
    SDL_RenderSetViewport(r, nullptr);
    SDL_SetRenderDrawColor(r, 0, 0, 0, 255);
    SDL_RenderClear(r);
    DrawFrame();
    SDL_RenderPresent(r);
  } else if (m_drawEveryFrame) {
    DrawFrame();
  }
}

bool RenderSystem::SaveScreenshot(const std::string& pngPath) {
  DrawFrame();
  if (!m_canvas) return false;
  SDL_Surface* shot = m_surface;
  SDL_Surface* owned = nullptr;
  if (m_window) {
    owned = SDL_CreateRGBSurfaceWithFormat(0, Screen::width(), Screen::height(), 32, SDL_PIXELFORMAT_ARGB8888);
    const SDL_Rect area{0, 0, Screen::width(), Screen::height()};
    if (!owned || SDL_RenderReadPixels(m_canvas->renderer(), &area, SDL_PIXELFORMAT_ARGB8888, owned->pixels, owned->pitch) != 0) {
      log::error("the screenshot could not be read back: {}", SDL_GetError());
      if (owned) SDL_FreeSurface(owned);
      return false;
    }
    shot = owned;
  }
  const bool ok = shot && IMG_SavePNG(shot, pngPath.c_str()) == 0;
  if (!ok) log::error("cannot write the screenshot {}: {}", pngPath, IMG_GetError());
  else log::info("> screenshot written to {}", pngPath);
  if (owned) SDL_FreeSurface(owned);
  return ok;
}

ENG_REGISTER_SYSTEM(RenderSystem, 1000);

}  // namespace eng
