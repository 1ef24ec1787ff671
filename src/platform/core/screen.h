#pragma once
// The screen the game draws on: size in pixels (the window's drawable area, or the headless
// surface), the sleep setting, and a settable resolution for the start-up code.
namespace eng {

enum class Platform { LinuxDesktop, Windows, Android, Other };

class Screen {
 public:
  [[nodiscard]] static int width();
  [[nodiscard]] static int height();
  /// Asks the display for a new resolution; the window layer applies it.
  static void SetResolution(int width, int height, bool fullScreen);
  [[nodiscard]] static bool fullScreen();
  /// Negative: never sleep.
  static void sleepTimeout(int seconds);
  [[nodiscard]] static int sleepTimeout();
  [[nodiscard]] static Platform platform();

  // Set by the window layer and by tests.
  static void SetSize(int width, int height);
  static void SetPlatform(Platform p);
};

inline constexpr int kSleepNever = -1;

}  // namespace eng
