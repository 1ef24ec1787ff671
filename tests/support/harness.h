#pragma once
// In-process scene tests: a headless runtime wired as the game is, with its own data folder.
//
//   tav::test::Harness h;
//   h.LoadScene("LevelGame");
//   h.Press(200, 500); h.Seconds(0.2); h.Move(100, 560); h.Release();
//   h.Seconds(3);
//   EXPECT_EQ(h.Label("UI/ArrowCount"), "4");
#include <filesystem>
#include <string>
#include <string_view>

#include "app/app.h"
#include "platform/core/engine.h"

namespace tav::test {

/// A fresh temporary folder, removed when the object goes.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  [[nodiscard]] const std::filesystem::path& path() const { return m_path; }

 private:
  std::filesystem::path m_path;
};

class Harness {
 public:
  /// `dataDir` empty: a temporary folder of its own.
  explicit Harness(std::filesystem::path dataDir = {});
  ~Harness();

  [[nodiscard]] app::Runtime& runtime() { return *m_runtime; }
  [[nodiscard]] eng::Engine& engine() { return m_runtime->engine(); }
  [[nodiscard]] const std::filesystem::path& dataDir() const { return m_dataDir; }

  /// Loads a scene at once, as the only scene. False when it failed.
  bool LoadScene(std::string_view name);
  void Frames(int n);
  /// Runs frames until `seconds` more game seconds have passed.
  void Seconds(double seconds);
  /// Runs frames until pred() holds or `maxSeconds` pass; answers pred().
  bool RunUntil(const std::function<bool()>& pred, double maxSeconds = 10.0);

  // Pointer at reference-screen pixels (1280 x 720, origin top left); takes effect next frame.
  void Press(float x, float y);
  void Move(float x, float y);
  void Release();
  /// Press, drag in `steps` frames to the end point, release.
  void Drag(float x0, float y0, float x1, float y1, int steps = 10);
  void Back();

  [[nodiscard]] eng::GameObject* Find(std::string_view path) const;
  /// The "text" a component describes on the object (a label), or "" when none.
  [[nodiscard]] std::string Label(std::string_view path) const;

 private:
  std::unique_ptr<TempDir> m_temp;
  std::filesystem::path m_dataDir;
  std::unique_ptr<app::Runtime> m_runtime;
};

}  // namespace tav::test
