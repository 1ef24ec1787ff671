#pragma once
// A small state machine of frame and pose animations for stage objects, driven by named
// parameters as game code sets them: a bool ("Run") picks one of two states, a trigger ("Hit",
// "fire", "Effect") jumps to its state and plays it from the start.
//
//   {"type": "Animator", "start": "Idle",
//    "states": [{"name": "Idle", "frames": ["stage/sheep"]},
//               {"name": "Run", "frames": ["stage/sheep_run_1", "stage/sheep_run_2"], "framesPerSecond": 8},
//               {"name": "Hit", "duration": 0.3, "scales": true, "scaleFrom": 1.2, "scaleTo": 1, "next": "Run"}],
//    "bools": [{"name": "Run", "on": "Run", "off": "Idle"}],
//    "triggers": [{"name": "Hit", "state": "Hit"}]}
//
// A state shows its frames on the target's SpriteRenderer (or UISprite) and may turn, scale and
// fade the target over `duration` seconds; a state that does not loop goes to `next` when it
// ends, or holds its last pose. Parameters the animator does not list are ignored, as a
// creature without a run cycle simply keeps its pose.
#include <string>
#include <string_view>
#include <vector>

#include "platform/core/fields.h"

namespace eng {

class Animator : public Component {
  ENG_COMPONENT(Animator)

 public:
  struct State {
    std::string name;
    std::vector<std::string> frames;  // picture names; empty keeps the picture
    float framesPerSecond = 10;
    bool loop = true;
    float duration = 0;  // seconds of the pose change; 0: as long as the frames
    bool rotates = false;
    float rotateFrom = 0, rotateTo = 0;  // local degrees
    bool scales = false;
    float scaleFrom = 1, scaleTo = 1;  // uniform local scale, sign of x kept
    bool fades = false;
    float alphaFrom = 1, alphaTo = 1;
    std::string next;  // state after a non-looping one ends; "" holds
    template <class V>
    void Fields(V& v) {
      v("name", name);
      v("frames", frames);
      v("framesPerSecond", framesPerSecond);
      v("loop", loop);
      v("duration", duration);
      v("rotates", rotates);
      v("rotateFrom", rotateFrom);
      v("rotateTo", rotateTo);
      v("scales", scales);
      v("scaleFrom", scaleFrom);
      v("scaleTo", scaleTo);
      v("fades", fades);
      v("alphaFrom", alphaFrom);
      v("alphaTo", alphaTo);
      v("next", next);
    }
  };
  struct BoolParam {
    std::string name, on, off;
    template <class V>
    void Fields(V& v) {
      v("name", name);
      v("on", on);
      v("off", off);
    }
  };
  struct TriggerParam {
    std::string name, state;
    template <class V>
    void Fields(V& v) {
      v("name", name);
      v("state", state);
    }
  };

  template <class V>
  void Fields(V& v) {
    v("target", target);
    v("start", start);
    v("states", states);
    v("bools", bools);
    v("triggers", triggers);
  }

  ObjectRef target;  // the animated object; null: this one
  std::string start;
  std::vector<State> states;
  std::vector<BoolParam> bools;
  std::vector<TriggerParam> triggers;

  void Start() override;
  void Update() override;

  void SetBool(std::string_view name, bool value);
  [[nodiscard]] bool GetBool(std::string_view name) const;
  void SetTrigger(std::string_view name);
  /// Plays the state from its start; an unknown name is logged and changes nothing.
  void Play(std::string_view state);
  [[nodiscard]] const std::string& currentState() const;
  /// Seconds since the current state began.
  [[nodiscard]] float stateTime() const { return m_fTime; }

 private:
  [[nodiscard]] int IndexOf(std::string_view state) const;
  void Apply();

  int m_nState = -1;
  float m_fTime = 0;
  std::vector<std::string> m_onBools;  // bool parameters that are on
};

}  // namespace eng
