// The XML data tables: rows load or are reported at a line, whatever the text.
#include "content/table_parse.h"
#include "fuzz.h"

TAVRIN_FUZZ_TARGET(xml_table) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  tav::Diagnostics diag;
  (void)tav::ParseBowTable(text, "Table/tb_bow.xml", diag);
  (void)tav::ParseBonusStageTable(text, "Table/tb_bonus_stage.xml", diag);
  (void)tav::ParseGameStringTable(text, "Table/tb_gamestring.xml", diag);
  for (const tav::Diagnostic& d : diag) tav::fuzz::Expect(d.line >= 1, "a diagnostic must name its line");
  return 0;
}
