// Scenes and templates as data: building, references, overrides, copying, errors, and loading
// in place, beside, asynchronously and unloading.
#include <gtest/gtest.h>

#include <fstream>

#include "platform/core/component_registry.h"
#include "platform/core/engine.h"
#include "platform/core/log.h"
#include "platform/core/resources.h"
#include "platform/core/scene_loader.h"
#include "support/harness.h"

namespace {

// Test component whose fields cover numbers, text, object, component and template references, a
// vector, a colour, a list and a nested record. Tests set them through scene text and read the
// members directly.
class Part : public eng::Component {
  ENG_COMPONENT(Part)
 public:
  // A record nested in a component, visited through its own Fields. A wrong count is reported
  // against component 'Part.m_Panel', field 'count'.
  struct cPanel {
    eng::ObjectRef objRoot;
    int count = 0;
    template <class V>
    void Fields(V& v) {
      v("objRoot", objRoot);
      v("count", count);
    }
  };
  // Pairs each member with the key that scene and template text uses for it. A key that is not
  // listed here is refused as an unknown field, as m_fFroce is below.
  template <class V>
  void Fields(V& v) {
    v("m_fForce", m_fForce);
    v("m_nCount", m_nCount);
    v("m_strName", m_strName);
    v("m_objOther", m_objOther);
    v("m_Peer", m_Peer);
    v("m_vOffset", m_vOffset);
    v("m_color", m_color);
    v("m_list", m_list);
    v("m_Panel", m_Panel);
    v("m_tpl", m_tpl);
  }
  // Accepts a reference that is either bound or absent, so the flag stays false when Awake did not
  // run or when m_Peer was named but not yet resolved. This makes it a probe for the order of
  // binding and waking.
  void Awake() override { awakeSawPeer = m_Peer.IsValid() || m_Peer.IsNull(); }
  float m_fForce = 1;
  int m_nCount = 0;
  std::string m_strName;
  eng::ObjectRef m_objOther;
  eng::Ref<Part> m_Peer;
  eng::Vec2 m_vOffset;
  eng::Color m_color;
  std::vector<int> m_list;
  cPanel m_Panel;
  eng::TemplateRef m_tpl;
  // Not listed in Fields, so scene text cannot set it; after a load, true comes from Awake.
  bool awakeSawPeer = false;
};
ENG_REGISTER_COMPONENT(Part);

// Gives each test a resource root and an engine of its own. The root and the loader's cache are
// static state shared between tests, so the constructor replaces them and the destructor puts the
// root back.
class SceneFormatTest : public ::testing::Test {
 protected:
  // The old root is read before it is replaced. Both folders must exist before Write is called,
  // because an output stream creates files but not directories. The cache is cleared because names
  // recur: each error case writes a different scenes/Bad.json.
  SceneFormatTest() {
    previousRoot = eng::Resources::Root();
    eng::Resources::SetRoot(dir.path());
    std::filesystem::create_directories(dir.path() / "scenes");
    std::filesystem::create_directories(dir.path() / "templates");
    eng::SceneLoader::ClearCache();
  }
  // This body runs before the members are destroyed, so the root stops pointing at dir while dir
  // still exists.
  ~SceneFormatTest() override {
    eng::Resources::SetRoot(previousRoot);
    eng::SceneLoader::ClearCache();
  }
  // The stream is a temporary that closes at the end of the statement, so the text is written out
  // before a following load reads it.
  void Write(const std::string& rel, const std::string& text) { std::ofstream(dir.path() / rel) << text; }
  tav::test::TempDir dir;
  std::filesystem::path previousRoot;
  eng::Engine engine;
};

TEST_F(SceneFormatTest, BuildsObjectsFieldsAndReferences) {
  // Bow comes first but refers to Target and Target/Child, which are listed after it. Its
  // references can therefore be resolved only once those objects are built, not while Bow's own
  // fields are read.
  Write("scenes/A.json", R"({"objects": [
    {"name": "Bow", "tag": "Player", "layer": "UI", "position": [1, 2], "rotation": 30, "scale": [-1, 1],
     "components": [{"type": "Part", "m_fForce": 10.5, "m_nCount": 3, "m_strName": "x",
                     "m_objOther": "Target/Child", "m_Peer": "Target", "m_vOffset": [0.5, -1],
                     "m_color": "#ff000080", "m_list": [1, 2, 3],
                     "m_Panel": {"objRoot": "Bow", "count": 2}}],
     "children": [{"name": "String", "active": false}]},
    {"name": "Target", "components": [{"type": "Part", "enabled": false}],
     "children": [{"name": "Child", "position": [1, 0]}]}
  ]})");
  ASSERT_TRUE(engine.LoadSceneNow("A", eng::LoadSceneMode::Single));
  auto* bow = eng::GameObject::Find("Bow");
  ASSERT_NE(bow, nullptr);
  EXPECT_EQ(bow->tag(), "Player");
  EXPECT_EQ(bow->layer(), 5);
  EXPECT_EQ(bow->transform().localScale(), eng::Vec2(-1, 1));
  auto* p = bow->GetComponent<Part>();
  EXPECT_FLOAT_EQ(p->m_fForce, 10.5f);
  EXPECT_EQ(p->m_nCount, 3);
  EXPECT_EQ(p->m_objOther.Get(), eng::GameObject::Find("Target/Child"));
  // The text names an object, and the loader binds the Part found on it, even a disabled one.
  EXPECT_EQ(p->m_Peer.Get(), eng::GameObject::Find("Target")->GetComponent<Part>());
  EXPECT_TRUE(p->awakeSawPeer) << "references are bound before anything wakes";
  // The last two hex digits of #ff000080 are the alpha: 0x80 is 128, so about 0.502.
  EXPECT_NEAR(p->m_color.a, 128 / 255.0f, 1e-6);
  EXPECT_EQ(p->m_list, (std::vector<int>{1, 2, 3}));
  EXPECT_EQ(p->m_Panel.objRoot.Get(), bow);
  EXPECT_FALSE(eng::GameObject::Find("Target")->GetComponent<Part>()->enabled());
  EXPECT_FALSE(bow->transform().Find("String")->gameObject()->activeSelf());
}

