/*
 * Turns a mouse drag into a shot. InitSetBow places the bow and nocks an arrow; while the bow is
 * active, Update reads the drag into the draw m_fDist and poses the nock, the aim and the string
 * from that one number. Letting go hands the draw to Fire, which launches a copy of the template
 * from the nocked arrow's pose, hides the nocked arrow and, if arrows are left, schedules
 * EquipArrow after the reload time. The dotted flight preview is optional and runs beside the
 * drag.
 */
#include "level/bow_control.h"

#include "content/table_manager.h"
#include "data/data_manager.h"
#include "frame/global.h"
#include "level/arrow.h"
#include "level/level_game.h"
#include "platform/core/component_registry.h"
#include "platform/core/game_object.h"
#include "platform/core/log.h"
#include "platform/core/scene_loader.h"
#include "platform/core/screen.h"
#include "platform/core/time.h"
#include "platform/input/input.h"
#include "platform/physics/constant_force2d.h"
#include "platform/physics/physics_world.h"
#include "platform/render/line_renderer.h"
#include "platform/render/sprite_renderer.h"
#include "platform/ui/event_system.h"

namespace tav {

namespace {

// A release fires only past this draw; a tap leaves the string at rest.
constexpr float kFireMinDraw = 0.1f;
// Below this draw the bow keeps its angle, so a shaky press does not swing it about.
constexpr float kAimMinDraw = 0.05f;
constexpr float kMaxFireDraw = 0.5f;
constexpr float kAimScalePerDraw = 1.2f;
constexpr float kDimmedAimAlpha = 0.2f;
constexpr eng::Color kBackwardsAimColor{1.0f, 0.32f, 0.26f, 1.0f};
// Below this level every shot leaves the aim-helper marker; from it on it must be bought.
constexpr int kFreeAimHelperBelowLevel = 5;
constexpr float kPreviewDivisor = 12;
constexpr float kPreviewMaxSpeed = 16;
constexpr float kPreviewStep = 0.05f;

eng::Transform* TransformOf(const eng::ObjectRef& ref) {
  eng::GameObject* go = ref.Get();
  return go ? &go->transform() : nullptr;
}

bool TrajectoryWanted() { return Global::IS_ADMIN_VIEW() && DataManager::instance()->IS_TRAJECTORY_ON(); }

}  // namespace

void BowControl::Awake() {
  Global::instance()->CheckInitSetting();
  // Taken before ShowBackwards or Fire recolours the aim. Both start from this colour, so a later
  // read could store the red or a dimmed alpha.
  if (const eng::SpriteRenderer* aim = m_Aim.renderAim.Get()) m_AimOriginalColor = aim->color();
  const int id = DataManager::instance()->EQUIP_BOW();
  const TableManager* tables = TableManager::instance();
  if (eng::GameObject* body = transBody.Get())
    if (auto* sprite = body->GetComponent<eng::SpriteRenderer>()) {
      const std::string image = tables->GetTbBowImage(id);
      if (!image.empty()) sprite->sprite(image);
    }
  // Bow ids count from 1, so bow 3 uses element 2. The id is tested before the cast because a
  // negative one would become a huge size_t.
  if (id >= 1 && static_cast<size_t>(id) <= m_StringTips.size()) {
    const cStringTips& tips = m_StringTips[static_cast<size_t>(id - 1)];
    if (eng::Transform* up = TransformOf(m_bowstring.transPosUp)) up->localPosition(tips.up);
    if (eng::Transform* dn = TransformOf(m_bowstring.transPosDn)) dn->localPosition(tips.dn);
  }
  m_fCoolTime = tables->GetTbBowCoolTime(id);
  m_fArrowForce = static_cast<float>(tables->GetTbBowForce(id));
}

void BowControl::ARROW_CNT(int n) {
  m_nMaxArrow = n;
  ActionUpdateArrowCnt.Raise();
}

void BowControl::InitSetBow(eng::Transform* transBow, LevelStage* stageData) {
  for (eng::GameObject* arrow : eng::GameObject::FindGameObjectsWithTag("Arrow")) eng::DestroyImmediate(arrow);
  // A reload still pending from the last stage would re-nock in the middle of this one.
  CancelInvoke("EquipArrow");
  m_bDragging = false;
  if (eng::GameObject* marker = m_Aim.transAimHelper.Get()) marker->SetActive(false);

  transform().localRotation(0);
  if (transBow) {
    transform().localPosition(transBow->localPosition());
    if (eng::Transform* body = TransformOf(transBody)) body->rotation(transBow->rotation());
  }
  m_StageData = eng::Ref<LevelStage>(stageData);
  if (stageData)
    if (eng::WindZone* wind = stageData->windZone.Get()) {
      wind->windMain(stageData->fWindForce);
      eng::log::info("> Wind Force : {0}", stageData->fWindForce);
    }
  EquipArrow();
  if (TrajectoryWanted()) TrajectoryStart();
}

// With no arrows left the drag is not read, but the string and aim still follow m_fDist. While
// inactive, a button release can go unseen; CheckDrag catches that afterwards.
void BowControl::Update() {
  if (!m_bActive) return;
  if (m_nMaxArrow > 0) CheckDrag();

  // More draw moves the nock towards negative x: with the defaults a draw of 0.1 gives -0.24 and
  // 0.6 gives -0.74.
  if (eng::Transform* point = TransformOf(transArrowPoint))
    point->localPosition({eng::mathf::Clamp(STRING_MIN - m_fDist, STRING_MAX, STRING_MIN), 0});
  if (eng::Transform* aim = TransformOf(m_Aim.transAim))
    aim->localScale({m_fDist > STRING_READY ? m_fDist * kAimScalePerDraw : 0.0f, 1});
  // Must follow the nock's move above, because Stretch reads its world position.
  m_bowstring.Stretch(transArrowPoint);
}

void BowControl::BowString::Stretch(const eng::ObjectRef& nockRef) const {
  eng::Transform* up = TransformOf(transPosUp);
  eng::Transform* dn = TransformOf(transPosDn);
  eng::Transform* nock = TransformOf(nockRef);
  if (!up || !dn || !nock) return;
  const eng::Vec2 nockAt = nock->position();
  if (auto* line = renderStingUp.Get()) line->SetPositions(up->position(), nockAt);
  if (auto* line = renderStingDn.Get()) line->SetPositions(nockAt, dn->position());
}

void BowControl::CheckDrag() {
  if (eng::Input::GetMouseButtonDown(0) && !eng::EventSystem::pressConsumed() &&
      !eng::EventSystem::IsPointerOverWidget()) {
    m_bDragging = true;
    m_vPosDn = Normal(eng::Input::mousePosition());
  }
  // Runs before the draw is measured again, so the shot uses the draw of the last frame in which
  // the button was held.
  if (eng::Input::GetMouseButtonUp(0)) Release();
  if (!m_bDragging) return;
  if (!eng::Input::GetMouseButton(0)) {
    // The release happened while the bow was not listening (paused or between stages).
    m_bDragging = false;
    m_fDist = STRING_READY;
    return;
  }
  const eng::Vec2 c = Normal(eng::Input::mousePosition());
  const float d = eng::Vec2::Distance(m_vPosDn, c);
  // The distance is in fractions of the screen. With the defaults a drag of 0.1 draws 0.45, and
  // the 0.6 limit is reached at about 0.133.
  m_fDist = eng::mathf::Clamp(d * mulDistaceDrag, 0.0f, STRING_MIN - STRING_MAX);
  if (m_fDist <= kAimMinDraw) return;
  // The bow points from the pointer back to where the press began: pressing at (0.5, 0.5) and
  // dragging to (0.4, 0.5) gives (0.1, 0), an angle of 0.
  if (eng::Transform* body = TransformOf(transBody)) body->rotation((m_vPosDn - c).AngleDeg());
  // A shot away from the stage's middle goes backwards: the aim turns red to say so.
  ShowBackwards((m_vPosDn - c).x * -transform().position().x < 0);
  if (TrajectoryWanted()) TrajectoryUpdate(c);
}

void BowControl::ShowBackwards(bool bBackwards) {
  m_bAimBackwards = bBackwards;
  eng::SpriteRenderer* aim = m_Aim.renderAim.Get();
  if (!aim) return;
  const eng::Color base = bBackwards ? kBackwardsAimColor : m_AimOriginalColor;
  aim->color({base.r, base.g, base.b, aim->color().a});
}

void BowControl::Release() {
  // Only a drag that this bow saw begin can shoot: a release that ends a press on a button, or
  // a drag cut short by the pause, fires nothing.
  const bool wasDragging = m_bDragging;
  m_bDragging = false;
  if (!wasDragging || !ArrowNocked() || m_fDist <= kFireMinDraw) {
    m_fDist = STRING_READY;
    return;
  }
  eng::Transform* aim = TransformOf(m_Aim.transAim);
  // The marker copies the aim before Fire resets the draw. It is posed at any level, so
  // ShowAimHelper can reveal the last shot's aim later even when it stays hidden here.
  if (eng::Transform* marker = TransformOf(m_Aim.transAimHelper); marker && aim) {
    marker->localScale(aim->localScale());
    marker->position(aim->position());
    marker->rotation(aim->rotation());
    marker->gameObject()->SetActive(DataManager::instance()->LEVEL() < kFreeAimHelperBelowLevel);
  }
  Fire(m_fDist);
  m_fDist = 0;
}

bool BowControl::ArrowNocked() const {
  const eng::GameObject* arrow = objEquipArrow.Get();
  return arrow && arrow->activeSelf();
}

void BowControl::Fire(float fDist) {
  const float force = eng::mathf::Clamp(fDist, 0.0f, kMaxFireDraw) * m_fArrowForce;
  eng::GameObject* nocked = objEquipArrow.Get();
  ENG_FAIL_COND_MSG(!nocked, "the bow has no nocked arrow (objEquipArrow) to shoot from");
  eng::GameObject* go = eng::Instantiate(templateArrow, nocked->transform().position(), nocked->transform().rotation());
  Arrow* arrow = go ? go->GetComponent<Arrow>() : nullptr;
  // Leaves before the nocked arrow is hidden or the count lowered, so a bad template costs the
  // player no arrow.
  if (!arrow) {
    eng::log::error("# bow: the arrow template '{}' did not give an Arrow; nothing is shot", templateArrow.name());
    if (go) eng::Destroy(go);
    return;
  }
  if (const LevelStage* stage = m_StageData.Get())
    if (const eng::WindZone* wind = stage->windZone.Get())
      if (auto* push = go->GetComponent<eng::ConstantForce2D>()) push->force({wind->windMain(), 0});
  arrow->Fire(force, false);

  nocked->SetActive(false);
  if (auto* aim = m_Aim.renderAim.Get())
    aim->color({m_AimOriginalColor.r, m_AimOriginalColor.g, m_AimOriginalColor.b, kDimmedAimAlpha});
  // The count is lowered before the test below, so the last arrow starts no reload and the bow
  // stays empty until EquipArrow runs again, for example through Revival.
  ARROW_CNT(m_nMaxArrow - 1);
  if (m_nMaxArrow > 0) {
    Invoke("EquipArrow", m_fCoolTime);
    m_bReloading = true;
    m_fReloadStart = eng::Time::time();
  }
}

float BowControl::reloadProgress() const {
  if (!m_bReloading) return 1;
  // A bow without reload time counts as done, which avoids a division by zero. Otherwise 0.5
  // seconds into a 2 second reload gives 0.25.
  if (m_fCoolTime <= 0) return 1;
  return eng::mathf::Clamp01((eng::Time::time() - m_fReloadStart) / m_fCoolTime);
}

void BowControl::EquipArrow() {
  m_bReloading = false;
  m_fDist = STRING_READY;
  if (eng::GameObject* arrow = objEquipArrow.Get()) arrow->SetActive(true);
  if (auto* aim = m_Aim.renderAim.Get()) aim->color(m_AimOriginalColor);
}

// Does nothing while arrows remain, so it can neither pile up extra ones nor cut a running reload
// short.
void BowControl::Revival() {
  if (m_nMaxArrow > 0) return;
  ARROW_CNT(m_nMaxArrow + 1);
  EquipArrow();
}

void BowControl::ShowAimHelper() {
  if (eng::GameObject* marker = m_Aim.transAimHelper.Get()) marker->SetActive(true);
}

// The axes are scaled separately: on a 1920 by 1080 screen, 192 pixels across and 108 pixels up
// both count as 0.1. A screen without size yields the origin.
eng::Vec2 BowControl::Normal(eng::Vec2 pixels) {
  const int w = eng::Screen::width(), h = eng::Screen::height();
  if (w <= 0 || h <= 0) return {};
  return {pixels.x / static_cast<float>(w), pixels.y / static_cast<float>(h)};
}

void BowControl::TrajectoryStart() {
  const eng::GameObject* nocked = objEquipArrow.Get();
  const eng::Vec2 at = nocked ? nocked->transform().position() : transform().position();
  if (!m_Trajectory.objPoints.empty()) {
    for (const eng::ObjectRef& dot : m_Trajectory.objPoints)
      if (eng::GameObject* go = dot.Get()) go->transform().position(at);
    return;
  }
  m_Trajectory.objPoints.reserve(static_cast<size_t>(m_nTrajectoryPoints));
  for (int i = 0; i < m_nTrajectoryPoints; ++i) {
    eng::GameObject* dot = eng::Instantiate(m_Trajectory.templatePoint, at, 0.0f, &transform());
    if (!dot) return;  // logged by Instantiate
    m_Trajectory.objPoints.emplace_back(dot);
  }
}

void BowControl::TrajectoryUpdate(eng::Vec2 c) {
  const eng::GameObject* nocked = objEquipArrow.Get();
  const eng::Vec2 p = nocked ? nocked->transform().position() : transform().position();
  // A drag of 0.1 at a force of 1800 gives 180, and divided by 12 a preview speed of 15, just
  // under the cap of 16.
  setTrajectoryPoints(p, GetForceFrom(c, m_vPosDn) / kPreviewDivisor);
}

// Dot k shows the point reached after 0.05 × k seconds of free flight. With speed 15 aimed level,
// dot 10 stands at t = 0.5: 7.5 units ahead and 0.125 × g below the start.
void BowControl::setTrajectoryPoints(eng::Vec2 p, eng::Vec2 v) {
  const float s = eng::mathf::Clamp(v.Length(), 0.0f, kPreviewMaxSpeed);
  const float a = v.AngleDeg() * eng::kDeg2Rad;
  // The world has one gravity: the preview's drop and the dots' tilt both use it.
  const float g = eng::Physics2D::gravity().Length();
  // Limited by the dots that exist: if TrajectoryStart has not run, or stopped early on a failed
  // copy, the loop covers fewer or none.
  const size_t n = std::min(static_cast<size_t>(std::max(m_nTrajectoryPoints, 0)), m_Trajectory.objPoints.size());
  for (size_t k = 1; k <= n; ++k) {
    eng::GameObject* dot = m_Trajectory.objPoints[k - 1].Get();
    if (!dot) continue;
    const float t = kPreviewStep * static_cast<float>(k);
    dot->transform().position({p.x + s * t * std::cos(a), p.y + s * t * std::sin(a) - 0.5f * g * t * t});
    dot->transform().rotation(eng::Vec2{v.x, v.y - t * g}.AngleDeg());
  }
}

ENG_REGISTER_COMPONENT(BowControl);

}  // namespace tav
