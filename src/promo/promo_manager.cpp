/*
 * Turns the remote settings into promotions: a row number picks a picture file, which is loaded
 * from the cache or requested from CloudManager and shown once it has arrived. Awake subscribes to
 * the settings and download events and gives CommonManager and AdManager hooks into this object;
 * OnDestroy takes them back. Pictures are loaded for display in coroutines that wait a frame
 * before reading the file. Exit requests share m_bExitWindow, which tells a repeated request from
 * the first.
 */
#include "promo/promo_manager.h"

#include <filesystem>
#include <functional>
#include <set>
#include <string_view>
#include <system_error>

#include "base/config.h"
#include "base/define.h"
#include "base/game_settings.h"
#include "content/game_string.h"
#include "data/prefs_manager.h"
#include "frame/common_manager.h"
#include "frame/global.h"
#include "platform/core/component_registry.h"
#include "platform/core/game_object.h"
#include "platform/core/log.h"
#include "platform/core/random.h"
#include "platform/core/resources.h"
#include "platform/device/url_opener.h"
#include "platform/services/storage_cloud_client.h"
#include "platform/ui/label.h"
#include "platform/ui/sprite.h"
#include "promo/ad_manager.h"
#include "promo/analytics_helper.h"
#include "promo/cloud_manager.h"