// Covers template instances in a scene, Instantiate from a template and Instantiate from a live
// object. A reference that stays inside the copied tree must move to the copy, while one that
// leaves the tree keeps its target.
TEST_F(SceneFormatTest, TemplateInstancesWithOverridesAndCopies) {
  Write("templates/Captive.json", R"({"name": "Captive", "components": [{"type": "Part", "m_objOther": "Head"}],
    "children": [{"name": "Head", "components": [{"type": "Part", "m_nCount": 1}]}, {"name": "Rope"}]})");
  // "set" maps a path inside the instance to replacements, given by component type and field or as
  // an object property such as active. Captive_2 sets nothing, so it shows that the template's own
  // values are unchanged.
  Write("scenes/B.json", R"({"objects": [
    {"template": "Captive", "name": "Captive_1", "position": [3, 4],
     "set": {"Head": {"Part": {"m_nCount": 9}}, "Rope": {"active": false}, "": {"Part": {"m_objOther": "Other"}}}},
    {"template": "Captive", "name": "Captive_2"},
    {"name": "Other"}
  ]})");
  ASSERT_TRUE(engine.LoadSceneNow("B", eng::LoadSceneMode::Single));
  auto* c1 = eng::GameObject::Find("Captive_1");
  auto* c2 = eng::GameObject::Find("Captive_2");
  ASSERT_TRUE(c1 && c2);
  EXPECT_EQ(c1->transform().position(), eng::Vec2(3, 4));
  EXPECT_EQ(c1->transform().Find("Head")->gameObject()->GetComponent<Part>()->m_nCount, 9);
  EXPECT_EQ(c2->transform().Find("Head")->gameObject()->GetComponent<Part>()->m_nCount, 1);
  EXPECT_FALSE(c1->transform().Find("Rope")->gameObject()->activeSelf());
  EXPECT_EQ(c1->GetComponent<Part>()->m_objOther.Get(), eng::GameObject::Find("Other"));
  // The template's own reference points into each copy.
  EXPECT_EQ(c2->GetComponent<Part>()->m_objOther.Get(), c2->transform().Find("Head")->gameObject());

  // Instantiate at a world pose under a parent, and copy a live object.
  auto* copy = eng::Instantiate(eng::TemplateRef("Captive"), {5, 5}, 90.0f, &c1->transform());
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(copy->transform().parent(), &c1->transform());
  // The pose is in world space. c1 stands at (3, 4) without rotation or scale, so the copy's local
  // position becomes (2, 1); taking (5, 5) as local would give a world x of 8.
  EXPECT_NEAR(copy->transform().position().x, 5, 1e-5);
  EXPECT_NEAR(copy->transform().rotation(), 90, 1e-5);
  auto* clone = eng::Instantiate(c2, {0, 0});
  ASSERT_NE(clone, nullptr);
  EXPECT_EQ(clone->name(), "Captive_2(Clone)");
  EXPECT_EQ(clone->GetComponent<Part>()->m_objOther.Get(), clone->transform().Find("Head")->gameObject());
  auto* clone1 = eng::Instantiate(c1, {0, 0});
  EXPECT_EQ(clone1->GetComponent<Part>()->m_objOther.Get(), eng::GameObject::Find("Other"))
      << "references outside the copied tree stay";
}

