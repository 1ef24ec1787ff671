#include "platform/device/md5.h"

#include "platform/device/md5_portable.h"

namespace eng {

// No libcrypto in the browser: our own digest, held to libcrypto's answers by the native tests.
std::string Md5Hex(std::string_view utf8) { return Md5HexPortable(utf8); }

}  // namespace eng
