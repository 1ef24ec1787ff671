/*
 * Fills three maps, keyed by id or stage number, from constants and two XML resources, then
 * answers lookups from them. Until LoadDataAll or its single steps have run, the getters answer as
 * they do for a missing row. Bow pictures are apart from this: they come from a list set on the
 * object, not from a table.
 */
#include "content/table_manager.h"

#include "content/builtin_stage_rows.h"
#include "content/table_parse.h"
#include "content/xml_table.h"
#include "platform/core/component_registry.h"
#include "platform/core/log.h"
#include "platform/core/resources.h"

namespace tav {

void TableManager::LoadDataAll() {
  InitSpecialStage();
  LoadData("tb_bow", eType_Xml::eBow);
  LoadData("tb_bonus_stage", eType_Xml::eBonus);
}

void TableManager::LoadData(const std::string& szName, eType_Xml type) {
  auto file = eng::Resources::Find("Table/" + szName, {".xml", ""});
  auto text = file ? eng::ReadFile(*file) : std::nullopt;
  // A table that cannot be read leaves its map as it was, and LoadDataAll goes on with the next
  // one.
  if (!text) {
    eng::log::error("Load Fail : {}", szName);
    return;
  }
  ParseXml(*text, type, "Table/" + szName + ".xml");
}

void TableManager::ParseXml(std::string_view text, eType_Xml type, std::string_view fileName) {
  Diagnostics diag;
  switch (type) {
    case eType_Xml::eBow:
      // emplace does not overwrite, so loading a table again keeps the first row of each id.
      for (tbBow& row : ParseBowTable(text, fileName, diag)) m_mapTbBow.emplace(row.nId, std::move(row));
      break;
    case eType_Xml::eBonus:
      for (tbBonusStage& row : ParseBonusStageTable(text, fileName, diag)) m_mapTbBonusStage.emplace(row.nStageNo, row);
      break;
    case eType_Xml::eSound:
      return;
  }
  for (const Diagnostic& d : diag) eng::log::warn("# {}", d.Text());
}

void TableManager::InitSpecialStage() {
  for (tbSpecialStage& row : BuildSpecialStageRows()) m_mapTbSpecialStage.emplace(row.Id, std::move(row));
}

namespace {
// Null stands for a missing key, which lets each getter choose its own fallback without adding a
// row to the map.
template <class Map>
const typename Map::mapped_type* Row(const Map& m, int key) {
  auto it = m.find(key);
  return it == m.end() ? nullptr : &it->second;
}
}  // namespace

std::string TableManager::GetTbBowName(int nID) const {
  const tbBow* b = Row(m_mapTbBow, nID);
  return b ? b->strName : std::string{};
}

std::string TableManager::GetTbBowImage(int nID) const {
  // Bow 1 is element 0, and the check comes before the subtraction so that 0 cannot become index
  // -1.
  if (nID < 1 || nID > static_cast<int>(sprBowImages.size())) {
    eng::log::warn("# no bow picture for bow {}", nID);
    return {};
  }
  return sprBowImages[static_cast<size_t>(nID - 1)];
}

int TableManager::GetTbBowPrice(int nID) const {
  const tbBow* b = Row(m_mapTbBow, nID);
  return b ? b->nPrice : 999999;
}

bool TableManager::GetTbBowIsSell(int nID) const {
  const tbBow* b = Row(m_mapTbBow, nID);
  return b ? b->bSell : false;
}

int TableManager::GetTbBowForce(int nID) const {
  const tbBow* b = Row(m_mapTbBow, nID);
  return b ? b->nForce : 1;
}

float TableManager::GetTbBowCoolTime(int nID) const {
  const tbBow* b = Row(m_mapTbBow, nID);
  // The table holds thousandths of a second: 1500 gives 1.5. The float divisor keeps the fraction.
  return b ? static_cast<float>(b->nCoolTime) / 1000.0f : 1.0f;
}

// The pointer stays valid while the manager lives, since map nodes do not move and rows are never
// removed.
const tbBonusStage* TableManager::GetTbBonusStage(int nStageNo) const { return Row(m_mapTbBonusStage, nStageNo); }

const tbSpecialStage* TableManager::GetTbSpecialStage(int nID) const { return Row(m_mapTbSpecialStage, nID); }

std::string TableManager::GetTbSpecialStageName(GameSettings::eSpecial eNo) const {
  // The map is keyed by Id, not by eNo, so the rows are searched: Stage_31 finds Id 2, while
  // Stage_21 has no row and gives an empty name.
  for (const auto& [id, row] : m_mapTbSpecialStage)
    if (row.eNo == static_cast<int>(eNo)) return row.szName;
  return {};
}

ENG_REGISTER_COMPONENT(TableManager);

}  // namespace tav
