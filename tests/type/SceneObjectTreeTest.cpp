/*
 * Tests the scene-object tree functions against small hand-built trees, checking the result of
 * each: the two walks, the searches by name, id, type and camera, light collection, bounds,
 * normalize, center and the moves, flatten, settings pushed down a subtree, shader-name listing
 * and the text dump. The helpers build named trees with the support header's named and groupOf.
 * They keep made texts alive until a test ends, read names out of the 1-based scene-object lists,
 * and build meshes from flat x, y, z position arrays. Roots are wrapped in HeldObject, and each
 * list or text a test retains is released before the test returns.
 */
#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "ZelSceneTestSupport.h"
#include "floor/heap/ZelHeap.h"
#include "tests/framework/gl/GlTest.h"
#include "type/ZelSceneObject.h"
#include "type/list/ZelList_ZelSceneObject.h"
#include "type/list/ZelList_ZelText.h"

using SceneTree = GlTest;

namespace {

/// Texts made for a test and let go at its end.
class Texts
{
public:
    // Each call makes a text, retains it and records it, so the handle stays valid as a search key
    // for the rest of the test.
    ZelText operator()(const char *text)
    {
        ZelText t = ZelText_make(text);
        ZelText_retain(t);
        held.push_back(t);
        return t;
    }
    // Releases every recorded text once, in the order the texts were made, when the owning test's
    // scope ends.
    ~Texts()
    {
        for (ZelText t : held)
            ZelText_release(t);
    }

private:
    // Every text retained by operator(), each released once by the destructor.
    std::vector<ZelText> held;
};

/// R { A { a1, a2 }, B, C { c1 } }, every object named.
ZelSceneObject sampleTree()
{
    // Unnamed makeEmpty objects give the leaves type Empty, which the findWithType check relies
    // on.
    auto leaf = [](const char *name) { return named(ZelSceneObject_makeEmpty(), name); };
    // Child order matters: the walk tests expect A's children before B and C at each depth, and c1
    // and a1 to be the first Empty objects met in the two walk orders.
    return named(groupOf({named(groupOf({leaf("a1"), leaf("a2")}), "A"), leaf("B"), named(groupOf({leaf("c1")}), "C")}),
                 "R");
}

// Turns a scene-object list into plain strings so whole lists can be compared with EXPECT_EQ.
std::vector<std::string> names(ZelList_ZelSceneObject list)
{
    std::vector<std::string> result;
    // Lists are 1-based, so the index runs from 1 up to and including the count.
    for (uint64_t i = 1; i <= ZelListGetCount_ZelSceneObject(list); ++i)
    {
        ZelText name = ZelSceneObject_getName(ZelListGetValue_ZelSceneObject(list, i));
        // An unnamed object gives a null text, which becomes "" so that no std::string is built
        // from a null pointer.
        result.push_back(name ? name : "");
    }
    return result;
}

// Compares with ZelPoint3d_areEqual and, on failure, prints both points component by component.
void expectPoint(ZelPoint3d actual, ZelPoint3d expected)
{
    EXPECT_TRUE(ZelPoint3d_areEqual(actual, expected))
        << actual.x << ", " << actual.y << ", " << actual.z << " instead of " << expected.x << ", " << expected.y
        << ", " << expected.z;
}

/// A mesh of the positions (no normals) with the method and elements given.
ZelMesh meshOf(std::vector<float> positions, ZelMesh_ElementAssemblyMethod method, std::vector<uint32_t> elements = {},
               bool withNormals = false)
{
    // Positions are flat x, y, z triples, so six floats give two vertices, and any trailing
    // partial triple is dropped by the integer division.
    uint32_t vertexCount = uint32_t(positions.size() / 3);
    float *p, *n = nullptr;
    uint32_t *e = nullptr;
    // A normal buffer is asked for only when withNormals is set, and the other two per-vertex
    // buffers are never requested, so they stay null all the way to makeFromCPUBuffers.
    ZelMesh_allocateCPUBuffers(vertexCount, &p, withNormals ? &n : nullptr, nullptr, nullptr, uint32_t(elements.size()),
                               &e);
    std::copy(positions.begin(), positions.end(), p);
    // Every normal is set to (0, 0, 1), so a test can trace how a transform turns it.
    if (n)
        for (uint32_t v = 0; v < vertexCount; ++v)
            n[v * 3] = 0, n[v * 3 + 1] = 0, n[v * 3 + 2] = 1;
    std::copy(elements.begin(), elements.end(), e);
    // The filled buffers go to makeFromCPUBuffers, which takes their element count and assembly
    // method along with them.
    return ZelMesh_makeFromCPUBuffers(vertexCount, p, n, nullptr, nullptr, uint32_t(elements.size()), e, method);
}

// Copies a mesh's element indices out of its CPU buffers, asking only for the count and the
// elements.
std::vector<uint32_t> elementsOf(ZelMesh mesh)
{
    // The count starts at 0, so a mesh that reports no elements gives an empty vector.
    uint32_t count = 0;
    uint32_t *elements = nullptr;
    ZelMesh_getCPUBuffers(mesh, nullptr, nullptr, nullptr, nullptr, nullptr, &count, &elements);
    return std::vector<uint32_t>(elements, elements + count);
}

}  // namespace

