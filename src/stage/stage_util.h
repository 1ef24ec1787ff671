#pragma once
// Small pieces every stage object uses: its sounds, showing and hiding parts, effects placed
// under the stage record, hanging an arrow on a creature.

#include "frame/e_sound.h"
#include "platform/core/component.h"
#include "platform/core/fields.h"
#include "platform/core/random.h"

#include <vector>

namespace eng {
class Animator;
}

namespace tav::stage {

/// Plays a sound effect through the game's sound manager.
void Play(eSound id, float volume = 1.0f);
void SetActive(const eng::ObjectRef& ref, bool on);
/// The transform of the object named "StageData", under which effects go; null outside a stage.
[[nodiscard]] eng::Transform* StageDataTransform();
/// A copy of `tpl` at `at`, unrotated, under "StageData" when there is one.
eng::GameObject* SpawnEffect(const eng::TemplateRef& tpl, eng::Vec2 at);
/// Makes the arrow a child of `root` (it then moves with the creature); nothing when either is
/// missing or the argument is not an object.
void HangArrow(eng::GameObject* arrow, const eng::ObjectRef& root);
/// The animator on the object or below it.
[[nodiscard]] eng::Animator* FindAnimator(const eng::Component& c);
/// An object's position in world units, turned to degrees of its velocity when it moves.
void FaceVelocity(eng::Component& c);
/// True when the local position lies outside x -7 … 7 or below y -4: thrown things are gone.
[[nodiscard]] bool OutOfThrowArea(const eng::Transform& t);
/// A generator of its own for a game's volleys, seeded from the engine's, so that a seeded run
/// throws the same volleys every time.
[[nodiscard]] eng::Rng SeededFromEngine();
/// Shuffles the kinds a launcher game throws.
void Shuffle(std::vector<int>& list, eng::Rng& rng);

}  // namespace tav::stage
