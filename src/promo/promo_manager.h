#pragma once
// Our own promotions and the way out of the app: the update button for a newer version, the top
// picture of both lobbies, the start popup (at most once a day) and the exit popup, with a
// promoted sibling app's picture or the advertising network's centre banner. It sits beside the
// CommonManager on the persistent "BasicManager" copy and follows its remote settings.
//
// Pictures come from the cloud storage into the picture cache (Global::PATH_ADS) once and are
// loaded from there; a download that is not a usable picture is removed again, so the cache only
// ever holds pictures that show. A tap on a promotion opens the app's store page.
//
// Top picture of a row: Empty -> Downloading (file missing) -> Downloaded -> Loading ->
// LoadedMemory; with the file cached: Empty -> Loading -> LoadedMemory. A failed download stays
// Downloading and a picture that does not load stays Loading for the rest of the run.
// Exit: the first exit request opens the popup (or quits when there is none to show); the next
// one leaves, two frames later.
#include <array>
#include <map>
#include <string>
#include <vector>

#include "platform/core/event.h"
#include "platform/core/fields.h"
#include "platform/core/routine.h"
#include "platform/core/singleton.h"
#include "platform/render/picture.h"

namespace eng {
class UILabel;
class UIPicture;
}  // namespace eng

namespace tav {

class PromoManager : public eng::Singleton<PromoManager> {
  ENG_COMPONENT(PromoManager)

 public:
  enum class eAdsState { Empty = 0, Downloading = 1, Downloaded = 2, Loading = 3, LoadedMemory = 4 };

  struct cStart {
    eng::ObjectRef objRoot;
    eng::Ref<eng::UIPicture> textureMyAds;
    template <class V>
    void Fields(V& v) {
      v("objRoot", objRoot);
      v("textureMyAds", textureMyAds);
    }
  };
  struct cExit {
    eng::ObjectRef objRoot;
    eng::Ref<eng::UILabel> labelText;
    eng::Ref<eng::UIPicture> textureMyAds;
    template <class V>
    void Fields(V& v) {
      v("objRoot", objRoot);
      v("labelText", labelText);
      v("textureMyAds", textureMyAds);
    }
  };

  // Rows of the sibling-app table; every promotion index is below it.
  static constexpr int ADS_COUNT = 5;
  // "MyAds_Exit" naming the network's centre banner rather than a row.
  static constexpr int EXIT_CENTER_BANNER = 9;
  // Analytics numbers of the two popups (the top picture reports its row).
  static constexpr int CLICK_START_ADS = 11;
  static constexpr int CLICK_EXIT_ADS = 12;

  // The sibling-app table from the configuration ("promotion.ads_url", "promotion.ads_name"):
  // store package ids and the short keys used in picture file names, this app at row 2. A
  // deployment's table that is not five rows of usable values is logged with its file and key
  // and the shipped one is used; with no usable table at all both are empty and no promotion
  // shows. The file names are empty for a row the table does not have.
  [[nodiscard]] static std::vector<std::string> ADS_URL();
  [[nodiscard]] static std::vector<std::string> ADS_NAME();
  [[nodiscard]] static std::string TopAdsFile(int nSel);
  [[nodiscard]] static std::string CenterAdsFile(int nSel);

  template <class V>
  void Fields(V& v) {
    v("objUpdateBtn", objUpdateBtn);
    v("textureAdTop", textureAdTop);
    v("m_Start", m_Start);
    v("m_Exit", m_Exit);
  }
  template <class M>
  static void DeclareMethods(M& m) {
    m("OnClickOpenTopAds", &PromoManager::OnClickOpenTopAds);
    m("OnClickCloseStartAds", &PromoManager::OnClickCloseStartAds);
    m("OnClickOpenStartAds", &PromoManager::OnClickOpenStartAds);
    m("OnClickOpenExitAds", &PromoManager::OnClickOpenExitAds);
    m("OnClickOpenHomeMarket", &PromoManager::OnClickOpenHomeMarket);
    m("OnClickQuitExitPopup", &PromoManager::OnClickQuitExitPopup);
  }

  eng::ObjectRef objUpdateBtn;
  eng::Ref<eng::UIPicture> textureAdTop;
  cStart m_Start;
  cExit m_Exit;

  void Awake() override;
  void OnDestroy() override;

  // Steps of a remote update that passed the version check.
  void OnRemoteInited();
  void ShowRemotePanel();
  void HideRemotePanels();

  void tryShowTopAds(int nSel);
  void ShowTopAds(int nSel);
  void OnCloudDownloadOkTopAds(int nSel);
  void OnClickOpenTopAds();

  void tryShowStartAds();
  void OnClickCloseStartAds();
  void OnClickOpenStartAds();
  [[nodiscard]] bool DontOpenBanner() const;

  void tryExit_Tavrin(bool bSpecial);
  void ExitFromLobby();
  void tryLoadExitAds();
  void OnClickOpenExitAds();
  // The popup's own quit control: leaves as a second Back press does.
  void OnClickQuitExitPopup() { tryExit_Tavrin(false); }
  [[nodiscard]] bool IsExitPopupVisible() const;

  void OpenMyAdsMarket(int nSel);
  void OnClickOpenHomeMarket();

  [[nodiscard]] eAdsState TopAdState(int nSel) const;
  [[nodiscard]] int SEL_TOP_ADS() const { return m_nSelTopAds; }
  [[nodiscard]] bool IS_EXIT_WINDOW() const { return m_bExitWindow; }
  [[nodiscard]] bool IsCenterAdRequested(int nSel) const { return m_mapCenterAdReq.count(nSel) > 0; }

 private:
  eng::Task coLoadTopAds(int nSel);
  eng::Task coLoadStartAds(std::string strPath);
  eng::Task coLoadExitAds(std::string strPath);
  eng::Task coExit();
  void OnAdsDownloaded(const std::string& strFile, int nSel);
  // Loads a cached picture; a file that does not load is taken out of the cache, so that a
  // later run fetches it again.
  [[nodiscard]] static eng::PictureRef LoadCached(const std::string& strPath, std::string* pError);
  [[nodiscard]] static std::string CacheFolder();
  [[nodiscard]] static bool IsCached(const std::string& strFile);
  void DownloadCenterAds(int nRow);

  int m_nSelTopAds = 0;
  std::map<int, eAdsState> m_mapTopAdState;
  std::map<int, eng::PictureRef> m_mapTopAdImage;
  std::map<int, bool> m_mapCenterAdReq;
  bool m_bExitWindow = false;
  std::vector<eng::EventSubscription> m_subscriptions;
};

}  // namespace tav
