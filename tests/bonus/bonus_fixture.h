#pragma once
// Scene tests of the bonus game: the real "BonusGame" scene, a row of the bonus-stage table
// (shipped, or written by the test under a number of its own), and a marksman that shoots an
// arrow through every fruit the catapults throw.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "base/game_settings.h"
#include "bonus/bonus_game.h"
#include "content/table_manager.h"
#include "frame/common_manager.h"
#include "frame/global.h"
#include "level/arrow.h"
#include "platform/core/engine.h"
#include "platform/core/game_object.h"
#include "platform/core/scene_loader.h"
#include "platform/core/transform.h"
#include "platform/physics/rigidbody2d.h"
#include "stage/scenery.h"
#include "support/harness.h"

namespace tav::test {

class BonusFixture : public ::testing::Test {
 protected:
  struct Row {
    int no;
    int fruit1, fruit2, fruit3, bombs;
    float interval;
    int fireMin, fireMax;
  };

  BonusFixture() { Global::instance()->CheckInitSetting(); }

  /// Adds a row under a number the shipped table does not use.
  static void AddRow(const Row& r) {
    const std::string xml = "<Table><Object nStageNo=\"" + std::to_string(r.no) + "\" nBomb=\"" +
                            std::to_string(r.bombs) + "\" nFruit1=\"" + std::to_string(r.fruit1) + "\" nFruit2=\"" +
                            std::to_string(r.fruit2) + "\" nFruit3=\"" + std::to_string(r.fruit3) + "\" fInterval=\"" +
                            std::to_string(r.interval) + "\" nFireMin=\"" + std::to_string(r.fireMin) +
                            "\" nFireMax=\"" + std::to_string(r.fireMax) + "\" /></Table>";
    TableManager::instance()->ParseXml(xml, TableManager::eType_Xml::eBonus, "test rows");
  }

  void Open(int bonusNo) {
    GameSettings::BONUS_STAGE_NO(bonusNo);
    ASSERT_TRUE(h.LoadScene("BonusGame"));
    h.Frames(1);
    ASSERT_NE(game(), nullptr);
  }

  [[nodiscard]] BonusGame* game() const { return eng::FindObjectOfType<BonusGame>(); }

  /// A fresh arrow at `pos`, turned `rotation` degrees, fired with the bow's full force.
  static Arrow* Shoot(eng::Vec2 pos, float rotation = 0, float force = 900) {
    eng::GameObject* go = eng::Instantiate(eng::TemplateRef("Arrow"), pos, rotation);
    Arrow* arrow = go ? go->GetComponent<Arrow>() : nullptr;
    if (arrow) arrow->Fire(force, false);
    return arrow;
  }

  /// A fruit of `tpl` held still at `pos` (it falls once play steps).
  static eng::GameObject* PlaceFruit(const char* tpl, eng::Vec2 pos) {
    return eng::Instantiate(eng::TemplateRef(tpl), pos, 0.0f);
  }

  /// One frame; every fruit in the air not yet aimed at gets an arrow from just behind it.
  /// Bombs are left alone.
  void MarksmanFrame() {
    for (Fruit* f : eng::FindObjectsOfType<Fruit>()) {
      eng::GameObject* go = f->gameObject();
      const auto id = go->handleId().uid;
      eng::GameObject* mesh = f->objMesh.Get();
      if (m_aimed.contains(id) || !mesh || !mesh->activeSelf()) continue;
      const auto* rb = go->GetComponent<eng::Rigidbody2D>();
      // Wait until the throw has it moving, then lead it by one physics step.
      if (!rb || rb->velocity().LengthSquared() < 1e-4f) continue;
      m_aimed.insert(id);
      const eng::Vec2 ahead = go->transform().position() + rb->velocity() * 0.02f;
      Shoot(ahead + eng::Vec2{-0.5f, 0});
    }
    h.Frames(1);
  }

  /// Runs with the marksman until the result is paid; false when it is not within the time.
  bool PlayToResult(double maxSeconds) {
    const double until = h.engine().time().unscaledTime + maxSeconds;
    while (game() && game()->paidGold() < 0 && h.engine().time().unscaledTime < until) MarksmanFrame();
    return game() && game()->paidGold() >= 0;
  }

  Harness h;

 private:
  std::set<std::uint64_t> m_aimed;
};

}  // namespace tav::test
