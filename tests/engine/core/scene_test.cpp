/*
 * Checks how scenes and object templates written as JSON become objects, and what is reported when
 * they cannot. Each test writes its files into a folder of its own, has MakeEngine build an engine
 * on that folder, loads a scene by name and then looks at the objects or compares the error lines.
 * Component types take part through their Reflect function and must be registered before the load
 * that names them. An empty error list means the scene was built; after a fault nothing of the new
 * scene exists.
 */
#include <gtest/gtest.h>

#include <fstream>

#include "engine/core/engine.h"

using namespace engine;

namespace {

// Has a member for each kind of value the loader is tested with: numbers, text, a vector, a
// colour, a reference to an object, a template and a list.
struct Mover : Component {
    float speed = 1;
    int laps = 0;
    std::string label;
    Vector3 offset;
    Color tint;
    Ref<GameObject> target;
    Prefab bulletTemplate;
    std::vector<int> steps;
    // Ties each name to a member. The names are given here in camelCase, while the files must
    // write them in PascalCase: "speed" is filled from "Speed", and a file that says "speed" gets
    // an error.
    static void Reflect(FieldList<Mover>& f) {
        f("speed", &Mover::speed)("laps", &Mover::laps)("label", &Mover::label)("offset", &Mover::offset)(
            "tint", &Mover::tint)("target", &Mover::target)("bulletTemplate", &Mover::bulletTemplate)("steps",
                                                                                                    &Mover::steps);
    }
};

class SceneTest : public ::testing::Test {
protected:
    SceneTest() {
        // One folder per test: ctest runs the tests of this fixture in parallel processes.
        dir = std::filesystem::path(::testing::TempDir()) /
              (std::string("scene_test_") + ::testing::UnitTest::GetInstance()->current_test_info()->name());
        // Clears what an earlier run left behind. The two folders are then made up front because
        // an ofstream creates files but no directories.
        std::filesystem::remove_all(dir);
        std::filesystem::create_directories(dir / "scenes");
        std::filesystem::create_directories(dir / "prefabs");
        Write("prefabs/Bullet.json", R"({"Name": "Bullet", "Tag": "Bullet", "Components": [{"Type": "Mover", "Speed": 9}]})");
    }
    // The stream is a temporary that closes at the end of the statement, so the text is on disk
    // before a load reads it.
    void Write(const std::string& name, const std::string& text) { std::ofstream(dir / name) << text; }
    std::unique_ptr<Engine> MakeEngine() {
        EngineOptions o;
        o.contentDir = dir;
        o.dataDir = dir / "data";
        auto e = std::make_unique<Engine>(o);
        // Done before the engine is handed out, since a scene naming an unregistered type is
        // reported as faulty.
        e->registry().Register<Mover>("Mover");
        return e;
    }
    std::filesystem::path dir;
};

TEST_F(SceneTest, FieldsReferencesAndTemplatesAreFilledFromTheFile) {
    Write("scenes/Level.json", R"({"Objects": [
        {"Name": "Player", "Position": [1, 2, 3], "Components": [{"Type": "Mover", "Speed": 2.5, "Laps": 3,
          "Label": "hi", "Offset": [0, 1, 0], "Tint": "#FF8000", "Target": "Goal/Flag",
          "BulletTemplate": "Bullet", "Steps": [1, 2, 3]}]},
        {"Name": "Goal", "Children": [{"Name": "Flag"}]},
        {"Name": "Shot", "Prefab": "Bullet", "Position": [0, 0, 5], "Components": [{"Type": "Mover", "Speed": 4}]}
    ]})");
    auto e = MakeEngine();
    auto errors = e->LoadSceneNow("Level");
    // errors[0] is only evaluated when the assertion fails, and then the list has at least one
    // entry.
    ASSERT_TRUE(errors.empty()) << errors[0].ToString();
    auto* m = e->Find("Player")->GetComponent<Mover>();
    EXPECT_FLOAT_EQ(m->speed, 2.5f);
    EXPECT_EQ(m->laps, 3);
    EXPECT_EQ(m->label, "hi");
    EXPECT_EQ(m->offset, Vector3(0, 1, 0));
    // The green part of "#FF8000" is hex 80, which is 128 of 255, or about 0.502.
    EXPECT_FLOAT_EQ(m->tint.g, 128 / 255.0f);
    // "Goal/Flag" is a path from an object to its child. Goal stands after Player in the file, so
    // a reference may point to an object that comes later.
    ASSERT_TRUE(m->target);
    EXPECT_EQ(m->target->name(), "Flag");
    EXPECT_EQ(m->steps, (std::vector<int>{1, 2, 3}));
    ASSERT_TRUE(m->bulletTemplate);
    auto* shot = e->Find("Shot");
    ASSERT_NE(shot, nullptr);
    // The scene entry gives no tag, so this one comes from the template.
    EXPECT_EQ(shot->tag(), "Bullet");
    EXPECT_FLOAT_EQ(shot->GetComponent<Mover>()->speed, 4.0f) << "scene entry overrides the template's field";
    // An entry of a type the template already has changes that component and does not add a second
    // one.
    EXPECT_EQ(shot->GetComponents<Mover>().size(), 1u);

    GameObject* b = e->Instantiate(m->bulletTemplate, {7, 0, 0});
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->transform().position(), Vector3(7, 0, 0));
    // The value is the template's own 9, not the 4 given to Shot: an override in a scene affects
    // that object alone.
    EXPECT_FLOAT_EQ(b->GetComponent<Mover>()->speed, 9.0f);
}

