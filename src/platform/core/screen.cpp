/*
 * Keeps one shared set of screen values behind the static accessors and passes resolution requests
 * to the current engine's handler when one is set.
 */
#include "platform/core/screen.h"

#include <functional>

#include "platform/core/engine.h"

namespace eng {
namespace {
struct ScreenState {
  int width = 1280, height = 720;
  bool fullScreen = false;
  int sleep = 0;
  Platform platform = Platform::LinuxDesktop;
};
ScreenState& S() {
  static ScreenState s;
  return s;
}
}  // namespace

int Screen::width() { return S().width; }
int Screen::height() { return S().height; }
bool Screen::fullScreen() { return S().fullScreen; }
void Screen::SetResolution(int w, int h, bool full) {
  // A request such as 0 by 720 is dropped whole, leaving the full-screen flag unchanged too.
  if (w <= 0 || h <= 0) return;
  S().fullScreen = full;
  // With a handler, the stored size changes only once SetSize is called.
  if (Engine* e = Engine::current(); e && e->onResolutionRequest) {
    e->onResolutionRequest(w, h, full);
  } else {
    SetSize(w, h);
  }
}
void Screen::sleepTimeout(int seconds) { S().sleep = seconds; }
int Screen::sleepTimeout() { return S().sleep; }
Platform Screen::platform() { return S().platform; }
void Screen::SetSize(int w, int h) {
  S().width = w;
  S().height = h;
}
void Screen::SetPlatform(Platform p) { S().platform = p; }

}  // namespace eng
