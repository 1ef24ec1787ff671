#pragma once
// The remote settings as the service serves them: the JSON text and its entity tag, so that a
// client that already holds this text is answered "not modified" without a body. With a file,
// the document follows the file: it is looked at on every request (one stat) and read again
// when its time or size changed; a file that no longer parses leaves the last good document.
#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

namespace tsv {

class SettingsDocument {
 public:
  struct Version {
    std::string body;  // a JSON object of whole numbers
    std::string etag;  // a quoted strong entity tag of the body
  };

  SettingsDocument(const std::map<std::string, int64_t>& initial, std::filesystem::path file);

  /// The document as it stands now. Safe from several threads at once.
  [[nodiscard]] std::shared_ptr<const Version> Current();

  /// True when an If-None-Match header value names `etag` (or is "*").
  [[nodiscard]] static bool Matches(std::string_view ifNoneMatch, std::string_view etag);

 private:
  static std::shared_ptr<const Version> Make(const std::map<std::string, int64_t>& values);

  std::filesystem::path m_file;
  std::mutex m_mutex;
  std::filesystem::file_time_type m_seenTime{};
  uintmax_t m_seenSize = 0;
  bool m_settled = false;  // the file's time was safely in the past when it was last read
  std::shared_ptr<const Version> m_current;
};

}  // namespace tsv
