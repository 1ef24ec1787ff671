// What the player sees of a level stage, read from headless screenshots of the real binary: the
// wind shown on a windy stage and not on a calm one, and the ground down to the bottom edge at
// other window sizes.
#include <gtest/gtest.h>

#include <SDL2/SDL_image.h>
#include <sys/wait.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/core/resources.h"
#include "platform/render/picture.h"
#include "support/harness.h"

namespace tav::test {
namespace {

struct Rgb {
  int r, g, b;
};

class Shot {
 public:
  explicit Shot(const std::filesystem::path& png) {
    if (SDL_Surface* raw = IMG_Load(png.c_str())) {
      m_s = SDL_ConvertSurfaceFormat(raw, SDL_PIXELFORMAT_ARGB8888, 0);
      SDL_FreeSurface(raw);
    }
  }
  ~Shot() { SDL_FreeSurface(m_s); }
  Shot(const Shot&) = delete;
  Shot& operator=(const Shot&) = delete;

  [[nodiscard]] bool ok() const { return m_s != nullptr; }
  [[nodiscard]] int w() const { return m_s->w; }
  [[nodiscard]] int h() const { return m_s->h; }
  [[nodiscard]] Rgb at(int x, int y) const {
    const uint32_t p =
        *reinterpret_cast<const uint32_t*>(static_cast<const uint8_t*>(m_s->pixels) + y * m_s->pitch + x * 4);
    return {static_cast<int>((p >> 16) & 255), static_cast<int>((p >> 8) & 255), static_cast<int>(p & 255)};
  }
  [[nodiscard]] int Count(int x0, int y0, int x1, int y1, const std::function<bool(Rgb)>& pred) const {
    int n = 0;
    for (int y = y0; y < y1; ++y)
      for (int x = x0; x < x1; ++x) n += pred(at(x, y)) ? 1 : 0;
    return n;
  }

