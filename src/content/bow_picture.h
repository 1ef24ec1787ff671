#pragma once

#include <string>

namespace tav {

// Resource path of a bow's picture by its table "nImageNo": "art/bows/bow_<n>.svg", with n in
// plain decimal (the number after the first "_", as for every numbered object).
[[nodiscard]] std::string BowPicturePath(int nImageNo);

}  // namespace tav
