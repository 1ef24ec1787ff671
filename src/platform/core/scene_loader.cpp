/*
 * Turns JSON scenes and templates into trees of objects, and live objects back into JSON so that
 * they can be copied. Text is checked for nesting and parsed, Builder creates the objects and
 * fills their components through FieldReader, and references by path wait in a list until the
 * whole document is built. Building and waking are separate steps: a caller can place the new
 * objects before SceneLoader::Wake runs. Mistakes in the data travel as DataError, which
 * BuildObjects turns into an error text while it hands back the created objects for clean-up.
 */
#include "platform/core/scene_loader.h"
#include "platform/core/engine_detail.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>
#include <map>
#include <mutex>
#include <unordered_map>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "platform/core/component_registry.h"
#include "platform/core/data_limits.h"
#include "platform/core/engine.h"
#include "platform/core/layers.h"
#include "platform/core/log.h"
#include "platform/core/resources.h"

using nlohmann::json;

namespace eng {

// ---------------------------------------------------------------------------------------------
// Registry

namespace {
// Created on first use, so types can register while globals are still being initialised, whatever
// the order of the source files. No lock guards the list: registration must not overlap a lookup
// on another thread.
std::vector<ComponentType>& Types() {
  static std::vector<ComponentType> types;
  return types;
}
}  // namespace

// Names stay unique: a second registration overwrites the entry in place, and a pointer obtained
// from Find then sees the new type. A new name is appended, which can move the whole list, so
// don't keep a pointer from Find across a registration.
void ComponentRegistry::Register(ComponentType type) {
  auto& types = Types();
  auto it = std::find_if(types.begin(), types.end(), [&](auto& t) { return t.name == type.name; });
  if (it != types.end()) {
    *it = std::move(type);
    return;
  }
  types.push_back(std::move(type));
}

const ComponentType* ComponentRegistry::Find(std::string_view name) {
  for (auto& t : Types())
    if (t.name == name) return &t;
  return nullptr;
}

std::vector<std::string> ComponentRegistry::Names() {
  std::vector<std::string> out;
  for (auto& t : Types()) out.push_back(t.name);
  // Sorted because the list is in registration order, which can change with the order of
  // initialisation.
  std::sort(out.begin(), out.end());
  return out;
}

// ---------------------------------------------------------------------------------------------
// Field reading

std::string LoadContext::Where(std::string_view field) const {
  // Builds the prefix of the error messages from the outside in and skips empty parts, for example
  // "scenes/a.json: object 'A/B': component 'X': field 'speed'".
  std::string w = file;
  if (!objectPath.empty()) w += ": object '" + objectPath + "'";
  if (!component.empty()) w += ": component '" + component + "'";
  if (!field.empty()) w += ": field '" + std::string(field) + "'";
  return w;
}

// Always throws, so the readers below carry on after a failed check without a return and may
// assume that the condition holds.
void LoadContext::Fail(std::string_view field, std::string_view what) const {
  throw DataError(Where(field) + ": " + std::string(what));
}

// Turns a misspelt field into an error instead of a silently ignored value. A key passes if it is
// in m_known or extra, or starts with "//" or "_". Call it after the fields have been read, or
// valid names would be reported as unknown.
void FieldReader::Finish(std::initializer_list<std::string_view> extra) const {
  for (auto it = m_obj.begin(); it != m_obj.end(); ++it) {
    const std::string& key = it.key();
    if (key.starts_with("//") || key.starts_with("_")) continue;  // comments
    if (std::find(m_known.begin(), m_known.end(), key) != m_known.end()) continue;
    if (std::find(extra.begin(), extra.end(), key) != extra.end()) continue;
    std::string known;
    for (auto& k : m_known) known += (known.empty() ? "" : ", ") + k;
    m_ctx.Fail(key, "unknown field" +
                        (known.empty() ? std::string(" (this component has no fields)") : " (known: " + known + ")"));
  }
}

void FieldReader::Read(const json& j, bool& v, std::string_view f) {
  if (!j.is_boolean()) m_ctx.Fail(f, "expected true or false");
  v = j.get<bool>();
}

void FieldReader::Read(const json& j, std::string& v, std::string_view f) {
  if (!j.is_string()) m_ctx.Fail(f, "expected a string");
  v = j.get<std::string>();
}

// Completes the sentence in CheckLimits, as in "1.5 is out of range: must be from 0 to 1". An
// infinite bound is left out of the text: a minimum of 0 with no maximum reads "at least 0", or
// "above 0" when the minimum itself is excluded.
std::string Limits::Text() const {
  const auto num = [](double d) { return fmt::format("{}", d); };
  if (std::isinf(max)) return std::string(minExclusive ? "above " : "at least ") + num(min);
  if (std::isinf(min)) return "at most " + num(max);
  return "from " + num(min) + " to " + num(max);
}

// Checks the value as a double before a caller narrows it, since converting a double beyond the
// float range to float is undefined. The finite test matters for copies: their documents are made
// from live fields without passing the parser, so they can hold a NaN or an infinity.
double FieldReader::Number(const json& j, std::string_view f, double magnitude) {
  if (!j.is_number()) m_ctx.Fail(f, "expected a number");
  const double d = j.get<double>();
  if (!std::isfinite(d) || std::fabs(d) > magnitude)
    m_ctx.Fail(f, fmt::format("expected a finite number within ±{}, not {}", magnitude, j.dump()));
  return d;
}

void FieldReader::CheckLimits(double v, const Limits& limits, std::string_view f) {
  if (!limits.Holds(v)) m_ctx.Fail(f, fmt::format("{} is out of range: must be {}", v, limits.Text()));
}

void FieldReader::Read(const json& j, Vec2& v, std::string_view f) {
  constexpr double kFloat = std::numeric_limits<float>::max();
  if (j.is_array() && j.size() == 2 && j[0].is_number() && j[1].is_number()) {
    v = {static_cast<float>(Number(j[0], f, kFloat)), static_cast<float>(Number(j[1], f, kFloat))};
    return;
  }
  // The object form must have exactly x and y; a third member is an error and is not dropped.
  if (j.is_object() && j.size() == 2 && j.contains("x") && j.contains("y") && j["x"].is_number() &&
      j["y"].is_number()) {
    v = {static_cast<float>(Number(j["x"], f, kFloat)), static_cast<float>(Number(j["y"], f, kFloat))};
    return;
  }
  m_ctx.Fail(f, "expected [x, y]");
}

namespace {
// Accepts "#rrggbb" and "#rrggbbaa" in either letter case, and writes out only on success. Each
// pair of digits makes one byte: in "#ff8000" the pair "80" gives 8 * 16 + 0 = 128. Without the
// last pair, alpha stays 255.
bool ParseHexColor(std::string_view s, Color& out) {
  if (s.empty() || s[0] != '#' || (s.size() != 7 && s.size() != 9)) return false;
  auto hex = [&](size_t i, uint8_t& b) {
    auto digit = [](char c) -> int {
      if (c >= '0' && c <= '9') return c - '0';
      if (c >= 'a' && c <= 'f') return c - 'a' + 10;
      if (c >= 'A' && c <= 'F') return c - 'A' + 10;
      return -1;
    };
    int hi = digit(s[i]), lo = digit(s[i + 1]);
    if (hi < 0 || lo < 0) return false;
    b = static_cast<uint8_t>(hi * 16 + lo);
    return true;
  };
  uint8_t r, g, b, a = 255;
  if (!hex(1, r) || !hex(3, g) || !hex(5, b)) return false;
  if (s.size() == 9 && !hex(7, a)) return false;
  out = Color::RGBA8(r, g, b, a);
  return true;
}
}  // namespace

void FieldReader::Read(const json& j, Color& v, std::string_view f) {
  if (j.is_string() && ParseHexColor(j.get<std::string>(), v)) return;
  if (j.is_array() && (j.size() == 3 || j.size() == 4) &&
      std::all_of(j.begin(), j.end(), [](const json& e) { return e.is_number(); })) {
    // Alpha starts at 1, so a list of three numbers is opaque. Number caps each channel at 1 in
    // size and CheckLimits then refuses the negative ones.
    float c[4] = {0, 0, 0, 1};
    for (size_t i = 0; i < j.size(); ++i) {
      c[i] = static_cast<float>(Number(j[i], f, 1.0));
      CheckLimits(c[i], AtLeast(0), f);
    }
    v = {c[0], c[1], c[2], c[3]};
    return;
  }
  m_ctx.Fail(f, "expected a colour \"#rrggbb\", \"#rrggbbaa\" or [r, g, b, a] in 0..1");
}

void FieldReader::Read(const json& j, Rect& v, std::string_view f) {
  if (!j.is_array() || j.size() != 4 || !std::all_of(j.begin(), j.end(), [](const json& e) { return e.is_number(); }))
    m_ctx.Fail(f, "expected [x, y, width, height]");
  float r[4];
  for (size_t i = 0; i < 4; ++i) r[i] = static_cast<float>(Number(j[i], f, kMaxExtent));
  // Zero is allowed, so an empty rectangle is valid data.
  if (r[2] < 0 || r[3] < 0) m_ctx.Fail(f, "width and height must be at least 0");
  v = {r[0], r[1], r[2], r[3]};
}

void FieldReader::Read(const json& j, ObjectRef& v, std::string_view f) {
  if (j.is_null()) {
    v = ObjectRef();
    return;
  }
  // Three forms are accepted: null clears the reference, a string is a path bound after the build,
  // and an object with "$id" names a live object directly.
  if (!j.is_string() && !(j.is_object() && j.contains("$id"))) m_ctx.Fail(f, "expected a name path (string) or null");
  // A path is bound long after this call returns, through this pointer. The field must therefore
  // stay at the same address until ResolveRefs has run; a container that holds references must not
  // grow or move in between.
  ObjectRef* target = &v;
  if (j.is_object()) {
    // Copies of live objects point outside the copied tree by handle: [slot, generation].
    const json& id = j["$id"];
    // Each half must fit 32 bits, because the casts below would otherwise cut it down to a
    // different handle: 4294967296 would turn into 0.
    const auto part = [](const json& n) {
      return n.is_number_unsigned() && n.get<uint64_t>() <= std::numeric_limits<uint32_t>::max();
    };
    if (j.size() != 1 || !id.is_array() || id.size() != 2 || !part(id[0]) || !part(id[1]))
      m_ctx.Fail(f, "expected {\"$id\": [slot, generation]} with two whole numbers of at least 0");
    *target = ObjectRef(detail::ResolveObject({id[0].get<uint32_t>(), id[1].get<uint32_t>()}));
    return;
  }
  Defer(j.get<std::string>(), f, [target](GameObject* go) -> std::string {
    *target = ObjectRef(go);
    return {};
  });
}

void FieldReader::Read(const json& j, TemplateRef& v, std::string_view f) {
  if (j.is_null()) {
    v = TemplateRef();
    return;
  }
  if (!j.is_string()) m_ctx.Fail(f, "expected a template name (string) or null");
  // Checked when it is first copied: templates may also be defined in memory.
  v = TemplateRef(j.get<std::string>());
}

// nullptr means that the key is absent. A key with the value null gives a valid pointer to a JSON
// null, so callers can tell the two apart.
const json* FieldReader::Member(std::string_view name) const {
  auto it = m_obj.find(std::string(name));
  return it == m_obj.end() ? nullptr : &*it;
}

// JSON text stores non-negative whole numbers as unsigned and negative ones as signed, so each
// kind is compared in its own type. The result is always an int64_t: an unsigned value above the
// signed maximum comes back as a negative number with the same bits, and the caller has to cast it
// back.
int64_t FieldReader::WholeNumber(const json& j, std::string_view f, int64_t min, uint64_t max) {
  if (!j.is_number_integer()) m_ctx.Fail(f, "expected a whole number");
  const bool fits =
      j.is_number_unsigned()
          ? j.get<uint64_t>() <= max
          : j.get<int64_t>() >= min && (j.get<int64_t>() < 0 || static_cast<uint64_t>(j.get<int64_t>()) <= max);
  if (!fits) m_ctx.Fail(f, "expected a whole number from " + std::to_string(min) + " to " + std::to_string(max));
  return j.is_number_unsigned() ? static_cast<int64_t>(j.get<uint64_t>()) : j.get<int64_t>();
}

// The index in names is the enum value, and an empty name marks a number that stands for nothing.
// With the names "A", "" and "C", both "C" and 2 give 2, while 1 is refused with the choices "0 A,
// 2 C".
int64_t FieldReader::EnumValue(const json& j, std::string_view f, const std::string_view* names, size_t count) {
  if (j.is_string()) {
    const auto s = j.get<std::string>();
    for (size_t i = 0; i < count; ++i)
      if (names[i] == s) return static_cast<int64_t>(i);
    m_ctx.Fail(f, "unknown name '" + s + "'");
  }
  if (!j.is_number_integer()) m_ctx.Fail(f, "expected a whole number (enum)");
  // Only numbers that stand for a value: a cast of any other would make an enum value the code
  // never handles.
  const int64_t n = !j.is_number_unsigned()         ? j.get<int64_t>()
                    : j.get<uint64_t>() > 1'000'000 ? int64_t{-1}
                                                    : static_cast<int64_t>(j.get<uint64_t>());
  if (n < 0 || n >= static_cast<int64_t>(count) || names[n].empty()) {
    std::string choices;
    for (size_t i = 0; i < count; ++i)
      if (!names[i].empty()) choices += (choices.empty() ? "" : ", ") + std::to_string(i) + " " + std::string(names[i]);
    m_ctx.Fail(f, "no such value " + j.dump() + " (" + choices + ")");
  }
  return n;
}

// Returns false for null and leaves *path untouched; true means that a path was stored.
bool FieldReader::RefPath(const json& j, std::string_view f, std::string* path) {
  if (j.is_null()) return false;
  if (!j.is_string()) m_ctx.Fail(f, "expected a name path (string) or null");
  *path = j.get<std::string>();
  return true;
}

// With n the array must have exactly that many elements, as for a fixed-size field; without it,
// any length is fine, zero included.
size_t FieldReader::ArraySize(const json& j, std::string_view f, std::optional<size_t> n) {
  if (n) {
    if (!j.is_array() || j.size() != *n) m_ctx.Fail(f, "expected an array of " + std::to_string(*n));
  } else if (!j.is_array()) {
    m_ctx.Fail(f, "expected an array");
  }
  return j.size();
}

// The index is not checked here, so i must be below the size that ArraySize returned.
const json& FieldReader::Element(const json& array, size_t i) { return array[i]; }

void FieldReader::ExpectObject(const json& j, std::string_view f) {
  if (!j.is_object()) m_ctx.Fail(f, "expected an object");
}

// Queues a reference because its target may not exist yet: it can stand later in the same
// document. The place text is made now, since the context will have moved on to other objects by
// the time an error can show up. A context without a reference list refuses references.
void FieldReader::Defer(std::string path, std::string_view field, std::function<std::string(GameObject*)> bind) {
  if (!m_ctx.refs) m_ctx.Fail(field, "references cannot be read here");
  m_ctx.refs->push_back({std::move(path), m_ctx.Where(field), std::move(bind), m_ctx.resolver});
}

// Decides what a reference means in a copy. A target inside the copied tree is written as a path
// from the root, so the copy points at its own part; one outside is written as a handle, so the
// copy shares it with the original.
void FieldWriter::WriteTarget(json& out, const GameObject* go) {
  if (!go) {
    out = nullptr;
    return;
  }
  if (m_root && go->transform().IsChildOf(&m_root->transform())) {
    // Climbs from the target to the root and puts each name in front: for Head below Body it holds
    // "Head", then "Body/Head". The root's own name is left out, as ResolveIn starts below it.
    std::string rel;
    for (const Transform* t = &go->transform(); t != &m_root->transform(); t = t->parent())
      rel = rel.empty() ? t->gameObject()->name() : t->gameObject()->name() + "/" + rel;
    out = rel;
    return;
  }
  out = json{{"$id", {go->handleId().slot, go->handleId().uid}}};
}

void FieldWriter::Write(json& out, bool v) { out = v; }
void FieldWriter::Write(json& out, const std::string& v) { out = v; }
// These shapes must stay ones that the matching FieldReader::Read accepts, because copying an
// object writes and then reads them.
void FieldWriter::Write(json& out, Vec2 v) { out = json::array({v.x, v.y}); }
void FieldWriter::Write(json& out, Color c) { out = json::array({c.r, c.g, c.b, c.a}); }
void FieldWriter::Write(json& out, Rect r) { out = json::array({r.x, r.y, r.width, r.height}); }
void FieldWriter::Write(json& out, const TemplateRef& t) { out = t.IsNull() ? json() : json(t.name()); }
json& FieldWriter::Member(json& object, std::string_view name) { return object[std::string(name)]; }
// The returned reference points into the array's storage, so fill the element before appending the
// next one.
json& FieldWriter::Append(json& array) { return array.emplace_back(); }
void FieldWriter::MakeArray(json& out) { out = json::array(); }
void FieldWriter::MakeObject(json& out) { out = json::object(); }
void FieldWriter::WriteNumber(json& out, double v) { out = v; }
// Whole numbers keep their own overloads: stored as a double, they would fail the integer test in
// WholeNumber and EnumValue.
void FieldWriter::WriteNumber(json& out, int64_t v) { out = v; }
void FieldWriter::WriteNumber(json& out, uint64_t v) { out = v; }

// ---------------------------------------------------------------------------------------------
// Templates

namespace {

// Parsed templates by name, shared by all builds. The documents are const and held by shared_ptr,
// so a build can go on reading one after the cache has been cleared or the entry replaced.
struct TemplateCache {
  std::mutex mutex;
  std::unordered_map<std::string, std::shared_ptr<const json>> docs;
};
TemplateCache& Cache() {
  static TemplateCache c;
  return c;
}

// The limits come first: a parser and a builder that recurse over nesting must never meet
// more of it than the stack holds.
json ParseOrThrow(std::string_view text, const std::string& file) {
  if (std::string deep = JsonNestingProblem(text); !deep.empty()) throw DataError(file + ": " + deep);
  try {
    return json::parse(text);
  } catch (const json::exception& e) {  // syntax, and numbers beyond the range of a double
    throw DataError(file + ": " + e.what());
  }
}

// Looks in the cache first, so a template defined in memory wins over a file of the same name. The
// lock is not held while the file is read and parsed; two threads may load the same template at
// once, and the later one's document stays in the cache. `from` only names the user of the
// template in error messages.
std::shared_ptr<const json> LoadTemplate(const std::string& name, const std::string& from) {
  auto& cache = Cache();
  {
    std::lock_guard lock(cache.mutex);
    if (auto it = cache.docs.find(name); it != cache.docs.end()) return it->second;
  }
  auto file = Resources::Find("templates/" + name, {".json"});
  if (!file) throw DataError(from + ": template '" + name + "' not found (resources/templates/" + name + ".json)");
  std::string why;
  auto text = ReadFileCapped(*file, limits::kMaxDataFileBytes, &why);
  if (!text) throw DataError("templates/" + name + ".json: " + why + " (used by " + from + ")");
  auto doc = std::make_shared<const json>(ParseOrThrow(*text, "templates/" + name + ".json"));
  std::lock_guard lock(cache.mutex);
  cache.docs[name] = doc;
  return doc;
}

// ---------------------------------------------------------------------------------------------
// Building

constexpr int kMaxTemplateDepth = 24;

// Resolves "A/B" against a set of roots ("" and "." name the single root of a template).
GameObject* ResolveIn(const std::vector<GameObject*>& roots, bool templateScope, std::string_view path,
                      std::string* why) {
  // A leading slash leaves the document and searches the loaded scenes, in template and scene
  // files alike.
  if (!path.empty() && path.front() == '/') {
    if (GameObject* g = GameObject::Find(path.substr(1))) return g;
    *why = "no active object '" + std::string(path.substr(1)) + "' in the loaded scenes";
    return nullptr;
  }
  // Inside a template paths start below its root, so the root's own name is not part of them.
  if (templateScope) {
    GameObject* root = roots.empty() ? nullptr : roots.front();
    if (!root) return nullptr;
    if (path.empty() || path == ".") return root;
    if (Transform* t = root->transform().Find(path)) return t->gameObject();
    *why = "no object '" + std::string(path) + "' below the template root '" + root->name() + "'";
    return nullptr;
  }
  // In a scene the first part names a root: "A/B" looks for "B" below a root called "A". With no
  // slash, substr takes the whole path. If several roots share the name, the search goes on until
  // one of them has the rest of the path.
  const size_t slash = path.find('/');
  const std::string_view first = path.substr(0, slash);
  for (GameObject* r : roots) {
    if (r->name() != first) continue;
    if (slash == std::string_view::npos) return r;
    if (Transform* t = r->transform().Find(path.substr(slash + 1))) return t->gameObject();
  }
  *why = "no object '" + std::string(path) + "' in this file";
  return nullptr;
}

// Creates objects depth first and collects what the clean-up and the reference step need:
// m_created holds every object made, and the borrowed m_refs the references still to bind. It
// binds nothing itself; BuildObjects calls ResolveRefs once the last object exists.
class Builder {
 public:
  explicit Builder(std::vector<LoadContext::PendingRef>& refs) : m_refs(refs) {}