namespace tav {
namespace fs = std::filesystem;

namespace {

// An empty result means that the list passes; a list of four gives "must have 5 rows, has 4".
std::string RowCountCheck(const std::vector<std::string>& rows) {
  if (rows.size() != static_cast<size_t>(PromoManager::ADS_COUNT))
    return "must have " + std::to_string(PromoManager::ADS_COUNT) + " rows, has " + std::to_string(rows.size());
  return {};
}

void SetActive(const eng::ObjectRef& ref, bool bOn) {
  if (eng::GameObject* go = ref.Get()) go->SetActive(bOn);
}

// A missing object counts as not visible, so an unset start popup neither holds back banners nor
// catches the Back key.
bool Visible(const eng::ObjectRef& ref) {
  const eng::GameObject* go = ref.Get();
  return go && go->activeInHierarchy();
}

// Overload for component references: it switches the whole object that owns the component, not the
// component alone.
template <class T>
void SetActive(const eng::Ref<T>& ref, bool bOn) {
  if (T* c = ref.Get()) c->gameObject()->SetActive(bOn);
}

CommonManager* Common() { return CommonManager::instance(); }

// A row of the sibling-app table as configured: with no usable table there is none.
bool IsTableRow(int nSel) {
  // The range test comes first, so -1 and 5 are refused without reading the configuration. Callers
  // index the table right after this test and rely on it.
  return nSel >= 0 && nSel < PromoManager::ADS_COUNT && !PromoManager::ADS_URL().empty() &&
         !PromoManager::ADS_NAME().empty();
}

// Neither layer of the configuration has a usable list under the key: the promotions stay off.
void ReportNoTable(std::string_view key) {
  // ADS_URL and ADS_NAME read the configuration on each call, so without this memory the same
  // error would be logged again at every lookup.
  static std::set<std::string, std::less<>> reported;
  if (!reported.emplace(key).second) return;
  eng::log::error("# config {}: key '{}' holds no usable sibling-app table; no promotion is shown",
                  Config::DefaultsFile().string(), key);
}

// The fallback handed over is an empty list, so an empty result stands for "no usable table" and
// has to be ruled out before a row is indexed.
std::vector<std::string> AdsTable(std::string_view key, const Config::ListCheck& rowCheck) {
  std::vector<std::string> rows = Config::Current().GetStringList(key, {}, rowCheck);
  if (rows.empty()) ReportNoTable(key);
  return rows;
}

}  // namespace

// ---- the sibling-app table ----------------------------------------------------------------

std::vector<std::string> PromoManager::ADS_URL() {
  return AdsTable("promotion.ads_url", [](const std::vector<std::string>& rows) {
    if (std::string why = RowCountCheck(rows); !why.empty()) return why;
    for (const std::string& id : rows)
      if (!eng::IsStorePackageId(id)) return "\"" + id + "\" is not a store package id";
    // The lambda declares no return type, so each return must have the same one: std::string()
    // here, where a bare "" would not compile.
    return std::string();
  });
}

std::vector<std::string> PromoManager::ADS_NAME() {
  // One bad key refuses the whole list, because the rows are addressed by position and a gap would
  // shift the ones after it.
  return AdsTable("promotion.ads_name", [](const std::vector<std::string>& rows) {
    if (std::string why = RowCountCheck(rows); !why.empty()) return why;
    // The key becomes part of a file name in the cache and of a storage path.
    for (const std::string& key : rows)
      if (key.find('.') != std::string::npos || !eng::IsSafeFileName("AdTop_" + key + ".png"))
        return "\"" + key + "\" cannot name a picture file (letters, digits, '_' and '-' only)";
    return std::string();
  });
}

// A key "abc" in row 1 gives "AdTop_abc.png" for selection 1, and selection 5 gives an empty name.
std::string PromoManager::TopAdsFile(int nSel) {
  return IsTableRow(nSel) ? "AdTop_" + ADS_NAME()[static_cast<size_t>(nSel)] + ".png" : std::string();
}
// The popup pictures are .jpg where the top pictures are .png, so the two kinds never share a
// cache entry.
std::string PromoManager::CenterAdsFile(int nSel) {
  return IsTableRow(nSel) ? "AdCenter_" + ADS_NAME()[static_cast<size_t>(nSel)] + ".jpg" : std::string();
}

// ---- life -----------------------------------------------------------------------------------

void PromoManager::Awake() {
  // The base call comes first, because existing() then tells whether this copy is the active one.
  // An idle copy must take no hooks, or it would replace those of the active manager.
  Singleton<PromoManager>::Awake();
  if (existing() != this) {
    eng::log::warn("# A second PromoManager on '{}' stays idle", gameObject()->name());
    return;
  }
  auto& inited = CommonManager::ActionRemoteInited;
  // The callbacks capture this, so their subscriptions are kept in m_subscriptions and dropped in
  // OnDestroy before the object goes.
  m_subscriptions.emplace_back(inited, inited.Subscribe([this] { OnRemoteInited(); }));
  auto& received = CommonManager::ActionRemoteSettingsReceived;
  m_subscriptions.emplace_back(
      received, received.Subscribe([] { AdManager::instance()->SetFirstAds(Common()->FULL_ADS_ORDER()); }));
  // This event is raised before the top-picture one, so a refused file has already left the cache
  // when coLoadTopAds tries to read it.
  auto& downloaded = CloudManager::ActionAdsDownloaded;
  m_subscriptions.emplace_back(
      downloaded, downloaded.Subscribe([this](std::string strFile, int nSel) { OnAdsDownloaded(strFile, nSel); }));
  auto& topArrived = CloudManager::ActionDownloadOkTopAds;
  m_subscriptions.emplace_back(topArrived, topArrived.Subscribe([this](int nSel) { OnCloudDownloadOkTopAds(nSel); }));

  CommonManager::SetPromoHooks({[this] { ShowRemotePanel(); }, [this] { HideRemotePanels(); },
                                [this](bool bSpecial) { tryExit_Tavrin(bSpecial); },
                                [this] { return IsExitPopupVisible(); }});
  AdManager::SetDontOpenBanner([this] { return DontOpenBanner(); });

  // Whatever state the scene was saved in, these objects stay hidden until the remote settings or
  // an exit request call for them.
  SetActive(objUpdateBtn, false);
  SetActive(textureAdTop, false);
  SetActive(m_Start.objRoot, false);
  SetActive(m_Exit.objRoot, false);
}

void PromoManager::OnDestroy() {
  // An idle second copy leaves here; clearing the hooks would cut off the manager that is in use.
  if (existing() != this) return;
  m_subscriptions.clear();
  CommonManager::SetPromoHooks({});
  AdManager::SetDontOpenBanner({});
}

void PromoManager::OnRemoteInited() {
  CommonManager* common = Common();
  const int nStart = common->REMOTE_AD_START_NO();
  // Asked only for a row above 0: asking records the day.
  if (nStart > 0 && PrefsManager::IsFirstLoginToday()) {
    tryShowStartAds();
  } else {
    // A further settings update on the same day lands here and closes a start popup that is still
    // open.
    SetActive(m_Start.objRoot, false);
  }
  // Rows 1 to 4 have their picture fetched ahead, so that it can be in the cache when the player
  // leaves; 9 prepares the centre banner instead, and 0 or 5 to 8 prepare nothing.
  const int nExit = common->REMOTE_AD_EXIT_NO();
  if (nExit > 0 && nExit < ADS_COUNT) tryLoadExitAds();
  if (nExit == EXIT_CENTER_BANNER) AdManager::instance()->InitCenterBanner();
  ShowRemotePanel();
}

// ---- cache ----------------------------------------------------------------------------------

std::string PromoManager::CacheFolder() {
  // Without a Global, or before it has a path, a folder under the data folder is used. The result
  // must end in a slash, because callers append the file name as plain text.
  if (Global* global = Global::instance(); global && !global->PATH_ADS().empty()) return global->PATH_ADS();
  return (eng::Paths::DataDir() / "Ads").string() + "/";
}

bool PromoManager::IsCached(const std::string& strFile) {
  // With the error_code overload a folder that cannot be read counts as "not cached" instead of
  // throwing.
  std::error_code ec;
  return fs::is_regular_file(fs::path(CacheFolder()) / strFile, ec);
}

eng::PictureRef PromoManager::LoadCached(const std::string& strPath, std::string* pError) {
  eng::PictureRef picture = eng::Picture::LoadFile(strPath, pError);
  if (!picture) {
    std::error_code ec;
    // remove returns false when there was no file, so a missing picture is not reported as
    // removed.
    if (fs::remove(strPath, ec)) eng::log::warn("# {} is no usable picture; removed from the cache", strPath);
  }
  return picture;
}

void PromoManager::OnAdsDownloaded(const std::string& strFile, int /*nSel*/) {
  // The loaded picture is dropped at once: the call is a test, and its side effect takes a bad
  // file out of the cache.
  std::string strError;
  // What the storage delivered is only kept when it shows.
  if (!LoadCached(CacheFolder() + strFile, &strError))
    eng::log::warn("# downloaded picture {} refused: {}", strFile, strError);
}

// ---- remote panel and top picture -----------------------------------------------------------

void PromoManager::ShowRemotePanel() {
  CommonManager* common = Common();
  // A lobby can start before the settings are in. Nothing is lost then, as OnRemoteInited calls
  // this method again.
  if (!common->REMOTE_INITED()) {
    eng::log::warn("> Show Remote : Not Initialized");
    return;
  }
  const int nTop = common->REMOTE_AD_TOP_NO();
  eng::log::info("> Show Remote Panel : {}", nTop);
  // Build 11 against remote version 12 gets the update button; build 12 goes on to the pictures.
  if (Define::BUNDLE_VERSION < common->REMOTE_VERSION()) {
    eng::log::warn("> Need Version Update : {} -> {}", Define::BUNDLE_VERSION, common->REMOTE_VERSION());
    SetActive(textureAdTop, false);
    SetActive(objUpdateBtn, true);
  } else if (nTop <= 0) {
    SetActive(textureAdTop, false);
  } else {
    // Each decimal digit of the setting is a candidate row, and one is drawn at random. 134 gives
    // the list 4, 3, 1; a repeated digit weighs more, so 113 holds row 1 in two of three places. A
    // drawn digit from 5 to 9 is refused by tryShowTopAds.
    std::vector<int> digits;
    int nValue = nTop;
    do {
      digits.push_back(nValue % 10);
      nValue /= 10;
    } while (nValue > 0);
    tryShowTopAds(digits[static_cast<size_t>(eng::Random::Range(0, static_cast<int>(digits.size())))]);
  }
}

void PromoManager::HideRemotePanels() {
  SetActive(objUpdateBtn, false);
  SetActive(textureAdTop, false);
}

PromoManager::eAdsState PromoManager::TopAdState(int nSel) const {
  // find leaves the map as it is, so asking about a row that was never requested adds no entry.
  auto it = m_mapTopAdState.find(nSel);
  return it == m_mapTopAdState.end() ? eAdsState::Empty : it->second;
}

void PromoManager::tryShowTopAds(int nSel) {
  if (!IsTableRow(nSel)) {
    eng::log::warn("# tryShowTopAds::Invalid Sel : {}", nSel);
    return;
  }
  // OnClickOpenTopAds takes the row for the statistics and the store page from here.
  m_nSelTopAds = nSel;
  // References into a std::map survive later insertions, so writing to state below changes the
  // stored entry.
  eAdsState& state = m_mapTopAdState.try_emplace(nSel, eAdsState::Empty).first->second;
  const std::string strFile = TopAdsFile(nSel);
  // The file is asked before the state: once it is gone from the cache, even a row marked
  // LoadedMemory or Loading is requested again.
  if (IsCached(strFile)) {
    switch (state) {
      case eAdsState::LoadedMemory:
        ShowTopAds(nSel);
        break;
      case eAdsState::Empty:
      case eAdsState::Downloaded:
        StartCoroutine(coLoadTopAds(nSel));
        break;
      case eAdsState::Downloading:
      case eAdsState::Loading:
        break;  // on its way
    }
    return;
  }
  // The request for this row is still out, and a second one would fetch the same file twice.
  if (state == eAdsState::Downloading) return;
  // Written before the request, so that an answer arriving at once is not overwritten by
  // Downloading.
  state = eAdsState::Downloading;
  CloudManager::instance()->DownloadAdsImage(strFile, nSel);
}

eng::Task PromoManager::coLoadTopAds(int nSel) {
  const std::string strPath = CacheFolder() + TopAdsFile(nSel);
  // Set before the wait, so that another tryShowTopAds during that frame does not start a second
  // load of the row.
  m_mapTopAdState[nSel] = eAdsState::Loading;
  co_await eng::NextFrame();
  std::string strError;
  eng::PictureRef picture = LoadCached(strPath, &strError);
  if (!picture) {
    eng::log::warn("# Load AdTop Fail : {}, {}", strError, strPath);
    co_return;
  }
  // The picture goes in before the state changes, because LoadedMemory promises ShowTopAds an
  // entry in this map.
  m_mapTopAdImage[nSel] = std::move(picture);
  eng::log::info("> Top Ads Loaded : {}", strPath);
  m_mapTopAdState[nSel] = eAdsState::LoadedMemory;
  ShowTopAds(nSel);
}

void PromoManager::OnCloudDownloadOkTopAds(int nSel) {
  if (!IsTableRow(nSel)) return;
  // This also runs outside a lobby: the picture is loaded into memory there, and ShowTopAds
  // decides whether it may appear.
  m_mapTopAdState[nSel] = eAdsState::Downloaded;
  StartCoroutine(coLoadTopAds(nSel));
}

void PromoManager::ShowTopAds(int nSel) {
  if (!CommonManager::IS_LOBBY_SCENE()) return;  // kept in memory for the next lobby
  auto it = m_mapTopAdImage.find(nSel);
  eng::UIPicture* texture = textureAdTop.Get();
  if (it == m_mapTopAdImage.end() || !texture) return;
  eng::log::info("> Show AdTop Image : {}", nSel);
  texture->picture(it->second, CacheFolder() + TopAdsFile(nSel));
  // The update button wins: while it shows, the picture is set but its object stays off.
  texture->gameObject()->SetActive(!Visible(objUpdateBtn));
}

void PromoManager::OnClickOpenTopAds() {
  // The tap is counted before the row is tested, so row 0 appears in the statistics although it
  // opens nothing.
  AnalyticsHelper::ClickMyAds(m_nSelTopAds);
  // Row 0 has no store page of its own to open.
  if (m_nSelTopAds > 0 && m_nSelTopAds < ADS_COUNT) OpenMyAdsMarket(m_nSelTopAds);
}

// ---- store pages ----------------------------------------------------------------------------

void PromoManager::OpenMyAdsMarket(int nSel) {
  if (!IsTableRow(nSel)) {
    eng::log::warn("# OpenMyAdsMarket::Invalid Sel : {}", nSel);
    return;
  }
  // The package id is joined to the store prefix as text; the test above keeps the index inside
  // the table.
  eng::OpenURL(std::string(CommonManager::MARKET_URL_PATH) + ADS_URL()[static_cast<size_t>(nSel)]);
}

void PromoManager::OnClickOpenHomeMarket() {
  Common()->OpenMyMarket();
  // The button goes once it is used; the next ShowRemotePanel brings it back while the build is
  // still too old.
  SetActive(objUpdateBtn, false);
}

// ---- start popup ----------------------------------------------------------------------------

void PromoManager::DownloadCenterAds(int nRow) {
  // The mark is never cleared, so start and exit settings that name the same row send one request
  // between them.
  m_mapCenterAdReq[nRow] = true;
  // Selection 0 stands for the popups' folder in CloudManager, which is why the row number is not
  // passed on.
  CloudManager::instance()->DownloadAdsImage(CenterAdsFile(nRow), 0);
}

void PromoManager::tryShowStartAds() {
  const int nSel = Common()->REMOTE_AD_START_NO();
  if (!IsTableRow(nSel)) {
    eng::log::warn("# tryShowStartAds::Invalid Sel : {}", nSel);
    return;
  }
  const std::string strFile = CenterAdsFile(nSel);
  if (IsCached(strFile)) {
    StartCoroutine(coLoadStartAds(CacheFolder() + strFile));
  } else if (!IsCenterAdRequested(nSel)) {
    DownloadCenterAds(nSel);  // for a later day: this one is already recorded
  }
}

// The path is taken by value, because the coroutine goes on after the caller's temporary string
// has gone.
eng::Task PromoManager::coLoadStartAds(std::string strPath) {
  co_await eng::NextFrame();
  std::string strError;
  eng::PictureRef picture = LoadCached(strPath, &strError);
  // Looked up after the wait, since the scene object may have disappeared during that frame.
  eng::UIPicture* texture = m_Start.textureMyAds.Get();
  if (!picture || !texture) {
    eng::log::warn("# Load Start Ads Fail : {}, {}", strError, strPath);
    co_return;
  }
  texture->picture(std::move(picture), strPath);
  // Opened only with its picture in place; a failed load has returned above, so no blank popup
  // appears.
  SetActive(m_Start.objRoot, true);
  // Removes a banner that is already up, while DontOpenBanner answers for those asked for as long
  // as the popup shows.
  AdManager::instance()->HideBandBanner();
}

void PromoManager::OnClickCloseStartAds() { SetActive(m_Start.objRoot, false); }

void PromoManager::OnClickOpenStartAds() {
  OpenMyAdsMarket(Common()->REMOTE_AD_START_NO());
  AnalyticsHelper::ClickMyAds(CLICK_START_ADS);
}

bool PromoManager::DontOpenBanner() const { return Visible(m_Start.objRoot); }

// ---- exit -----------------------------------------------------------------------------------

void PromoManager::tryLoadExitAds() {
  const int nSel = Common()->REMOTE_AD_EXIT_NO();
  if (!IsTableRow(nSel) || IsCached(CenterAdsFile(nSel)) || IsCenterAdRequested(nSel)) return;
  DownloadCenterAds(nSel);
}

void PromoManager::tryExit_Tavrin(bool bSpecial) {
  // Nothing sets this flag back, so once ExitFromLobby has run, each further request goes straight
  // to coExit.
  if (m_bExitWindow) {
    if (eng::UILabel* label = m_Exit.labelText.Get()) label->text("");
    StartCoroutine(coExit());
    return;
  }
  // Back closes the topmost layer first: the start popup lies over the lobby.
  if (Visible(m_Start.objRoot)) {
    OnClickCloseStartAds();
    return;
  }
  // A true result means that the request was used up on the inventory panel, and the app stays
  // open.
  if (Common()->tryCloseInvenPanel()) return;
  // The next start opens the lobby that was left.
  PrefsManager::CLIENT_LAST_SPECIAL(static_cast<int>(GameSettings::SPECIAL_eNO()) +
                                    (bSpecial ? 0 : GameSettings::DEFINE_LEVEL_LOBBY));
  ExitFromLobby();
}

void PromoManager::ExitFromLobby() {
  // Set before the kind of popup is chosen, so the next request leaves whichever one opens.
  m_bExitWindow = true;
  if (Global::IsKoreanLang())
    if (auto text = GameString::instance()->GetString(eString::EXIT_GAME))
      if (eng::UILabel* label = m_Exit.labelText.Get()) label->text(*text);

  const int nExit = Common()->REMOTE_AD_EXIT_NO();
  AdManager* ads = AdManager::instance();
  // 1 to 8 open the popup at once, but only 1 to 4 have a picture to load. 9 and above depend on
  // the centre banner; 0 or less, or a banner that does not show, quits without asking.
  if (nExit >= 1 && nExit <= 8) {
    ads->HideBandBanner();
    ads->HideCenterBanner();
    // Kept off until coLoadExitAds has a picture, so the popup does not open with an empty or
    // earlier one.
    SetActive(m_Exit.textureMyAds, false);
    SetActive(m_Exit.objRoot, true);
    eng::log::info("> Exit popup : promotion {}", nExit);
    // Values past the table name no picture: the popup asks without one.
    if (IsTableRow(nExit)) {
      StartCoroutine(coLoadExitAds(CacheFolder() + CenterAdsFile(nExit)));
    } else {
      eng::log::warn("# MyAds_Exit {} names no promotion; the exit popup shows no picture", nExit);
    }
    return;
  }
  // ShowCenterBanner is both the action and the test: when it returns false, control falls through
  // to the direct exit.
  if (nExit >= EXIT_CENTER_BANNER && ads->ShowCenterBanner()) {
    ads->HideBandBanner();
    SetActive(m_Exit.textureMyAds, false);
    SetActive(m_Exit.objRoot, true);
    eng::log::info("> Exit popup : centre banner");
    return;
  }
  CommonManager::Exit();
}

eng::Task PromoManager::coLoadExitAds(std::string strPath) {
  co_await eng::NextFrame();
  std::string strError;
  eng::PictureRef picture = LoadCached(strPath, &strError);
  eng::UIPicture* texture = m_Exit.textureMyAds.Get();
  if (!picture || !texture) {
    eng::log::warn("# Load Exit Ads Fail : {}, {}", strError, strPath);
    // The popup is already open by now and stays so; only its picture is missing.
    co_return;
  }
  texture->picture(std::move(picture), strPath);
  texture->gameObject()->SetActive(true);
}

eng::Task PromoManager::coExit() {
  co_await eng::NextFrame();
  AdManager::instance()->HideCenterBanner();
  // A frame passes between hiding the banner and quitting, so the hiding can take effect before
  // the app ends.
  co_await eng::NextFrame();
  CommonManager::Exit();
}

void PromoManager::OnClickOpenExitAds() {
  OpenMyAdsMarket(Common()->REMOTE_AD_EXIT_NO());
  AnalyticsHelper::ClickMyAds(CLICK_EXIT_ADS);
  // Following the promotion also ends the app; the store page and the statistics come first, as
  // coExit quits two frames later.
  StartCoroutine(coExit());
}

bool PromoManager::IsExitPopupVisible() const { return Visible(m_Exit.objRoot); }

ENG_REGISTER_COMPONENT(PromoManager);

}  // namespace tav
