/*
 * Keeps one process-wide list of functions that clear singleton registrations, holding each
 * function once however often it is registered. Clearing runs them in that order and leaves the
 * list filled, so it can be repeated.
 */
#include "platform/core/singleton.h"

#include <algorithm>
#include <vector>

#include "platform/core/component_registry.h"

namespace eng {

namespace detail {
namespace {
std::vector<void (*)()>& Clears() {
  static std::vector<void (*)()> clears;
  return clears;
}
}  // namespace
void RegisterSingletonClear(void (*clear)()) {
  auto& c = Clears();
  if (std::find(c.begin(), c.end(), clear) == c.end()) c.push_back(clear);
}
void ClearSingletons() {
  for (auto fn : Clears()) fn();
}
}  // namespace detail

void DontDestroy::Awake() { DontDestroyOnLoad(gameObject()); }

ENG_REGISTER_COMPONENT(DontDestroy);

}  // namespace eng
