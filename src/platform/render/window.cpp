/*
 * Opens an SDL window, settles on a GPU renderer or the window's own surface, and keeps a centred
 * 16:9 viewport that drawing and pointer input share. Open picks the renderer before it measures
 * the output, because OutputSize asks the renderer when there is one. UpdateViewport then places
 * the area, gives Screen its size and marks the picture as lost, so the next Present copies the
 * whole frame. PumpEvents maps pointers through the same viewport, so a resize in the queue
 * already counts for the pointer events behind it.
 */
#include "platform/render/window.h"

#include <SDL.h>

#include <filesystem>

#include "platform/core/log.h"
#include "platform/core/screen.h"
#include "platform/render/text_entry.h"

namespace eng {
namespace {
// The OpenGL driver's own name for itself ("llvmpipe (LLVM 15.0.6, 256 bits)"), or "".
std::string GlRendererName() {
  using GetString = const unsigned char* (*)(unsigned);
  auto get = reinterpret_cast<GetString>(SDL_GL_GetProcAddress("glGetString"));
  // glGetString needs a current context. A renderer not built on OpenGL gives an empty name here,
  // which ChooseRenderer does not take for a rasteriser.
  if (!get || !SDL_GL_GetCurrentContext()) return {};
  const unsigned char* s = get(0x1F01);  // GL_RENDERER
  return s ? reinterpret_cast<const char*>(s) : "";
}
}  // namespace

Window::~Window() {
  // The renderer draws into the window, so it goes first; the video subsystem goes last because
  // both calls rely on it.
  if (m_renderer) SDL_DestroyRenderer(m_renderer);
  if (m_window) SDL_DestroyWindow(m_window);
  if (m_window) SDL_QuitSubSystem(SDL_INIT_VIDEO);
}

bool Window::Open(const std::string& title, int width, int height) {
  if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
    log::error("no display: {}", SDL_GetError());
    return false;
  }
  m_window = SDL_CreateWindow(title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, width, height,
                              SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI);
  if (!m_window) {
    log::error("could not open a window: {}", SDL_GetError());
    return false;
  }
  // False from ChooseRenderer means software drawing, not failure. Open gives up only if the
  // window surface cannot be had either.
  if (!ChooseRenderer() && !SDL_GetWindowSurface(m_window)) {
    log::error("could not draw into the window: {}", SDL_GetError());
    return false;
  }
  UpdateViewport();
  SDL_StopTextInput();  // only a focused text input takes typed text
  return true;
}

bool Window::ChooseRenderer() {
  const char* forced = SDL_getenv("TAVRIN_RENDERER");
  // Any value but "software" or "gpu" leaves the choice automatic. "gpu" skips the device check
  // and accepts a rasteriser too.
  const std::string want = forced ? forced : "";
  std::string why;
  if (want == "software") {
    why = "TAVRIN_RENDERER=software";
  } else if (want != "gpu" && !std::filesystem::exists("/dev/dri")) {
    // No render node: any OpenGL here would be a software rasteriser.
    why = "no GPU device (/dev/dri is missing)";
  } else {
    m_renderer = SDL_CreateRenderer(m_window, -1, SDL_RENDERER_ACCELERATED | SDL_RENDERER_PRESENTVSYNC);
    if (!m_renderer) {
      why = std::string("no accelerated renderer (") + SDL_GetError() + ")";
    } else {
      SDL_RendererInfo info{};
      SDL_GetRendererInfo(m_renderer, &info);
      const std::string gl = GlRendererName();
      const bool rasteriser = gl.find("llvmpipe") != std::string::npos || gl.find("softpipe") != std::string::npos ||
                              gl.find("swrast") != std::string::npos || gl.find("SWR") != std::string::npos;
      if (!rasteriser || want == "gpu") {
        log::info("> drawing with the GPU renderer \"{}\"{}", info.name, gl.empty() ? "" : " (" + gl + ")");
        return true;
      }
      why = "the only accelerated renderer is the software rasteriser " + gl;
      // SDL does not allow a renderer and a window surface on the same window, so this one must be
      // gone before Open asks for the surface. The null pointer is also what software() and
      // OutputSize go by.
      SDL_DestroyRenderer(m_renderer);
      m_renderer = nullptr;
    }
  }
  log::info("> drawing in software into the window: {}", why);
  // Left to itself, SDL backs the window surface with a texture of an OpenGL renderer, which
  // here would be the very rasteriser just turned down, with its large libraries and threads.
  SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
  // Open asks for the window surface right after this, and the hint must be set by then.
  return false;
}

