#include "platform/services/services.h"

#include "platform/core/engine.h"
#include "platform/core/log.h"
#include "platform/core/resources.h"
#include "platform/core/system_registry.h"
#include "platform/services/service_providers.h"

namespace eng {
namespace {

template <class T>
struct Slot {
  std::unique_ptr<T> provider;
  bool isDefault = false;
  std::filesystem::path dataDir;  // the data folder a default was built for
};

struct Registry {
  std::shared_ptr<HouseAdScreen> screen = std::make_shared<HouseAdScreen>();
  Slot<AdNetwork> ads;
  Slot<VideoAds> video;
  Slot<GameServices> gameServices;
  Slot<CloudClient> cloud;
  Slot<RemoteSettings> remote;
  Slot<Analytics> analytics;
};

Registry& Reg() {
  static Registry registry;
  return registry;
}

template <class T>
void Put(Slot<T>& slot, std::unique_ptr<T> provider, bool isDefault) {
  // The old provider goes first: two local providers must not hold the same database at once.
  slot.provider.reset();
  slot.provider = std::move(provider);
  slot.isDefault = isDefault;
  slot.dataDir = Paths::DataDir();
}

const ServiceSettings& DefaultSettings() {
  static const ServiceSettings settings;
  return settings;
}

template <class T, class Make>
T& Get(Slot<T>& slot, Make make) {
  if (!slot.provider || (slot.isDefault && slot.dataDir != Paths::DataDir())) Put(slot, make(DefaultSettings()), true);
  return *slot.provider;
}

std::unique_ptr<AdNetwork> MakeAds(const ServiceSettings& s) { return MakeDefaultAdNetwork(s.ads, Reg().screen); }
std::unique_ptr<VideoAds> MakeVideo(const ServiceSettings& s) {
  return std::make_unique<HouseVideoAds>(s.video, Reg().screen);
}
std::unique_ptr<GameServices> MakeGameServices(const ServiceSettings& s) {
  return std::make_unique<LocalGameServices>(s.gameServices);
}
std::unique_ptr<CloudClient> MakeCloud(const ServiceSettings& s) {
  return std::make_unique<StorageCloudClient>(s.cloud, [] { return &Services::analytics(); });
}
std::unique_ptr<RemoteSettings> MakeRemote(const ServiceSettings& s) {
  return std::make_unique<FileRemoteSettings>(s.remoteSettings);
}
std::unique_ptr<Analytics> MakeAnalytics(const ServiceSettings& s) {
  return std::make_unique<JsonLinesAnalytics>(s.analytics);
}

// Runs the house video countdown on real time, so a paused game does not stall an advert.
class HouseAdClock final : public EngineSystem {
 public:
  explicit HouseAdClock(Engine& engine) : m_engine(engine) {}
  void OnFrameStart() override { Services::houseAdScreen().Advance(m_engine.time().unscaledDeltaTime); }

 private:
  Engine& m_engine;
};
ENG_REGISTER_SYSTEM(HouseAdClock, 950);

}  // namespace

void Services::InstallDefaults(const ServiceSettings& settings) {
  Registry& r = Reg();
  r.screen->Clear();
  Put(r.ads, MakeAds(settings), false);
  Put(r.video, MakeVideo(settings), false);
#if defined(__EMSCRIPTEN__)
  // The link's requests block a worker thread, which the browser does not give: the web build
  // plays with the local providers, as a game without a network does.
  if (!settings.service.address.empty())
    log::warn("# The online service ({}) is not reached from the browser yet; playing offline",
              settings.service.address);
  if ((false)) {
#else
  if (!settings.service.address.empty()) {
#endif
    // The old providers go before the link opens the outbox they may share a data folder with.
    r.cloud = {};
    r.remote = {};
    r.gameServices = {};
    r.analytics = {};
    auto link = std::make_shared<ServiceLink>(settings.service);
    Put<Analytics>(r.analytics, std::make_unique<ServiceAnalytics>(link), false);
    Put<GameServices>(r.gameServices, std::make_unique<ServiceGameServices>(link), false);
    Put<CloudClient>(r.cloud, std::make_unique<ServiceCloudClient>(link, [] { return &Services::analytics(); }), false);
    Put<RemoteSettings>(r.remote,
                        std::make_unique<ServiceRemoteSettings>(link, settings.remoteSettings.refreshInterval), false);
    return;
  }
  Put(r.analytics, MakeAnalytics(settings), false);
  Put(r.gameServices, MakeGameServices(settings), false);
  Put(r.cloud, MakeCloud(settings), false);
  Put(r.remote, MakeRemote(settings), false);
}

void Services::Install(std::unique_ptr<AdNetwork> p) { Put(Reg().ads, std::move(p), false); }
void Services::Install(std::unique_ptr<VideoAds> p) { Put(Reg().video, std::move(p), false); }
void Services::Install(std::unique_ptr<GameServices> p) { Put(Reg().gameServices, std::move(p), false); }
void Services::Install(std::unique_ptr<CloudClient> p) { Put(Reg().cloud, std::move(p), false); }
void Services::Install(std::unique_ptr<RemoteSettings> p) { Put(Reg().remote, std::move(p), false); }
void Services::Install(std::unique_ptr<Analytics> p) { Put(Reg().analytics, std::move(p), false); }

AdNetwork& Services::ads() { return Get(Reg().ads, MakeAds); }
VideoAds& Services::video() { return Get(Reg().video, MakeVideo); }
GameServices& Services::gameServices() { return Get(Reg().gameServices, MakeGameServices); }
CloudClient& Services::cloud() { return Get(Reg().cloud, MakeCloud); }
RemoteSettings& Services::remoteSettings() { return Get(Reg().remote, MakeRemote); }
Analytics& Services::analytics() { return Get(Reg().analytics, MakeAnalytics); }

HouseAdScreen& Services::houseAdScreen() { return *Reg().screen; }
std::shared_ptr<HouseAdScreen> Services::sharedHouseAdScreen() { return Reg().screen; }

void Services::Reset() {
  Registry& r = Reg();
  r.screen->Clear();
  // The cloud client forwards to analytics, so it goes first.
  r.cloud = {};
  r.remote = {};
  r.gameServices = {};
  r.video = {};
  r.ads = {};
  r.analytics = {};
}

}  // namespace eng
