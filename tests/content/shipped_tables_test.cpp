// The tables that ship with the game: they load cleanly and their content holds together.

#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "content/bow_picture.h"
#include "content/e_string.h"
#include "content/table_parse.h"

namespace tav {
namespace {

std::string ReadResource(const std::string& path) {
  std::ifstream in(std::string(TAVRIN_SOURCE_RESOURCES) + "/" + path, std::ios::binary);
  EXPECT_TRUE(in) << "cannot open resource " << path;
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

std::string DiagnosticsText(const Diagnostics& diag) {
  std::string out;
  for (const Diagnostic& d : diag) out += d.Text() + "\n";
  return out;
}

TEST(ShippedTables, BowsLoadCleanlyAndClimbInForceReloadAndPrice) {
  Diagnostics diag;
  const std::vector<tbBow> bows = ParseBowTable(ReadResource("Table/tb_bow.xml"), "Table/tb_bow", diag);
  EXPECT_TRUE(diag.empty()) << DiagnosticsText(diag);
  ASSERT_GE(bows.size(), 12u);
  // The owned-bow keys that the admin reset wipes cover bows 1 … 15.
  ASSERT_LE(bows.size(), 15u);

  // The starting bow is free and keeps the bow control's own default force.
  EXPECT_EQ(bows[0].nId, 1);
  EXPECT_EQ(bows[0].nPrice, 0);
  EXPECT_EQ(bows[0].nForce, 1800);

  std::set<std::string> names;
  for (std::size_t k = 0; k < bows.size(); ++k) {
    const tbBow& bow = bows[k];
    SCOPED_TRACE("bow " + std::to_string(bow.nId));
    EXPECT_EQ(bow.nId, static_cast<int>(k) + 1);  // the inventory slots count from 1 without gaps
    EXPECT_TRUE(bow.bSell);                       // every bow, the first one included, needs a slot to be equipped
    EXPECT_FALSE(bow.strName.empty());
    EXPECT_TRUE(names.insert(bow.strName).second) << "name used twice";
    EXPECT_GT(bow.nCoolTime, 0);
    EXPECT_EQ(bow.nImageNo, bow.nId);  // picture k + 1 belongs to bow k + 1
    if (k == 0) continue;
    const tbBow& prev = bows[k - 1];
    EXPECT_GT(bow.nForce, prev.nForce);
    EXPECT_LT(bow.nCoolTime, prev.nCoolTime);
    EXPECT_GT(bow.nPrice, prev.nPrice);
    // Each step costs at least as much more as the one before.
    if (k >= 2) {
      EXPECT_GE(bow.nPrice - prev.nPrice, prev.nPrice - bows[k - 2].nPrice);
    }
  }
}

TEST(ShippedTables, EveryBowHasAnSvgPicture) {
  Diagnostics diag;
  for (const tbBow& bow : ParseBowTable(ReadResource("Table/tb_bow.xml"), "tb_bow", diag)) {
    const std::string svg = ReadResource(BowPicturePath(bow.nImageNo));
    EXPECT_NE(svg.find("<svg"), std::string::npos) << BowPicturePath(bow.nImageNo);
    EXPECT_NE(svg.find("viewBox=\"0 0 64 192\""), std::string::npos) << BowPicturePath(bow.nImageNo);
  }
}

TEST(ShippedTables, EighteenBonusStagesRiseInDifficulty) {
  Diagnostics diag;
  const std::vector<tbBonusStage> stages =
      ParseBonusStageTable(ReadResource("Table/tb_bonus_stage.xml"), "Table/tb_bonus_stage", diag);
  EXPECT_TRUE(diag.empty()) << DiagnosticsText(diag);
  ASSERT_EQ(stages.size(), 18u);  // one per fifth level stage of 90

  auto streamLength = [](const tbBonusStage& s) {
    return s.nBombCnt + s.nFruitCnt[0] + s.nFruitCnt[1] + s.nFruitCnt[2];
  };
  for (std::size_t k = 0; k < stages.size(); ++k) {
    const tbBonusStage& s = stages[k];
    SCOPED_TRACE("bonus stage " + std::to_string(s.nStageNo));
    EXPECT_EQ(s.nStageNo, static_cast<int>(k) + 1);
    EXPECT_GT(s.fInterval, 0.8f);  // a volley leaves 0.8 s after its throw starts
    EXPECT_GE(s.nFireMin, 1);
    EXPECT_LE(s.nFireMin, s.nFireMax);
    for (int count : s.nFruitCnt) EXPECT_GT(count, 0);
    if (k == 0) continue;
    const tbBonusStage& prev = stages[k - 1];
    EXPECT_GT(streamLength(s), streamLength(prev));
    EXPECT_GE(s.nBombCnt, prev.nBombCnt);
    EXPECT_GE(s.nFruitCnt[2], prev.nFruitCnt[2]);  // more of the small cherries
    EXPECT_LE(s.fInterval, prev.fInterval);
    EXPECT_GE(s.nFireMax, prev.nFireMax);
  }
  EXPECT_LT(stages.back().fInterval, stages.front().fInterval);
}

bool HasHangul(const std::string& utf8) {
  // Hangul syllables U+AC00 … U+D7A3 start with the UTF-8 lead bytes 0xEA … 0xED.
  for (unsigned char c : utf8) {
    if (c >= 0xEA && c <= 0xED) return true;
  }
  return false;
}

bool IsPlainAscii(const std::string& text) {
  for (unsigned char c : text) {
    if (c < 0x20 || c > 0x7E) return false;
  }
  return true;
}

TEST(ShippedTables, GameStringsCoverEveryIdInTheLanguageThatShowsIt) {
  Diagnostics diag;
  const std::map<int, std::string> texts =
      ParseGameStringTable(ReadResource("Table/tb_gamestring.xml"), "Table/tb_gamestring", diag);
  EXPECT_TRUE(diag.empty()) << DiagnosticsText(diag);
  EXPECT_EQ(texts.size(), ALL_GAME_STRINGS.size());

  for (const eString id : ALL_GAME_STRINGS) {
    const int nId = static_cast<int>(id);
    SCOPED_TRACE("string " + std::to_string(nId));
    const auto it = texts.find(nId);
    ASSERT_NE(it, texts.end());
    const std::string& text = it->second;
    EXPECT_FALSE(text.empty());
    EXPECT_EQ(text.find("\\n"), std::string::npos) << "unexpanded line break";
    if (nId >= static_cast<int>(eString::BUTTON_OK)) {
      // Message box buttons are labelled from the table in every language.
      EXPECT_TRUE(IsPlainAscii(text)) << text;
    } else {
      // The exit question and the review prompt take these texts only in Korean.
      EXPECT_TRUE(HasHangul(text)) << text;
    }
  }
  EXPECT_EQ(texts.at(static_cast<int>(eString::BUTTON_OK)), "OK");
  EXPECT_EQ(texts.at(static_cast<int>(eString::BUTTON_CANCEL)), "Cancel");
}

}  // namespace
}  // namespace tav