// visit goes level by level, and at each depth the children of the group queued last come first,
// so c1 comes before a1 and a2. A false return ends the whole walk rather than only skipping a
// subtree.
TEST(SceneTreeWalk, VisitsLevelByLevelNewestListFirstAndStopsWhenAsked)
{
    HeldObject root(sampleTree());
    std::vector<std::string> seen;
    ZelSceneObject_visit(root, [&](ZelSceneObject o, const float *) {
        seen.push_back(ZelSceneObject_getName(o));
        return true;
    });
    // R, then its children A, B and C in list order, then C's child c1 before A's children a1 and
    // a2.
    EXPECT_EQ(seen, (std::vector<std::string>{"R", "A", "B", "C", "c1", "a1", "a2"}));

    seen.clear();
    ZelSceneObject_visit(root, [&](ZelSceneObject o, const float *) {
        seen.push_back(ZelSceneObject_getName(o));
        return seen.back() != "B";
    });
    // B returned false, so C is never reached even though it sits on the same level.
    EXPECT_EQ(seen, (std::vector<std::string>{"R", "A", "B"}));

    seen.clear();
    ZelSceneObject_apply(root, [&](ZelSceneObject o, const float *) {
        seen.push_back(ZelSceneObject_getName(o));
        return false;  // not used
    });
    // apply is depth-first pre-order and ignores the callback's result, so all seven objects are
    // reached.
    EXPECT_EQ(seen, (std::vector<std::string>{"R", "A", "a1", "a2", "B", "C", "c1"}));

    int calls = 0;
    // A null root makes no call, and the group below makes two: one for itself and one for the
    // empty child, with the null entry skipped.
    ZelSceneObject_visit(nullptr, [&](ZelSceneObject, const float *) { return ++calls, true; });
    HeldObject withHole(groupOf({nullptr, ZelSceneObject_makeEmpty()}));
    ZelSceneObject_visit(withHole, [&](ZelSceneObject o, const float *) { return ++calls, o != nullptr; });
    EXPECT_EQ(calls, 2) << "NULL roots and entries are skipped";
}

// The callback's matrix is column-major with the translation in elements 12 to 14. The child's
// world matrix is the parent's times its own, so the child's (1, 0, 0) is doubled by the parent's
// scale and then moved by (0, 0, 5), giving (2, 0, 5).
TEST(SceneTreeWalk, WorldMatricesApplyTheObjectsOwnTransformFirst)
{
    ZelTransform doubled = ZelTransform_makeEuler(ZelPoint3d{0, 0, 5}, ZelPoint3d{}, ZelPoint3d{2, 2, 2});
    HeldObject root(groupOf({named(ZelSceneObject_makeEmpty(), "child")}, doubled));
    ZelSceneObject_setTranslation(ZelListGetValue_ZelSceneObject(ZelSceneObject_getChildObjects(root), 1),
                                  ZelPoint3d{1, 0, 0});
    std::vector<ZelPoint3d> translations;
    // Both walks are run on the same tree, and each pushes the root's entry and then the child's,
    // giving four entries in all.
    for (auto walk : {ZelSceneObject_visit, ZelSceneObject_apply})
        walk(root, [&](ZelSceneObject, const float *m) {
            translations.push_back(ZelPoint3d{m[12], m[13], m[14]});
            return true;
        });
    ASSERT_EQ(translations.size(), 4u);
    for (int walk = 0; walk < 2; ++walk)
    {
        expectPoint(translations[walk * 2], ZelPoint3d{0, 0, 5});
        expectPoint(translations[walk * 2 + 1], ZelPoint3d{2, 0, 5});
    }
}

