#pragma once
// Reading component fields from scene and template data. A component lists its fields once,
// by their own names, in a member template that every reader and writer visits:
//
//   template <class V> void Fields(V& v) {
//     v("m_fArrowForce", m_fArrowForce);     // number
//     v("m_objArrow", m_objArrow);           // ObjectRef: a name path in the same file
//     v("m_Victim", m_Victim);               // Ref<Victim>: the Victim on that object
//     v("m_ArrowTemplate", m_ArrowTemplate); // TemplateRef: a template by name
//     v("m_Success", m_Success);             // a nested record with its own Fields
//   }
//
// Values are checked strictly: a wrong type, an unknown field or a reference to nothing is an
// error naming the file, the object, the component and the field.
#include <array>
#include <cmath>
#include <concepts>
#include <functional>
#include <limits>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/core/game_object.h"
#include "platform/core/handle.h"
#include "platform/core/math.h"

namespace eng {

/// A template (resources/templates/<name>.json) referenced from data or code.
class TemplateRef {
 public:
  TemplateRef() = default;
  explicit TemplateRef(std::string name) : m_name(std::move(name)) {}
  [[nodiscard]] const std::string& name() const { return m_name; }
  [[nodiscard]] bool IsNull() const { return m_name.empty(); }

 private:
  std::string m_name;
};

/// The range a number read from data must lie in, the same the field's setter asks for.
/// Every number must also be finite and fit the field's type; these add the field's own range.
struct Limits {
  double min = -std::numeric_limits<double>::infinity();
  double max = std::numeric_limits<double>::infinity();
  bool minExclusive = false;
  [[nodiscard]] bool Holds(double v) const { return (minExclusive ? v > min : v >= min) && v <= max; }
  [[nodiscard]] std::string Text() const;
};
[[nodiscard]] constexpr Limits AtLeast(double min) { return {min}; }
[[nodiscard]] constexpr Limits Above(double min) { return {min, std::numeric_limits<double>::infinity(), true}; }
[[nodiscard]] constexpr Limits Between(double min, double max) { return {min, max}; }
/// Sizes and extents on screen or in the world: large enough for any stage, small enough that
/// drawing never overflows a pixel coordinate.
inline constexpr double kMaxExtent = 1.0e5;

/// Bad data: carries the full location in its message.
class DataError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

/// Names for an enum's values in data; specialise with a `names` array to allow strings.
template <class E>
struct EnumNames;

class FieldReader;

/// Where the reader is and what it must do after the tree is built.
struct LoadContext {
  std::string file;
  std::string objectPath;
  std::string component;
  // References are resolved once the whole tree exists.
  struct PendingRef {
    std::string path;
    std::string where;
    std::function<std::string(GameObject*)> bind;  // answers an error text, empty when bound
    std::function<GameObject*(std::string_view, std::string*)> resolve;
  };
  std::vector<PendingRef>* refs = nullptr;
  std::function<GameObject*(std::string_view, std::string*)> resolver;

  [[nodiscard]] std::string Where(std::string_view field) const;
  [[noreturn]] void Fail(std::string_view field, std::string_view what) const;
};

template <class T>
concept HasFields = requires(T& t, FieldReader& r) {
  t.Fields(r);
};

class FieldReader {
 public:
  FieldReader(const nlohmann::json& object, LoadContext& ctx) : m_obj(object), m_ctx(ctx) {}

  template <class T>
  void operator()(std::string_view name, T& value) {
    m_known.emplace_back(name);
    auto it = m_obj.find(std::string(name));
    if (it == m_obj.end()) return;
    Read(*it, value, name);
  }
  /// A number (or each part of a pair) that must lie within `limits`.
  template <class T>
  void operator()(std::string_view name, T& value, Limits limits) {
    m_known.emplace_back(name);
    auto it = m_obj.find(std::string(name));
    if (it == m_obj.end()) return;
    T read = value;
    Read(*it, read, name);
    if constexpr (std::is_same_v<T, Vec2>) {
      CheckLimits(read.x, limits, name);
      CheckLimits(read.y, limits, name);
    } else {
      CheckLimits(static_cast<double>(read), limits, name);
    }
    value = read;
  }
  /// Reports keys that no field claimed. `extra` are keys the caller has handled itself.
  void Finish(std::initializer_list<std::string_view> extra = {}) const;
  [[nodiscard]] LoadContext& context() { return m_ctx; }