// One refused scene. The name becomes part of the test's name, so it must be unique and made of
// letters, digits or underscores; expect is searched for inside the last logged problem.
struct BadCase {
  const char* name;
  const char* scene;
  const char* expect;  // part of the message
};

class SceneErrorTest : public SceneFormatTest, public ::testing::WithParamInterface<BadCase> {};

// A good scene is loaded first, so that the refused load has something it could damage: its object
// must survive with nothing new beside it.
TEST_P(SceneErrorTest, RefusedWithFileObjectAndFieldAndNothingLeft) {
  const BadCase& c = GetParam();
  Write("scenes/Good.json", R"({"objects": [{"name": "Keep"}]})");
  ASSERT_TRUE(engine.LoadSceneNow("Good", eng::LoadSceneMode::Single));
  // Two components of one type give the Part#n override keys something to choose between.
  Write("templates/TwoParts.json", R"({"name": "T", "components": [{"type": "Part"}, {"type": "Part"}]})");
  Write("scenes/Bad.json", c.scene);
  // Counted before the load, so that a rise shows LastProblem holds a message from this load, not
  // an older one.
  const int problems = eng::log::ProblemCount();
  EXPECT_FALSE(engine.LoadSceneNow("Bad", eng::LoadSceneMode::Single));
  EXPECT_GT(eng::log::ProblemCount(), problems);
  EXPECT_NE(eng::log::LastProblem().find(c.expect), std::string::npos) << eng::log::LastProblem();
  EXPECT_NE(eng::GameObject::Find("Keep"), nullptr) << "the scene in play is untouched";
  EXPECT_EQ(engine.objectCount(), 1u) << "nothing half-built stays behind";
}