// find appends the ancestors of the hit, root first and without the hit itself, after whatever the
// caller's list already held.
TEST(SceneTreeSearch, FindsDepthFirstAndKeepsTheAncestorsOfTheFoundObject)
{
    HeldObject root(sampleTree());
    ZelList_ZelSceneObject ancestors = listOf({named(ZelSceneObject_makeEmpty(), "before")});
    ZelList_ZelSceneObject_retain(ancestors);
    ZelSceneObject found = nullptr;
    Texts text;

    // For a2 the appended ancestors are R and then A, after the pre-existing "before" entry.
    ASSERT_TRUE(ZelSceneObject_find(root, text("a2"), ancestors, &found));
    EXPECT_STREQ(ZelSceneObject_getName(found), "a2");
    EXPECT_EQ(names(ancestors), (std::vector<std::string>{"before", "R", "A"}));
    // Trims the list back to the "before" entry alone, so the miss below can show that a failed
    // search adds nothing.
    while (ZelListGetCount_ZelSceneObject(ancestors) > 1)
        ZelListRemoveLastValue_ZelSceneObject(ancestors);

    found = nullptr;
    EXPECT_FALSE(ZelSceneObject_find(root, text("nobody"), ancestors, &found));
    EXPECT_EQ(found, nullptr);
    EXPECT_EQ(names(ancestors), (std::vector<std::string>{"before"})) << "a miss leaves the list as it was";

    ZelSceneObject c1 = nullptr;
    // A null ancestor list is accepted when only the found object is wanted.
    ASSERT_TRUE(ZelSceneObject_find(root, text("c1"), nullptr, &c1));
    // The id is larger than 32 bits, so the lookup below shows that ids keep their full 64-bit
    // value.
    ZelSceneObject_setId(c1, 5000000000ull);
    ASSERT_TRUE(ZelSceneObject_findById(root, 5000000000ull, nullptr, &found));
    EXPECT_EQ(found, c1);
    // Pre-order reaches R and A first, which are groups, so a1 is the first Empty object met.
    ASSERT_TRUE(ZelSceneObject_findWithType(root, ZelSceneObjectSubType_Empty, nullptr, &found));
    EXPECT_STREQ(ZelSceneObject_getName(found), "a1") << "depth first, pre-order";
    // The root itself is searched, so a Group search returns the root without descending.
    ASSERT_TRUE(ZelSceneObject_findWithType(root, ZelSceneObjectSubType_Group, nullptr, &found));
    EXPECT_EQ(found, root.get());
    ZelList_ZelSceneObject_release(ancestors);
}

// The orthographic camera sits at (0, 2, 0) inside a group moved by (5, 0, 0), so its world
// position is (5, 2, 0). The perspective camera has no name.
TEST(SceneTreeSearch, CamerasAreFoundByNameWithTheirWorldTransform)
{
    ZelTransform identity = ZelTransform_makeIdentity();
    HeldObject root(groupOf({ZelSceneObject_makePerspectiveCamera(nullptr, identity, 60, 0.1f, 100),
                             groupOf({ZelSceneObject_makeOrthographicCamera(ZelText_make("side view"), translation(0, 2, 0),
                                                                            3, 0.1f, 10)},
                                     translation(5, 0, 0))}));
    ZelSceneObject camera = nullptr;
    // A null name accepts any camera, so the unnamed perspective camera, met first, is returned;
    // the result is held like a newly made object.
    ASSERT_TRUE(ZelSceneObject_findCamera(root, nullptr, &camera));
    HeldObject any(camera);
    EXPECT_EQ(ZelSceneObject_getType(any), ZelSceneObjectSubType_PerspectiveCamera);

    ZelText empty = ZelText_make("");
    ZelText_retain(empty);
    // The search runs twice with the same result, so finding a camera leaves the tree's own camera
    // unchanged.
    for (int time = 0; time < 2; ++time)
    {
        // The empty name skips the unnamed perspective camera and takes the first one that has a
        // name.
        ASSERT_TRUE(ZelSceneObject_findCamera(root, empty, &camera)) << "the empty name matches any named camera";
        HeldObject named(camera);
        EXPECT_STREQ(ZelSceneObject_getName(named), "side view");
        EXPECT_FLOAT_EQ(ZelSceneObject_getCameraWidth(named), 3);
        // The returned camera carries the world transform: the group's (5, 0, 0) plus the camera's
        // own (0, 2, 0).
        expectPoint(ZelSceneObject_getTranslation(named), ZelPoint3d{5, 2, 0});
    }
    ZelText_release(empty);
    ZelText view = ZelText_make("view"), front = ZelText_make("front");
    ZelText_retain(view), ZelText_retain(front);
    // "view" matches "side view" by a part of the name, while "front" matches no camera.
    ASSERT_TRUE(ZelSceneObject_findCamera(root, view, &camera));
    HeldObject byPart(camera);
    EXPECT_FALSE(ZelSceneObject_findCamera(root, front, &camera));
    // A null root finds nothing.
    EXPECT_FALSE(ZelSceneObject_findCamera(nullptr, nullptr, &camera));
    ZelText_release(view), ZelText_release(front);
}

