/*
 * Shows locally stored pictures in place of adverts from a network. Banners, full-page adverts and
 * video adverts put their pictures into one shared HouseAdScreen, which holds a list of banners by
 * owner and at most one full-page entry. Whoever draws takes the list from Pictures, and Advance,
 * Close or Clear end the full-page entry, whose end handler tells the owner how it ended. The
 * networks create the adverts only after Initialize has accepted an application id, while
 * HouseVideoAds picks its picture by placement name.
 */
#include "platform/services/house_ads.h"

#include <algorithm>
#include <system_error>

#include "platform/core/log.h"
#include "platform/services/main_thread_post.h"

namespace eng {
namespace fs = std::filesystem;

namespace {

// The final test of ec matters: a failing file_size returns the largest possible value, which
// would pass as greater than 0. The picture's content is not examined.
bool IsUsablePicture(const fs::path& file) {
  std::error_code ec;
  return fs::is_regular_file(file, ec) && fs::file_size(file, ec) > 0 && !ec;
}

std::string MissingPicture(const fs::path& file) {
  return "No house advert to show: picture " + file.string() + " is missing or empty";
}

class HouseBanner final : public BannerView {
 public:
  HouseBanner(std::shared_ptr<HouseAdScreen> screen, fs::path picture, HouseAdPlacement placement)
      : m_screen(std::move(screen)), m_picture(std::move(picture)), m_placement(placement) {}
  // The screen knows the banner only by its address, so the entry must go before that address can
  // be reused.
  ~HouseBanner() override { m_screen->RemoveBanner(this); }

  // The file is checked in the posted step, so neither notice is raised inside this call. Update
  // comes before loaded because a handler may destroy the banner. A later failed load leaves
  // m_loaded set, and a picture already shown stays.
  void Load() override {
    PostWhileAlive(m_life.watch(), [this] {
      if (IsUsablePicture(m_picture)) {
        m_loaded = true;
        Update();
        loaded.Raise();
      } else {
        failed.Raise(MissingPicture(m_picture));
      }
    });
  }
  void Show() override {
    m_visible = true;
    Update();
  }
  void Hide() override {
    m_visible = false;
    Update();
  }
  [[nodiscard]] bool IsVisible() const override { return m_visible; }

 private:
  // A banner that never loaded stays an empty view: nothing to draw.
  void Update() { m_screen->SetBanner(this, m_placement, m_picture, m_visible && m_loaded); }

  std::shared_ptr<HouseAdScreen> m_screen;
  fs::path m_picture;
  HouseAdPlacement m_placement;
  bool m_loaded = false;
  bool m_visible = false;
  LifeToken m_life;
};

class HouseFullPage final : public FullPageAd {
 public:
  HouseFullPage(std::shared_ptr<HouseAdScreen> screen, fs::path picture)
      : m_screen(std::move(screen)), m_picture(std::move(picture)) {}
  // Removes the entry without running its end handler, so closed is not raised for an advert that
  // is being destroyed.
  ~HouseFullPage() override { m_screen->DropFullPage(this); }

  void Load() override {
    PostWhileAlive(m_life.watch(), [this] {
      m_loaded = IsUsablePicture(m_picture);
      if (m_loaded) {
        loaded.Raise();
      } else {
        failed.Raise(MissingPicture(m_picture));
      }
    });
  }
  [[nodiscard]] bool IsLoaded() const override { return m_loaded; }
  // The screen only stores the advert here, so opening is posted before any end can post closed.
  // Every reported end raises closed, whether the advert was closed or cleared away.
  void Show() override {
    if (!m_loaded) {
      log::warn("# House full-page advert shown before it loaded: ignored");
      return;
    }
    auto watch = m_life.watch();
    const bool opened = m_screen->OpenFullPage(
        this, {HouseAdPlacement::FullPage, m_picture, 0.0f},
        [this, watch](HouseAdScreen::End) { PostWhileAlive(watch, [this] { closed.Raise(); }); });
    if (!opened) {
      log::warn("# House full-page advert not shown: another one is on screen");
      return;
    }
    // Used up only once it is really on screen; an advert refused because another one is open
    // stays loaded and can be shown later.
    m_loaded = false;
    PostWhileAlive(watch, [this] { opening.Raise(); });
  }