  // One object description (or template instance) under `parent`.
  GameObject* Build(const json& j, Transform* parent, LoadContext& ctx, int depth) {
    // depth counts nested templates, not children, so the recursion for children passes it on
    // unchanged.
    if (!j.is_object()) ctx.Fail("", "an object must be a JSON object");
    if (j.contains("template")) return BuildInstance(j, parent, ctx, depth);

    std::string name = "GameObject";
    if (auto it = j.find("name"); it != j.end()) {
      if (!it->is_string()) ctx.Fail("name", "expected a string");
      name = it->get<std::string>();
    }
    GameObject* go = GameObject::Create(name);
    // Recorded before the rest of the JSON is read, so that an object whose data turns out to be
    // bad is still found and destroyed.
    m_created.push_back(go);
    // Attached before the pose and the path are used: the pose in the file is relative to the
    // parent, and the path in error messages then shows the whole chain.
    if (parent) go->transform().SetParent(parent, false);
    const std::string savedPath = ctx.objectPath;
    ctx.objectPath = go->path();
    ApplyObjectProps(j, go, ctx);
    if (auto it = j.find("components"); it != j.end()) {
      if (!it->is_array()) ctx.Fail("components", "expected an array");
      for (const json& cj : *it) AddComponent(cj, go, ctx);
    }
    if (auto it = j.find("children"); it != j.end()) {
      if (!it->is_array()) ctx.Fail("children", "expected an array");
      // Children are built after the components of their parent, so a component's reference to a
      // child is one reason why binding has to wait.
      for (const json& child : *it) Build(child, &go->transform(), ctx, depth);
    }
    // ApplyObjectProps does not look for unknown keys, so they are caught here. A throw this late
    // costs nothing, as the whole build is discarded.
    for (auto k = j.begin(); k != j.end(); ++k) {
      static const char* allowed[] = {"name",     "tag",      "layer", "active",     "static",
                                      "position", "rotation", "scale", "components", "children"};
      if (k.key().starts_with("//") || k.key().starts_with("_")) continue;
      if (std::none_of(std::begin(allowed), std::end(allowed), [&](const char* a) { return k.key() == a; }))
        ctx.Fail(k.key(), "unknown object property");
    }
    ctx.objectPath = savedPath;
    return go;
  }

