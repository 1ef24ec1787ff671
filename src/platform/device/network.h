#pragma once
// How the device reaches the internet. A desktop is never on a mobile data network.
#include <optional>

namespace eng {

enum class NetworkKind { NotReachable, MobileData, LocalArea };

[[nodiscard]] NetworkKind CurrentNetworkKind();
[[nodiscard]] inline bool IsMobileNetwork() { return CurrentNetworkKind() == NetworkKind::MobileData; }
/// For tests of code that depends on the connection (page sizes); nothing restores the machine's.
void SetNetworkKindForTesting(std::optional<NetworkKind> kind);

}  // namespace eng
