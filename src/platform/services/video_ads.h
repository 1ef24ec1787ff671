#pragma once
// The video-advert service: named placements ("video") that report readiness on their own and
// answer a shown video with one result, on the main thread.
#include <functional>
#include <string_view>

namespace eng {

enum class VideoResult { Finished, Skipped, Failed };

class VideoAds {
 public:
  virtual ~VideoAds() = default;
  /// "" names the service's default placement.
  [[nodiscard]] virtual bool IsReady(std::string_view placement) const = 0;
  /// False, and no result, when the placement has nothing ready. Otherwise `onResult` runs once
  /// on the main thread, after this call has returned.
  virtual bool Show(std::string_view placement, std::function<void(VideoResult)> onResult) = 0;
};

[[nodiscard]] std::string_view VideoResultName(VideoResult result);

}  // namespace eng