  const std::vector<GameObject*>& created() const { return m_created; }

 private:
  void ApplyObjectProps(const json& j, GameObject* go, LoadContext& ctx) {
    FieldReader r(j, ctx);
    // Starts from the object's current values and writes all of them back, so a property missing
    // from the JSON keeps its value. Template instances and "set" rely on this to change only what
    // they name.
    std::string tag = go->tag();
    bool active = go->activeSelf(), isStatic = go->isStatic();
    Vec2 pos = go->transform().localPosition(), scale = go->transform().localScale();
    float rot = go->transform().localRotation();
    r("tag", tag);
    r("active", active);
    r("static", isStatic);
    r("position", pos, Between(-kMaxExtent, kMaxExtent));
    r("rotation", rot);
    r("scale", scale, Between(-kMaxExtent, kMaxExtent));
    if (auto it = j.find("layer"); it != j.end()) {
      // Takes a number stored as signed or unsigned, since a document made from a live object need
      // not store it as the parser would. An unsigned value above 1024 becomes -1 and is refused
      // below together with the negative ones. It is called only after the integer test.
      const auto whole = [](const json& n) {
        return n.is_number_unsigned()
                   ? (n.get<uint64_t>() > 1024 ? int64_t{-1} : static_cast<int64_t>(n.get<uint64_t>()))
                   : n.get<int64_t>();
      };
      if (it->is_number_integer() && whole(*it) >= 0 && whole(*it) < Layers::kCount) {
        go->layer(static_cast<int>(whole(*it)));
      } else if (it->is_string() && Layers::NameToLayer(it->get<std::string>()) >= 0) {
        go->layer(Layers::NameToLayer(it->get<std::string>()));
      } else {
        ctx.Fail("layer", "expected a layer number 0..31 or a name from config/layers.json");
      }
    }
    go->tag(tag);
    go->isStatic(isStatic);
    go->transform().localPosition(pos);
    go->transform().localRotation(rot);
    go->transform().localScale(scale);
    go->SetActive(active);
  }

