#pragma once
// The admin panel switches the helper bowmen's turning on and off. The bowmen live in a folder
// above this one, so they answer to this small interface rather than this folder knowing them.

namespace tav {

class SwingSwitch {
 public:
  virtual ~SwingSwitch() = default;
  [[nodiscard]] virtual bool swings() const = 0;
  virtual void SetSwings(bool on) = 0;

 protected:
  SwingSwitch() = default;
  SwingSwitch(const SwingSwitch&) = default;
  SwingSwitch& operator=(const SwingSwitch&) = default;
};

}  // namespace tav
