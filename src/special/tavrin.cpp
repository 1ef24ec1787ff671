/*
 * Moves the bowman between his poses with coroutines that meet through m_eState, and turns pad
 * presses into shots. InitSetPlayer has to run first: it loads the bow, stops old routines and
 * starts the lowering that BowReady waits for. A press sets m_bPressKey, which lets Update aim and
 * keeps the pull routine drawing; the release clears it and calls Fire. Fire launches the arrow,
 * starts the next lowering and hands the camera to a routine chosen by the stage's flags.
 */
#include "special/tavrin.h"

#include <cmath>

#include "content/table_manager.h"
#include "data/data_manager.h"
#include "frame/global.h"
#include "frame/sound_manager.h"
#include "level/arrow.h"
#include "platform/core/component_registry.h"
#include "platform/core/game_object.h"
#include "platform/core/log.h"
#include "platform/core/random.h"
#include "platform/core/scene_loader.h"
#include "platform/core/screen.h"
#include "platform/core/time.h"
#include "platform/core/transform.h"
#include "platform/input/input.h"
#include "platform/physics/constant_force2d.h"
#include "platform/render/line_renderer.h"
#include "platform/render/sprite_renderer.h"

namespace tav {

namespace {

constexpr float kFullDrawSeconds = 0.3f;
// With GAUGE_PULL_TILE at 2 the string reaches full draw after 2.1 s, when m_fControl is about
// 1.05.
constexpr float kGaugeOverDraw = 0.1f;  // the gauge's string is fully drawn this long after 1.0
constexpr float kDragDegreesPerScreen = 30;
constexpr float kHeadTiltMax = 25;
constexpr float kBgScrollDivisor = 20;
constexpr float kArmReadyY = 0.095f, kArmDrawnY = 0.497f, kArmFiredY = 0.44f;
// Negative because the nock's x is negative: −0.74 at full draw becomes a push of about +0.06.
constexpr float kFireRootPushDivisor = -12;
constexpr float kBowDownAngle = 300;
constexpr float kBowDownSeconds = 0.1f, kBowRaiseSeconds = 0.3f;
constexpr float kBowDownDelay = 1;
constexpr float kBowDownRandom = 5;
constexpr float kRotateDoneDegrees = 0.01f;
constexpr float kWindMax = 0.8f;
// Range of m_fControl that counts as perfect: with a 2 s gauge, a hold of 1.98 to 2.004 s.
constexpr float kPerfectMin = 0.99f, kPerfectMax = 1.002f;
constexpr float kCameraTargetDelay = 0.1f, kCameraTargetSeconds = 3, kCameraResetSeconds = 1.5f;
constexpr float kCameraHome = 0.0001f;
constexpr float kFirstAngle = 23;

eng::Transform* TransformOf(const eng::ObjectRef& ref) {
  eng::GameObject* go = ref.Get();
  return go ? &go->transform() : nullptr;
}

bool Shown(const eng::ObjectRef& ref) {
  const eng::GameObject* go = ref.Get();
  return go && go->activeSelf();
}

void SetActive(const eng::ObjectRef& ref, bool on) {
  if (eng::GameObject* go = ref.Get()) go->SetActive(on);
}

// fmod keeps the sign of its input, so negatives need one more turn: −30 gives 330.
float Wrap360(float deg) {
  float d = std::fmod(deg, 360.0f);
  if (d < 0) d += 360;
  return d;
}

// The signed shortest turn from a to b, −180 … 180.
float DeltaAngle(float a, float b) {
  // From 23 to 300 the difference 277 becomes −83, so the bow is lowered through 0 instead of
  // swinging over the top.
  float d = std::fmod(b - a, 360.0f);
  if (d > 180) d -= 360;
  if (d < -180) d += 360;
  return d;
}

// Fractions of the screen make a drag turn the bow equally at any resolution. A screen without
// size answers zeros rather than dividing by it.
eng::Vec2 NormalisedPointer() {
  const int w = eng::Screen::width(), h = eng::Screen::height();
  const eng::Vec2 p = eng::Input::mousePosition();
  if (w <= 0 || h <= 0) return {};
  return {p.x / static_cast<float>(w), p.y / static_cast<float>(h)};
}

}  // namespace

// ---- Life

void Tavrin::Awake() {
  SetActive(m_objEquipArrow, false);
  SetActive(transRightArm, false);
  PlaceNock(STRING_MIN);
  UpdateBowString();
  m_bPressKey = false;
}

void Tavrin::Update() {
  if (!m_bActive) return;
  if (eng::Transform* main = MainCamera()) {
    const SpecialStage* stage = m_StageData.Get();
    if (eng::Transform* bg = stage ? TransformOf(stage->transBgCamera) : nullptr) {
      const eng::Vec2 p = main->localPosition();
      bg->localPosition({p.x / kBgScrollDivisor, p.y});
    }
  }
  // Measured from the angle and pointer saved at the press, so no error builds up over frames:
  // from 23°, a rise of 0.1 in y gives 26°.
  if (m_bPressKey) UpdateBowAngle(m_fRotateZ + (NormalisedPointer().y - m_vPosDn.y) * kDragDegreesPerScreen);
}

void Tavrin::InitSetPlayer(SpecialStage* stageData) {
  const int id = DataManager::instance()->EQUIP_BOW();
  const TableManager* tables = TableManager::instance();
  if (eng::SpriteRenderer* bow = renderBow.Get()) {
    const std::string image = tables->GetTbBowImage(id);
    if (!image.empty()) bow->sprite(image);
  }
  // Bow ids start at 1 and the list at 0; an id outside the list leaves the tips as they are.
  if (id >= 1 && static_cast<size_t>(id) <= m_StringTips.size()) {
    const BowControl::cStringTips& tips = m_StringTips[static_cast<size_t>(id - 1)];
    if (eng::Transform* up = TransformOf(m_bowstring.transPosUp)) up->localPosition(tips.up);
    if (eng::Transform* dn = TransformOf(m_bowstring.transPosDn)) dn->localPosition(tips.dn);
  }
  m_fArrowForce = static_cast<float>(tables->GetTbBowForce(id));

  m_StageData = eng::Ref<SpecialStage>(stageData);
  m_eState = PlayerState::INIT;
  m_nArrowCnt = stageData ? stageData->ArrowCount : 0;
  m_fLastAngle = kFirstAngle;
  m_bPressKey = false;
  SetActive(m_objEquipArrow, false);
  SetWind();
  // Routines left from an earlier game would go on moving the nock, the camera and m_eState. They
  // must be stopped before coBowDown starts, or it would be stopped with them.
  StopAllCoroutines();
  StartCoroutine(coBowDown(false));
}

void Tavrin::SetWind() {
  const SpecialStage* stage = m_StageData.Get();
  eng::WindZone* wind = stage ? stage->windZone.Get() : nullptr;
  if (!wind) return;
  wind->windMain(eng::Random::Range(-kWindMax, kWindMax));
  eng::log::info("> special wind : {:.2f}", wind->windMain());
}

bool Tavrin::ReduceArrow() {
  if (m_nArrowCnt <= 0) return false;
  --m_nArrowCnt;
  return true;
}

// ---- Pose

bool Tavrin::READY() const { return m_bActive && Shown(m_objEquipArrow) && Shown(transRightArm); }

float Tavrin::BOW_ANGLE() const {
  const eng::Transform* root = TransformOf(transRotateRoot);
  return root ? Wrap360(root->rotation()) : 0.0f;
}

void Tavrin::BOW_ANGLE(float fDegrees) {
  if (eng::Transform* root = TransformOf(transRotateRoot)) root->rotation(fDegrees);
}

void Tavrin::UpdateBowAngle(float fRotateZ) {
  BOW_ANGLE(fRotateZ);
  // The head follows only upward aim: 300 becomes −60 and is held at 0, 20 stays 20, and 40 is
  // held at 25.
  float tilt = fRotateZ;
  if (tilt > 180) tilt -= 360;
  if (eng::Transform* head = TransformOf(transHead)) head->rotation(eng::mathf::Clamp(tilt, 0.0f, kHeadTiltMax));
  UpdateBowString();
}

void Tavrin::UpdateBowString() { m_bowstring.Stretch(transArrowPoint); }

// Moves the nock without redrawing the string; UpdateBowString has to follow, directly or through
// UpdateBowAngle.
void Tavrin::PlaceNock(float fX) {
  if (eng::Transform* nock = TransformOf(transArrowPoint)) nock->localPosition({fX, 0});
}

void Tavrin::PlaceRightArm(float fY) {
  if (eng::Transform* arm = TransformOf(transRightArm)) arm->localPosition({0, fY});
}

// ---- Shooting

void Tavrin::OnPressPad() {
  if (!READY()) return;
  m_bPressKey = true;
  m_vPosDn = NormalisedPointer();
  m_fRotateZ = BOW_ANGLE();
  if (StageHas(&SpecialStage::IsGauge)) {
    StartCoroutine(coBowPullWithGuage());
    SoundManager::instance()->PlaySound(eSound::BOW_PULLBACK_2SEC, 1);
  } else {
    StartCoroutine(coBowPull());
    SoundManager::instance()->PlaySound(eSound::BOW_PULLBACK, 1);
  }
}

void Tavrin::OnReleasePad() {
  // Ignores a release whose press was refused or whose draw InitSetPlayer has cancelled.
  if (!m_bPressKey) return;
  m_bPressKey = false;
  if (!m_bActive) {
    // The game paused during the draw: the string eases back instead of shooting behind the panel.
    PlaceNock(STRING_READY);
    PlaceRightArm(kArmReadyY);
    if (eng::Transform* fire = TransformOf(transFireRoot)) fire->localPosition({0, 0});
    UpdateBowString();
    return;
  }
  if (Shown(m_objEquipArrow)) Fire();
}

std::pair<float, float> Tavrin::ShotFactorAndForce() const {
  // Without the gauge the hold time plays no part: 0.5 with a bow force of 1800 launches at 900.
  if (!StageHas(&SpecialStage::IsGauge)) return {MAX_BOW_DISTANCE, m_fArrowForce};
  // Past the full gauge the force falls ten times as steeply as it rose.
  if (m_fControl <= 1.0f) return {m_fControl, kGaugePeakForce};
  // Both branches meet at 780 when m_fControl is 1.0, since 0.1 × 7800 is 780 too. At 1.05 the
  // product is down to 390.
  return {1.1f - m_fControl, kGaugePeakForce * 10};
}

void Tavrin::Fire() {
  if (!ReduceArrow()) return;
  const auto [factor, force] = ShotFactorAndForce();
  eng::GameObject* nocked = m_objEquipArrow.Get();
  ENG_FAIL_COND_MSG(!nocked, "the bowman has no arrow on the bow (m_objEquipArrow) to shoot from");
  eng::GameObject* go = eng::Instantiate(templateArrow, nocked->transform().position(), nocked->transform().rotation());
  Arrow* arrow = go ? go->GetComponent<Arrow>() : nullptr;
  // The arrow is already spent here, and the steps after this block run either way, so the bow is
  // still lowered and listeners still hear of the shot.
  if (!arrow) {
    eng::log::error("# bowman: the arrow template '{}' did not give an Arrow; nothing is shot", templateArrow.name());
    if (go) eng::Destroy(go);
  } else {
    m_Arrow = eng::Ref<Arrow>(arrow);
    arrow->MAX_DISTANCE(kMaxArrowDistance);
    const SpecialStage* stage = m_StageData.Get();
    if (const eng::WindZone* wind = stage ? stage->windZone.Get() : nullptr)
      if (auto* push = go->GetComponent<eng::ConstantForce2D>()) push->force({wind->windMain(), 0});
    arrow->Fire(factor * force, true);
  }
  // Makes READY() false at once, so no new draw can start until coBowReady shows the arrow again.
  nocked->SetActive(false);
  // Has to be read before coBowDown turns the bow away; coBowReady returns to this angle when
  // IsBowDown is off.
  m_fLastAngle = BOW_ANGLE();
  PlaceRightArm(kArmFiredY);
  PlaceNock(STRING_MIN);
  if (eng::Transform* fire = TransformOf(transFireRoot)) fire->localPosition({0, 0});
  UpdateBowString();  // the string snaps back with the shot
  // Must leave Ready before the event is raised: a listener that calls BowReady straight away
  // would otherwise find Ready, and coBowReady would end without laying an arrow on.
  m_eState = PlayerState::Flying;
  StartCoroutine(coBowDown(true));
  ActionArrowFired.Raise();
  if (StageHas(&SpecialStage::IsGauge))
    StartCoroutine(coCameraArrow());
  else if (StageHas(&SpecialStage::IsCameraMove))
    StartCoroutine(coCameraTarget());
}

Arrow* Tavrin::lastArrow() const { return m_Arrow.Get(); }

// ---- Routines

eng::Task Tavrin::coBowDown(bool bDelay) {
  if (bDelay) co_await eng::Wait(kBowDownDelay);
  SetActive(transRightArm, false);
  PlaceNock(STRING_MIN);
  co_await coBowRotate(kBowDownAngle, kBowDownSeconds);
  // Set only after the turn is complete, because coBowReady waits for it before starting the
  // opposite turn.
  m_eState = PlayerState::Down;
}

void Tavrin::BowReady() { StartCoroutine(coBowReady()); }

eng::Task Tavrin::coBowReady() {
  if (StageHas(&SpecialStage::IsCameraMove)) co_await coCameraReset();
  // A repeated call while the bow is up changes nothing on the bowman, though the camera has been
  // brought home by then.
  if (m_eState == PlayerState::Ready) co_return;
  co_await eng::WaitUntil([this] { return m_eState == PlayerState::Down; });
  SetActive(m_objEquipArrow, true);
  const SpecialStage* stage = m_StageData.Get();
  // With nBowAngle 30 the bow rises to somewhere between 30 and 35. Otherwise it takes the last
  // shot's angle, or 23 before the first shot.
  const float target = stage && stage->IsBowDown
                           ? static_cast<float>(stage->nBowAngle) + eng::Random::Range(0.0f, kBowDownRandom)
                           : m_fLastAngle;
  co_await coBowRotate(target, kBowRaiseSeconds);
  PlaceNock(STRING_READY);
  UpdateBowString();
  PlaceRightArm(kArmReadyY);
  // Shown only after the raise: READY() needs the arm as well as the arrow, so presses during the
  // raise are refused.
  SetActive(transRightArm, true);
  SoundManager::instance()->PlaySound(eSound::UI_READY, 0.3f);
  m_eState = PlayerState::Ready;
}

eng::Task Tavrin::coBowRotate(float fRotateD, float fTime) {
  const float s = BOW_ANGLE();
  // Start and turn are fixed once, which keeps the speed even. From 300 to 23 the turn is 83:
  // halfway gives 341.5, and the end value 383 wraps to 23.
  const float turn = DeltaAngle(s, fRotateD);
  float z = s;
  float t = 0;
  // Done once the bow points at the target on the circle: 0° and 360° are one angle.
  while (std::fabs(DeltaAngle(z, fRotateD)) > kRotateDoneDegrees && t < 1) {
    // A duration of 0 finishes in a single step instead of dividing by zero.
    t += fTime > 0 ? eng::Time::deltaTime() / fTime : 1;
    z = s + turn * eng::mathf::Clamp01(t);
    if (z < 0) z += 360;
    if (z > 360) z -= 360;
    UpdateBowAngle(z);
    co_await eng::NextFrame();
  }
}

eng::Task Tavrin::coBowPull() { co_await coBowPullSteps(kFullDrawSeconds, false); }

eng::Task Tavrin::coBowPullWithGuage() {
  co_await coBowPullSteps(GAUGE_PULL_TILE + kGaugeOverDraw, true);
  // The pull has ended by now, so m_fControl keeps its last value. A draw held to the very end has
  // passed the range and hides the mark.
  if (eng::GameObject* perfect = objPerfect.Get())
    perfect->SetActive(m_fControl >= kPerfectMin && m_fControl <= kPerfectMax);
}

// Runs until full draw or release, at least one step. If the pad stays held after full draw, the
// pose and m_fControl stay put while Update goes on aiming, so waiting longer does not weaken a
// gauge shot further.
eng::Task Tavrin::coBowPullSteps(float fFullDrawSeconds, bool bGauge) {
  float t = 0;
  float held = 0;
  if (bGauge) m_fControl = 0;
  float d = STRING_READY;
  do {
    const float dt = eng::Time::deltaTime();
    t += dt / fFullDrawSeconds;
    // The nock's x falls from −0.25 to −0.74, which is why the loop goes on while d is greater
    // than STRING_MAX.
    d = eng::mathf::Lerp(STRING_READY, STRING_MAX, t);
    if (bGauge) {
      held += dt;
      m_fControl = held / GAUGE_PULL_TILE;
    }
    PlaceRightArm(eng::mathf::Lerp(kArmReadyY, kArmDrawnY, t));
    PlaceNock(d);
    if (eng::Transform* fire = TransformOf(transFireRoot)) fire->localPosition({d / kFireRootPushDivisor, 0});
    UpdateBowString();
    co_await eng::NextFrame();
  } while (d > STRING_MAX && m_bPressKey);
}

eng::Transform* Tavrin::MainCamera() const {
  const SpecialStage* stage = m_StageData.Get();
  return stage ? TransformOf(stage->transMainCamera) : nullptr;
}

// Without a stage every flag reads as false, which means a shot without gauge and a camera that
// stays still.
bool Tavrin::StageHas(bool SpecialStage::*flag) const {
  const SpecialStage* stage = m_StageData.Get();
  return stage && stage->*flag;
}

namespace {
void SetCameraX(eng::Transform* cam, float x) {
  const eng::Vec2 p = cam->localPosition();
  cam->localPosition({x, p.y});
}
}  // namespace

eng::Task Tavrin::coCameraArrow() {
  while (StageHas(&SpecialStage::IsCameraMove)) {
    const Arrow* arrow = m_Arrow.Get();
    eng::Transform* cam = MainCamera();
    if (!arrow || !arrow->IS_FLYING() || !cam) break;
    const float x = arrow->transform().position().x;
    // The arrow starts at the left, so the camera waits until it has passed x = 0 and does not
    // move left of that.
    if (x > 0) SetCameraX(cam, x);
    co_await eng::NextFrame();
  }
}

eng::Task Tavrin::coCameraTarget() {
  co_await eng::Wait(kCameraTargetDelay);
  float t = 0;
  while (eng::Transform* cam = MainCamera()) {
    t += eng::Time::deltaTime() / kCameraTargetSeconds;
    // Interpolates from the current x, not from the start, so each frame covers a growing share of
    // what is left. From 0, t = 0.1 gives 0.95 and then t = 0.2 gives 2.66; the camera is nearly
    // there well before t reaches 1.
    const float x = eng::mathf::Lerp(cam->localPosition().x, kCameraTargetX, t);
    SetCameraX(cam, x);
    if (x >= kCameraTargetX) break;
    co_await eng::NextFrame();
  }
}

eng::Task Tavrin::coCameraReset() {
  float t = 0;
  while (eng::Transform* cam = MainCamera()) {
    // A camera already home ends the routine without waiting a frame, so coBowReady goes straight
    // on.
    if (std::fabs(cam->localPosition().x) <= kCameraHome) break;
    t += eng::Time::deltaTime() / kCameraResetSeconds;
    SetCameraX(cam, eng::mathf::Lerp(cam->localPosition().x, 0.0f, t));
    co_await eng::NextFrame();
  }
}

// ---- Pad

Tavrin* TavrinPad::Player() {
  // Searches the scene only while no bowman is held and keeps the one it finds. With none in the
  // scene, presses and releases do nothing.
  if (!m_Player.Get())
    if (Tavrin* only = eng::FindObjectOfType<Tavrin>()) m_Player = eng::Ref<Tavrin>(only);
  return m_Player.Get();
}

void TavrinPad::OnPointerDown() {
  if (Tavrin* p = Player()) p->OnPressPad();
}

void TavrinPad::OnPointerUp() {
  if (Tavrin* p = Player()) p->OnReleasePad();
}

ENG_REGISTER_COMPONENT(SpecialStage);
ENG_REGISTER_COMPONENT(Tavrin);
ENG_REGISTER_COMPONENT(TavrinPad);

}  // namespace tav