  void AddComponent(const json& cj, GameObject* go, LoadContext& ctx) {
    if (!cj.is_object() || !cj.contains("type") || !cj["type"].is_string())
      ctx.Fail("components", "each component needs a \"type\" string");
    const std::string type = cj["type"].get<std::string>();
    const ComponentType* t = ComponentRegistry::Find(type);
    // An unknown type stops the build; the object is not created with the component left out.
    if (!t) ctx.Fail("type", "unknown component type '" + type + "'");
    Component* c = go->Attach(t->create(), false);
    ReadComponent(cj, *c, *t, ctx);
  }

  // Serves new components and "set" changes alike: enabled starts from the component's present
  // state, so an override that doesn't mention it leaves it alone. "type" is passed to Finish
  // because AddComponent has already read it. The component name in ctx is for error messages and
  // is put back for the caller.
  static void ReadComponent(const json& cj, Component& c, const ComponentType& t, LoadContext& ctx) {
    const std::string saved = ctx.component;
    ctx.component = t.name;
    FieldReader r(cj, ctx);
    bool enabled = c.enabled();
    r("enabled", enabled);
    t.read(c, r);
    r.Finish({"type"});
    c.enabled(enabled);
    ctx.component = saved;
  }

  // {"template": "Name", "name": ..., pose ..., "set": {"path": {...}}, "children": [...]}
  GameObject* BuildInstance(const json& j, Transform* parent, LoadContext& outer, int depth) {
    // Stops a template that contains itself, directly or through others. The outermost instance
    // has depth 0 and each template inside adds 1, so 24 levels are built and the next one fails.
    if (depth >= kMaxTemplateDepth) outer.Fail("template", "templates nest too deep (a template includes itself?)");
    if (!j["template"].is_string()) outer.Fail("template", "expected a template name");
    const std::string tplName = j["template"].get<std::string>();
    auto doc = LoadTemplate(tplName, outer.Where("template"));

    // The template's own references resolve inside the copy.
    LoadContext inner;
    // A fresh context makes errors inside the template name the template's file, while its
    // references join the same list as those of the outer document.
    inner.file = "templates/" + tplName + ".json";
    inner.refs = &m_refs;
    // The list is still empty when the resolver is made and gets its root after Build returns.
    // That works because nothing is resolved before the end, and the shared pointer keeps the list
    // alive until then, after this function has returned.
    auto rootsPtr = std::make_shared<std::vector<GameObject*>>();
    inner.resolver = [rootsPtr](std::string_view p, std::string* why) { return ResolveIn(*rootsPtr, true, p, why); };
    GameObject* root = Build(*doc, parent, inner, depth + 1);
    rootsPtr->push_back(root);

    const std::string savedPath = outer.objectPath;
    if (auto it = j.find("name"); it != j.end()) {
      if (!it->is_string()) outer.Fail("name", "expected a string");
      root->name(it->get<std::string>());
    }
    outer.objectPath = root->path();
    // Applied after the template's own values, so the instance wins. The pose in the instance
    // replaces the template's root pose and is not added to it.
    ApplyObjectProps(j, root, outer);
    if (auto it = j.find("set"); it != j.end()) {
      if (!it->is_object()) outer.Fail("set", "expected an object of \"path\": {changes}");
      // Changes are read with the outer context, so a path given in them resolves in the file that
      // uses the template, not inside the copy.
      for (auto s = it->begin(); s != it->end(); ++s) ApplyOverride(root, s.key(), s.value(), outer);
    }
    if (auto it = j.find("components"); it != j.end()) {
      if (!it->is_array()) outer.Fail("components", "expected an array");
      for (const json& cj : *it) AddComponent(cj, root, outer);
    }
    if (auto it = j.find("children"); it != j.end()) {
      if (!it->is_array()) outer.Fail("children", "expected an array");
      // Extra children come after "set", so "set" reaches just the objects that the template
      // itself made.
      for (const json& child : *it) Build(child, &root->transform(), outer, depth);
    }
    for (auto k = j.begin(); k != j.end(); ++k) {
      static const char* allowed[] = {"template", "name",     "tag",   "layer", "active",     "static",
                                      "position", "rotation", "scale", "set",   "components", "children"};
      if (k.key().starts_with("//") || k.key().starts_with("_")) continue;
      if (std::none_of(std::begin(allowed), std::end(allowed), [&](const char* a) { return k.key() == a; }))
        outer.Fail(k.key(), "unknown template instance property");
    }
    outer.objectPath = savedPath;
    return root;
  }

