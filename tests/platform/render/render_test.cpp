#include <SDL.h>
#include <SDL_image.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/core/component_registry.h"
#include "platform/core/engine.h"
#include "platform/core/screen.h"
#include "platform/render/camera.h"
#include "platform/render/canvas.h"
#include "platform/render/font_lookup.h"
#include "platform/render/picture.h"
#include "platform/render/render_system.h"
#include "platform/render/sprite_renderer.h"
#include "platform/ui/label.h"
#include "platform/ui/widget.h"
#include "support/harness.h"

namespace {

using eng::Vec2;

void ExpectNear(Vec2 a, Vec2 b, float tol = 1e-3f) {
  EXPECT_NEAR(a.x, b.x, tol);
  EXPECT_NEAR(a.y, b.y, tol);
}

TEST(RenderCamera, ConvertsBetweenWorldViewportAndScreenBothWays) {
  eng::Engine engine;
  engine.CreateScene("Test");
  eng::Screen::SetSize(1280, 720);
  auto* go = eng::GameObject::Create("Main Camera");
  go->transform().position({2, 1});
  auto* cam = go->AddComponent<eng::Camera>();
  struct Case {
    Vec2 world, viewport, screen;
  } cases[] = {
      {{2, 1}, {0.5f, 0.5f}, {640, 360}},
      {{10, 5.5f}, {1, 1}, {1280, 720}},
      {{-6, -3.5f}, {0, 0}, {0, 0}},
      {{4, 1}, {0.625f, 0.5f}, {800, 360}},
  };
  for (const Case& c : cases) {
    ExpectNear(cam->WorldToViewportPoint(c.world), c.viewport);
    ExpectNear(cam->ViewportToWorldPoint(c.viewport), c.world);
    ExpectNear(cam->WorldToScreenPoint(c.world), c.screen, 1e-2f);
    ExpectNear(cam->ScreenToWorldPoint(c.screen), c.world);
  }
  EXPECT_EQ(eng::Camera::main(), cam);
  // Interface units: origin at the centre, 1280 x 720, whatever the pixel size of the screen.
  eng::Screen::SetSize(1920, 1080);
  ExpectNear(eng::ui::ScreenToInterface({0, 0}), {-640, -360});
  ExpectNear(eng::ui::ScreenToInterface({1920, 1080}), {640, 360});
  ExpectNear(eng::ui::InterfaceToScreen({320, -180}), {1440, 270}, 1e-2f);
  eng::Screen::SetSize(1280, 720);
}

TEST(RenderPicture, ReadsSizeSliceAndPivotFromTheArt) {
  auto panel = eng::Picture::Find("ui/panel");
  ASSERT_TRUE(panel);
  EXPECT_EQ(panel->size(), (Vec2{128, 128}));
  EXPECT_TRUE(panel->hasSlice());
  EXPECT_FLOAT_EQ(panel->slice().l, 32);
  EXPECT_FLOAT_EQ(panel->slice().b, 32);
  auto arrow = eng::Picture::Find("stage/arrow");
  ASSERT_TRUE(arrow);
  EXPECT_EQ(arrow->pivot(), (Vec2{1, 0.5f}));
  EXPECT_FALSE(arrow->hasSlice());
  EXPECT_FALSE(eng::Picture::Find("ui/no_such_picture"));
  std::string error;
  EXPECT_FALSE(eng::Picture::LoadFile("/nonexistent/promo.png", &error));
  EXPECT_NE(error.find("/nonexistent/promo.png"), std::string::npos);
}

// Bitmaps are judged by their header before a pixel is decoded: a small file that declares a
// huge picture is refused by the size it declares, and bytes of no known kind are refused too.
TEST(RenderPicture, BitmapsAreJudgedByTheirHeaderFirst) {
  const std::string corpus = std::string(TAVRIN_TEST_DATA) + "/../fuzz/corpus/picture/";
  struct Case {
    const char* file;
    const char* says;  // empty: loads
  };
  const Case cases[] = {
      {"small.png", ""},
      {"small.bmp", ""},
      {"huge-header.png", "15000 x 15000 pixels"},
      {"page.html", "not a PNG, JPEG or BMP picture"},
      {"gif-frame-larger-than-screen.gif", "not a PNG, JPEG or BMP picture"},
  };
  for (const Case& c : cases) {
    std::string error;
    const auto picture = eng::Picture::LoadFile(corpus + c.file, &error);
    if (*c.says == 0) {
      EXPECT_TRUE(picture) << c.file << ": " << error;
    } else {
      EXPECT_FALSE(picture) << c.file;
      EXPECT_NE(error.find(c.says), std::string::npos) << c.file << ": " << error;
    }
  }
}

TEST(RenderText, PrintedSizeFollowsTheText) {
  eng::TextStyle s;
  s.size = 24;
  const Vec2 one = eng::Text::Measure("Gold", s);
  const Vec2 two = eng::Text::Measure("Gold 12,345", s);
  EXPECT_GT(one.x, 10);
  EXPECT_GT(two.x, one.x);
  EXPECT_FLOAT_EQ(two.y, one.y);
  const Vec2 lines = eng::Text::Measure("Gold\nGold", s);
  EXPECT_FLOAT_EQ(lines.x, one.x);
  EXPECT_NEAR(lines.y, 2 * one.y, 1);
  // Hangul comes from the fallback font and still has a width.
  EXPECT_GT(eng::Text::Measure("안녕하세요", s).x, 4 * 12);
  s.outline = 2;
  EXPECT_FLOAT_EQ(eng::Text::Measure("Gold", s).x, one.x + 4);
}

struct VisibilityProbe : eng::Component {
  ENG_COMPONENT(VisibilityProbe)
 public:
  int visible = 0, invisible = 0;
  void OnBecameVisible() override { ++visible; }
  void OnBecameInvisible() override { ++invisible; }
};
ENG_REGISTER_COMPONENT(VisibilityProbe);

TEST(RenderCulling, ReportsWhenASpriteLeavesEveryCamera) {
  tav::test::Harness h;
  h.engine().CreateScene("Culling");
  auto* cam = eng::GameObject::Create("Main Camera");
  cam->AddComponent<eng::Camera>();
  auto* go = eng::GameObject::Create("Cloud");
  go->AddComponent<eng::SpriteRenderer>()->sprite("stage/cloud_1");
  auto* probe = go->AddComponent<VisibilityProbe>();
  h.Frames(1);
  EXPECT_EQ(probe->visible, 1);
  go->transform().position({7.5f, 0});  // still partly inside the 16-unit-wide view
  h.Frames(1);
  EXPECT_EQ(probe->invisible, 0);
  go->transform().position({-12, 0});
  h.Frames(2);
  EXPECT_EQ(probe->invisible, 1);
  EXPECT_FALSE(go->GetComponent<eng::SpriteRenderer>()->isVisible());
}

uint32_t PixelAt(SDL_Surface* s, int x, int y) {
  return *reinterpret_cast<const uint32_t*>(static_cast<const uint8_t*>(s->pixels) + y * s->pitch + x * 4);
}

void ExpectColour(SDL_Surface* s, int x, int y, uint32_t rgb) {
  const uint32_t p = PixelAt(s, x, y);
  const int dr = static_cast<int>((p >> 16) & 255) - static_cast<int>((rgb >> 16) & 255);
  const int dg = static_cast<int>((p >> 8) & 255) - static_cast<int>((rgb >> 8) & 255);
  const int db = static_cast<int>(p & 255) - static_cast<int>(rgb & 255);
  EXPECT_LE(std::abs(dr) + std::abs(dg) + std::abs(db), 24)
      << "at " << x << "," << y << std::hex << " got " << p << " want " << rgb;
}

TEST(RenderScreenshot, GalleryShowsItsWidgetsInTheirColours) {
  tav::test::Harness h;
  ASSERT_TRUE(h.LoadScene("UiGallery"));
  h.Frames(3);
  auto* rs = h.engine().GetSystem<eng::RenderSystem>();
  ASSERT_NE(rs, nullptr);
  const auto file = h.dataDir() / "gallery.png";
  ASSERT_TRUE(rs->SaveScreenshot(file.string()));
  SDL_Surface* raw = IMG_Load(file.string().c_str());
  ASSERT_NE(raw, nullptr);
  SDL_Surface* s = SDL_ConvertSurfaceFormat(raw, SDL_PIXELFORMAT_ARGB8888, 0);
  SDL_FreeSurface(raw);
  ASSERT_EQ(s->w, 1280);
  ASSERT_EQ(s->h, 720);
  ExpectColour(s, 100, 230, 0x5BC23C);  // the primary button's body
  ExpectColour(s, 60, 420, 0xFFF4DC);   // the light panel
  ExpectColour(s, 700, 440, 0x3D3A5C);  // the dark scroll panel
  ExpectColour(s, 760, 240, 0x3DA5F4);  // stage slot 1
  ExpectColour(s, 640, 690, 0x8ED275);  // far hills of the stage camera
  ExpectColour(s, 1240, 40, 0x4CBDF0);  // sky
  SDL_FreeSurface(s);
}

TEST(RenderText, LabelIsRasterisedAgainOnlyWhenItsTextChanges) {
  tav::test::Harness h;
  ASSERT_TRUE(h.LoadScene("UiGallery"));
  auto* rs = h.engine().GetSystem<eng::RenderSystem>();
  rs->drawEveryFrame(true);
  h.Frames(2);
  const uint64_t settled = rs->canvas()->textRasterCount();
  h.Frames(5);
  EXPECT_EQ(rs->canvas()->textRasterCount(), settled);
  auto* label = h.Find("UI/Clicks")->GetComponent<eng::UILabel>();
  label->color(eng::Color::red);  // a colour change needs no new text image
  h.Frames(2);
  EXPECT_EQ(rs->canvas()->textRasterCount(), settled);
  label->text("Clicks: 99");
  h.Frames(3);
  EXPECT_EQ(rs->canvas()->textRasterCount(), settled + 1);
}

// In a window, a picture seen for the first time is rasterised on a worker: the frames that
// need it are reported incomplete (and not shown) until it is ready, then it draws exactly as a
// picture rasterised at once; a later size of the same picture is made at once.
TEST(RenderCanvas, FirstSightPicturesAreRasterisedInTheBackground) {
  eng::Engine engine;  // the art root
  const auto picture = eng::Picture::Find("stage/windmill_sails");
  ASSERT_TRUE(picture);
  ASSERT_FALSE(picture->rasterisedOnce());
  struct Target {
    SDL_Surface* surface = SDL_CreateRGBSurfaceWithFormat(0, 160, 160, 32, SDL_PIXELFORMAT_ARGB8888);
    SDL_Renderer* renderer = SDL_CreateSoftwareRenderer(surface);
    ~Target() {
      SDL_DestroyRenderer(renderer);
      SDL_FreeSurface(surface);
    }
  };
  const auto draw = [&](eng::Canvas& c, float side) {
    c.BeginFrame(160, 160);
    c.Clear(eng::Color::black);
    eng::Canvas::PictureDraw d;
    d.picture = picture.get();
    d.toPixels.d = -1;
    d.toPixels.ty = 160;
    d.rect = {10, 10, side, side};
    c.DrawPicture(d);
  };
  Target async, sync;
  ASSERT_TRUE(async.renderer && sync.renderer);
  {
    eng::Canvas canvas(async.renderer);
    canvas.RasteriseInBackground(true);
    draw(canvas, 120);
    EXPECT_TRUE(canvas.incomplete());
    for (int i = 0; i < 20000 && canvas.incomplete(); ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
      draw(canvas, 120);
    }
    ASSERT_FALSE(canvas.incomplete()) << "the worker never finished";
    (void)canvas.TakeDamage();
    canvas.Play(nullptr);
    draw(canvas, 90);
    EXPECT_FALSE(canvas.incomplete()) << "a new size of a picture already seen waits for nothing";
  }
  eng::Canvas plain(sync.renderer);
  draw(plain, 120);
  EXPECT_FALSE(plain.incomplete());
  (void)plain.TakeDamage();
  plain.Play(nullptr);
  ASSERT_EQ(async.surface->pitch, sync.surface->pitch);
  EXPECT_EQ(std::memcmp(async.surface->pixels, sync.surface->pixels, static_cast<size_t>(sync.surface->pitch) * 160),
            0);
  bool anyArt = false;
  const auto* px = static_cast<const uint32_t*>(sync.surface->pixels);
  for (int i = 0; i < 160 * 160 && !anyArt; ++i) anyArt = (px[i] & 0xFFFFFF) != 0;
  EXPECT_TRUE(anyArt) << "the picture was drawn";
}

// A steady tint is multiplied into a copy of the picture once it has held for a few frames; the
// copy must look exactly like the picture tinted while drawn.
TEST(RenderCanvas, ASteadyTintIsMultipliedInOnceAndLooksTheSame) {
  eng::Engine engine;
  const auto sky = eng::Picture::Find("stage/sky_background");
  ASSERT_TRUE(sky);
  // Drawn by SDL, and on a known target from the pictures' own pixels (where the tinted copy
  // is made from the plain one's pixels).
  for (const bool known : {false, true}) {
    SDL_Surface* surface = SDL_CreateRGBSurfaceWithFormat(0, 200, 120, 32, SDL_PIXELFORMAT_ARGB8888);
    SDL_Renderer* renderer = SDL_CreateSoftwareRenderer(surface);
    ASSERT_TRUE(renderer);
    eng::Canvas canvas(renderer, known ? surface : nullptr);
    const auto frame = [&] {
      canvas.BeginFrame(200, 120);
      canvas.Clear(eng::Color::black);
      eng::Canvas::PictureDraw d;
      d.picture = sky.get();
      d.toPixels.d = -1;
      d.toPixels.ty = 120;
      d.rect = {0, 0, 200, 120};
      d.tint = {1.0f, 180 / 255.0f, 138 / 255.0f, 1.0f};
      canvas.DrawPicture(d);
      (void)canvas.TakeDamage();
      canvas.Play(nullptr);
    };
    frame();
    const size_t plainOnly = canvas.cachedTextures();
    std::vector<uint8_t> tintedWhileDrawn(static_cast<const uint8_t*>(surface->pixels),
                                          static_cast<const uint8_t*>(surface->pixels) + surface->pitch * 120);
    for (int i = 0; i < 40; ++i) frame();
    EXPECT_EQ(canvas.cachedTextures(), plainOnly + 1) << "the tinted copy was made, known target " << known;
    EXPECT_EQ(std::memcmp(tintedWhileDrawn.data(), surface->pixels, tintedWhileDrawn.size()), 0) << known;
    SDL_DestroyRenderer(renderer);
    SDL_FreeSurface(surface);
  }
}

// Flat art drawn larger than the screen (the soil under the ground) becomes a fill with the
// same pixels as its copy, and keeps no texture; art that is not flat keeps its texture.
TEST(RenderCanvas, FlatArtLargerThanTheScreenIsFilledWithItsColour) {
  eng::Engine engine;
  const auto soil = eng::Picture::Find("stage/ground_fill");
  const auto sky = eng::Picture::Find("stage/sky_background");
  ASSERT_TRUE(soil && sky);
  ASSERT_EQ(soil->uniformColor(), std::optional<uint32_t>(0xFF8E5A2Bu));
  EXPECT_FALSE(sky->uniformColor());
  SDL_Surface* surface = SDL_CreateRGBSurfaceWithFormat(0, 100, 60, 32, SDL_PIXELFORMAT_ARGB8888);
  SDL_Renderer* renderer = SDL_CreateSoftwareRenderer(surface);
  ASSERT_TRUE(renderer);
  struct Case {
    const eng::Picture* picture;
    eng::Rect rect;  // pixels, y up from the bottom edge
    size_t textures;
  } cases[] = {
      {soil.get(), {-50, -40, 300, 200}, 0},  // three screens of soil: a fill
      {soil.get(), {10, 10, 40, 30}, 1},      // smaller than the screen: copied as before
      {sky.get(), {-50, -40, 300, 200}, 1},   // not flat: copied however large
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.picture->name() + " " + std::to_string(c.rect.width));
    eng::Canvas canvas(renderer);
    canvas.BeginFrame(100, 60);
    canvas.Clear(eng::Color::black);
    eng::Canvas::PictureDraw d;
    d.picture = c.picture;
    d.toPixels.d = -1;
    d.toPixels.ty = 60;
    d.rect = c.rect;
    canvas.DrawPicture(d);
    (void)canvas.TakeDamage();
    canvas.Play(nullptr);
    EXPECT_EQ(canvas.cachedTextures(), c.textures);
    if (c.picture != soil.get()) continue;
    // Inside the drawn rectangle the soil's colour, outside it the clear's black.
    for (int y = 0; y < 60; ++y)
      for (int x = 0; x < 100; ++x) {
        const bool inside = x >= c.rect.x && x < c.rect.xMax() && 60 - y > c.rect.y && 60 - y <= c.rect.yMax();
        const uint32_t px = static_cast<const uint32_t*>(surface->pixels)[y * surface->pitch / 4 + x];
        ASSERT_EQ(px, inside ? 0xFF8E5A2Bu : 0xFF000000u) << x << ", " << y;
      }
  }
  SDL_DestroyRenderer(renderer);
  SDL_FreeSurface(surface);
}

