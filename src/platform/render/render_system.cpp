#include "platform/render/render_system.h"

#include <SDL.h>
#include <SDL_image.h>

#include <time.h>
#include <unistd.h>
#ifdef __GLIBC__
#include <malloc.h>
#endif

#include <algorithm>
#include <fstream>
#include <sstream>
#include <string>

#include "platform/core/engine_detail.h"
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

bool Overlaps(const Rect& a, const Rect& b) {
  return a.x <= b.xMax() && b.x <= a.xMax() && a.y <= b.yMax() && b.y <= a.yMax();
}

uint64_t OwnerKey(const Component* c) { return (static_cast<uint64_t>(c->handleId().slot) << 32) | c->handleId().uid; }

bool Live(const Component* c) { return c->enabled() && c->gameObject()->activeInHierarchy(); }

template <class T>
void Keep(std::vector<T*>& list, Component* c, bool add) {
  auto* t = dynamic_cast<T*>(c);
  if (!t) return;
  if (add)
    list.push_back(t);
  else
    std::erase(list, t);
}

// Milliseconds since this process began (the kernel's start time, in clock ticks since boot),
// so the time spent loading libraries before main counts too; negative when it cannot be read.
double ProcessAgeMs() {
  std::ifstream in("/proc/self/stat");
  std::string stat((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // The command name in brackets may hold spaces; the fields after it are plain.
  const size_t close = stat.rfind(')');
  if (close == std::string::npos) return -1;
  std::istringstream fields(stat.substr(close + 2));
  std::string field;
  for (int i = 3; i < 22 && fields >> field; ++i) {
  }
  unsigned long long startTicks = 0;
  timespec now{};
  const long hz = sysconf(_SC_CLK_TCK);
  if (!(fields >> startTicks) || hz <= 0 || clock_gettime(CLOCK_BOOTTIME, &now) != 0) return -1;
  const double nowMs = static_cast<double>(now.tv_sec) * 1e3 + static_cast<double>(now.tv_nsec) / 1e6;
  return nowMs - static_cast<double>(startTicks) * 1e3 / static_cast<double>(hz);
}

}  // namespace

void RenderSystem::SetOverlayDrawer(OverlayDrawer drawer) { Overlay() = std::move(drawer); }

RenderSystem::RenderSystem(Engine& engine) : m_engine(engine) {
  // Components made before the system existed.
  EngineDetail::ForEachObject(engine, [this](GameObject* go) {
    for (auto& c : go->components()) Track(c.get(), true);
    return true;
  });
  if (engine.config().headless) return;
#ifdef __GLIBC__
  // Art is rasterised at the size it is drawn and dropped when no longer drawn, so large pixel
  // buffers come and go. glibc would raise its mmap threshold past them after the first is freed
  // and then keep their memory in the heap for good; a fixed threshold hands it back.
  mallopt(M_MMAP_THRESHOLD, 256 * 1024);
#endif
  m_window = std::make_unique<Window>();
  if (!m_window->Open("Tavrin", Screen::width(), Screen::height())) {
    m_window.reset();
    engine.RequestQuit();
    return;
  }
  if (!m_window->software()) {
    m_canvas = std::make_unique<Canvas>(m_window->renderer());
    m_canvas->RasteriseInBackground(true);
  } else {
    EnsureTarget();  // made with the window, not in the first frame, which has enough to do
  }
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

void RenderSystem::Track(Component* c, bool add) {
  Keep(m_cameras, c, add);
  Keep(m_renderers, c, add);
  Keep(m_overlays, c, add);
}

void RenderSystem::OnComponentAdded(Component* c) { Track(c, true); }
void RenderSystem::OnComponentRemoved(Component* c) { Track(c, false); }

bool RenderSystem::UnderOverlay(const GameObject* go) const {
  for (const Transform* t = &go->transform(); t; t = t->parent())
    for (const OverlayRoot* o : m_overlays)
      if (o->gameObject() == t->gameObject()) return true;
  return false;
}

void RenderSystem::OnPollEvents() {
  if (m_window && !m_window->PumpEvents(m_engine.input())) m_engine.RequestQuit();
}

bool RenderSystem::EnsureTarget() {
  if (m_window && !m_window->software()) return m_canvas != nullptr;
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
  m_canvas = std::make_unique<Canvas>(m_softRenderer, m_surface);
  // In a window, loading a scene must not stall a frame; headless runs draw each frame whole.
  if (m_window) m_canvas->RasteriseInBackground(true);
  return true;
}

bool RenderSystem::DrawFrame() {
  if (!EnsureTarget()) return false;
  struct Drawing {
    RenderSystem& rs;
    explicit Drawing(RenderSystem& r) : rs(r) { rs.m_drawing = true; }
    ~Drawing() { rs.m_drawing = rs.m_treeRanked = false; }
  } drawing(*this);
  const bool gpu = m_window && !m_window->software();
  if (gpu) m_window->ApplyViewport();
  m_canvas->BeginFrame(Screen::width(), Screen::height());
  const auto cameras = Camera::allCameras();
  // One clear a frame: the first camera's own colour when it clears, else black.
  const bool firstClears = !cameras.empty() && cameras.front()->clearFlags == CameraClear::SolidColor;
  if (!firstClears) m_canvas->Clear(Color::black);
  if (cameras.empty()) {
    // A scene without cameras still shows: the stage at the origin, then the UI.
    DrawCamera({{0, 0}, 4.5f}, -1, false);
    DrawCamera({{0, 0}, 360.0f}, -1, true);
  }
  for (Camera* c : cameras) {
    if (c->clearFlags == CameraClear::SolidColor) {
      m_canvas->SetOwner(OwnerKey(c));
      m_canvas->SetClip(std::nullopt);
      m_canvas->Clear(c->backgroundColor);
    }
    DrawCamera(c->view(), c->cullingMask, c->isUI);
  }
  m_canvas->SetClip(std::nullopt);
  // Pictures still being rasterised: the screen keeps the last whole frame, and the next frame
  // is compared with that one.
  if (m_canvas->incomplete()) return false;
  auto damage = m_canvas->TakeDamage();
  if (gpu || !m_damageOnly) damage.reset();
  m_lastDrawnPixels = 0;
  if (damage)
    for (const PixelRect& r : *damage) m_lastDrawnPixels += r.area();
  else
    m_lastDrawnPixels = int64_t{m_canvas->width()} * m_canvas->height();
  m_canvas->Play(damage ? &*damage : nullptr);
  if (m_window && !gpu) m_window->Present(m_surface, damage ? &*damage : nullptr);
  m_canvas->Trim();
  return true;
}

void RenderSystem::DrawCamera(const Camera::View& view, int mask, bool ui) {
  if (ui) {
    if (Overlay()) Overlay()(*m_canvas, view, mask);
    return;
  }
  const Affine2 toPixels = Camera::WorldToPixel(view, m_canvas->width(), m_canvas->height());
  const float aspect = static_cast<float>(m_canvas->width()) / static_cast<float>(std::max(m_canvas->height(), 1));
  const Rect seen{view.center.x - view.size * aspect, view.center.y - view.size, 2 * view.size * aspect, 2 * view.size};
  std::vector<ShownItem>& shown = m_shown;
  shown.clear();
  for (size_t i = 0; i < m_renderers.size(); ++i) {
    Renderer2D* rd = m_renderers[i];
    if (!Live(rd) || !((mask >> rd->gameObject()->layer()) & 1) || !Overlaps(rd->worldBounds(), seen)) continue;
    shown.push_back({rd->sortingOrder, 0, i, rd});
  }
  if (shown.empty()) return;
  // Equal sorting orders draw in the order of the object tree, as the scenes are written.
  for (ShownItem& it : shown) it.tree = TreeRank(it.renderer->gameObject());
  std::erase_if(shown, [&](const ShownItem& it) { return UnderOverlay(it.renderer->gameObject()); });
  std::sort(shown.begin(), shown.end(), [](const ShownItem& a, const ShownItem& b) {
    if (a.order != b.order) return a.order < b.order;
    if (a.tree != b.tree) return a.tree < b.tree;
    return a.added < b.added;
  });
  for (const ShownItem& it : shown) {
    m_canvas->SetOwner(OwnerKey(it.renderer));
    it.renderer->Draw(*m_canvas, toPixels);
  }
}

size_t RenderSystem::TreeRank(const GameObject* go) {
  // Kept in buffers that outlive the frame and looked up by address: no allocation once warm.
  // Outside a drawn frame objects may come and go between two questions, so each is fresh.
  if (!m_drawing || !m_treeRanked) {
    m_tree.clear();
    EngineDetail::ForEachObject(m_engine, [this](GameObject* o) {
      m_tree.emplace_back(o, m_tree.size());
      return true;
    });
    std::sort(m_tree.begin(), m_tree.end());
    m_treeRanked = m_drawing;
  }
  const auto at = std::lower_bound(m_tree.begin(), m_tree.end(), std::pair<const GameObject*, size_t>{go, 0});
  return at != m_tree.end() && at->first == go ? at->second : 0;
}

void RenderSystem::UpdateVisibility() {
  const Camera* stage[8];
  Rect view[8];
  int n = 0;
  for (Camera* c : m_cameras)
    if (n < 8 && !c->isUI && Camera::Usable(c)) {
      view[n] = c->viewRect();
      stage[n++] = c;
    }
  if (n == 0) return;  // nothing can be seen, and nothing has left the view either
  std::vector<std::pair<ObjectRef, bool>> changes;
  for (Renderer2D* r : m_renderers) {
    if (!Live(r)) continue;
    const Rect b = r->worldBounds();
    bool seen = false;
    for (int i = 0; i < n && !seen; ++i) seen = stage[i]->SeesLayer(r->gameObject()->layer()) && Overlaps(b, view[i]);
    if (seen != r->m_visible) {
      if (UnderOverlay(r->gameObject())) continue;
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
  if (m_window && !m_window->software()) {
    SDL_Renderer* r = m_window->renderer();
    SDL_RenderSetViewport(r, nullptr);
    SDL_SetRenderDrawColor(r, 0, 0, 0, 255);
    SDL_RenderClear(r);  // the letterbox bars; the game area is cleared by its first camera
    if (!DrawFrame()) return;
    SDL_RenderPresent(r);
  } else if (m_window) {
    if (!DrawFrame()) return;
    // Drawn in software there is no vertical sync to wait for: keep to 60 frames a second.
    const uint64_t now = SDL_GetPerformanceCounter(), freq = SDL_GetPerformanceFrequency();
    const double spent = m_lastPresent ? static_cast<double>(now - m_lastPresent) / static_cast<double>(freq) : 1.0;
    if (spent < 1.0 / 60.0) SDL_Delay(static_cast<uint32_t>((1.0 / 60.0 - spent) * 1000.0));
    m_lastPresent = SDL_GetPerformanceCounter();
  } else if (m_drawEveryFrame) {
    DrawFrame();
  }
  if (m_window && !m_shownOnce) {
    m_shownOnce = true;
    log::info("> first frame on screen {:.0f} ms after the process started", ProcessAgeMs());
  }
}

bool RenderSystem::SaveScreenshot(const std::string& pngPath) {
  // A screenshot waits for every picture.
  if (m_canvas) m_canvas->RasteriseInBackground(false);
  const bool drawn = DrawFrame();
  if (m_canvas && m_window) m_canvas->RasteriseInBackground(true);
  if (!drawn) return false;
  SDL_Surface* shot = m_surface;
  SDL_Surface* owned = nullptr;
  if (m_window && !m_window->software()) {
    owned = SDL_CreateRGBSurfaceWithFormat(0, Screen::width(), Screen::height(), 32, SDL_PIXELFORMAT_ARGB8888);
    const SDL_Rect area{0, 0, Screen::width(), Screen::height()};
    if (!owned ||
        SDL_RenderReadPixels(m_canvas->renderer(), &area, SDL_PIXELFORMAT_ARGB8888, owned->pixels, owned->pitch) != 0) {
      log::error("the screenshot could not be read back: {}", SDL_GetError());
      if (owned) SDL_FreeSurface(owned);
      return false;
    }
    shot = owned;
  }
  const bool ok = shot && IMG_SavePNG(shot, pngPath.c_str()) == 0;
  if (!ok)
    log::error("cannot write the screenshot {}: {}", pngPath, IMG_GetError());
  else
    log::info("> screenshot written to {}", pngPath);
  if (owned) SDL_FreeSurface(owned);
  return ok;
}

ENG_REGISTER_SYSTEM(RenderSystem, 1000);

}  // namespace eng
