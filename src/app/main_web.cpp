// The game in a browser page: the data folder lives in IndexedDB, the browser runs the frame
// loop (one frame per animation frame), and the page reads a few figures back (web/index.html).
#include <emscripten.h>

#include <chrono>
#include <cstdio>
#include <memory>
#include <string>

#include "app/app.h"
#include "platform/core/log.h"
#include "platform/services/services.h"
#include "promo/service_settings.h"

namespace {

constexpr const char* kDataDir = "/data";

// Mounts the data folder on IndexedDB and reads back what an earlier visit stored. Every fsync
// under it (SQLite's, at each commit: the settings store, the outbox) writes the folder back,
// one write at a time, and so do hiding and leaving the page; Module.tavrinData counts them.
// clang-format off
EM_JS(void, tavrin_web_mount, (const char* dir), {
  const path = UTF8ToString(dir);
  FS.mkdirTree(path);
  FS.mount(IDBFS, {}, path);
  const state = Module.tavrinData = {ready: false, syncing: false, again: false, syncs: 0, failures: 0};
  state.sync = function() {
    if (!state.ready) return;
    if (state.syncing) {
      state.again = true;
      return;
    }
    state.syncing = true;
    FS.syncfs(false, function(err) {
      state.syncing = false;
      if (err) {
        state.failures++;
        console.error("tavrin: saving to IndexedDB failed: " + err);
      } else {
        state.syncs++;
      }
      if (state.again) {
        state.again = false;
        state.sync();
      }
    });
  };
  const ops = MEMFS.ops_table.file.stream;
  const fsync = ops.fsync;
  ops.fsync = function(stream) {
    if (stream.path && stream.path.startsWith(path + "/")) state.sync();
    return fsync ? fsync(stream) : 0;
  };
  addEventListener("pagehide", function() { state.sync(); });
  document.addEventListener("visibilitychange", function() {
    if (document.visibilityState === "hidden") state.sync();
  });
  FS.syncfs(true, function(err) {
    if (err) console.error("tavrin: reading the saved game from IndexedDB failed: " + err);
    state.ready = true;
  });
});

EM_JS(int, tavrin_web_data_ready, (), { return Module.tavrinData.ready ? 1 : 0; });

EM_JS(void, tavrin_web_report, (double meanMs, double worstMs, double frames), {
  Module.tavrinFrames = {meanMs: meanMs, worstMs: worstMs, frames: frames};
  if (Module.onTavrinFrames) Module.onTavrinFrames(Module.tavrinFrames);
});

EM_JS(void, tavrin_web_ended, (int status), {
  Module.tavrinEnded = status;
  if (Module.onTavrinEnded) Module.onTavrinEnded(status);
});
// clang-format on

struct WebGame {
  tav::app::Options options;
  std::unique_ptr<tav::app::Runtime> runtime;
  std::string dump;
  // Frame times of the game's own work, for the page's readout.
  double sumMs = 0, worstMs = 0;
  int frames = 0;
};

WebGame g_game;

void End(int status) {
  if (g_game.runtime) g_game.runtime->Shutdown();
  eng::Services::Reset();
  g_game.runtime.reset();
  emscripten_cancel_main_loop();
  EM_ASM({ Module.tavrinData.sync(); });
  tavrin_web_ended(status);
}

bool StartGame() {
  g_game.runtime = std::make_unique<tav::app::Runtime>(g_game.options);
  eng::Services::InstallDefaults(tav::MakeServiceSettings());
  if (g_game.runtime->engine().quitRequested()) {
    std::fprintf(stderr, "tavrin: the canvas could not be set up (see the log)\n");
    return false;
  }
  if (!g_game.runtime->Start(std::nullopt)) {
    std::fprintf(stderr, "tavrin: the first scene could not be loaded (see the log)\n");
    return false;
  }
  return true;
}

void Frame() {
  if (!g_game.runtime) {
    if (!tavrin_web_data_ready()) return;  // IndexedDB still answering
    if (!StartGame()) {
      End(1);
      return;
    }
  }
  const double before = emscripten_get_now();
  g_game.runtime->Frame();
  const double ms = emscripten_get_now() - before;
  g_game.sumMs += ms;
  g_game.worstMs = std::max(g_game.worstMs, ms);
  if (++g_game.frames % 60 == 0) tavrin_web_report(g_game.sumMs / g_game.frames, g_game.worstMs, g_game.frames);
  if (g_game.runtime->engine().quitRequested()) End(0);
}

}  // namespace

// The scenes and objects as the native --dump writes them, for the page and its tests.
extern "C" EMSCRIPTEN_KEEPALIVE const char* tavrin_web_dump() {
  g_game.dump = g_game.runtime ? g_game.runtime->DumpJson() : std::string("{}");
  return g_game.dump.c_str();
}

int main(int argc, char** argv) {
  std::string error;
  auto options = tav::app::ParseOptions(argc, argv, &error);
  if (!options) {
    std::fprintf(stderr, "tavrin: %s\n", error.c_str());
    return 2;
  }
  g_game.options = *options;
  g_game.options.dataDir = kDataDir;
  tavrin_web_mount(kDataDir);
  // The browser calls Frame once per animation frame; main returns and the page keeps running.
  emscripten_set_main_loop(Frame, 0, false);
  return 0;
}