TEST_F(SceneTree, LightsAreCollectedOrTheDefaultRigStandsIn)
{
    // Collects the lights of a tree, retaining both returned lists and releasing them when the
    // struct goes out of scope.
    struct Lights
    {
        ZelColor color{};
        // Starts at -1, so the checks show that findLights wrote a brightness.
        float brightness = -1;
        ZelList_ZelSceneObject points = nullptr, spots = nullptr;
        explicit Lights(ZelSceneObject root)
        {
            ZelSceneObject_findLights(root, &color, &brightness, &points, &spots);
            ZelList_ZelSceneObject_retain(points);
            ZelList_ZelSceneObject_retain(spots);
        }
        ~Lights()
        {
            ZelList_ZelSceneObject_release(points);
            ZelList_ZelSceneObject_release(spots);
        }
    };

    // A tree with no lights gets the default rig: a white ambient light of 0.05 and three point
    // lights, with no spotlights.
    HeldObject meshOnly(ZelSceneObject_makeCube1(ZelTransform_makeIdentity(), nullptr));
    Lights rig(meshOnly);
    EXPECT_TRUE(ZelColor_areEqual(rig.color, ZelColor{1, 1, 1, 1}));
    EXPECT_FLOAT_EQ(rig.brightness, 0.05f);
    EXPECT_EQ(ZelListGetCount_ZelSceneObject(rig.spots), 0u);
    ASSERT_EQ(ZelListGetCount_ZelSceneObject(rig.points), 3u);
    // The expected position, brightness and sharpness of each default point light, in list order;
    // each has range 5 and the name "Point Light".
    const ZelPoint3d positions[3] = {{-1, 1, 1}, {0.5f, 0, 1}, {1, 0.75f, -0.5f}};
    const float brightness[3] = {0.7f, 0.2f, 0.15f}, sharpness[3] = {0.5f, 0, 0};
    for (uint64_t i = 0; i < 3; ++i)
    {
        ZelSceneObject light = ZelListGetValue_ZelSceneObject(rig.points, i + 1);
        expectPoint(ZelSceneObject_getTranslation(light), positions[i]);
        EXPECT_FLOAT_EQ(ZelSceneObject_getLightBrightness(light), brightness[i]);
        EXPECT_FLOAT_EQ(ZelSceneObject_getLightSharpness(light), sharpness[i]);
        EXPECT_FLOAT_EQ(ZelSceneObject_getLightRange(light), 5);
        EXPECT_STREQ(ZelSceneObject_getName(light), "Point Light");
    }

    // Once a tree has any light, no default rig is added and the ambient light stays zero. The
    // point light is reported at its world position, its own (1, 0, 0) plus the group's (0, 3, 0),
    // giving (1, 3, 0).
    HeldObject onePoint(groupOf({ZelSceneObject_makePointLight(ZelColor{1, 0, 0, 1}, 1, ZelPoint3d{1, 0, 0}, 2, 0.5f)},
                                translation(0, 3, 0)));
    Lights lit(onePoint);
    EXPECT_TRUE(ZelColor_areEqual(lit.color, ZelColor{0, 0, 0, 0}));
    EXPECT_EQ(lit.brightness, 0);
    ASSERT_EQ(ZelListGetCount_ZelSceneObject(lit.points), 1u);
    expectPoint(ZelSceneObject_getTranslation(ZelListGetValue_ZelSceneObject(lit.points, 1)), ZelPoint3d{1, 3, 0});

    // Ambient brightness adds up, 0.1 + 0.2 = 0.3, while the colors are averaged without
    // weighting: red and blue give (0.5, 0, 0.5, 1). The spotlight counts as a light, so again no
    // default rig is added.
    HeldObject twoAmbient(groupOf({ZelSceneObject_makeAmbientLight(ZelColor{1, 0, 0, 1}, 0.1f),
                                   ZelSceneObject_makeAmbientLight(ZelColor{0, 0, 1, 1}, 0.2f),
                                   ZelSceneObject_makeSpotlight(ZelColor{1, 1, 1, 1}, 1, translation(0, 0, 1), 0.5f, 3, 1)}));
    Lights mixed(twoAmbient);
    EXPECT_FLOAT_EQ(mixed.brightness, 0.3f);
    EXPECT_TRUE(ZelColor_areEqual(mixed.color, ZelColor{0.5f, 0, 0.5f, 1}));
    EXPECT_EQ(ZelListGetCount_ZelSceneObject(mixed.points), 0u);
    EXPECT_EQ(ZelListGetCount_ZelSceneObject(mixed.spots), 1u);
}

