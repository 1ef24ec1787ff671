#pragma once
// Engine systems (physics, audio, rendering ...) register a factory once, in their .cpp, and
// every runtime creates them in order:
//
//   ENG_REGISTER_SYSTEM(PhysicsWorld, 100);   // needs a constructor PhysicsWorld(eng::Engine&)
//
// Lower orders are created first and run first at each point of the frame.
#include <functional>
#include <memory>
#include <string>

#include "platform/core/engine.h"

namespace eng {

using SystemFactory = std::function<std::unique_ptr<EngineSystem>(Engine&)>;

void RegisterSystem(std::string name, int order, SystemFactory factory);
/// Creates every registered system in `engine`, in order.
void CreateRegisteredSystems(Engine& engine);

/// Implemented by the rendering system: writes the last drawn frame as PNG.
class ScreenCapture {
 public:
  virtual ~ScreenCapture() = default;
  virtual bool SaveScreenshot(const std::string& pngPath) = 0;
};

template <class T>
struct SystemRegistrar {
  SystemRegistrar(const char* name, int order) {
    RegisterSystem(name, order, [](Engine& e) { return std::make_unique<T>(e); });
  }
};

}  // namespace eng

#define ENG_REGISTER_SYSTEM(Type, order) \
  static const ::eng::SystemRegistrar<Type> ENG_CONCAT(s_systemRegistrar_, __LINE__)(#Type, order)
#ifndef ENG_CONCAT
#define ENG_CONCAT_INNER(a, b) a##b
#define ENG_CONCAT(a, b) ENG_CONCAT_INNER(a, b)
#endif
