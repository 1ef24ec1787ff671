/*
 * Looks up each publisher id in the current configuration on every call, so a reload takes effect
 * at the next one; an absent or non-string value gives an empty string.
 */
#include "base/define.h"

#include "base/config.h"

namespace tav {

std::string Define::STORE_PACKAGE_ID() { return Config::Current().GetString("app.store_package_id", ""); }
std::string Define::ADS_APP_ID() { return Config::Current().GetString("ads.app_id", ""); }
std::string Define::ADS_UNIT_FULL_PAGE() { return Config::Current().GetString("ads.unit_full_page", ""); }
std::string Define::ADS_UNIT_BANNER() { return Config::Current().GetString("ads.unit_banner", ""); }
std::string Define::ADS_UNIT_CENTER_BANNER() { return Config::Current().GetString("ads.unit_center_banner", ""); }

}  // namespace tav
