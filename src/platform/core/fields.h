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
//
// Only the forward declaration of the JSON type is seen here: every file that declares fields
// includes this header, and the templates below touch JSON values only through the few
// out-of-line calls of `FieldReader` and `FieldWriter`.
#include <array>
#include <cmath>
#include <concepts>
#include <functional>
#include <limits>
#include <map>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include <nlohmann/json_fwd.hpp>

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
  using Json = nlohmann::json;
  FieldReader(const Json& object, LoadContext& ctx) : m_obj(object), m_ctx(ctx) {}

  template <class T>
  void operator()(std::string_view name, T& value) {
    m_known.emplace_back(name);
    if (const Json* j = Member(name)) Read(*j, value, name);
  }
  /// A number (or each part of a pair) that must lie within `limits`.
  template <class T>
  void operator()(std::string_view name, T& value, Limits limits) {
    m_known.emplace_back(name);
    const Json* j = Member(name);
    if (!j) return;
    T read = value;
    Read(*j, read, name);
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
  void Read(const Json& j, bool& v, std::string_view f);
  void Read(const Json& j, std::string& v, std::string_view f);
  void Read(const Json& j, Vec2& v, std::string_view f);
  void Read(const Json& j, Color& v, std::string_view f);
  void Read(const Json& j, Rect& v, std::string_view f);
  void Read(const Json& j, ObjectRef& v, std::string_view f);
  void Read(const Json& j, TemplateRef& v, std::string_view f);
  template <class T>
  requires(std::is_integral_v<T> && !std::is_same_v<T, bool>) void Read(const Json& j, T& v, std::string_view f) {
    using L = std::numeric_limits<T>;
    v = static_cast<T>(WholeNumber(j, f, static_cast<int64_t>(L::min()), static_cast<uint64_t>(L::max())));
  }
  template <std::floating_point T>
  void Read(const Json& j, T& v, std::string_view f) {
    v = static_cast<T>(Number(j, f, static_cast<double>(std::numeric_limits<T>::max())));
  }
  template <class E>
  requires std::is_enum_v<E>
  void Read(const Json& j, E& v, std::string_view f) {
    static_assert(
        requires { EnumNames<E>::names; }, "an enum read from data needs EnumNames<E>::names");
    const auto& names = EnumNames<E>::names;
    v = static_cast<E>(EnumValue(j, f, std::data(names), std::size(names)));
  }
  template <class T>
  void Read(const Json& j, Ref<T>& v, std::string_view f) {
    std::string path;
    if (!RefPath(j, f, &path)) {
      v = Ref<T>();
      return;
    }
    Ref<T>* target = &v;
    Defer(std::move(path), f, [target](GameObject* go) -> std::string {
      T* c = go->GetComponent<T>();
      if (!c) return "object '" + go->path() + "' has no " + std::string(T::kTypeName);
      *target = Ref<T>(c);
      return {};
    });
  }
  template <class T>
  void Read(const Json& j, std::vector<T>& v, std::string_view f) {
    const size_t n = ArraySize(j, f, std::nullopt);
    v.clear();
    v.reserve(n);  // references point into the vector: it must not move afterwards
    for (size_t i = 0; i < n; ++i) {
      v.emplace_back();
      Read(Element(j, i), v.back(), std::string(f) + "[" + std::to_string(i) + "]");
    }
  }
  template <class T, size_t N>
  void Read(const Json& j, std::array<T, N>& v, std::string_view f) {
    (void)ArraySize(j, f, N);
    for (size_t i = 0; i < N; ++i) Read(Element(j, i), v[i], std::string(f) + "[" + std::to_string(i) + "]");
  }
  template <class T>
  requires HasFields<T>
  void Read(const Json& j, T& v, std::string_view f) {
    ExpectObject(j, f);
    const std::string saved = m_ctx.component;
    m_ctx.component += "." + std::string(f);
    FieldReader nested(j, m_ctx);
    v.Fields(nested);
    nested.Finish();
    m_ctx.component = saved;
  }

 private:
  [[nodiscard]] const Json* Member(std::string_view name) const;
  void Defer(std::string path, std::string_view field, std::function<std::string(GameObject*)> bind);
  /// A finite number no larger in size than `magnitude`.
  double Number(const Json& j, std::string_view f, double magnitude);
  /// A whole number from `min` to `max`.
  int64_t WholeNumber(const Json& j, std::string_view f, int64_t min, uint64_t max);
  /// The index of a value by its name or number; names[i] empty: no value i.
  int64_t EnumValue(const Json& j, std::string_view f, const std::string_view* names, size_t count);
  /// False for null; else the name path a reference names.
  bool RefPath(const Json& j, std::string_view f, std::string* path);
  /// The length of an array (of exactly `n` when given).
  size_t ArraySize(const Json& j, std::string_view f, std::optional<size_t> n);
  static const Json& Element(const Json& array, size_t i);
  void ExpectObject(const Json& j, std::string_view f);
  void CheckLimits(double v, const Limits& limits, std::string_view f);

  const Json& m_obj;
  LoadContext& m_ctx;
  std::vector<std::string> m_known;
};

}  // namespace eng