void Window::OutputSize(int* w, int* h) const {
  *w = 0;
  *h = 0;
  if (m_renderer)
    SDL_GetRendererOutputSize(m_renderer, w, h);
  else if (m_window)
    SDL_GetWindowSizeInPixels(m_window, w, h);
}

void Window::Present(SDL_Surface* frame, const std::vector<PixelRect>* damage) {
  // Fetched on every call, since SDL invalidates the surface when the window is resized.
  SDL_Surface* target = SDL_GetWindowSurface(m_window);
  if (!target || !frame) return;
  std::vector<SDL_Rect> rects;
  if (m_presentWhole || !damage) {
    // The frame covers only the viewport, so the bars around it are blacked out here.
    if (m_presentWhole) SDL_FillRect(target, nullptr, SDL_MapRGB(target->format, 0, 0, 0));
    SDL_Rect to{m_viewport.x, m_viewport.y, frame->w, frame->h};
    SDL_BlitSurface(frame, nullptr, target, &to);
    rects.push_back({0, 0, target->w, target->h});
    m_presentWhole = false;
  } else {
    for (const PixelRect& r : *damage) {
      SDL_Rect from{r.x0, r.y0, r.x1 - r.x0, r.y1 - r.y0};
      SDL_Rect to{m_viewport.x + r.x0, m_viewport.y + r.y0, from.w, from.h};
      SDL_BlitSurface(frame, &from, target, &to);
      // SDL_BlitSurface has clipped `to` to what it really copied, so only those pixels are
      // updated.
      rects.push_back(to);
    }
  }
  if (!rects.empty()) SDL_UpdateWindowSurfaceRects(m_window, rects.data(), static_cast<int>(rects.size()));
}

void Window::UpdateViewport() {
  int w = 0, h = 0;
  OutputSize(&w, &h);
  // Set before the early return, so even an unusable size leads to a full repaint later, while the
  // old viewport and Screen size stay.
  m_presentWhole = true;
  if (w <= 0 || h <= 0) return;
  // Largest 16:9 area that fits, centred: bars above and below, or left and right.
  int vw = w, vh = w * 9 / 16;
  // 1600 x 1200 gives a height of 900 with bars of 150 above and below. 2560 x 1080 would need
  // 1440, so the width becomes 1920 with bars of 320 at the sides.
  if (vh > h) {
    vh = h;
    vw = h * 16 / 9;
  }
  m_viewport = {(w - vw) / 2, (h - vh) / 2, vw, vh};
  Screen::SetSize(vw, vh);
}

Vec2 Window::ToScreen(int wx, int wy) const {
  // Mouse events come in window points; the renderer may have more pixels (high DPI).
  int ww = 1, wh = 1, ow = 1, oh = 1;
  SDL_GetWindowSize(m_window, &ww, &wh);
  OutputSize(&ow, &oh);
  const float px = static_cast<float>(wx) * static_cast<float>(ow) / static_cast<float>(ww);
  const float py = static_cast<float>(wy) * static_cast<float>(oh) / static_cast<float>(wh);
  // Flips y: in a 1280 x 720 window with 2560 x 1440 pixels, wy 180 becomes py 360 and then y
  // 1080. Points over the bars are not clamped and land outside the game area.
  return {px - static_cast<float>(m_viewport.x),
          static_cast<float>(m_viewport.h) - (py - static_cast<float>(m_viewport.y))};
}

void Window::ApplyViewport() {
  // In software, Present adds the viewport's offset instead.
  if (!m_renderer) return;
  const SDL_Rect r{m_viewport.x, m_viewport.y, m_viewport.w, m_viewport.h};
  SDL_RenderSetViewport(m_renderer, &r);
}

void Window::Resize(int width, int height, bool fullScreen) {
  SDL_SetWindowFullscreen(m_window, fullScreen ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0);
  // Comes after fullscreen is left, so the size applies to the plain window; in fullscreen, width
  // and height are ignored.
  if (!fullScreen) SDL_SetWindowSize(m_window, width, height);
  UpdateViewport();
}

void Window::ToggleFullscreen() {
  const bool full = (SDL_GetWindowFlags(m_window) & SDL_WINDOW_FULLSCREEN_DESKTOP) != 0;
  SDL_SetWindowFullscreen(m_window, full ? 0 : SDL_WINDOW_FULLSCREEN_DESKTOP);
  UpdateViewport();
}