// In a window a frame renders new labels only for a few milliseconds and is left incomplete
// past that; later frames render the rest, and the finished picture is the one a canvas that
// renders everything at once draws.
TEST(RenderCanvas, NewTextBeyondTheFramesBudgetWaitsForTheNextFrame) {
  eng::Engine engine;
  constexpr int kLabels = 240;
  std::vector<std::string> texts;
  for (int i = 0; i < kLabels; ++i) texts.push_back("Stage " + std::to_string(i) + " of the bow");
  eng::TextStyle style;
  style.size = 40;
  style.outline = 3;
  struct Target {
    SDL_Surface* surface = SDL_CreateRGBSurfaceWithFormat(0, 320, 200, 32, SDL_PIXELFORMAT_ARGB8888);
    SDL_Renderer* renderer = SDL_CreateSoftwareRenderer(surface);
    ~Target() {
      SDL_DestroyRenderer(renderer);
      SDL_FreeSurface(surface);
    }
  };
  const auto frame = [&](eng::Canvas& c) {
    c.BeginFrame(320, 200);
    c.Clear(eng::Color::black);
    for (int i = 0; i < kLabels; ++i) {
      eng::Canvas::TextDraw d;
      d.owner = static_cast<uint64_t>(i + 1);
      d.text = &texts[static_cast<size_t>(i)];
      d.style = &style;
      d.toPixels.d = -1;
      d.toPixels.ty = 200;
      d.rect = {static_cast<float>(i % 4) * 80, static_cast<float>(i % 5) * 40, 80, 40};
      c.DrawText(d);
    }
    return !c.incomplete();
  };
  Target spread, whole;
  ASSERT_TRUE(spread.renderer && whole.renderer);
  eng::Canvas windowed(spread.renderer);
  windowed.RasteriseInBackground(true);
  EXPECT_FALSE(frame(windowed)) << "a frame rendered every label at once";
  EXPECT_LT(windowed.textRasterCount(), static_cast<uint64_t>(kLabels));
  int frames = 1;
  while (!frame(windowed) && frames < kLabels) ++frames;
  EXPECT_EQ(windowed.textRasterCount(), static_cast<uint64_t>(kLabels)) << "each label rendered once";
  (void)windowed.TakeDamage();
  windowed.Play(nullptr);
  eng::Canvas headless(whole.renderer);
  ASSERT_TRUE(frame(headless));
  (void)headless.TakeDamage();
  headless.Play(nullptr);
  EXPECT_EQ(std::memcmp(spread.surface->pixels, whole.surface->pixels, static_cast<size_t>(whole.surface->pitch) * 200),
            0);
  // Labels already shown never wait: one changing every frame would keep the frame unfinished.
  for (std::string& t : texts) t += "!";
  EXPECT_TRUE(frame(windowed)) << "a changed label waited for a later frame";
  EXPECT_EQ(windowed.textRasterCount(), static_cast<uint64_t>(2 * kLabels));
}

