#pragma once
// A short vibration. A desktop has no haptic device, so it is logged and nothing else happens.
namespace eng {

void Vibrate();

}  // namespace eng
