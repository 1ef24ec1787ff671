/*
 * Answers a local-area connection unless g_override holds another kind; an empty optional clears
 * it.
 */
#include "platform/device/network.h"

namespace eng {
namespace {
std::optional<NetworkKind> g_override;
}

NetworkKind CurrentNetworkKind() { return g_override.value_or(NetworkKind::LocalArea); }

void SetNetworkKindForTesting(std::optional<NetworkKind> kind) { g_override = kind; }

}  // namespace eng
