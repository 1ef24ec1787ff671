/*
 * Collects system factories in a function-local list, which is built on first use and so is ready
 * for registrations made during static initialization.
 */
#include "platform/core/system_registry.h"

#include <algorithm>
#include <vector>

namespace eng {
namespace {
struct Entry {
  std::string name;
  int order;
  SystemFactory factory;
};
std::vector<Entry>& Entries() {
  static std::vector<Entry> entries;
  return entries;
}
}  // namespace

void RegisterSystem(std::string name, int order, SystemFactory factory) {
  Entries().push_back({std::move(name), order, std::move(factory)});
}

void CreateRegisteredSystems(Engine& engine) {
  std::vector<Entry> sorted = Entries();
  // Stable, so systems of equal order keep the order they were registered in.
  std::stable_sort(sorted.begin(), sorted.end(), [](const Entry& a, const Entry& b) { return a.order < b.order; });
  engine.MakeCurrent();
  for (auto& e : sorted) engine.AddSystem(e.factory(engine));
}

}  // namespace eng
