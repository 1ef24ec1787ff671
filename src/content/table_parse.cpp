/*
 * Turns XML text into typed rows. The three table parsers follow one pattern: check the column
 * names, read the fields, then keep the row only if it is valid and its key can be claimed.
 * Problems are gathered in the caller's diag, and a rejected row does not stop the ones after it.
 */
#include "content/table_parse.h"

namespace tav {

std::vector<tbBow> ParseBowTable(std::string_view xml, std::string_view fileName, Diagnostics& diag) {
  std::vector<tbBow> rows;
  // Made anew for each call, so keys are compared within one text only.
  KeyRegistry keys;
  XmlTable table(xml, fileName, diag);
  for (XmlRow& row : table.Rows()) {
    row.CheckColumns({"nID", "szName", "nForce", "nCoolTime", "nPrice", "nImageNo", "bSell", "nID_New"});
    tbBow bow;
    row.ReadKey("nID", bow.nId);
    // A nameless bow still works; its slot just shows no name.
    if (!row.Read("szName", bow.strName)) row.Report("row has no szName", false);
    row.Read("nForce", bow.nForce);
    row.Read("nCoolTime", bow.nCoolTime);
    row.Read("nPrice", bow.nPrice);
    row.Read("nImageNo", bow.nImageNo);
    row.Read("bSell", bow.bSell);
    row.Read("nID_New", bow.nId_New);
    // Validity is tested first, so a rejected row never claims its key and a later good row can
    // still use it.
    if (row.IsValid() && keys.Claim(bow.nId, "nID", row)) rows.push_back(std::move(bow));
  }
  return rows;
}

std::vector<tbBonusStage> ParseBonusStageTable(std::string_view xml, std::string_view fileName, Diagnostics& diag) {
  std::vector<tbBonusStage> rows;
  KeyRegistry keys;
  XmlTable table(xml, fileName, diag);
  for (XmlRow& row : table.Rows()) {
    row.CheckColumns({"nStageNo", "nBomb", "nFruit1", "nFruit2", "nFruit3", "fInterval", "nFireMin", "nFireMax"});
    tbBonusStage stage;
    row.ReadKey("nStageNo", stage.nStageNo);
    row.Read("nBomb", stage.nBombCnt);
    // Column nFruit1 fills element 0; the index is the fruit kind that the bonus game puts in its
    // stream.
    row.Read("nFruit1", stage.nFruitCnt[0]);
    row.Read("nFruit2", stage.nFruitCnt[1]);
    row.Read("nFruit3", stage.nFruitCnt[2]);
    row.Read("fInterval", stage.fInterval);
    row.Read("nFireMin", stage.nFireMin);
    row.Read("nFireMax", stage.nFireMax);
    if (row.IsValid() && keys.Claim(stage.nStageNo, "nStageNo", row)) rows.push_back(stage);
  }
  return rows;
}

std::map<int, std::string> ParseGameStringTable(std::string_view xml, std::string_view fileName, Diagnostics& diag) {
  std::map<int, std::string> texts;
  KeyRegistry keys;
  XmlTable table(xml, fileName, diag);
  for (XmlRow& row : table.Rows()) {
    row.CheckColumns({"nID", "szMessage"});
    int nId = 0;
    std::string message;
    row.ReadKey("nID", nId);
    if (!row.Read("szMessage", message)) row.Report("row has no szMessage", false);
    if (row.IsValid() && keys.Claim(nId, "nID", row)) texts.emplace(nId, ExpandLineBreaks(message));
  }
  return texts;
}

std::string ExpandLineBreaks(std::string_view text) {
  std::string out;
  // The result is never longer than the input, so one reservation is enough.
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    // The length test keeps a backslash at the very end from reading past the text; it is copied
    // as it is. Only the pair backslash and n is replaced, so the four characters a, backslash, n,
    // b become three.
    if (text[i] == '\\' && i + 1 < text.size() && text[i + 1] == 'n') {
      out.push_back('\n');
      ++i;
    } else {
      out.push_back(text[i]);
    }
  }
  return out;
}

}  // namespace tav
