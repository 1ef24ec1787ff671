#pragma once

#include <span>
#include <string_view>

#include "platform/audio/synth/pcm_buffer.h"

namespace eng::synth {

// Bumped whenever a shared building block changes how clips sound, so every cached clip is made
// again; a single recipe's own `version` covers changes to that recipe alone.
inline constexpr int kSynthVersion = 1;

enum class ClipKind {
  Effect,  // played once
  Loop,    // ambience played looping: its end must meet its start
  Music,   // a looping track of a minute or more
};

struct Recipe {
  std::string_view name;
  int version;
  ClipKind kind;
  PcmBuffer (*render)();
};

// Every clip the game has, effects first (in the order of their sound ids), then the captives'
// cries, then the music.
[[nodiscard]] std::span<const Recipe> recipes();

namespace recipe {

// Effects
[[nodiscard]] PcmBuffer uiClick();
[[nodiscard]] PcmBuffer uiSuccess();
[[nodiscard]] PcmBuffer uiContinue();
[[nodiscard]] PcmBuffer uiPerfect();
[[nodiscard]] PcmBuffer uiSpecialResult();
[[nodiscard]] PcmBuffer uiReady();
[[nodiscard]] PcmBuffer uiStart();
[[nodiscard]] PcmBuffer windLoop();
[[nodiscard]] PcmBuffer birdLoop();
[[nodiscard]] PcmBuffer birdDead();
[[nodiscard]] PcmBuffer sheepHit();
[[nodiscard]] PcmBuffer cowHit();
[[nodiscard]] PcmBuffer waterSplash();
[[nodiscard]] PcmBuffer explode();
[[nodiscard]] PcmBuffer arrowShot();
[[nodiscard]] PcmBuffer arrowRope();
[[nodiscard]] PcmBuffer arrowTeleport();
[[nodiscard]] PcmBuffer arrowFruit();
[[nodiscard]] PcmBuffer arrowDefault();
[[nodiscard]] PcmBuffer bowPullback();
[[nodiscard]] PcmBuffer bowPullback2Sec();
[[nodiscard]] PcmBuffer arrowWood();
[[nodiscard]] PcmBuffer arrowStone();
[[nodiscard]] PcmBuffer arrowCreature();
[[nodiscard]] PcmBuffer levelRescue();
[[nodiscard]] PcmBuffer levelStar();
[[nodiscard]] PcmBuffer levelStarLast();
[[nodiscard]] PcmBuffer levelDeath();

// The captives' cries when an arrow hits them
[[nodiscard]] PcmBuffer cryOuch();
[[nodiscard]] PcmBuffer cryOhNo();
[[nodiscard]] PcmBuffer cryEek();

// Music
[[nodiscard]] PcmBuffer bgmLevel();
[[nodiscard]] PcmBuffer bgmBonus();
[[nodiscard]] PcmBuffer bgmSpecial();

}  // namespace recipe

}  // namespace eng::synth
