// Renders the promotion art (tools/promo/art: pictures with lettering, for the storage rather
// than the game's own art) into the cloud storage layout the game
// downloads from: Ad_Top/AdTop_<key>.png and Ad_Center/AdCenter_<key>.jpg for every row of the
// sibling-app table. Point the configuration's "cloud.storage_address" at the folder (or upload
// it) to serve them.
//
//   tavrin_promo_pictures OUTDIR [--config FILE]
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/core/launch.h"
#include "platform/render/picture.h"
#include "promo/promo_manager.h"

namespace {

bool Render(const std::string& art, const std::filesystem::path& file, int w, int h) {
  const std::filesystem::path source = std::filesystem::path(TAVRIN_PROMO_ART) / (art + ".svg");
  if (!std::filesystem::exists(source)) {
    std::fprintf(stderr, "tavrin_promo_pictures: no art %s; %s left out\n", art.c_str(), file.c_str());
    return true;
  }
  std::string error;
  eng::PictureRef picture = eng::Picture::LoadFile(source, &error);
  if (!picture || !eng::WritePictureFile(*picture, file, w, h, &error)) {
    std::fprintf(stderr, "tavrin_promo_pictures: %s\n", error.c_str());
    return false;
  }
  std::printf("%s\n", file.c_str());
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2 && !(argc == 4 && std::string(argv[2]) == "--config")) {
    std::fprintf(stderr, "usage: tavrin_promo_pictures OUTDIR [--config FILE]\n");
    return 2;
  }
  if (argc == 4) eng::Launch::Set("config", argv[3]);
  const std::filesystem::path out = argv[1];
  std::error_code ec;
  std::filesystem::create_directories(out / "Ad_Top", ec);
  std::filesystem::create_directories(out / "Ad_Center", ec);
  if (ec) {
    std::fprintf(stderr, "tavrin_promo_pictures: cannot create %s: %s\n", out.c_str(), ec.message().c_str());
    return 1;
  }
  const std::vector<std::string> keys = tav::PromoManager::ADS_NAME();
  if (keys.size() != static_cast<size_t>(tav::PromoManager::ADS_COUNT)) {
    std::fprintf(stderr, "tavrin_promo_pictures: the configuration has no usable promotion.ads_name table\n");
    return 1;
  }
  bool ok = true;
  for (int nSel = 0; nSel < tav::PromoManager::ADS_COUNT; ++nSel) {
    const std::string& key = keys[static_cast<size_t>(nSel)];
    ok = Render("top_" + key, out / "Ad_Top" / tav::PromoManager::TopAdsFile(nSel), 400, 100) && ok;
    ok = Render("center_" + key, out / "Ad_Center" / tav::PromoManager::CenterAdsFile(nSel), 640, 320) && ok;
  }
  return ok ? 0 : 1;
}