TEST_F(SceneTree, BoundsCoverEveryMeshInTheParentsSpace)
{
    // A null object and a group holding only a camera both give a zero box.
    EXPECT_TRUE(ZelPoint3d_areEqual(ZelSceneObject_bounds(nullptr).size, ZelPoint3d{}));
    HeldObject noMesh(groupOf({ZelSceneObject_makeDefaultCamera()}));
    ZelBox none = ZelSceneObject_bounds(noMesh);
    expectPoint(none.center, ZelPoint3d{});
    expectPoint(none.size, ZelPoint3d{});

    // The unit cubes at x = 2 and x = -1 span from -1.5 to 2.5, a size of 4 with center 0.5. The
    // group's own (0, 1, 0) is applied too, so the box is in the parent's space.
    HeldObject cubes(groupOf({ZelSceneObject_makeCube1(translation(2, 0, 0), nullptr),
                              ZelSceneObject_makeCube1(translation(-1, 0, 0), nullptr)},
                             translation(0, 1, 0)));
    ZelBox box = ZelSceneObject_bounds(cubes);
    expectPoint(box.center, ZelPoint3d{0.5f, 1, 0});
    expectPoint(box.size, ZelPoint3d{4, 1, 1});

    // A real-size quad counts as its world position only.
    ZelSceneObject quad = ZelSceneObject_makeQuad(nullptr, ZelPoint3d{3, 3, 0}, ZelPoint3d{}, 10, 10);
    ZelSceneObject_setRealSize(quad, true);
    HeldObject withQuad(groupOf({ZelSceneObject_makeCube1(ZelTransform_makeIdentity(), nullptr), quad}));
    // The unit cube spans -0.5 to 0.5 and the quad adds only the point (3, 3, 0), so x and y run
    // from -0.5 to 3, a size of 3.5 with center 1.25. z stays the cube's size of 1.
    box = ZelSceneObject_bounds(withQuad);
    expectPoint(box.center, ZelPoint3d{1.25f, 1.25f, 0});
    expectPoint(box.size, ZelPoint3d{3.5f, 3.5f, 1});

    // A shader drawing on half its mesh halves the box.
    ZelShader inset = ZelShader_make("inset");
    ZelShader_setObjectScale(inset, 0.5f);
    HeldObject insetCube(ZelSceneObject_makeCube1(ZelTransform_makeIdentity(), inset));
    // A shader object scale of 0.5 halves the unit cube's bounds on every axis.
    expectPoint(ZelSceneObject_bounds(insetCube).size, ZelPoint3d{0.5f, 0.5f, 0.5f});

    // A side of not-a-number gives way to the other box.
    ZelBox a{ZelPoint3d{NAN, 0, 0}, ZelPoint3d{1, 1, 1}}, b{ZelPoint3d{4, 0, 0}, ZelPoint3d{2, 2, 2}};
    // Box a has a NaN center, so the result is exactly box b.
    ZelBox both = ZelBox_encapsulate(a, b);
    expectPoint(both.center, ZelPoint3d{4, 0, 0});
    expectPoint(both.size, ZelPoint3d{2, 2, 2});
}

TEST_F(SceneTree, NormalizeCenterAndMoves)
{
    // The stretched cube's bounds are 4 × 2 × 1, so normalize divides by the largest side, 4.
    ZelTransform stretched = ZelTransform_makeEuler(ZelPoint3d{2, 0, 0}, ZelPoint3d{}, ZelPoint3d{4, 2, 1});
    HeldObject cube(ZelSceneObject_makeCube1(stretched, nullptr));
    ZelSceneObject_normalize(cube);
    // Scale (4, 2, 1) / 4 = (1, 0.5, 0.25), and the translation 2 / 4 = 0.5 is scaled with it
    // rather than reset.
    expectPoint(ZelSceneObject_getTransform(cube).scale, ZelPoint3d{1, 0.5f, 0.25f});
    expectPoint(ZelSceneObject_getTranslation(cube), ZelPoint3d{0.5f, 0, 0});
    expectPoint(ZelSceneObject_bounds(cube).size, ZelPoint3d{1, 0.5f, 0.25f});

    HeldObject camera(ZelSceneObject_makeDefaultCamera());
    ZelSceneObject_normalize(camera);
    // A default camera, which has no mesh bounds, is expected to end at (0, 0, 1) after normalize.
    expectPoint(ZelSceneObject_getTranslation(camera), ZelPoint3d{0, 0, 1});

    HeldObject off(groupOf({ZelSceneObject_makeCube1(translation(3, -2, 1), nullptr)}, translation(1, 1, 1)));
    // The world center of the bounds is the group's (1, 1, 1) plus the cube's (3, -2, 1), which is
    // (4, -1, 2). Subtracting it from the group's translation gives (-3, 2, -1), and the bounds
    // are then centered on the origin.
    ZelSceneObject_center(off);
    expectPoint(ZelSceneObject_bounds(off).center, ZelPoint3d{});
    expectPoint(ZelSceneObject_getTranslation(off), ZelPoint3d{-3, 2, -1});

    // translate adds (1, 1, 1) to (-3, 2, -1), giving (-2, 3, 0), and scale leaves that
    // translation as it was.
    ZelSceneObject_translate(off, ZelPoint3d{1, 1, 1});
    ZelSceneObject_scale(off, ZelPoint3d{2, 3, 4});
    expectPoint(ZelSceneObject_getTranslation(off), ZelPoint3d{-2, 3, 0});
    expectPoint(ZelSceneObject_getTransform(off).scale, ZelPoint3d{2, 3, 4});
    // transform adds its translation on z and keeps the scale of (2, 3, 4).
    ZelSceneObject_transform(off, translation(0, 0, 10));
    expectPoint(ZelSceneObject_getTranslation(off), ZelPoint3d{-2, 3, 10});
    expectPoint(ZelSceneObject_getTransform(off).scale, ZelPoint3d{2, 3, 4});
}