  // "set": {"Body/Head": {"active": false, "SpriteRenderer": {"color": "#ff0000"}}}
  void ApplyOverride(GameObject* root, const std::string& path, const json& changes, LoadContext& ctx) {
    GameObject* target = root;
    if (!path.empty() && path != ".") {
      Transform* t = root->transform().Find(path);
      if (!t) ctx.Fail("set", "no object '" + path + "' in the template");
      target = t->gameObject();
    }
    if (!changes.is_object()) ctx.Fail("set", "changes for '" + path + "' must be an object");
    const std::string savedPath = ctx.objectPath;
    ctx.objectPath = target->path();
    // Object properties are collected here and applied together at the end; the other keys are
    // taken as component types and applied as they come.
    json props = json::object();
    for (auto it = changes.begin(); it != changes.end(); ++it) {
      const std::string& key = it.key();
      static const char* objectKeys[] = {"tag", "layer", "active", "static", "position", "rotation", "scale"};
      if (std::any_of(std::begin(objectKeys), std::end(objectKeys), [&](const char* k) { return key == k; })) {
        props[key] = it.value();
        continue;
      }
      // "Type" or "Type#2" for the second component of that type.
      std::string type = key;
      int index = 0;
      // "Type#2" gives n = 2 and index 1; a plain "Type" keeps index 0, the first one. The whole
      // rest must be digits: "Type#", "Type#0" and "Type#2x" are refused.
      if (auto hash = key.find('#'); hash != std::string::npos) {
        type = key.substr(0, hash);
        const std::string_view digits = std::string_view(key).substr(hash + 1);
        int n = 0;
        const auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), n);
        if (digits.empty() || digits.front() == '-' || ec != std::errc() || end != digits.data() + digits.size() ||
            n < 1)
          ctx.Fail(key, "expected \"Type#N\" with N a whole number from 1 (the N-th component of that type)");
        index = n - 1;
      }
      const ComponentType* t = ComponentRegistry::Find(type);
      if (!t) ctx.Fail(key, "unknown component type or object property");
      Component* found = nullptr;
      // seen goes up only on components whose type matches, because && skips the increment for the
      // others. For index 1, the first match compares 0 and the second compares 1 and is taken.
      int seen = 0;
      for (auto& c : target->components())
        if (c->typeName() == type && seen++ == index) found = c.get();
      if (!found) ctx.Fail(key, "the object has no such component");
      if (!it.value().is_object()) ctx.Fail(key, "expected an object of fields");
      ReadComponent(it.value(), *found, *t, ctx);
    }
    ApplyObjectProps(props, target, ctx);
    ctx.objectPath = savedPath;
  }

