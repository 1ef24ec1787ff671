/*
 * Leaves one debug log line per call, keeping no state.
 */
#include "platform/device/vibration.h"

#include "platform/core/log.h"

namespace eng {

void Vibrate() { log::debug("> Vibrate: no haptic device on this machine"); }

}  // namespace eng