TEST_F(SceneTree, FlattenSplitsStripsAndFansIntoIndividualPrimitives)
{
    // One flatten case: the assembly method, the vertex count, the element list given (empty for
    // none), and the element list flatten is expected to produce.
    struct Case
    {
        const char *what;
        ZelMesh_ElementAssemblyMethod method;
        uint32_t vertices;
        std::vector<uint32_t> elements, expected;
    };
    // A strip's second triangle is written as 2, 1, 3, in reversed order. A fan shares vertex 0 in
    // every triangle. Any leftover element that makes no whole triangle or line is dropped, and
    // the duplicate point elements are kept.
    const Case cases[] = {
        {"strip", ZelMesh_TriangleStrip, 4, {}, {0, 1, 2, 2, 1, 3}},
        {"strip with elements", ZelMesh_TriangleStrip, 4, {3, 2, 1, 0}, {3, 2, 1, 1, 2, 0}},
        {"fan", ZelMesh_TriangleFan, 5, {}, {0, 1, 2, 0, 2, 3, 0, 3, 4}},
        {"triangles, whole ones only", ZelMesh_IndividualTriangles, 4, {0, 1, 2, 3}, {0, 1, 2}},
        {"line strip", ZelMesh_LineStrip, 3, {}, {0, 1, 1, 2}},
        {"lines, whole ones only", ZelMesh_IndividualLines, 3, {}, {0, 1}},
        {"points", ZelMesh_Points, 2, {1, 1}, {1, 1}},
    };
    for (const Case &c : cases)
    {
        SCOPED_TRACE(c.what);
        std::vector<float> positions;
        // x counts the vertex and y alternates 0 and 1, so consecutive vertices differ.
        for (uint32_t v = 0; v < c.vertices; ++v)
            positions.insert(positions.end(), {float(v), float(v % 2), 0});
        HeldObject object(ZelSceneObject_makeMesh(meshOf(positions, c.method, c.elements), nullptr,
                                                  ZelTransform_makeIdentity()));
        // Flattening a single mesh gives a single mesh object with the same vertex count.
        HeldObject flat(ZelSceneObject_flatten(object));
        ASSERT_EQ(ZelSceneObject_getType(flat), ZelSceneObjectSubType_Mesh);
        ZelMesh mesh = ZelSceneObject_getMesh(flat);
        EXPECT_EQ(ZelSceneObject_getVertexCount(flat), c.vertices);
        EXPECT_EQ(elementsOf(mesh), c.expected);
        // The element method becomes the expanded mode of the original method.
        EXPECT_EQ(ZelMesh_getElementAssemblyMethod(mesh), ZelMesh_getExpandedPrimitiveMode(c.method));
        // A mesh made with a null shader ends with the same handle that makeDefaultShader returns.
        EXPECT_EQ(ZelSceneObject_getShader(flat), ZelShader_makeDefaultShader());
    }
}