  std::vector<LoadContext::PendingRef>& m_refs;
  std::vector<GameObject*> m_created;
};

// Runs once every object exists, so references may point forwards or at each other. The first one
// that can't be found, or whose bind returns an error text, ends the build.
void ResolveRefs(std::vector<LoadContext::PendingRef>& refs) {
  for (auto& r : refs) {
    std::string why;
    GameObject* go = r.resolve ? r.resolve(r.path, &why) : nullptr;
    if (!go) throw DataError(r.where + ": reference '" + r.path + "': " + (why.empty() ? "not found" : why));
    if (std::string err = r.bind(go); !err.empty()) throw DataError(r.where + ": " + err);
  }
}

// Builds a list of objects from one file; the caller owns failure clean-up.
bool BuildObjects(const json& objects, const std::string& file, std::vector<GameObject*>& roots, std::string* error,
                  Transform* parent, bool templateScope) {
  std::vector<LoadContext::PendingRef> refs;
  Builder b(refs);
  // Shared with the resolver and filled as each root is finished; a reference queued by the first
  // object can therefore still find the last one.
  auto scopeRoots = std::make_shared<std::vector<GameObject*>>();
  LoadContext ctx;
  ctx.file = file;
  ctx.refs = &refs;
  ctx.resolver = [scopeRoots, templateScope](std::string_view p, std::string* why) {
    return ResolveIn(*scopeRoots, templateScope, p, why);
  };
  try {
    if (objects.is_array()) {
      for (const json& o : objects) {
        GameObject* r = b.Build(o, parent, ctx, 0);
        roots.push_back(r);
        scopeRoots->push_back(r);
      }
    } else {
      GameObject* r = b.Build(objects, parent, ctx, 0);
      roots.push_back(r);
      scopeRoots->push_back(r);
    }
    ResolveRefs(refs);
  } catch (const DataError& e) {
    if (error) *error = e.what();
    // Hand every built root to the caller for clean-up.
    roots.clear();
    // Only the tops are handed back: objects without a parent, and those placed directly under the
    // caller's `parent`. The others hang below one of these. On failure roots is cleared first, so
    // callers should pass in an empty list.
    for (GameObject* go : b.created())
      if (ObjectRef(go).IsValid() && (!go->transform().parent() || go->transform().parent() == parent))
        roots.push_back(go);
    return false;
  } catch (const json::exception& e) {
    if (error) *error = file + ": " + e.what();
    roots.clear();
    for (GameObject* go : b.created())
      if (!go->transform().parent() || go->transform().parent() == parent) roots.push_back(go);
    return false;
  }
  return true;
}

