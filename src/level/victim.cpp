#include "level/victim.h"

#include "frame/sound_manager.h"
#include "level/level_game.h"
#include "platform/core/component_registry.h"
#include "platform/core/game_object.h"
#include "platform/core/log.h"
#include "platform/core/random.h"
#include "platform/core/scene_loader.h"
#include "platform/core/time.h"
#include "platform/physics/collider2d.h"
#include "platform/physics/hinge_joint2d.h"
#include "platform/render/sprite_renderer.h"

namespace tav {

LevelGame* Victim::Controller() {
  // Never made on demand: a captive outside a level game simply does not drain or report.
  if (LevelGame* lg = LevelGame::existing()) return lg;
  return eng::FindObjectOfType<LevelGame>();
}

void Victim::Start() {
  m_fHp = 1;
  if (timeToDie <= 0) {
    eng::log::warn("# captive '{}': timeToDie {} is not positive; using 30 s", gameObject()->path(), timeToDie);
    timeToDie = 30;
  }
  m_fReducePerSecond = 1.0f / timeToDie;
  m_bAlive = true;
}

void Victim::Update() {
  if (!m_bAlive || m_bRescued) return;
  const LevelGame* lg = Controller();
  if (!lg || !lg->IS_PLAYING()) return;
  fCheckHp += eng::Time::deltaTime();
  if (fCheckHp > kDrainStep) {
    fCheckHp = 0;  // the excess is dropped on purpose: the drain runs a little slow
    ReduceHp(m_fReducePerSecond / 10.0f);
  }
}

void Victim::ReduceHp(float fHpDec) {
  m_fHp = eng::mathf::Clamp(m_fHp - fHpDec, 0.0f, 1.0f);
  ShowHead();
  ShowBar();
  if (m_fHp > 0 || !m_bAlive) return;
  eng::Transform* parent = transform().parent();
  eng::Instantiate(TemplateDead, transform().position(), 0.0f, parent);
  m_bAlive = false;
  if (LevelGame* lg = Controller()) lg->Fail(true);
}

void Victim::OnMsgDamageByArrow() {
  if (!soundGirl.empty()) {
    const int pick = eng::Random::Range(0, static_cast<int>(soundGirl.size()));
    SoundManager::instance()->PlayVictimSound(soundGirl[static_cast<size_t>(pick)]);
  }
  if (m_bAlive && !m_bRescued) ReduceHp(kArrowDamage);
}

void Victim::OnMsgRescued() {
  // Dead is dead until one more try revives her: no win with stars and gold for a dead captive.
  if (m_bRescued || !m_bAlive) return;
  m_bRescued = true;
  StopAllCoroutines();
  if (LevelGame* lg = Controller()) lg->Rescued(m_fHp);
  if (eng::GameObject* fill = TimerBar.Get())
    if (eng::Transform* bar = fill->transform().parent()) bar->gameObject()->SetActive(false);
  if (eng::SpriteRenderer* head = HeadObj.Get()) head->sprite(headNormal);
  const eng::SpriteRenderer* head = HeadObj.Get();
  eng::Instantiate(TemplateRescued, head ? head->transform().position() : transform().position(), 0.0f,
                   transform().parent());
  SoundManager::instance()->PlaySound(eSound::LEVEL_RESCUE, 0.5f);
  ReleaseRopes();
}

void Victim::ReleaseRopes() {
  // A captive counts as freed at the first cut rope; the others let go too, so that she falls
  // instead of dangling from one hand. The ropes themselves drop away from her as loose pieces
  // that come to rest on the ground.
  for (eng::Transform* child : transform().children()) {
    eng::GameObject* rope = child->gameObject();
    if (!rope->CompareTag("Rope")) continue;
    if (auto* joint = rope->GetComponent<eng::HingeJoint2D>()) joint->enabled(false);
    if (auto* trigger = rope->GetComponent<eng::Collider2D>()) trigger->enabled(false);
    eng::Instantiate(TemplateRopePieces, child->position(), child->rotation(), transform().parent());
    for (eng::Transform* seg : child->children()) seg->gameObject()->SetActive(false);
  }
}

void Victim::Revival() {
  if (m_fHp < kRevivalHp) m_fHp = kRevivalHp;
  ShowBar();
  m_bAlive = true;
}

void Victim::OnInvokeAngel() {
  if (eng::GameObject* person = objPerson.Get()) person->SetActive(false);
  const eng::SpriteRenderer* head = HeadObj.Get();
  const eng::Vec2 at = head ? head->transform().position() : transform().position();
  eng::Instantiate(TemplateAlive, at, 0.0f, transform().parent());
}

void Victim::ShowHead() {
  if (eng::SpriteRenderer* head = HeadObj.Get()) head->sprite(m_fHp < kSadBelow ? headSad : headNormal);
}

void Victim::ShowBar() {
  if (eng::GameObject* fill = TimerBar.Get()) fill->transform().localScale({m_fHp, 1});
}

ENG_REGISTER_COMPONENT(Victim);

}  // namespace tav