  // One value of each supported kind.
  void Read(const nlohmann::json& j, bool& v, std::string_view f);
  void Read(const nlohmann::json& j, std::string& v, std::string_view f);
  void Read(const nlohmann::json& j, Vec2& v, std::string_view f);
  void Read(const nlohmann::json& j, Color& v, std::string_view f);
  void Read(const nlohmann::json& j, Rect& v, std::string_view f);
  void Read(const nlohmann::json& j, ObjectRef& v, std::string_view f);
  void Read(const nlohmann::json& j, TemplateRef& v, std::string_view f);
  template <class T>
  requires(std::is_integral_v<T> && !std::is_same_v<T, bool>) void Read(const nlohmann::json& j, T& v,
                                                                        std::string_view f) {
    if (!j.is_number_integer()) m_ctx.Fail(f, "expected a whole number");
    using L = std::numeric_limits<T>;
    const bool fits = j.is_number_unsigned()
                          ? j.get<uint64_t>() <= static_cast<uint64_t>(L::max())
                          : j.get<int64_t>() >= static_cast<int64_t>(L::min()) &&
                                (j.get<int64_t>() < 0 || static_cast<uint64_t>(j.get<int64_t>()) <= L::max());
    if (!fits)
      m_ctx.Fail(f, "expected a whole number from " + std::to_string(L::min()) + " to " + std::to_string(L::max()));
    v = static_cast<T>(j.is_number_unsigned() ? static_cast<int64_t>(j.get<uint64_t>()) : j.get<int64_t>());
  }
  template <std::floating_point T>
  void Read(const nlohmann::json& j, T& v, std::string_view f) {
    v = static_cast<T>(Number(j, f, static_cast<double>(std::numeric_limits<T>::max())));
  }
  template <class E>
  requires std::is_enum_v<E>
  void Read(const nlohmann::json& j, E& v, std::string_view f) {
    static_assert(
        requires { EnumNames<E>::names; }, "an enum read from data needs EnumNames<E>::names");
    {
      if (j.is_string()) {
        const auto s = j.get<std::string>();
        int i = 0;
        for (std::string_view n : EnumNames<E>::names) {
          if (n == s) {
            v = static_cast<E>(i);
            return;
          }
          ++i;
        }
        m_ctx.Fail(f, "unknown name '" + s + "'");
      }
    }
    if (!j.is_number_integer()) m_ctx.Fail(f, "expected a whole number (enum)");
    // Only numbers that stand for a value: a cast of any other would make an enum value the
    // code never handles.
    const int64_t n = !j.is_number_unsigned()         ? j.get<int64_t>()
                      : j.get<uint64_t>() > 1'000'000 ? int64_t{-1}
                                                      : static_cast<int64_t>(j.get<uint64_t>());
    constexpr int64_t count = static_cast<int64_t>(std::size(EnumNames<E>::names));
    if (n < 0 || n >= count || EnumNames<E>::names[n].empty())
      m_ctx.Fail(f, "no such value " + j.dump() + " (" + EnumChoices<E>() + ")");
    v = static_cast<E>(n);
  }
  template <class T>
  void Read(const nlohmann::json& j, Ref<T>& v, std::string_view f) {
    if (j.is_null()) {
      v = Ref<T>();
      return;
    }
    if (!j.is_string()) m_ctx.Fail(f, "expected a name path (string) or null");
    Ref<T>* target = &v;
    Defer(j.get<std::string>(), f, [target](GameObject* go) -> std::string {
      T* c = go->GetComponent<T>();
      if (!c) return "object '" + go->path() + "' has no " + std::string(T::kTypeName);
      *target = Ref<T>(c);
      return {};
    });
  }
  template <class T>
  void Read(const nlohmann::json& j, std::vector<T>& v, std::string_view f) {
    if (!j.is_array()) m_ctx.Fail(f, "expected an array");
    v.clear();
    v.reserve(j.size());  // references point into the vector: it must not move afterwards
    for (size_t i = 0; i < j.size(); ++i) {
      v.emplace_back();
      Read(j[i], v.back(), std::string(f) + "[" + std::to_string(i) + "]");
    }
  }
  template <class T, size_t N>
  void Read(const nlohmann::json& j, std::array<T, N>& v, std::string_view f) {
    if (!j.is_array() || j.size() != N) m_ctx.Fail(f, "expected an array of " + std::to_string(N));
    for (size_t i = 0; i < N; ++i) Read(j[i], v[i], std::string(f) + "[" + std::to_string(i) + "]");
  }
  template <class T>
  requires HasFields<T>
  void Read(const nlohmann::json& j, T& v, std::string_view f) {
    if (!j.is_object()) m_ctx.Fail(f, "expected an object");
    const std::string saved = m_ctx.component;
    m_ctx.component += "." + std::string(f);
    FieldReader nested(j, m_ctx);
    v.Fields(nested);
    nested.Finish();
    m_ctx.component = saved;
  }

