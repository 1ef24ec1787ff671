#pragma once
// Status bar notices: refusals the player must see ("Not enough gold"). The message box listens
// to ActionStatusNotice and shows the text for the given seconds; raising it with no listener
// (before the message box exists, or in tools) only logs.
#include <string>

#include "platform/core/event.h"
#include "platform/core/log.h"

namespace tav {

class Notice {
 public:
  // Text and seconds on screen.
  static inline eng::Event<std::string, float> ActionStatusNotice;

  static void ShowStatusBar(const std::string& str, float timeE) {
    eng::log::info("> status bar : {} ({} s)", str, timeE);
    ActionStatusNotice.Raise(str, timeE);
  }
};

}  // namespace tav