TEST_F(SceneTree, FlattenMergesInWorldSpaceOneMeshPerKind)
{
    // The point size of 3 and the triangle's "no culling" setting must both survive the merge.
    ZelMesh points = meshOf({0, 0, 0, 1, 1, 1}, ZelMesh_Points);
    ZelMesh_setPrimitiveSize(points, 3);
    ZelMesh triangle = meshOf({0, 0, 0, 1, 0, 0, 0, 1, 0}, ZelMesh_IndividualTriangles, {}, true);
    ZelMesh_setFaceCulling(triangle, ZelMesh_FaceCulling_None);
    // Translation (0, 0, 2), a quarter turn about y (about π/2), and a scale of 2.
    ZelTransform turned = ZelTransform_makeEuler(ZelPoint3d{0, 0, 2}, ZelPoint3d{0, 1.5707964f, 0}, ZelPoint3d{2, 2, 2});
    HeldObject tree(groupOf({ZelSceneObject_makeMesh(points, nullptr, ZelTransform_makeIdentity()),
                             ZelSceneObject_makeCube1(translation(5, 0, 0), nullptr),
                             ZelSceneObject_makeMesh(triangle, nullptr, turned), ZelSceneObject_makeDefaultCamera()}));
    // The camera drops out. The cube and the triangle merge into one triangle mesh and the points
    // form a second mesh, giving two child objects.
    HeldObject flat(ZelSceneObject_flatten(tree));
    ZelList_ZelSceneObject parts = ZelSceneObject_getChildObjects(flat);
    ASSERT_EQ(ZelListGetCount_ZelSceneObject(parts), 2u) << "triangles first, then points";
    ZelMesh triangles = ZelSceneObject_getMesh(ZelListGetValue_ZelSceneObject(parts, 1));
    ZelMesh pointMesh = ZelSceneObject_getMesh(ZelListGetValue_ZelSceneObject(parts, 2));
    EXPECT_EQ(ZelMesh_getElementAssemblyMethod(pointMesh), ZelMesh_Points);
    EXPECT_EQ(ZelMesh_getPrimitiveSize(pointMesh), 3);
    EXPECT_EQ(ZelMesh_getFaceCulling(triangles), ZelMesh_FaceCulling_None) << "the last triangle mesh's";

    // The cube's 24 vertices come first (walk order), then the triangle's, turned about y,
    // doubled and moved; normals turn without the move.
    uint32_t vertexCount = 0, elementCount = 0;
    float *positions, *normals, *coordinates;
    uint32_t *elements;
    ZelMesh_getCPUBuffers(triangles, &vertexCount, &positions, &normals, &coordinates, nullptr, &elementCount,
                          &elements);
    // The cube's 24 vertices plus the triangle's 3 make 27, and its 36 elements plus 3 make 39.
    ASSERT_EQ(vertexCount, 27u);
    ASSERT_EQ(elementCount, 39u);
    EXPECT_NE(coordinates, nullptr) << "the cube has texture coordinates";
    ZelPoint3d second = ZelPoint3d_makeFromArray(positions + 25 * 3);
    // Vertex (1, 0, 0) turns to (0, 0, -1), doubles to (0, 0, -2) and moves to (0, 0, 0).
    expectPoint(second, ZelPoint3d{0, 0, 0});
    expectPoint(ZelPoint3d_makeFromArray(positions + 24 * 3), ZelPoint3d{0, 0, 2});
    // Normal (0, 0, 1) turns to (1, 0, 0) and doubles to (2, 0, 0), with no move added and no
    // rescale to unit length.
    expectPoint(ZelPoint3d_makeFromArray(normals + 24 * 3), ZelPoint3d{2, 0, 0});
    // The triangle's elements are offset by the cube's 24 vertices.
    EXPECT_EQ(std::vector<uint32_t>(elements + 36, elements + 39), (std::vector<uint32_t>{24, 25, 26}));
    // The cube's first vertex (-0.5, -0.5, 0.5) moves by its (5, 0, 0).
    expectPoint(ZelPoint3d_makeFromArray(positions), ZelPoint3d{4.5f, -0.5f, 0.5f});

    HeldObject cameraOnly(ZelSceneObject_makeDefaultCamera());
    // A tree with no mesh, and a null tree, both flatten to null.
    EXPECT_EQ(ZelSceneObject_flatten(cameraOnly), nullptr);
    EXPECT_EQ(ZelSceneObject_flatten(nullptr), nullptr);
    HeldObject tooShort(ZelSceneObject_makeMesh(meshOf({0, 0, 0, 1, 0, 0}, ZelMesh_TriangleStrip), nullptr,
                                                ZelTransform_makeIdentity()));
    EXPECT_EQ(ZelSceneObject_flatten(tooShort), nullptr) << "a strip of two vertices makes no triangle";
}