 private:
  SDL_Surface* m_s = nullptr;
};

// One headless run of the stage, its last frame written to `png`. Runs with the same `data`
// name share their progress.
void Capture(int stage, const std::string& size, const std::filesystem::path& png, const TempDir& dir,
             double seconds = 1, const std::string& data = "") {
  const std::string folder = data.empty() ? "data-" + std::to_string(stage) + "-" + size : data;
  const std::string cmd = std::string(TAVRIN_BINARY) + " --headless --data-dir " + (dir.path() / folder).string() +
                          " --scene LevelGame --stage " + std::to_string(stage) + " --size " + size + " --seconds " +
                          std::to_string(seconds) + " --screenshot " + png.string() + " >/dev/null 2>&1";
  const int rc = std::system(cmd.c_str());
  ASSERT_TRUE(WIFEXITED(rc) && WEXITSTATUS(rc) == 0) << cmd;
}

TEST(LevelLooks, TheWindsockStandsOnAWindyStageOnly) {
  TempDir dir;
  struct Case {
    int stage;
    bool windy;
  };
  for (const Case c : {Case{7, true}, Case{5, true}, Case{1, false}}) {
    const auto png = dir.path() / ("wind-" + std::to_string(c.stage) + ".png");
    Capture(c.stage, "1280x720", png, dir);
    Shot shot(png);
    ASSERT_TRUE(shot.ok());
    // The sock's red stripes and yellow ring by its mast, under the arrow counter.
    const int red = shot.Count(90, 100, 180, 170, [](Rgb p) { return p.r > 200 && p.g < 110 && p.b < 110; });
    const int ring = shot.Count(150, 100, 185, 170, [](Rgb p) { return p.r > 220 && p.g > 180 && p.b < 110; });
    EXPECT_EQ(red > 20 && ring > 10, c.windy) << "stage " << c.stage << ": red " << red << ", ring " << ring;
  }
}

TEST(LevelLooks, TheGroundReachesTheBottomEdgeAtEveryWindowSize) {
  TempDir dir;
  for (const char* size : {"1280x720", "1000x720", "1280x1000"}) {
    const auto png = dir.path() / (std::string("ground-") + size + ".png");
    Capture(1, size, png, dir);
    Shot shot(png);
    ASSERT_TRUE(shot.ok());
    // The deep soil's brown on the last rows, edge to edge.
    const auto soil = [](Rgb p) { return std::abs(p.r - 0x8E) + std::abs(p.g - 0x5A) + std::abs(p.b - 0x2B) < 40; };
    const int rows = 3;
    const int brown = shot.Count(0, shot.h() - rows, shot.w(), shot.h(), soil);
    EXPECT_GE(brown, shot.w() * rows * 95 / 100) << size;
  }
}

// The top bar sits inside the screen at every shape of it: the arrow counter's dark plate in
// the top-left corner, the pause button's blue in the top-right one.
TEST(LevelLooks, TheTopBarStaysOnScreenAtEveryWindowSize) {
  TempDir dir;
  for (const char* size : {"1000x720", "1280x720", "1280x1000", "1600x720"}) {
    const auto png = dir.path() / (std::string("bar-") + size + ".png");
    Capture(1, size, png, dir);
    Shot shot(png);
    ASSERT_TRUE(shot.ok());
    const auto near = [](Rgb p, int r, int g, int b) {
      return std::abs(p.r - r) + std::abs(p.g - g) + std::abs(p.b - b) < 30;
    };
    const int plate =
        shot.Count(0, 0, 130, 90, [&](Rgb p) { return near(p, 0x2A, 0x27, 0x44) || near(p, 0x3D, 0x3A, 0x5C); });
    const int pause = shot.Count(shot.w() - 110, 0, shot.w(), 110,
                                 [&](Rgb p) { return near(p, 0x25, 0x74, 0xBF) || near(p, 0x3D, 0xA5, 0xF4); });
    EXPECT_GT(plate, 2000) << size;
    EXPECT_GT(pause, 1500) << size;
  }
}

// The hint on the health bar appears once the drain shows, and never again for that player.
TEST(LevelLooks, TheHealthHintShowsOnceAPlayer) {
  TempDir dir;
  const auto cream = [](Rgb p) { return std::abs(p.r - 0xFF) + std::abs(p.g - 0xF6) + std::abs(p.b - 0xD8) < 12; };
  // Under the captive of the first stage.
  const auto bubble = [&](const Shot& shot) { return shot.Count(760, 500, 1180, 600, cream); };
  struct Case {
    double seconds;
    bool shown;
  };
  // Too early, then due (kept as seen), then the same player again.
  for (const Case c : {Case{1.5, false}, Case{4.5, true}, Case{4.5, false}}) {
    const auto png = dir.path() / ("hint-" + std::to_string(c.seconds) + ".png");
    Capture(1, "1280x720", png, dir, c.seconds, "one-player");
    Shot shot(png);
    ASSERT_TRUE(shot.ok());
    EXPECT_EQ(bubble(shot) > 8000, c.shown) << c.seconds << " s: " << bubble(shot);
  }
}

// Every label of the level game, its stages and the message box speaks in the one display font
// (Latin and Hangul), in its two weights.
TEST(LevelLooks, EveryLabelUsesTheDisplayFont) {
  std::vector<std::string> files = {"scenes/LevelGame.json", "templates/MsgBoxPanel.json"};
  for (int i = 1; i <= 10; ++i) files.push_back("scenes/Lv " + std::to_string(i) + ".json");
  const std::function<void(const nlohmann::json&, const std::string&)> walk = [&](const nlohmann::json& j,
                                                                                  const std::string& where) {
    if (j.is_object()) {
      if (auto it = j.find("font"); it != j.end()) {
        EXPECT_TRUE(*it == "NanumSquareRound ExtraBold" || *it == "NanumSquareRound Bold") << where << ": " << *it;
      }
      for (const auto& [k, v] : j.items()) walk(v, where);
    } else if (j.is_array()) {
      for (const auto& v : j) walk(v, where);
    }
  };
  for (const std::string& file : files) {
    const auto text = eng::Resources::ReadText(file);
    ASSERT_TRUE(text) << file;
    walk(nlohmann::json::parse(*text), file);
  }
}

// Every captive look faints in its own hair: a look without its fainted head kept the normal one
// to the end.
TEST(CaptiveLooksTest, EveryLookHasAFaintedHeadOfItsOwn) {
  eng::Engine engine;
  std::vector<std::string> heads;
  for (const char* name : {"Captive", "Captive2", "Captive3", "Captive4"}) {
    SCOPED_TRACE(name);
    std::ifstream in(eng::Resources::Root() / "templates" / (std::string(name) + ".json"));
    ASSERT_TRUE(in);
    const auto tpl = nlohmann::json::parse(in);
    std::string head;
    for (const auto& c : tpl.at("components"))
      if (c.value("type", "") == "LevelCaptiveFaint") head = c.value("headFaint", "characters/captive_head_faint");
    ASSERT_FALSE(head.empty()) << "no LevelCaptiveFaint";
    EXPECT_TRUE(eng::Picture::Find(head)) << head;
    heads.push_back(head);
  }
  std::sort(heads.begin(), heads.end());
  EXPECT_EQ(std::unique(heads.begin(), heads.end()), heads.end()) << "two looks share a fainted head";
}

}  // namespace
}  // namespace tav::test
