/*
 * Inserts the number unchecked into the path: 7 gives "art/bows/bow_7.svg".
 */
#include "content/bow_picture.h"

namespace tav {

std::string BowPicturePath(int nImageNo) { return "art/bows/bow_" + std::to_string(nImageNo) + ".svg"; }

}  // namespace tav