// Several numbers would slip through a plain conversion: 4294967297 is 2^32 + 1 and would wrap to
// layer 1 in 32 bits, 4294967296 would wrap to 0, and 1e300 fits a double but not a float. The
// index after # must be a positive whole number within the range of int and no higher than the
// number of such components, so Part#3 fails on an object with two.
INSTANTIATE_TEST_SUITE_P(
    Cases, SceneErrorTest,
    ::testing::Values(
        BadCase{"WrongType", R"({"objects": [{"name": "A", "components": [{"type": "Part", "m_nCount": "three"}]}]})",
                "scenes/Bad.json: object 'A': component 'Part': field 'm_nCount': expected a whole number"},
        BadCase{"NotWhole", R"({"objects": [{"name": "A", "components": [{"type": "Part", "m_nCount": 1.5}]}]})",
                "field 'm_nCount'"},
        BadCase{"UnknownField", R"({"objects": [{"name": "A", "components": [{"type": "Part", "m_fFroce": 1}]}]})",
                "field 'm_fFroce': unknown field"},
        BadCase{"UnknownType", R"({"objects": [{"name": "A", "components": [{"type": "Nope"}]}]})",
                "unknown component type 'Nope'"},
        BadCase{"DanglingRef", R"({"objects": [{"name": "A", "components": [{"type": "Part", "m_objOther": "B/C"}]}]})",
                "field 'm_objOther': reference 'B/C'"},
        BadCase{"RefWithoutComponent",
                R"({"objects": [{"name": "A", "components": [{"type": "Part", "m_Peer": "B"}]}, {"name": "B"}]})",
                "object 'B' has no Part"},
        BadCase{"NestedRecord",
                R"({"objects": [{"name": "A", "components": [{"type": "Part", "m_Panel": {"count": true}}]}]})",
                "component 'Part.m_Panel': field 'count'"},
        BadCase{"MissingTemplate", R"({"objects": [{"template": "Ghost"}]})", "template 'Ghost' not found"},
        BadCase{"Syntax", R"({"objects": [{"name": "A",]})", "scenes/Bad.json"},
        BadCase{"ObjectProperty", R"({"objects": [{"name": "A", "postion": [1, 2]}]})", "field 'postion'"},
        BadCase{"Layer", R"({"objects": [{"name": "A", "layer": "Nowhere"}]})", "field 'layer'"},
        BadCase{"LayerBeyondInt", R"({"objects": [{"name": "A", "layer": 4294967297}]})", "field 'layer'"},
        // The checks of the setters, made once at load.
        BadCase{"EnumNumberOutOfRange",
                R"({"objects": [{"name": "A", "components": [{"type": "Rigidbody2D", "bodyType": 7}]}]})",
                "component 'Rigidbody2D': field 'bodyType': no such value 7"},
        BadCase{"EnumNumberNegative",
                R"({"objects": [{"name": "A", "components": [{"type": "Rigidbody2D", "bodyType": -1}]}]})",
                "field 'bodyType': no such value -1"},
        BadCase{"NegativeMass", R"({"objects": [{"name": "A", "components": [{"type": "Rigidbody2D", "mass": -5}]}]})",
                "field 'mass': -5 is out of range: must be above 0"},
        BadCase{"VolumeAboveOne",
                R"({"objects": [{"name": "A", "components": [{"type": "AudioSource", "volume": 2}]}]})",
                "field 'volume': 2 is out of range"},
        BadCase{"WidgetOfHugeSize",
                R"({"objects": [{"name": "A", "components": [{"type": "UISprite", "size": [1e30, 10]}]}]})",
                "component 'UISprite': field 'size'"},
        BadCase{"FloatBeyondRange",
                R"({"objects": [{"name": "A", "components": [{"type": "Part", "m_fForce": 1e300}]}]})",
                "field 'm_fForce': expected a finite number"},
        BadCase{"IntBeyondRange",
                R"({"objects": [{"name": "A", "components": [{"type": "Part", "m_nCount": 4294967296}]}]})",
                "field 'm_nCount': expected a whole number from"},
        BadCase{"PositionFarAway", R"({"objects": [{"name": "A", "position": [1e20, 0]}]})", "field 'position'"},
        BadCase{"NumberBeyondDouble", R"({"objects": [{"name": "A", "rotation": 1e999}]})", "scenes/Bad.json"},
        BadCase{"EmptyObjectId",
                R"({"objects": [{"name": "A", "components": [{"type": "Part", "m_objOther": {"$id": []}}]}]})",
                "field 'm_objOther': expected {\"$id\""},
        // Component indexes of overrides are parsed strictly.
        BadCase{"IndexNotANumber", R"({"objects": [{"template": "TwoParts", "set": {".": {"Part#abc": {}}}}]})",
                "field 'Part#abc'"},
        BadCase{"IndexZero", R"({"objects": [{"template": "TwoParts", "set": {".": {"Part#0": {}}}}]})",
                "field 'Part#0'"},
        BadCase{"IndexIntMin", R"({"objects": [{"template": "TwoParts", "set": {".": {"Part#-2147483648": {}}}}]})",
                "field 'Part#-2147483648'"},
        BadCase{"IndexBeyondInt", R"({"objects": [{"template": "TwoParts", "set": {".": {"Part#99999999999": {}}}}]})",
                "field 'Part#99999999999'"},
        BadCase{"IndexPastTheLast", R"({"objects": [{"template": "TwoParts", "set": {".": {"Part#3": {}}}}]})",
                "field 'Part#3': the object has no such component"}),
    [](const auto& tc) { return std::string(tc.param.name); });