// Fontconfig's set-up may be started ahead on a thread, or not at all, and may be released and
// set up again: the lookup answers the same.
TEST(RenderText, FontLookupAnswersAlikeWhetherPreparedOrNot) {
  const std::string plain = eng::FindFontFile("DejaVu Sans");
  ASSERT_FALSE(plain.empty());
  eng::ReleaseFontLookup();
  eng::PrepareFontLookup();
  eng::PrepareFontLookup();  // a second start is the same set-up
  EXPECT_EQ(eng::FindFontFile("DejaVu Sans"), plain);
  eng::ReleaseFontLookup();
  EXPECT_EQ(eng::FindFontFile("DejaVu Sans"), plain);
  EXPECT_NE(eng::FindFontFile("DejaVu Sans Bold"), plain);
}

}  // namespace

// The backdrop layer follows what changes under it: a cloud drifts under the layer's end while
// a sail above it turns every frame, then the cloud stops and a bird flies over its old places.
// There the damaged pixels start from the layer, which must have been mended as the cloud moved
// away. Every frame is compared with the same operations drawn whole on a second target.
TEST(RenderCanvas, TheBackdropLayerIsMendedWhereSomethingUnderItMoved) {
  constexpr int kW = 320, kH = 180;
  struct Target {
    SDL_Surface* surface = SDL_CreateRGBSurfaceWithFormat(0, kW, kH, 32, SDL_PIXELFORMAT_ARGB8888);
    SDL_Renderer* renderer = SDL_CreateSoftwareRenderer(surface);
    eng::Canvas canvas{renderer, surface};
    ~Target() {
      SDL_DestroyRenderer(renderer);
      SDL_FreeSurface(surface);
    }
  } damaged, whole;
  const auto box = [](eng::Canvas& c, uint64_t owner, float x, float y, float w, float h, eng::Color col) {
    c.SetOwner(owner);
    const eng::Vec2 q[4] = {{x, y}, {x + w, y}, {x + w, y + h}, {x, y + h}};
    c.FillQuad(q, col);
  };
  const auto frame = [&](eng::Canvas& c, int i, bool onlyDamage) {
    c.BeginFrame(kW, kH);
    c.SetOwner(1);
    c.Clear({0.2f, 0.5f, 0.9f, 1});
    const float cloudX = 10 + 2.0f * static_cast<float>(std::min(i, 60));
    box(c, 2, cloudX, 20, 60, 30, {1, 1, 1, 0.8f});
    box(c, 3, 230, 90, 70, 70, {i % 2 ? 0.9f : 0.6f, 0.4f, 0.1f, 1});  // the sail, always changing
    if (i > 70) box(c, 4, 10 + 3.0f * static_cast<float>(i - 70), 25, 12, 12, {0.1f, 0.1f, 0.1f, 1});  // the bird
    const auto damage = c.TakeDamage();
    c.Play(onlyDamage && damage ? &*damage : nullptr);
  };
  int64_t differing = 0;
  for (int i = 0; i < 130; ++i) {
    frame(damaged.canvas, i, true);
    frame(whole.canvas, i, false);
    for (int y = 0; y < kH; ++y)
      differing += std::memcmp(static_cast<const uint8_t*>(damaged.surface->pixels) + y * damaged.surface->pitch,
                               static_cast<const uint8_t*>(whole.surface->pixels) + y * whole.surface->pitch,
                               size_t{4} * kW) != 0;
  }
  EXPECT_EQ(differing, 0) << "rows differing, summed over the frames";
}