namespace eng {

/// Writes component fields back to data (used to copy live objects).
class FieldWriter {
 public:
  using Json = nlohmann::json;
  FieldWriter(Json& out, const GameObject* root) : m_out(out), m_root(root) {}

  template <class T>
  void operator()(std::string_view name, T& value, Limits = {}) {
    Write(Member(m_out, name), value);
  }

  void Write(Json& out, bool v);
  void Write(Json& out, const std::string& v);
  void Write(Json& out, Vec2 v);
  void Write(Json& out, Color c);
  void Write(Json& out, Rect r);
  void Write(Json& out, const TemplateRef& t);
  void Write(Json& out, const ObjectRef& r) { WriteTarget(out, r.Get()); }
  template <class T>
  void Write(Json& out, const Ref<T>& r) {
    T* c = r.Get();
    WriteTarget(out, c ? c->gameObject() : nullptr);
  }
  template <class T>
  requires(std::is_arithmetic_v<T> && !std::is_same_v<T, bool>) void Write(Json& out, T v) {
    if constexpr (std::is_floating_point_v<T>)
      WriteNumber(out, static_cast<double>(v));
    else if constexpr (std::is_signed_v<T>)
      WriteNumber(out, static_cast<int64_t>(v));
    else
      WriteNumber(out, static_cast<uint64_t>(v));
  }
  template <class E>
  requires std::is_enum_v<E>
  void Write(Json& out, E v) { WriteNumber(out, int64_t{static_cast<int>(v)}); }
  template <class T>
  void Write(Json& out, const std::vector<T>& v) {
    MakeArray(out);
    for (auto& e : v) Write(Append(out), e);
  }
  template <class T, size_t N>
  void Write(Json& out, const std::array<T, N>& v) {
    MakeArray(out);
    for (auto& e : v) Write(Append(out), e);
  }
  template <class T>
  requires HasFields<T>
  void Write(Json& out, const T& v) {
    MakeObject(out);
    FieldWriter nested(out, m_root);
    const_cast<T&>(v).Fields(nested);
  }

 private:
  static Json& Member(Json& object, std::string_view name);
  static Json& Append(Json& array);
  static void MakeArray(Json& out);
  static void MakeObject(Json& out);
  static void WriteNumber(Json& out, double v);
  static void WriteNumber(Json& out, int64_t v);
  static void WriteNumber(Json& out, uint64_t v);
  void WriteTarget(Json& out, const GameObject* go);
  Json& m_out;
  const GameObject* m_root;
};

template <class T>
concept HasWritableFields = requires(T& t, FieldWriter& w) {
  t.Fields(w);
};

}  // namespace eng
