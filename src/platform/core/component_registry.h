/*
 * Keeps a table from type name to the functions that create, read and write a component, so data
 * can name its components as text. A static `ComponentRegistrar` made by the macro fills in an
 * entry during static initialization, before lookups by name can succeed.
 */
#pragma once
// Component types by name, for the data loaders. Each type registers once, in its .cpp:
//
//   ENG_REGISTER_COMPONENT(BowControl);
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/core/fields.h"

namespace eng {

struct ComponentType {
  std::string name;
  std::function<std::unique_ptr<Component>()> create;
  std::function<void(Component&, FieldReader&)> read;
  std::function<void(Component&, FieldWriter&)> write;
};

class ComponentRegistry {
 public:
  static void Register(ComponentType type);
  [[nodiscard]] static const ComponentType* Find(std::string_view name);
  [[nodiscard]] static std::vector<std::string> Names();
};

template <class T>
struct ComponentRegistrar {
  ComponentRegistrar() {
    ComponentRegistry::Register({std::string(T::kTypeName), [] { return std::make_unique<T>(); },
                                 [](Component& c, FieldReader& r) {
                                   // A type without readable fields still registers, and its
                                   // reader does nothing. The cast relies on `c` being the type
                                   // that this entry's `create` makes.
                                   if constexpr (HasFields<T>) static_cast<T&>(c).Fields(r);
                                 },
                                 [](Component& c, FieldWriter& w) {
                                   if constexpr (HasWritableFields<T>) static_cast<T&>(c).Fields(w);
                                 }});
  }
};

}  // namespace eng

#define ENG_CONCAT_INNER(a, b) a##b
#define ENG_CONCAT(a, b) ENG_CONCAT_INNER(a, b)
#define ENG_REGISTER_COMPONENT(Type) \
  static const ::eng::ComponentRegistrar<Type> ENG_CONCAT(s_componentRegistrar_, __LINE__)
