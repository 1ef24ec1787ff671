#pragma once
// By-name methods. A component class lists its by-name methods once, next to the class:
//
//   class Victim : public eng::Component {
//     ENG_COMPONENT(Victim)
//    public:
//     template <class M> static void DeclareMethods(M& m) {
//       m("OnMsgRescued", &Victim::OnMsgRescued);
//       m("OnInvokeRevival", &Victim::OnInvokeRevival);
//     }
//     void OnMsgRescued(float health);
//     void OnInvokeRevival();
//   };
//
// SendMessage, Invoke and the click actions of scene data call through this table. A handler
// without a parameter also takes a message sent with an argument; numbers convert between int
// and float; an argument of another type is reported and the handler is not called.
#include <any>
#include <functional>
#include <string>
#include <string_view>
#include <type_traits>
#include <unordered_map>

namespace eng {

class Component;

class MethodTable {
 public:
  using Thunk = std::function<void(Component*, const std::any*)>;
  void Add(std::string name, Thunk fn) { m_methods[std::move(name)] = std::move(fn); }
  [[nodiscard]] const Thunk* Find(std::string_view name) const {
    auto it = m_methods.find(std::string(name));
    return it == m_methods.end() ? nullptr : &it->second;
  }
  [[nodiscard]] size_t size() const { return m_methods.size(); }

 private:
  std::unordered_map<std::string, Thunk> m_methods;
};

namespace detail {
void ReportBadArgument(std::string_view method, const std::any& arg, std::string_view wanted);

template <class A>
bool ConvertArg(const std::any& in, A& out) {
  using D = std::decay_t<A>;
  if (const D* p = std::any_cast<D>(&in)) {
    out = *p;
    return true;
  }
  if constexpr (std::is_arithmetic_v<D>) {
    if (auto* i = std::any_cast<int>(&in)) {
      out = static_cast<D>(*i);
      return true;
    }
    if (auto* f = std::any_cast<float>(&in)) {
      out = static_cast<D>(*f);
      return true;
    }
    if (auto* d = std::any_cast<double>(&in)) {
      out = static_cast<D>(*d);
      return true;
    }
    if (auto* b = std::any_cast<bool>(&in)) {
      out = static_cast<D>(*b);
      return true;
    }
  }
  if constexpr (std::is_same_v<D, std::string>) {
    if (auto* s = std::any_cast<const char*>(&in)) {
      out = *s;
      return true;
    }
    if (auto* sv = std::any_cast<std::string_view>(&in)) {
      out = std::string(*sv);
      return true;
    }
  }
  return false;
}
}  // namespace detail

/// Builder handed to T::DeclareMethods; accepts members of T or of its bases.
template <class T>
class MethodBuilder {
 public:
  explicit MethodBuilder(MethodTable& t) : m_table(t) {}

  template <class C>
  void operator()(std::string name, void (C::*fn)()) {
    static_assert(std::is_base_of_v<C, T>);
    m_table.Add(std::move(name), [fn](Component* c, const std::any*) { (static_cast<T*>(c)->*fn)(); });
  }
  template <class C, class A>
  void operator()(std::string name, void (C::*fn)(A)) {
    static_assert(std::is_base_of_v<C, T>);
    m_table.Add(name, [fn, name](Component* c, const std::any* arg) {
      std::decay_t<A> value{};
      if (arg && arg->has_value() && !detail::ConvertArg(*arg, value)) {
        detail::ReportBadArgument(name, *arg, typeid(std::decay_t<A>).name());
        return;
      }
      (static_cast<T*>(c)->*fn)(value);
    });
  }

 private:
  MethodTable& m_table;
};

template <class T>
concept HasDeclareMethods = requires(MethodBuilder<T>& b) {
  T::DeclareMethods(b);
};

template <class T>
const MethodTable& MethodTableOf() {
  static const MethodTable table = [] {
    MethodTable t;
    if constexpr (HasDeclareMethods<T>) {
      MethodBuilder<T> b(t);
      T::DeclareMethods(b);
    }
    return t;
  }();
  return table;
}

}  // namespace eng