bool Window::PumpEvents(InputState& input) {
  SDL_Event e;
  bool open = true;
  // Runs until the queue is empty, even after SDL_QUIT.
  while (SDL_PollEvent(&e)) {
    switch (e.type) {
      case SDL_QUIT:
        open = false;
        break;
      case SDL_WINDOWEVENT:
        if (e.window.event == SDL_WINDOWEVENT_SIZE_CHANGED) UpdateViewport();
        if (e.window.event == SDL_WINDOWEVENT_EXPOSED) m_presentWhole = true;
        break;
      case SDL_MOUSEBUTTONDOWN:
        // SDL also sends touches as mouse events under this id. The finger cases below handle
        // them, so taking both would press twice.
        if (e.button.button == SDL_BUTTON_LEFT && e.button.which != SDL_TOUCH_MOUSEID)
          input.Push({InputEvent::Kind::PointerDown, ToScreen(e.button.x, e.button.y)});
        break;
      case SDL_MOUSEBUTTONUP:
        if (e.button.button == SDL_BUTTON_LEFT && e.button.which != SDL_TOUCH_MOUSEID)
          input.Push({InputEvent::Kind::PointerUp, ToScreen(e.button.x, e.button.y)});
        break;
      case SDL_MOUSEMOTION:
        if (e.motion.which != SDL_TOUCH_MOUSEID)
          input.Push({InputEvent::Kind::PointerMove, ToScreen(e.motion.x, e.motion.y)});
        break;
      case SDL_FINGERDOWN:
      case SDL_FINGERUP:
      case SDL_FINGERMOTION: {
        int ww = 1, wh = 1;
        SDL_GetWindowSize(m_window, &ww, &wh);
        // Finger positions run from 0 to 1 across the window, while ToScreen expects window
        // points: 0.5 of 1280 becomes 640.
        const Vec2 p = ToScreen(static_cast<int>(e.tfinger.x * static_cast<float>(ww)),
                                static_cast<int>(e.tfinger.y * static_cast<float>(wh)));
        const auto kind = e.type == SDL_FINGERDOWN ? InputEvent::Kind::PointerDown
                          : e.type == SDL_FINGERUP ? InputEvent::Kind::PointerUp
                                                   : InputEvent::Kind::PointerMove;
        input.Push({kind, p});
        break;
      }
      case SDL_TEXTINPUT:
        if (TextEntry::active()) TextEntry::Type(e.text.text);
        break;
      case SDL_KEYDOWN:
      case SDL_KEYUP: {
        const bool down = e.type == SDL_KEYDOWN;
        if (down && TextEntry::active() && e.key.keysym.sym == SDLK_BACKSPACE) {
          TextEntry::Push({TextEntryEvent::Kind::Backspace, {}});
          break;
        }
        // Alt+Enter is let through, so it still toggles fullscreen while text is being typed.
        if (down && TextEntry::active() && e.key.keysym.sym == SDLK_RETURN && !(e.key.keysym.mod & KMOD_ALT)) {
          TextEntry::Push({TextEntryEvent::Kind::Submit, {}});
          break;
        }
        const auto kind = down ? InputEvent::Kind::KeyDown : InputEvent::Kind::KeyUp;
        const SDL_Keycode k = e.key.keysym.sym;
        // Repeats are left out, or holding the key would flip the window back and forth.
        if (down && !e.key.repeat && (k == SDLK_F11 || (k == SDLK_RETURN && (e.key.keysym.mod & KMOD_ALT)))) {
          ToggleFullscreen();
          break;
        }
        // Android's back button arrives as SDLK_AC_BACK and acts as Escape.
        if (k == SDLK_ESCAPE || k == SDLK_AC_BACK)
          input.Push({kind, {}, KeyCode::Escape});
        else if (k == SDLK_SPACE)
          input.Push({kind, {}, KeyCode::Space});
        else if (k == SDLK_RETURN)
          input.Push({kind, {}, KeyCode::Return});
        else if (k == SDLK_LEFT)
          input.Push({kind, {}, KeyCode::Left});
        else if (k == SDLK_RIGHT)
          input.Push({kind, {}, KeyCode::Right});
        else if (k == SDLK_UP)
          input.Push({kind, {}, KeyCode::Up});
        else if (k == SDLK_DOWN)
          input.Push({kind, {}, KeyCode::Down});
        break;
      }
      default:
        break;
    }
  }
  return open;
}

}  // namespace eng