TEST_F(SceneTree, SubtreeChangesReachEveryDescendant)
{
    // The test holds its own reference, so the mesh outlives the tree and its reference count can
    // be checked at the end.
    ZelMesh shared = meshOf({0, 0, 0, 1, 0, 0, 0, 1, 0}, ZelMesh_IndividualTriangles);
    ZelMesh_retain(shared);
    HeldObject tree(groupOf({ZelSceneObject_makeMesh(shared, nullptr, ZelTransform_makeIdentity()),
                             groupOf({ZelSceneObject_makeMesh(shared, nullptr, ZelTransform_makeIdentity())})}));
    // Both settings are applied once at the root and must reach each descendant, groups included.
    ZelSceneObject_setFaceCulling(tree, ZelMesh_FaceCulling_FrontFaces);
    ZelSceneObject_setBlendMode(tree, ZelBlendMode_Multiply);
    ZelSceneObject first = ZelListGetValue_ZelSceneObject(ZelSceneObject_getChildObjects(tree), 1);
    ZelSceneObject inner = ZelListGetValue_ZelSceneObject(ZelSceneObject_getChildObjects(tree), 2);
    ZelSceneObject second = ZelListGetValue_ZelSceneObject(ZelSceneObject_getChildObjects(inner), 1);
    // Culling is changed on per-object copies of the mesh, one per object, while the shared mesh
    // keeps BackFaces.
    EXPECT_EQ(ZelMesh_getFaceCulling(shared), ZelMesh_FaceCulling_BackFaces) << "the shared mesh is left as it was";
    EXPECT_NE(ZelSceneObject_getMesh(first), shared);
    EXPECT_NE(ZelSceneObject_getMesh(second), ZelSceneObject_getMesh(first));
    EXPECT_EQ(ZelMesh_getFaceCulling(ZelSceneObject_getMesh(first)), ZelMesh_FaceCulling_FrontFaces);
    EXPECT_EQ(ZelMesh_getFaceCulling(ZelSceneObject_getMesh(second)), ZelMesh_FaceCulling_FrontFaces);
    for (ZelSceneObject o : {tree.get(), first, inner, second})
        EXPECT_EQ(ZelSceneObject_getBlendMode(o), ZelBlendMode_Multiply);
    // Only the test's own retain remains, so neither object still refers to the shared mesh.
    EXPECT_EQ(ZelHeap_getReferenceCount(shared), 1);
    ZelMesh_release(shared);
}

TEST_F(SceneTree, ShaderNamesAreDistinctInWalkOrder)
{
    // Shader a is used twice, b only inside the nested group, the unnamed shader once, and one
    // cube has a null shader.
    ZelShader a = ZelShader_make("a"), b = ZelShader_make("b"), unnamed = ZelShader_make(nullptr);
    HeldObject tree(groupOf({ZelSceneObject_makeCube1(ZelTransform_makeIdentity(), a),
                             groupOf({ZelSceneObject_makeCube1(ZelTransform_makeIdentity(), b),
                                      ZelSceneObject_makeCube1(ZelTransform_makeIdentity(), a)}),
                             ZelSceneObject_makeCube1(ZelTransform_makeIdentity(), unnamed),
                             ZelSceneObject_makeCube1(ZelTransform_makeIdentity(), nullptr)}));
    ZelList_ZelText names = ZelSceneObject_findShaderNames(tree);
    ZelList_ZelText_retain(names);
    std::vector<std::string> found;
    for (uint64_t i = 1; i <= ZelListGetCount_ZelText(names); ++i)
        found.push_back(ZelListGetValue_ZelText(names, i));
    // The level-by-level walk gives a, the default shader for the null-shader cube, then b from
    // the nested group. The second a is not repeated and the unnamed shader adds nothing.
    EXPECT_EQ(found, (std::vector<std::string>{"a", "Default Shader (Checkerboard)", "b"}));
    ZelList_ZelText_release(names);
    EXPECT_EQ(ZelSceneObject_findShaderNames(nullptr), nullptr);
}

TEST_F(SceneTree, DumpPrintsOneLinePerObjectIndentedByDepth)
{
    HeldObject tree(named(groupOf({ZelSceneObject_makeCube1(ZelTransform_makeIdentity(), ZelShader_make("tint")),
                                   groupOf({nullptr})}),
                          "root"));
    // The dump goes to stderr, which gtest captures here as one string.
    testing::internal::CaptureStderr();
    ZelSceneObject_dump(tree);
    std::string printed = testing::internal::GetCapturedStderr();
    std::vector<std::string> lines;
    // Splits on '\n' and keeps only text that a newline ends.
    for (size_t start = 0, end; (end = printed.find('\n', start)) != std::string::npos; start = end + 1)
        lines.push_back(printed.substr(start, end - start));
    ASSERT_EQ(lines.size(), 4u) << printed;
    // rfind with position 0 returns 0 only when the line starts with the given text.
    EXPECT_EQ(lines[0].rfind("group \"root\" (", 0), 0u) << lines[0];
    EXPECT_EQ(lines[1].rfind("\tmesh \"(no name)\" (", 0), 0u) << lines[1];
    // The mesh line carries the cube's 24 vertices and 36 elements, and the shader name followed
    // by a hex handle.
    EXPECT_NE(lines[1].find(") 24 vertices, 36 elements, shader 'tint' (0x"), std::string::npos) << lines[1];
    EXPECT_EQ(lines[2].rfind("\tgroup \"(no name)\" (", 0), 0u) << lines[2];
    // The null entry inside the nested group is printed as "no object" at depth two, after two
    // tabs.
    EXPECT_EQ(lines[3], "\t\tno object");
}
