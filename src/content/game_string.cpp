/*
 * Loads the text table on first need and answers lookups from a map. Start and GetString both
 * trigger the load, so a lookup also works before Start has run.
 */
#include "content/game_string.h"

#include "content/table_parse.h"
#include "content/xml_table.h"
#include "platform/core/component_registry.h"
#include "platform/core/log.h"
#include "platform/core/resources.h"

namespace tav {

void GameString::Start() {
  if (!bInitialized) LoadGameStringTable();
}

std::optional<std::string> GameString::GetString(int eIndex) {
  if (!bInitialized) LoadGameStringTable();
  auto it = _mapTbGameString.find(eIndex);
  if (it == _mapTbGameString.end()) return std::nullopt;
  return it->second;
}

void GameString::LoadGameStringTable() {
  const char* path = "Table/tb_gamestring";
  auto file = eng::Resources::Find(path, {".xml", ""});
  auto text = file ? eng::ReadFile(*file) : std::nullopt;
  if (!text) {
    eng::log::warn("Load Fail : {}", path);
    return;
  }
  // Set only once the file has been read, so after a failed load the next GetString tries again.
  bInitialized = true;
  ParseXmlGameString(*text, "Table/tb_gamestring.xml");
}

void GameString::ParseXmlGameString(std::string_view text, std::string_view fileName) {
  Diagnostics diag;
  // emplace keeps the text already stored for an id, so parsing a second text adds ids but
  // replaces none.
  for (auto& [id, msg] : ParseGameStringTable(text, fileName, diag)) _mapTbGameString.emplace(id, std::move(msg));
  for (const Diagnostic& d : diag) eng::log::warn("# {}", d.Text());
}

ENG_REGISTER_COMPONENT(GameString);

}  // namespace tav