TEST_F(SceneTest, FaultsNameTheFileAndTheJsonPath) {
    struct Case {
        const char* scene;
        const char* expected;  // the whole first error line
    };
    const Case cases[] = {
        {R"({"Objects": [{"Name": "A", "Colour": 1}]})", "scenes/Bad.json: /Objects/0/Colour: unknown key \"Colour\""},
        {R"({"Objects": [{"Components": [{"Type": "Mover", "Sped": 1}]}]})",
         "scenes/Bad.json: /Objects/0/Components/0/Sped: unknown field \"Sped\" of Mover"},
        {R"({"Objects": [{"Components": [{"Type": "Mover", "Speed": "fast"}]}]})",
         "scenes/Bad.json: /Objects/0/Components/0/Speed: expected a number, got a string"},
        {R"({"Objects": [{"Components": [{"Type": "Mover", "Laps": 1.5}]}]})",
         "scenes/Bad.json: /Objects/0/Components/0/Laps: expected a whole number"},
        {R"({"Objects": [{"Prefab": "Missile"}]})", "scenes/Bad.json: /Objects/0/Prefab: no template named \"Missile\""},
        {R"({"Objects": [{"Components": [{"Type": "Mover", "BulletTemplate": "Missile"}]}]})",
         "scenes/Bad.json: /Objects/0/Components/0/BulletTemplate: no template named \"Missile\""},
        {R"({"Objects": [{"Components": [{"Type": "Mover", "Target": "Nobody"}]}]})",
         "scenes/Bad.json: /Objects/0/Components/0/Target: no object named \"Nobody\""},
        {R"({"Objects": [{"Components": [{"Type": "Mover", "speed": 2}]}]})",
         "scenes/Bad.json: /Objects/0/Components/0/speed: keys are PascalCase: write \"Speed\""},
        {R"({"Objects": [{"Components": [{"Type": "Jumper"}]}]})",
         "scenes/Bad.json: /Objects/0/Components/0/Type: unknown component type \"Jumper\""},
        {R"({"Objects": [{"Components": [{"Type": "Mover", "Steps": [1, "x"]}]}]})",
         "scenes/Bad.json: /Objects/0/Components/0/Steps/1: expected a number, got a string"},
        {"{\"Objects\": [\n  {\"Name\": }\n]}", "scenes/Bad.json: /: invalid JSON at line 2, column 12"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.scene);
        Write("scenes/Bad.json", c.scene);
        // A new engine for each case, so that nothing loaded for one can affect the next.
        auto e = MakeEngine();
        auto errors = e->LoadSceneNow("Bad");
        ASSERT_FALSE(errors.empty());
        EXPECT_EQ(errors[0].ToString().substr(0, std::string(c.expected).size()), c.expected);
        EXPECT_TRUE(e->AllObjects().empty()) << "a faulty scene builds nothing";
    }
}

TEST_F(SceneTest, AFaultyLoadKeepsTheCurrentScene) {
    Write("scenes/Good.json", R"({"Objects": [{"Name": "Stays"}]})");
    // The misspelt key is intended: an unknown key is enough to make the load fail.
    Write("scenes/Bad.json", R"({"Objects": [{"Nme": "x"}]})");
    auto e = MakeEngine();
    ASSERT_TRUE(e->LoadSceneNow("Good").empty());
    EXPECT_FALSE(e->LoadSceneNow("Bad").empty());
    // The new scene is rejected before the old one is given up, so both its objects and its name
    // are still there.
    EXPECT_NE(e->Find("Stays"), nullptr);
    EXPECT_EQ(e->activeSceneName(), "Good");
}

}  // namespace