// Nesting is refused before any of it is parsed or built: deep enough to overflow the stack or
// to take minutes, it must end in a prompt error naming the file.
TEST_F(SceneFormatTest, DeepNestingIsRefusedBeforeTheWork) {
  // Each round opens an object and its children array, so 20000 rounds plus the outer pair nest
  // 40002 brackets deep. They are closed properly below, which leaves depth as the reason to
  // refuse the text.
  std::string deep = R"({"objects": [)";
  for (int i = 0; i < 20000; ++i) deep += R"({"name": "N", "children": [)";
  for (int i = 0; i < 20000; ++i) deep += "]}";
  deep += "]}";
  Write("scenes/Deep.json", deep);
  EXPECT_FALSE(engine.LoadSceneNow("Deep", eng::LoadSceneMode::Single));
  EXPECT_NE(eng::log::LastProblem().find("scenes/Deep.json: line 1: nested more than"), std::string::npos)
      << eng::log::LastProblem();
  EXPECT_EQ(engine.objectCount(), 0u);
  // Within the limit it still loads.
  std::string fine = R"({"objects": [)";
  // 60 objects inside each other nest 122 brackets deep: 60 times 2 plus the outer 2.
  for (int i = 0; i < 60; ++i) fine += R"({"name": "N", "children": [)";
  for (int i = 0; i < 60; ++i) fine += "]}";
  fine += "]}";
  Write("scenes/Fine.json", fine);
  EXPECT_TRUE(engine.LoadSceneNow("Fine", eng::LoadSceneMode::Single));
}

// The asynchronous calls only queue work: the scenes stay as they are until Frame runs, and one
// frame then completes the operation and sets isDone.
TEST_F(SceneFormatTest, AdditiveAsyncLoadAndUnloadWithDoneFlag) {
  Write("scenes/Main.json", R"({"objects": [{"name": "M"}]})");
  Write("scenes/Lv 1.json", R"({"objects": [{"name": "Stage"}]})");
  ASSERT_TRUE(engine.LoadSceneNow("Main", eng::LoadSceneMode::Single));
  eng::AsyncHandle op = eng::SceneManager::LoadSceneAsync("Lv 1", eng::LoadSceneMode::Additive);
  EXPECT_FALSE(op->isDone());
  EXPECT_EQ(eng::GameObject::Find("Stage"), nullptr);
  engine.Frame();
  EXPECT_TRUE(op->isDone());
  EXPECT_FALSE(op->failed());
  EXPECT_EQ(eng::SceneManager::LoadedSceneNames(), (std::vector<std::string>{"Main", "Lv 1"}));
  EXPECT_EQ(eng::SceneManager::GetActiveScene()->name(), "Main") << "loading beside keeps the active scene";
  ASSERT_NE(eng::GameObject::Find("Stage"), nullptr);
  EXPECT_EQ(eng::GameObject::Find("Stage")->scene()->name(), "Lv 1");

  eng::AsyncHandle un = eng::SceneManager::UnloadSceneAsync("Lv 1");
  engine.Frame();
  EXPECT_TRUE(un->isDone());
  EXPECT_EQ(eng::GameObject::Find("Stage"), nullptr);
  EXPECT_EQ(eng::SceneManager::LoadedSceneNames(), (std::vector<std::string>{"Main"}));

  // No such file was written. The handle still reaches isDone, so code waiting on it ends; whether
  // the load worked must be read from failed.
  eng::AsyncHandle missing = eng::SceneManager::LoadSceneAsync("Lv 99", eng::LoadSceneMode::Additive);
  engine.Frame();
  EXPECT_TRUE(missing->isDone());
  EXPECT_TRUE(missing->failed());
}

TEST_F(SceneFormatTest, LoadInPlaceDestroysAllButKeptObjects) {
  Write("scenes/One.json", R"({"objects": [{"name": "Old"}]})");
  Write("scenes/Two.json", R"({"objects": [{"name": "New"}]})");
  ASSERT_TRUE(engine.LoadSceneNow("One", eng::LoadSceneMode::Single));
  // Created while One is the active scene, so it is the DontDestroyOnLoad call that spares it the
  // fate of Old.
  auto* kept = eng::GameObject::Create("Kept");
  eng::DontDestroyOnLoad(kept);
  eng::SceneManager::LoadScene("Two");
  EXPECT_NE(eng::GameObject::Find("Old"), nullptr) << "loads at the end of the frame";
  engine.Frame();
  EXPECT_EQ(eng::GameObject::Find("Old"), nullptr);
  EXPECT_NE(eng::GameObject::Find("New"), nullptr);
  EXPECT_NE(eng::GameObject::Find("Kept"), nullptr);
  // Unlike the additive load above, loading in place changes the active scene.
  EXPECT_EQ(eng::SceneManager::GetActiveScene()->name(), "Two");
}

}  // namespace
