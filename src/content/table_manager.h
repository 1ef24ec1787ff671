#pragma once
// The content tables in memory: bows and bonus stages from their XML resources, special stages
// from constants. Getters answer fixed fallbacks when a row is missing; callers rely on them.
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "base/game_settings.h"
#include "content/table_rows.h"
#include "platform/core/singleton.h"

namespace tav {

class TableManager : public eng::Singleton<TableManager> {
  ENG_COMPONENT(TableManager)
 public:
  enum class eType_Xml { eBonus = 0, eBow = 1, eSound = 2 };

  template <class V>
  void Fields(V& v) {
    v("sprBowImages", sprBowImages);
  }

  void LoadDataAll();
  void LoadData(const std::string& szName, eType_Xml type);
  void ParseXml(std::string_view text, eType_Xml type, std::string_view fileName = "text");
  void InitSpecialStage();

  [[nodiscard]] int GetTbBowCount() const { return static_cast<int>(m_mapTbBow.size()); }
  [[nodiscard]] std::string GetTbBowName(int nID) const;
  /// The picture name of bow nID (element nID − 1 of sprBowImages); empty outside the list.
  [[nodiscard]] std::string GetTbBowImage(int nID) const;
  [[nodiscard]] int GetTbBowPrice(int nID) const;
  [[nodiscard]] bool GetTbBowIsSell(int nID) const;
  [[nodiscard]] int GetTbBowForce(int nID) const;
  [[nodiscard]] float GetTbBowCoolTime(int nID) const;
  [[nodiscard]] const tbBonusStage* GetTbBonusStage(int nStageNo) const;
  [[nodiscard]] const tbSpecialStage* GetTbSpecialStage(int nID) const;
  [[nodiscard]] std::string GetTbSpecialStageName(GameSettings::eSpecial eNo) const;
  [[nodiscard]] const std::map<int, tbBow>& bows() const { return m_mapTbBow; }

  /// Pictures of the bows by name ("bows/bow_1"), element k for bow k + 1: set on the manager's
  /// object in its template.
  std::vector<std::string> sprBowImages;

 private:
  std::map<int, tbBow> m_mapTbBow;
  std::map<int, tbBonusStage> m_mapTbBonusStage;
  std::map<int, tbSpecialStage> m_mapTbSpecialStage;
};

}  // namespace tav