namespace {

struct BaseWithField : Component {
    int shared = 0;
};
struct Derived : BaseWithField {
    int own = 0;
    // The base class has no Reflect of its own, so its field is listed here. In C++ the type of
    // &Derived::shared is a pointer to a member of BaseWithField, which the field list therefore
    // has to accept for a Derived.
    static void Reflect(FieldList<Derived>& f) { f("shared", &Derived::shared)("own", &Derived::own); }
};

TEST_F(SceneTest, AFieldOfABaseClassIsFilledOnTheDerivedComponent) {
    Write("scenes/Derived.json", R"({"Objects": [{"Name": "D", "Components": [{"Type": "Derived", "Shared": 4, "Own": 5}]}]})");
    auto e = MakeEngine();
    // MakeEngine registers only Mover, so this type has to be added before the load.
    e->registry().Register<Derived>("Derived");
    ASSERT_TRUE(e->LoadSceneNow("Derived").empty());
    auto* d = e->Find("D")->GetComponent<Derived>();
    EXPECT_EQ(d->shared, 4);
    EXPECT_EQ(d->own, 5);
}

// A broken template is the template's fault: said once, with its own file, however many places
// use it; a missing one is the fault of each place that names it.
TEST_F(SceneTest, ABrokenTemplateIsReportedOnceWithItsFile) {
    Write("prefabs/Broken.json", R"({"Name": "Broken", "Colour": 1})");
    Write("prefabs/Loop.json", R"({"Name": "Loop", "Children": [{"Prefab": "Loop"}]})");
    struct Case {
        const char* template_;
        bool throughFields;  // used by component fields only, or as objects' templates
        std::vector<std::string> expected;  // every error line
    };
    // The scene written below uses the template three times through fields and twice as objects. A
    // missing template therefore gives three lines or two, while a broken or looping one gives a
    // single line either way.
    const Case cases[] = {
        {"Broken", true, {"prefabs/Broken.json: /Colour: unknown key \"Colour\""}},
        {"Broken", false, {"prefabs/Broken.json: /Colour: unknown key \"Colour\""}},
        {"Loop", true, {"prefabs/Loop.json: /: template \"Loop\" contains itself"}},
        {"Loop", false, {"prefabs/Loop.json: /: template \"Loop\" contains itself"}},
        {"Missile", true,
         {"scenes/Uses.json: /Objects/0/Components/0/BulletTemplate: no template named \"Missile\"",
          "scenes/Uses.json: /Objects/0/Components/1/BulletTemplate: no template named \"Missile\"",
          "scenes/Uses.json: /Objects/1/Components/0/BulletTemplate: no template named \"Missile\""}},
        {"Missile", false,
         {"scenes/Uses.json: /Objects/0/Prefab: no template named \"Missile\"",
          "scenes/Uses.json: /Objects/1/Prefab: no template named \"Missile\""}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.template_) + (c.throughFields ? " through fields" : " as objects"));
        const std::string name = c.template_;
        // Used several times over.
        if (c.throughFields)
            Write("scenes/Uses.json", R"({"Objects": [
                {"Components": [{"Type": "Mover", "BulletTemplate": ")" + name + R"("},
                                {"Type": "Mover", "BulletTemplate": ")" + name + R"("}]},
                {"Components": [{"Type": "Mover", "BulletTemplate": ")" + name + R"("}]}]})");
        else
            Write("scenes/Uses.json", R"({"Objects": [{"Prefab": ")" + name + R"("}, {"Prefab": ")" + name + R"("}]})");
        auto e = MakeEngine();
        // Both loads go through the same engine, so a template's fault must be reported again in
        // full by the second load and not only when its file is first read.
        for (int load = 0; load < 2; ++load) {  // and the same on a second load, from the cache
            std::vector<std::string> lines;
            for (const auto& err : e->LoadSceneNow("Uses")) lines.push_back(err.ToString());
            EXPECT_EQ(lines, c.expected);
            EXPECT_TRUE(e->AllObjects().empty());
        }
    }
}

// Deep nesting stops at the parser with the place it went too deep, in scenes and templates alike.
TEST_F(SceneTest, NestingTooDeepIsAFaultNotACrash) {
    // Far beyond the limit of 128 levels, and properly closed, so depth is the only thing wrong
    // with the JSON.
    const std::string deep = std::string(30000, '[') + std::string(30000, ']');
    Write("prefabs/Deep.json", R"({"Name": "Deep", "Components": [{"Type": "Mover", "Steps": )" + deep + "}]}");
    Write("scenes/DeepScene.json", R"({"Objects": [{"Name": "A", "Comment": )" + deep + "}]}");
    Write("scenes/UsesDeep.json", R"({"Objects": [{"Prefab": "Deep"}]})");
    const std::string tooDeep = ": nested deeper than 128 levels of arrays and objects";
    // The pointer of the first array too many: three containers above the nested arrays, each
    // array inside item 0 of the one before.
    std::string zeros;
    // In both files the root object, a list and an object in it take three levels, which leaves
    // 125 for nested arrays. The outermost array adds no "/0" to the path, so the 126th, the first
    // one too deep, is reached through 125 of them.
    for (int i = 0; i < 128 - 3; ++i) zeros += "/0";
    const std::pair<const char*, std::string> cases[] = {
        {"DeepScene", "scenes/DeepScene.json: /Objects/0/Comment" + zeros + tooDeep},
        {"UsesDeep", "prefabs/Deep.json: /Components/0/Steps" + zeros + tooDeep},
    };
    for (const auto& [scene, expected] : cases) {
        SCOPED_TRACE(scene);
        auto e = MakeEngine();
        auto errors = e->LoadSceneNow(scene);
        // Exactly one error: the depth fault is not followed by others. For UsesDeep it names the
        // template's file, not the scene that uses it.
        ASSERT_EQ(errors.size(), 1u);
        EXPECT_EQ(errors[0].ToString(), expected);
    }
}

}  // namespace
