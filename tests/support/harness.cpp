/*
 * Runs the game's runtime headless inside the test process and steps it frame by frame, so a test
 * decides exactly how far time goes. Pointer and key calls are only handed to the runtime; a frame
 * has to run before they show, which is why Drag puts one after every step. Waiting goes by the
 * engine's unscaledTime, not the wall clock.
 */
#include "support/harness.h"

#include <unistd.h>

#include <atomic>
#include <cstdlib>

#include <nlohmann/json.hpp>

#include "platform/core/game_object.h"
#include "platform/core/launch.h"

namespace tav::test {

TempDir::TempDir() {
  static std::atomic<int> counter{0};
  // Process id plus counter keeps parallel test processes, and several folders in one process,
  // apart.
  m_path = std::filesystem::temp_directory_path() /
           ("tavrin-test-" + std::to_string(::getpid()) + "-" + std::to_string(counter++));
  std::filesystem::remove_all(m_path);
  std::filesystem::create_directories(m_path);
}

TempDir::~TempDir() {
  std::error_code ec;
  // The error_code form reports failure without throwing, which a destructor must not do.
  std::filesystem::remove_all(m_path, ec);
}

Harness::Harness(std::filesystem::path dataDir) {
  if (dataDir.empty()) {
    m_temp = std::make_unique<TempDir>();
    dataDir = m_temp->path();
  }
  m_dataDir = dataDir;
  // Set before the runtime is created, so SDL finds the dummy drivers when it starts.
  setenv("SDL_VIDEODRIVER", "dummy", 1);
  setenv("SDL_AUDIODRIVER", "dummy", 1);
  eng::Launch::Clear();
  app::Options o;
  o.headless = true;
  o.dataDir = m_dataDir;
  m_runtime = std::make_unique<app::Runtime>(o);
}

// The runtime goes while its temporary folder still exists.
Harness::~Harness() { m_runtime.reset(); }

bool Harness::LoadScene(std::string_view name) { return engine().LoadSceneNow(name, eng::LoadSceneMode::Single); }

void Harness::Frames(int n) {
  for (int i = 0; i < n; ++i) m_runtime->Frame();
}

void Harness::Seconds(double seconds) {
  // The small slack keeps rounding in the summed frame times from costing an extra frame.
  const double until = engine().time().unscaledTime + seconds - 1e-9;
  int guard = 0;
  while (engine().time().unscaledTime < until && guard++ < 1000000) m_runtime->Frame();
}

bool Harness::RunUntil(const std::function<bool()>& pred, double maxSeconds) {
  const double until = engine().time().unscaledTime + maxSeconds;
  while (!pred()) {
    if (engine().time().unscaledTime >= until) return false;
    m_runtime->Frame();
  }
  return true;
}

void Harness::Press(float x, float y) { m_runtime->Press(x, y); }
void Harness::Move(float x, float y) { m_runtime->Move(x, y); }
void Harness::Release() { m_runtime->Release(); }
void Harness::Back() { m_runtime->Back(); }

void Harness::Drag(float x0, float y0, float x1, float y1, int steps) {
  Press(x0, y0);
  Frames(1);
  for (int i = 1; i <= steps; ++i) {
    // Runs from 1/steps to exactly 1: dragging x from 200 to 100 in 10 steps moves to 190 first
    // and 100 last.
    const float t = static_cast<float>(i) / static_cast<float>(steps);
    Move(x0 + (x1 - x0) * t, y0 + (y1 - y0) * t);
    Frames(1);
  }
  Release();
  Frames(1);
}

eng::GameObject* Harness::Find(std::string_view path) const { return eng::GameObject::Find(path); }

std::string Harness::Label(std::string_view path) const {
  eng::GameObject* go = Find(path);
  if (!go) return {};
  nlohmann::json j;
  for (auto& c : go->components()) c->Describe(j);
  return j.contains("text") && j["text"].is_string() ? j["text"].get<std::string>() : std::string{};
}

}  // namespace tav::test
