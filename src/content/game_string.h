#pragma once
// The game's own texts by id: message box buttons, the exit question, the review prompt.
#include <map>
#include <optional>
#include <string>

#include "content/e_string.h"
#include "platform/core/singleton.h"

namespace tav {

class GameString : public eng::Singleton<GameString> {
  ENG_COMPONENT(GameString)
 public:
  void Start() override;
  /// The text of an id, loading the table first; none when the table has no such id.
  [[nodiscard]] std::optional<std::string> GetString(int eIndex);
  [[nodiscard]] std::optional<std::string> GetString(eString e) { return GetString(static_cast<int>(e)); }
  void LoadGameStringTable();
  void ParseXmlGameString(std::string_view text, std::string_view fileName = "text");
  [[nodiscard]] bool initialized() const { return bInitialized; }

 private:
  std::map<int, std::string> _mapTbGameString;
  bool bInitialized = false;
};

}  // namespace tav