// These checks come before anything is built, so a failure here leaves roots as it was. "name" is
// accepted as a scene property but not used here.
bool BuildSceneJson(const json& doc, const std::string& file, std::vector<GameObject*>& roots, std::string* error) {
  if (!doc.is_object() || !doc.contains("objects") || !doc["objects"].is_array()) {
    if (error) *error = file + ": a scene is an object with an array \"objects\"";
    return false;
  }
  for (auto it = doc.begin(); it != doc.end(); ++it) {
    if (it.key() != "objects" && it.key() != "name" && !it.key().starts_with("//") && !it.key().starts_with("_")) {
      if (error) *error = file + ": unknown scene property '" + it.key() + "'";
      return false;
    }
  }
  return BuildObjects(doc["objects"], file, roots, error, nullptr, false);
}

// A failed build leaves objects behind: destroy them without ever waking them.
void DiscardBuilt(std::vector<GameObject*>& roots) {
  // The test skips an object that has already gone, for instance with another root destroyed
  // before it.
  for (GameObject* go : roots)
    if (ObjectRef(go).IsValid()) DestroyImmediate(go);
  roots.clear();
}

}  // namespace

// Returns false with a text in error, if one is given. After a failed build roots can hold
// half-built objects, and the caller has to destroy them; a missing or unreadable file leaves the
// list untouched.
bool SceneLoader::BuildScene(std::string_view name, std::vector<GameObject*>& roots, std::string* error) {
  const std::string file = "scenes/" + std::string(name) + ".json";
  auto path = Resources::Find("scenes/" + std::string(name), {".json"});
  if (!path) {
    if (error) *error = "no scene file " + file + " under " + Resources::Root().string();
    return false;
  }
  std::string why;
  auto text = ReadFileCapped(*path, limits::kMaxDataFileBytes, &why);
  if (!text) {
    if (error) *error = file + ": " + why;
    return false;
  }
  return BuildSceneFromText(*text, file, roots, error);
}

bool SceneLoader::BuildSceneFromText(std::string_view text, std::string_view file, std::vector<GameObject*>& roots,
                                     std::string* error) {
  json doc;
  try {
    doc = ParseOrThrow(text, std::string(file));
  } catch (const DataError& e) {
    if (error) *error = e.what();
    return false;
  }
  return BuildSceneJson(doc, std::string(file), roots, error);
}

// Wakes a built tree, parents before children, and skips objects that are inactive when their turn
// comes. Does nothing without a running engine or a root.
void SceneLoader::Wake(GameObject* root) {
  Engine* e = Engine::current();
  if (!e || !root) return;
  // The order is fixed before the first object wakes, because waking runs component code that may
  // destroy, move or add objects. The references notice the destroyed ones, and children added
  // meanwhile are not part of this pass.
  std::vector<ObjectRef> order;
  // Read from the front while it grows at the back, so it works as a queue: root, its children,
  // then their children.
  std::vector<GameObject*> stack{root};
  for (size_t i = 0; i < stack.size(); ++i) {
    order.emplace_back(stack[i]);
    for (Transform* ch : stack[i]->transform().children()) stack.push_back(ch->gameObject());
  }
  for (ObjectRef& ref : order) {
    GameObject* go = ref.Get();
    if (!go || !go->activeInHierarchy()) continue;
    // The size is read again on each pass because waking a component can add others. The check
    // after it stops the loop when the object has been destroyed, before its component list is
    // touched again.
    for (size_t i = 0; i < go->components().size(); ++i) {
      EngineDetail::WakeComponent(*e, go->components()[i].get());
      if (!ref.IsValid()) break;
    }
  }
}