 private:
  std::shared_ptr<HouseAdScreen> m_screen;
  fs::path m_picture;
  bool m_loaded = false;
  LifeToken m_life;
};

}  // namespace

// --- HouseAdScreen ---------------------------------------------------------------------------

std::vector<HouseAdPicture> HouseAdScreen::Pictures() const {
  // Visible banners come first, in the order they were first set, and the full-page picture is
  // last.
  std::vector<HouseAdPicture> out;
  for (auto& [owner, banner] : m_banners)
    if (banner.visible) out.push_back(banner.picture);
  if (m_full) out.push_back(m_full->picture);
  return out;
}

void HouseAdScreen::Close() {
  if (m_full) EndFullPage(End::Closed);
}

void HouseAdScreen::Advance(float realSeconds) {
  // Only videos count down. A full-page advert carries 0 seconds and would otherwise end on the
  // first call.
  if (!m_full || m_full->picture.placement != HouseAdPlacement::Video) return;
  // With 0.3 seconds left, a step of 0.5 gives 0 rather than -0.2, and the video ends as TimeUp.
  m_full->picture.secondsLeft = std::max(0.0f, m_full->picture.secondsLeft - realSeconds);
  if (m_full->picture.secondsLeft <= 0.0f) EndFullPage(End::TimeUp);
}

// Each owner has one entry. A second call replaces it in place, and a hidden banner keeps its
// position in the list.
void HouseAdScreen::SetBanner(const void* owner, HouseAdPlacement placement, fs::path picture, bool visible) {
  Banner b{{placement, std::move(picture), 0.0f}, visible};
  for (auto& [o, banner] : m_banners) {
    if (o == owner) {
      banner = std::move(b);
      return;
    }
  }
  m_banners.emplace_back(owner, std::move(b));
}

void HouseAdScreen::RemoveBanner(const void* owner) {
  std::erase_if(m_banners, [owner](auto& e) { return e.first == owner; });
}

// A refusal changes nothing and onEnd is never called, so the caller must act on the false answer.
bool HouseAdScreen::OpenFullPage(const void* owner, HouseAdPicture picture, EndHandler onEnd) {
  if (m_full) return false;
  m_full = Full{owner, std::move(picture), std::move(onEnd)};
  return true;
}

void HouseAdScreen::DropFullPage(const void* owner) {
  if (m_full && m_full->owner == owner) m_full.reset();
}

// Banner objects live on, and one that is shown, hidden or loaded afterwards enters itself again.
void HouseAdScreen::Clear() {
  m_banners.clear();
  if (m_full) EndFullPage(End::Dropped);
}

// Needs an open full-page entry; the callers test m_full first.
void HouseAdScreen::EndFullPage(End how) {
  // Taken off the screen before the owner hears of it, so the owner may open the next one.
  Full full = std::move(*m_full);
  m_full.reset();
  if (full.onEnd) full.onEnd(how);
}

// --- NoAdNetwork ------------------------------------------------------------------------------

bool NoAdNetwork::Initialize(std::string_view) {
  log::info("> No advertising network configured: no banners and no full-page adverts");
  return false;
}
std::unique_ptr<BannerView> NoAdNetwork::CreateBanner(std::string_view, BannerSize, BannerPosition) { return nullptr; }
std::unique_ptr<FullPageAd> NoAdNetwork::CreateFullPage(std::string_view) { return nullptr; }

// --- HouseAdNetwork ---------------------------------------------------------------------------

HouseAdNetwork::HouseAdNetwork(HouseAdSettings settings, std::shared_ptr<HouseAdScreen> screen)
    : m_settings(std::move(settings)), m_screen(std::move(screen)) {}

// Each call decides anew: an empty id after a good one stops further creation, but adverts already
// made keep working.
bool HouseAdNetwork::Initialize(std::string_view appId) {
  m_initialized = !appId.empty();
  if (!m_initialized) log::warn("# House advertising network: empty application id, adverts stay off");
  return m_initialized;
}

// The unit id only has to be non-empty. The position alone chooses the picture and placement, and
// the size is ignored.
std::unique_ptr<BannerView> HouseAdNetwork::CreateBanner(std::string_view unitId, BannerSize, BannerPosition position) {
  if (!m_initialized || unitId.empty()) return nullptr;
  const bool center = position == BannerPosition::Center;
  return std::make_unique<HouseBanner>(
      m_screen, m_settings.folder / (center ? m_settings.centerPicture : m_settings.bannerPicture),
      center ? HouseAdPlacement::BannerCenter : HouseAdPlacement::BannerBottom);
}

std::unique_ptr<FullPageAd> HouseAdNetwork::CreateFullPage(std::string_view unitId) {
  if (!m_initialized || unitId.empty()) return nullptr;
  return std::make_unique<HouseFullPage>(m_screen, m_settings.folder / m_settings.fullPagePicture);
}

// Even with an application id, the returned network creates nothing until Initialize is called.
std::unique_ptr<AdNetwork> MakeDefaultAdNetwork(const HouseAdSettings& settings,
                                                std::shared_ptr<HouseAdScreen> screen) {
  if (settings.appId.empty()) return std::make_unique<NoAdNetwork>();
  return std::make_unique<HouseAdNetwork>(settings, std::move(screen));
}

// --- HouseVideoAds ----------------------------------------------------------------------------

HouseVideoAds::HouseVideoAds(HouseVideoSettings settings, std::shared_ptr<HouseAdScreen> screen)
    : m_settings(std::move(settings)), m_screen(std::move(screen)) {}

// An empty folder means no videos at all, and an empty placement name stands for the default one.
// The file is checked on each call, so a picture added or removed while running is noticed.
std::optional<fs::path> HouseVideoAds::PictureOf(std::string_view placement) const {
  if (m_settings.folder.empty()) return std::nullopt;
  if (placement.empty()) placement = m_settings.defaultPlacement;
  auto it = m_settings.placements.find(placement);
  if (it == m_settings.placements.end()) return std::nullopt;
  fs::path file = m_settings.folder / it->second;
  if (!IsUsablePicture(file)) return std::nullopt;
  return file;
}

bool HouseVideoAds::IsReady(std::string_view placement) const {
  return !m_screen->IsFullPageOpen() && PictureOf(placement).has_value();
}

// False means nothing was opened and onResult will not run. The checks are repeated here because
// things may have changed since IsReady.
bool HouseVideoAds::Show(std::string_view placement, std::function<void(VideoResult)> onResult) {
  auto picture = PictureOf(placement);
  if (!picture || m_screen->IsFullPageOpen()) return false;
  // A countdown of 0 or less becomes 0.1 seconds.
  const float seconds = std::max(m_settings.countdownSeconds, 0.1f);
  return m_screen->OpenFullPage(this, {HouseAdPlacement::Video, *picture, seconds},
                                [onResult = std::move(onResult)](HouseAdScreen::End how) {
                                  // Running out the countdown counts as Finished, closing early as
                                  // Skipped, and being cleared off the screen as Failed.
                                  const VideoResult result = how == HouseAdScreen::End::TimeUp   ? VideoResult::Finished
                                                             : how == HouseAdScreen::End::Closed ? VideoResult::Skipped
                                                                                                 : VideoResult::Failed;
                                  // The result is the game's; it outlives this service.
                                  if (onResult) PostToMainThread([onResult, result] { onResult(result); });
                                });
}

std::string_view VideoResultName(VideoResult result) {
  switch (result) {
    case VideoResult::Finished:
      return "finished";
    case VideoResult::Skipped:
      return "skipped";
    case VideoResult::Failed:
      return "failed";
  }
  // Reached only by a value outside the enumeration.
  return "failed";
}

}  // namespace eng