 private:
  void Defer(std::string path, std::string_view field, std::function<std::string(GameObject*)> bind);
  /// A finite number no larger in size than `magnitude`.
  double Number(const nlohmann::json& j, std::string_view f, double magnitude);
  void CheckLimits(double v, const Limits& limits, std::string_view f);
  template <class E>
  static std::string EnumChoices() {
    std::string out;
    int i = 0;
    for (std::string_view n : EnumNames<E>::names) {
      if (!n.empty()) out += (out.empty() ? "" : ", ") + std::to_string(i) + " " + std::string(n);
      ++i;
    }
    return out;
  }

  const nlohmann::json& m_obj;
  LoadContext& m_ctx;
  std::vector<std::string> m_known;
};

}  // namespace eng

namespace eng {

/// Writes component fields back to data (used to copy live objects).
class FieldWriter {
 public:
  FieldWriter(nlohmann::json& out, const GameObject* root) : m_out(out), m_root(root) {}

  template <class T>
  void operator()(std::string_view name, T& value, Limits = {}) {
    m_out[std::string(name)] = Write(value);
  }

  nlohmann::json Write(bool v) { return v; }
  nlohmann::json Write(const std::string& v) { return v; }
  nlohmann::json Write(Vec2 v) { return nlohmann::json::array({v.x, v.y}); }
  nlohmann::json Write(Color c) { return nlohmann::json::array({c.r, c.g, c.b, c.a}); }
  nlohmann::json Write(Rect r) { return nlohmann::json::array({r.x, r.y, r.width, r.height}); }
  nlohmann::json Write(const TemplateRef& t) { return t.IsNull() ? nlohmann::json() : nlohmann::json(t.name()); }
  nlohmann::json Write(const ObjectRef& r) { return WriteTarget(r.Get()); }
  template <class T>
  nlohmann::json Write(const Ref<T>& r) {
    T* c = r.Get();
    return WriteTarget(c ? c->gameObject() : nullptr);
  }
  template <class T>
  requires(std::is_arithmetic_v<T> && !std::is_same_v<T, bool>) nlohmann::json Write(T v) { return v; }
  template <class E>
  requires std::is_enum_v<E> nlohmann::json Write(E v) { return static_cast<int>(v); }
  template <class T>
  nlohmann::json Write(const std::vector<T>& v) {
    auto a = nlohmann::json::array();
    for (auto& e : v) a.push_back(Write(e));
    return a;
  }
  template <class T, size_t N>
  nlohmann::json Write(const std::array<T, N>& v) {
    auto a = nlohmann::json::array();
    for (auto& e : v) a.push_back(Write(e));
    return a;
  }
  template <class T>
  requires HasFields<T> nlohmann::json Write(const T& v) {
    nlohmann::json o = nlohmann::json::object();
    FieldWriter nested(o, m_root);
    const_cast<T&>(v).Fields(nested);
    return o;
  }

 private:
  nlohmann::json WriteTarget(const GameObject* go);
  nlohmann::json& m_out;
  const GameObject* m_root;
};

template <class T>
concept HasWritableFields = requires(T& t, FieldWriter& w) {
  t.Fields(w);
};

}  // namespace eng