// Also drops templates made with DefineTemplate; those have no file to come back from unless one
// of the same name exists.
void SceneLoader::ClearCache() {
  std::lock_guard lock(Cache().mutex);
  Cache().docs.clear();
}

// Replaces a template of the same name for later copies. Text that doesn't parse throws DataError
// here, before the cache changes; errors in its objects show up when it is first built.
void SceneLoader::DefineTemplate(std::string name, std::string_view jsonText) {
  if (name.empty()) return;
  auto doc = std::make_shared<const json>(ParseOrThrow(jsonText, "templates/" + name + ".json"));
  std::lock_guard lock(Cache().mutex);
  Cache().docs[std::move(name)] = std::move(doc);
}

// ---------------------------------------------------------------------------------------------
// Instantiate

namespace {
// Builds one document as a template and returns its root unwoken, or nullptr after logging the
// error and destroying what was made.
GameObject* BuildFromDoc(const json& doc, const std::string& file, Transform* parent) {
  Engine* e = Engine::current();
  if (!e) return nullptr;
  std::vector<GameObject*> roots;
  std::string error;
  // New objects go to the parent's scene, or to the active scene when there is no parent.
  // BuildObjects reports bad data as false, so EndBuild also runs after such a failure and hands
  // back the previous scene.
  Scene* target = parent ? parent->gameObject()->scene() : e->activeScene();
  Scene* prev = EngineDetail::BeginBuild(*e, target);
  const bool ok = BuildObjects(doc, file, roots, &error, parent, true);
  EngineDetail::EndBuild(*e, prev);
  if (!ok) {
    log::error("could not copy {}: {}", file, error);
    DiscardBuilt(roots);
    return nullptr;
  }
  return roots.empty() ? nullptr : roots.front();
}
}  // namespace

namespace {
// The template's copy, not yet woken: the caller places it first when it has to.
GameObject* BuildTemplate(const TemplateRef& tpl, Transform* parent) {
  if (tpl.IsNull()) {
    log::error("Instantiate: no template given");
    return nullptr;
  }
  // Holds the document for the whole build, even if the cache is cleared meanwhile.
  std::shared_ptr<const json> doc;
  try {
    doc = LoadTemplate(tpl.name(), "Instantiate");
  } catch (const DataError& e) {
    log::error("{}", e.what());
    return nullptr;
  }
  return BuildFromDoc(*doc, "templates/" + tpl.name() + ".json", parent);
}
}  // namespace

// Keeps the pose from the template, relative to the parent. The root can be gone or changed by its
// own components when this returns, since they have already been woken.
GameObject* Instantiate(const TemplateRef& tpl, Transform* parent) {
  GameObject* go = BuildTemplate(tpl, parent);
  if (go) SceneLoader::Wake(go);
  return go;
}

GameObject* Instantiate(const TemplateRef& tpl, Vec2 position, float rotation, Transform* parent) {
  GameObject* go = BuildTemplate(tpl, parent);
  if (!go) return nullptr;
  // Placed before waking, so component code that runs on waking already sees the final position
  // and rotation.
  go->transform().position(position);
  go->transform().rotation(rotation);
  SceneLoader::Wake(go);
  return go;
}

GameObject* Instantiate(std::string_view name, Vec2 position, float rotation, Transform* parent) {
  return Instantiate(TemplateRef(std::string(name)), position, rotation, parent);
}

namespace {
// Writes an object and its children in the form that Builder reads, so a copy is built and checked
// just like a template. The root is passed down unchanged, because references at any level are
// written relative to it.
json Describe(GameObject* go, const GameObject* root) {
  json j;
  j["name"] = go->name();
  j["tag"] = go->tag();
  j["layer"] = go->layer();
  j["active"] = go->activeSelf();
  j["static"] = go->isStatic();
  const Transform& t = go->transform();
  j["position"] = {t.localPosition().x, t.localPosition().y};
  // Local values, as Builder sets them relative to the parent.
  j["rotation"] = t.localRotation();
  j["scale"] = {t.localScale().x, t.localScale().y};
  json comps = json::array();
  for (auto& c : go->components()) {
    const ComponentType* type = ComponentRegistry::Find(c->typeName());
    if (!type) continue;  // made in code only: nothing to copy it from
    json cj = json::object();
    cj["type"] = type->name;
    cj["enabled"] = c->enabled();
    FieldWriter w(cj, root);
    type->write(*c, w);
    comps.push_back(std::move(cj));
  }
  j["components"] = std::move(comps);
  json kids = json::array();
  for (Transform* ch : t.children()) kids.push_back(Describe(ch->gameObject(), root));
  j["children"] = std::move(kids);
  return j;
}
}  // namespace

// Copies a live object by describing it as JSON and building that description. Only what the
// registered types write is carried over; other state of a component starts as its create function
// leaves it.
GameObject* Instantiate(GameObject* original, Vec2 position, float rotation, Transform* parent) {
  if (!original) {
    log::error("Instantiate: the original is gone");
    return nullptr;
  }
  // The description is complete before the first new object exists, so a copy placed below its own
  // original does not include itself.
  const json doc = Describe(original, original);
  GameObject* go = BuildFromDoc(doc, "copy of '" + original->path() + "'", parent);
  if (!go) return nullptr;
  // Renamed after the build; paths inside the copy leave out the root's name, so the references
  // already bound are not affected.
  go->name(original->name() + "(Clone)");
  go->transform().position(position);
  go->transform().rotation(rotation);
  SceneLoader::Wake(go);
  return go;
}

}  // namespace eng
