/*
 * Checks scene objects through their C functions. The tests cover kind names, id allocation across
 * threads, the makers for meshes, image quads, cubes, cameras, lights and text, and how getters
 * and setters treat null objects and objects of other kinds. They also cover the reference counts
 * that setters keep, freeing of deeply nested groups, copying, and textured cubes. Most tests
 * check reference counts and live counts reported by ZelHeap as well as returned values, so the
 * ownership of names, lists, fonts and child objects is part of what is tested. Tests declared
 * with TEST_F run under the GlTest fixture.
 */
#include <cmath>
#include <cstdlib>
#include <set>
#include <thread>
#include <vector>

#include "ZelSceneTestSupport.h"
#include "floor/heap/ZelHeap.h"
#include "tests/framework/gl/GlTest.h"
#include "type/ZelSceneObject.h"
#include "type/ZelShaderShaders.h"
#include "type/list/ZelList_ZelSceneObject.h"

using SceneObject = GlTest;

namespace {

void expectPoint(ZelPoint3d actual, ZelPoint3d expected)
{
    // Compares with ZelPoint3d_areEqual, so the point tolerance applies and float radians such as
    // 1.5707964 can match.
    EXPECT_TRUE(ZelPoint3d_areEqual(actual, expected))
        << actual.x << ", " << actual.y << ", " << actual.z << " instead of " << expected.x << ", " << expected.y
        << ", " << expected.z;
}

}  // namespace

TEST(SceneObjectKinds, TextsMatchExactlyAndEverythingElseIsEmpty)
{
    // Indexed by kind number: kinds 0 to 10 in this order, matching the ZelSceneObjectSubType
    // values.
    const char *texts[] = {"empty",         "group",         "mesh",        "camera-perspective",
                           "camera-stereo", "camera-orthographic", "camera-fisheye", "light-ambient",
                           "light-point",   "light-spot",    "text"};
    for (int kind = 0; kind <= 10; ++kind)
    {
        EXPECT_EQ(ZelSceneObject_typeFromCString(texts[kind]), kind);
        EXPECT_STREQ(ZelSceneObject_cStringForType(ZelSceneObjectSubType(kind)), texts[kind]);
    }
    // Matching is exact and case-sensitive: a capital, a trailing space, an empty string, a prefix
    // and null all give Empty.
    for (const char *other : {"Group", "group ", "", "light", static_cast<const char *>(nullptr)})
        EXPECT_EQ(ZelSceneObject_typeFromCString(other), ZelSceneObjectSubType_Empty);
    // Numbers outside 0 to 10, on either side, are named "empty".
    EXPECT_STREQ(ZelSceneObject_cStringForType(ZelSceneObjectSubType(11)), "empty");
    EXPECT_STREQ(ZelSceneObject_cStringForType(ZelSceneObjectSubType(-1)), "empty");
}

TEST(SceneObjectIds, FollowOneAnotherAndNeverRepeatAcrossThreads)
{
    // Ids start at 1 or above, and each call returns the previous id plus one.
    uint64_t first = ZelSceneObject_getNextId();
    EXPECT_GE(first, 1u);
    EXPECT_EQ(ZelSceneObject_getNextId(), first + 1);
    // Making an object draws no id: it keeps id 0, and the thread check below starts right after
    // first + 1.
    HeldObject made(ZelSceneObject_makeEmpty());
    EXPECT_EQ(ZelSceneObject_getId(made), 0u) << "new objects keep id 0";

    // 8 threads × 20,000 calls = 160,000 ids. Each thread fills its own vector, so the test itself
    // shares nothing between threads.
    constexpr int threads = 8, perThread = 20000;
    std::vector<std::vector<uint64_t>> taken(threads);
    std::vector<std::thread> workers;
    for (int t = 0; t < threads; ++t)
        workers.emplace_back([&taken, t] {
            for (int i = 0; i < perThread; ++i)
                taken[t].push_back(ZelSceneObject_getNextId());
        });
    for (std::thread &worker : workers)
        worker.join();
    // A set drops duplicates, so a size of 160,000 shows that no id was handed out twice.
    std::set<uint64_t> all;
    for (const auto &ids : taken)
        all.insert(ids.begin(), ids.end());
    ASSERT_EQ(all.size(), size_t(threads * perThread));
    // first and first + 1 were taken above, so the threads' ids must run from first + 2 to first +
    // 1 + 160,000. With 160,000 distinct values, that range is filled with no gaps.
    EXPECT_EQ(*all.begin(), first + 2);
    EXPECT_EQ(*all.rbegin(), first + 1 + threads * perThread);
}

TEST_F(SceneObject, MeshMakersChooseTheDefaultShaderOnlyForAMesh)
{
    // With no mesh there is no shader. The cube maker below, which has a mesh, gets the default
    // shader for a null one.
    HeldObject nothing(ZelSceneObject_makeMesh(nullptr, nullptr, ZelTransform_makeIdentity()));
    EXPECT_EQ(ZelSceneObject_getType(nothing), ZelSceneObjectSubType_Mesh);
    EXPECT_EQ(ZelSceneObject_getShader(nothing), nullptr);

    HeldObject cube(ZelSceneObject_makeCube1(translation(1, 2, 3), nullptr));
    // Meshes are shared: the object's mesh is the same pointer that ZelMesh_makeCube returns.
    EXPECT_EQ(ZelSceneObject_getMesh(cube), ZelMesh_makeCube());
    EXPECT_EQ(ZelSceneObject_getShader(cube), ZelShader_makeDefaultShader());
    expectPoint(ZelSceneObject_getTranslation(cube), ZelPoint3d{1, 2, 3});

    // Degrees become radians; width and height become the scale.
    HeldObject quad(ZelSceneObject_makeQuad(nullptr, ZelPoint3d{1, 0, 0}, ZelPoint3d{0, 0, 90}, 2, 3));
    ZelTransform t = ZelSceneObject_getTransform(quad);
    // Plain quads use the mesh without normals; the normals version below uses ZelMesh_makeQuad.
    EXPECT_EQ(ZelSceneObject_getMesh(quad), ZelMesh_makeQuadWithoutNormals());
    // 90 degrees gives 1.5707964, the float nearest π/2, and the depth scale stays 1.
    expectPoint(t.eulerRotation, ZelPoint3d{0, 0, 1.5707964f});
    expectPoint(t.scale, ZelPoint3d{2, 3, 1});
    HeldObject litQuad(ZelSceneObject_makeQuadWithNormals(nullptr, ZelPoint3d{}, ZelPoint3d{}, 1, 1));
    EXPECT_EQ(ZelSceneObject_getMesh(litQuad), ZelMesh_makeQuad());
}

TEST_F(SceneObject, ImageQuadsKeepTheImageAspectRatio)
{
    // 200 × 100 pixels at 4 bytes each, all set to 255.
    std::vector<unsigned char> pixels(200 * 100 * 4, 255);
    ZelImage image = ZelImage_makeFromBuffer(pixels.data(), GL_BGRA, 200, 100, ZelImageColorDepth_8, nullptr);
    ASSERT_NE(image, nullptr);
    // Retained here and released at the end of the test.
    ZelImage_retain(image);
    struct Case
    {
        int64_t orientation;
        ZelPoint3d scale;
    };
    // The 200 × 100 image is twice as wide as it is tall. Orientation 0 gives scale (1, 0.5, 1),
    // while orientations 1 and -3 both give (2, 1, 1), keeping the 2:1 ratio in either case.
    for (Case c : {Case{0, {1, 0.5f, 1}}, Case{1, {2, 1, 1}}, Case{-3, {2, 1, 1}}})
    {
        HeldObject quad(ZelSceneObject_makeImage(image, ZelPoint3d{}, ZelPoint3d{}, 1, c.orientation, 1));
        expectPoint(ZelSceneObject_getTransform(quad).scale, c.scale);
        EXPECT_STREQ(ZelShader_getName(ZelSceneObject_getShader(quad)), "Image Shader (Unlit)");
    }
    // A null image makes no object.
    EXPECT_EQ(ZelSceneObject_makeImage(nullptr, ZelPoint3d{}, ZelPoint3d{}, 1, 0, 1), nullptr);
    ZelImage_release(image);
}

TEST_F(SceneObject, CubesPlaceSixFacesAndClampTheirPlanes)
{
    ZelShader front = ZelShader_make("front");
    // Only the first face gets a shader here; the other five get null.
    HeldObject cube(ZelSceneObject_makeCube(translation(0, 0, -2), front, nullptr, nullptr, nullptr, nullptr, nullptr));
    // The faces are the cube's child objects, read at 1-based indices below.
    ZelList_ZelSceneObject faces = ZelSceneObject_getChildObjects(cube);
    ASSERT_EQ(ZelListGetCount_ZelSceneObject(faces), 6u);
    // Expected face offsets in child order, each half a unit from the centre, matched by rotations
    // of 0, ∓π/2 about y, π about y and ∓π/2 about x.
    const ZelPoint3d translations[6] = {{0, 0, 0.5f}, {-0.5f, 0, 0}, {0.5f, 0, 0},
                                        {0, 0, -0.5f}, {0, 0.5f, 0}, {0, -0.5f, 0}};
    const ZelPoint3d rotations[6] = {{0, 0, 0},         {0, -1.5707964f, 0}, {0, 1.5707964f, 0},
                                     {0, 3.1415927f, 0}, {-1.5707964f, 0, 0}, {1.5707964f, 0, 0}};
    for (uint64_t i = 0; i < 6; ++i)
    {
        ZelSceneObject face = ZelListGetValue_ZelSceneObject(faces, i + 1);
        expectPoint(ZelSceneObject_getTranslation(face), translations[i]);
        expectPoint(ZelSceneObject_getTransform(face).eulerRotation, rotations[i]);
        EXPECT_EQ(ZelSceneObject_getMesh(face), ZelMesh_makeQuad());
        // Face 1 keeps the given shader, and null shaders become the default one.
        EXPECT_EQ(ZelSceneObject_getShader(face), i == 0 ? front : ZelShader_makeDefaultShader());
    }
    // The cube keeps the transform's translation, while the faces carry only their own offsets.
    expectPoint(ZelSceneObject_getTranslation(cube), ZelPoint3d{0, 0, -2});

    // Counts below 2 give 2 and above 512 give 512; opposite faces share one plane.
    HeldObject multi(ZelSceneObject_makeCubeMulti(ZelTransform_makeIdentity(), 0, 1, 1000, nullptr, nullptr, nullptr,
                                                  nullptr, nullptr, nullptr));
    ZelList_ZelSceneObject planes = ZelSceneObject_getChildObjects(multi);
    // Counts 0 and 1 become 2 and 1000 becomes 512. Each face's vertex count is the product of two
    // clamped counts, for example 512 × 2 = 1024 for the second face.
    const uint64_t vertices[6] = {2 * 2, 512 * 2, 512 * 2, 2 * 2, 2 * 512, 2 * 512};
    for (uint64_t i = 0; i < 6; ++i)
        EXPECT_EQ(ZelSceneObject_getVertexCount(ZelListGetValue_ZelSceneObject(planes, i + 1)), vertices[i]) << i;
    EXPECT_EQ(ZelSceneObject_getMesh(ZelListGetValue_ZelSceneObject(planes, 1)),
              ZelSceneObject_getMesh(ZelListGetValue_ZelSceneObject(planes, 4)));
}

TEST(SceneObjectMakers, CamerasAndLightsStoreTheirMembers)
{
    HeldObject camera(ZelSceneObject_makeDefaultCamera());
    EXPECT_STREQ(ZelSceneObject_getName(camera), "default camera");
    EXPECT_EQ(ZelSceneObject_getType(camera), ZelSceneObjectSubType_PerspectiveCamera);
    EXPECT_FLOAT_EQ(ZelSceneObject_getCameraFieldOfView(camera), 90);
    EXPECT_FLOAT_EQ(ZelSceneObject_getCameraDistanceMin(camera), 0.1f);
    EXPECT_FLOAT_EQ(ZelSceneObject_getCameraDistanceMax(camera), 10);
    EXPECT_TRUE(ZelPoint3d_areEqual(ZelSceneObject_getTranslation(camera), ZelPoint3d{0, 0, 1}));

    HeldObject fisheye(ZelSceneObject_makeFisheyeCamera(nullptr, ZelTransform_makeIdentity(), 180, 0.5f, 20, 0.9, 0.2));
    EXPECT_FLOAT_EQ(ZelSceneObject_getCameraVignetteWidth(fisheye), 0.9f);
    EXPECT_FLOAT_EQ(ZelSceneObject_getCameraVignetteSharpness(fisheye), 0.2f);
    // A fisheye camera has no width, so the orthographic member reads 0.
    EXPECT_EQ(ZelSceneObject_getCameraWidth(fisheye), 0);

    // Sharpness is clamped to 0 … 1, NaN giving 1, for point and spot lights alike.
    struct Case
    {
        float given, stored;
    };
    for (Case c : {Case{-1, 0}, Case{0.3f, 0.3f}, Case{5, 1}, Case{NAN, 1}, Case{0, 0}, Case{1, 1}})
    {
        HeldObject point(ZelSceneObject_makePointLight(ZelColor{1, 0, 0, 1}, 0.5f, ZelPoint3d{1, 2, 3}, 4, c.given));
        HeldObject spot(ZelSceneObject_makeSpotlight(ZelColor{1, 0, 0, 1}, 0.5f, ZelTransform_makeIdentity(), 0.7f, 4,
                                                     c.given));
        // EXPECT_EQ compares exactly, so values inside the range, and the bounds 0 and 1
        // themselves, are stored unchanged.
        EXPECT_EQ(ZelSceneObject_getLightSharpness(point), c.stored) << c.given;
        EXPECT_EQ(ZelSceneObject_getLightSharpness(spot), c.stored) << c.given;
    }
    HeldObject spot(ZelSceneObject_makeSpotlight(ZelColor{0, 1, 0, 1}, 2, ZelTransform_makeIdentity(), 0.7f, 4, 0.5f));
    EXPECT_STREQ(ZelSceneObject_getName(spot), "Spot Light");
    EXPECT_FLOAT_EQ(ZelSceneObject_getLightCone(spot), 0.7f);
    EXPECT_FLOAT_EQ(ZelSceneObject_getLightRange(spot), 4);
    HeldObject ambient(ZelSceneObject_makeAmbientLight(ZelColor{0, 0, 1, 1}, 0.25f));
    EXPECT_STREQ(ZelSceneObject_getName(ambient), "Ambient Light");
    EXPECT_TRUE(ZelColor_areEqual(ZelSceneObject_getLightColor(ambient), ZelColor{0, 0, 1, 1}));
}

TEST(SceneObjectMakers, TextObjectsHoldTheirTextAndFont)
{
    ZelFont font = ZelFont_make(ZelText_make("Avenir-Medium"), 24, false, ZelColor{1, 1, 1, 1},
                                ZelHorizontalAlignment_Left, 1, 1);
    ZelText text = ZelText_make("hello");
    // Passing 2 for the scale flag is read as true.
    HeldObject object(ZelSceneObject_makeText(text, font, 2, INFINITY));
    // The object holds the only reference to the font name, which is why replacing the font below
    // frees that name entirely.
    EXPECT_EQ(ZelHeap_getReferenceCount(font.fontName), 1);
    EXPECT_EQ(ZelSceneObject_getText(object), text);
    EXPECT_TRUE(ZelSceneObject_shouldTextScaleWithScene(object));
    EXPECT_EQ(ZelSceneObject_getTextWrapWidth(object), INFINITY);
    // A text object gets no mesh when it is made.
    EXPECT_EQ(ZelSceneObject_getMesh(object), nullptr);

    ZelFont other = ZelFont_makeDefault();
    ZelSceneObject_setTextFont(object, other);
    EXPECT_FALSE(ZelHeap_isRegistered(font.fontName)) << "the old font's name was let go";
    EXPECT_TRUE(ZelFont_areEqual(ZelSceneObject_getTextFont(object), other));
}

TEST(SceneObjectGetters, NullAndOtherKindsAnswerTheNoObjectValues)
{
    // A null object answers the default font, the identity transform and the Empty kind. Like an
    // empty object, it counts as not populated.
    EXPECT_TRUE(ZelFont_areEqual(ZelSceneObject_getTextFont(nullptr), ZelFont_makeDefault()));
    EXPECT_TRUE(ZelTransform_isIdentity(ZelSceneObject_getTransform(nullptr)));
    EXPECT_EQ(ZelSceneObject_getType(nullptr), ZelSceneObjectSubType_Empty);
    EXPECT_FALSE(ZelSceneObject_isPopulated(nullptr));
    HeldObject empty(ZelSceneObject_makeEmpty());
    EXPECT_FALSE(ZelSceneObject_isPopulated(empty));

    // A group's kind members are its child list: the other kinds' accessors leave it alone.
    HeldObject group(groupOf({ZelSceneObject_makeEmpty()}));
    // The child list is kept so it can be checked after the other kinds' setters run on the group.
    ZelList_ZelSceneObject children = ZelSceneObject_getChildObjects(group);
    ZelText text = ZelText_make("not a text object");
    // Retained so its count can be read: setText on a group must not add a second reference.
    ZelText_retain(text);
    ZelSceneObject_setText(group, text);
    ZelSceneObject_setCameraFieldOfView(group, 45);
    ZelSceneObject_setTextFont(group, ZelFont_makeDefault());
    EXPECT_EQ(ZelSceneObject_getChildObjects(group), children);
    EXPECT_EQ(ZelListGetCount_ZelSceneObject(children), 1u);
    EXPECT_EQ(ZelSceneObject_getText(group), nullptr);
    EXPECT_EQ(ZelSceneObject_getCameraFieldOfView(group), 0);
    // A count of 1 is only the test's own retain, so the group took no reference.
    EXPECT_EQ(ZelHeap_getReferenceCount(text), 1);
    ZelText_release(text);

    // And a mesh object takes no child list.
    HeldObject mesh(ZelSceneObject_makeMesh(nullptr, nullptr, ZelTransform_makeIdentity()));
    // setChildObjects on a mesh object stores nothing and takes no reference, so the list's count
    // stays at the group's one.
    ZelSceneObject_setChildObjects(mesh, children);
    EXPECT_EQ(ZelSceneObject_getChildObjects(mesh), nullptr);
    EXPECT_EQ(ZelHeap_getReferenceCount(children), 1);
}

TEST(SceneObjectSetters, HeldValuesCanBeSetAgainAndChangingKindLetsGoOfTheOld)
{
    HeldObject object(ZelSceneObject_makeEmpty());
    ZelText name = ZelText_make("name");
    // Setting the same name twice leaves one reference, so a repeated set does not add a reference
    // per call.
    ZelSceneObject_setName(object, name);
    ZelSceneObject_setName(object, name);
    EXPECT_EQ(ZelHeap_getReferenceCount(name), 1);
    ZelSceneObject_setRealSize(object, 3);  // the lowest bit
    // 2 has a lowest bit of 0, so preserve-physical-size reads false.
    ZelSceneObject_setPreservePhysicalSize(object, 2);
    EXPECT_TRUE(ZelSceneObject_isRealSize(object));
    EXPECT_FALSE(ZelSceneObject_shouldPreservePhysicalSize(object));
    ZelSceneObject_setTranslation(object, ZelPoint3d{1, 2, 3});
    // Setting the scale leaves the earlier translation in place.
    ZelSceneObject_setScale(object, ZelPoint3d{2, 2, 2});
    EXPECT_TRUE(ZelPoint3d_areEqual(ZelSceneObject_getTransform(object).scale, ZelPoint3d{2, 2, 2}));
    EXPECT_TRUE(ZelPoint3d_areEqual(ZelSceneObject_getTranslation(object), ZelPoint3d{1, 2, 3}));

    ZelList_ZelSceneObject children = listOf({ZelSceneObject_makeEmpty()});
    // Retained by the test so the group's own reference shows up separately: the count is 2 once
    // the group is made.
    ZelList_ZelSceneObject_retain(children);
    HeldObject group(ZelSceneObject_makeGroup(children, ZelTransform_makeIdentity()));
    EXPECT_EQ(ZelHeap_getReferenceCount(children), 2);
    // Switching the group to a camera releases the child list, dropping the count to the test's 1.
    ZelSceneObject_setType(group, ZelSceneObjectSubType_PerspectiveCamera);
    EXPECT_EQ(ZelHeap_getReferenceCount(children), 1) << "the list went with the group kind";
    EXPECT_EQ(ZelSceneObject_getCameraFieldOfView(group), 0) << "and left nothing in the camera members";
    ZelList_ZelSceneObject_release(children);
}

TEST(SceneObjectRelease, AChainOfNestedGroupsIsFreedWithoutExhaustingTheStack)
{
    // Freed one by one, each group's release frees the next: 100,000 levels would need far more
    // stack than a thread has if each waited for the one below it. Twice, to show a second
    // release on the same thread starts afresh.
    for (int round = 0; round < 2; ++round)
    {
        // The live block count before building, so the final count can show that every block was
        // freed.
        uint64_t liveBefore = ZelHeap_getLiveCount();
        ZelSceneObject chain = ZelSceneObject_makeEmpty();
        for (int depth = 0; depth < 100000; ++depth)
        {
            // Each level wraps the previous chain in a new list and a new group, two blocks per
            // level, hence more than 200,000 live blocks after 100,000 levels.
            ZelList_ZelSceneObject children = ZelListCreate_ZelSceneObject();
            ZelListAppendValue_ZelSceneObject(children, chain);
            chain = ZelSceneObject_makeGroup(children, ZelTransform_makeIdentity());
        }
        // Retain then release drops the last reference and frees the whole chain in one call.
        ZelSceneObject_retain(chain);
        EXPECT_GT(ZelHeap_getLiveCount(), liveBefore + 200000);
        ZelSceneObject_release(chain);
        EXPECT_EQ(ZelHeap_getLiveCount(), liveBefore);
    }
}

TEST_F(SceneObject, CopyIsDeepThroughChildListsOnly)
{
    // The outer group, named "outer", holds a named inner group with one cube, plus a null child.
    HeldObject source(named(groupOf({named(groupOf({ZelSceneObject_makeCube1(translation(1, 0, 0), nullptr)}), "inner"),
                                     nullptr},
                                    translation(0, 1, 0)),
                            "outer"));
    ZelSceneObject_setId(source, 77);
    HeldObject copy(ZelSceneObject_copy(source));
    EXPECT_NE(copy.get(), source.get());
    // The id 77 is copied unchanged.
    EXPECT_EQ(ZelSceneObject_getId(copy), 77u);
    EXPECT_EQ(ZelSceneObject_getName(copy), ZelSceneObject_getName(source)) << "names are shared";
    ZelList_ZelSceneObject sourceChildren = ZelSceneObject_getChildObjects(source);
    ZelList_ZelSceneObject copyChildren = ZelSceneObject_getChildObjects(copy);
    // The child lists are new lists, not the source's.
    ASSERT_NE(copyChildren, sourceChildren);
    ASSERT_EQ(ZelListGetCount_ZelSceneObject(copyChildren), 2u);
    // The null child is copied as null at index 2.
    EXPECT_EQ(ZelListGetValue_ZelSceneObject(copyChildren, 2), nullptr);

    ZelSceneObject sourceInner = ZelListGetValue_ZelSceneObject(sourceChildren, 1);
    ZelSceneObject copyInner = ZelListGetValue_ZelSceneObject(copyChildren, 1);
    ASSERT_NE(copyInner, sourceInner);
    ZelList_ZelSceneObject copyInnerChildren = ZelSceneObject_getChildObjects(copyInner);
    EXPECT_NE(copyInnerChildren, ZelSceneObject_getChildObjects(sourceInner));
    // Appending to the copy's lists leaves the source's counts at 1 and 2, so the lists are
    // separate at each level.
    ZelListAppendValue_ZelSceneObject(copyInnerChildren, ZelSceneObject_makeEmpty());
    ZelListAppendValue_ZelSceneObject(copyChildren, ZelSceneObject_makeEmpty());
    EXPECT_EQ(ZelListGetCount_ZelSceneObject(ZelSceneObject_getChildObjects(sourceInner)), 1u);
    EXPECT_EQ(ZelListGetCount_ZelSceneObject(sourceChildren), 2u);
    EXPECT_EQ(ZelSceneObject_getMesh(ZelListGetValue_ZelSceneObject(copyInnerChildren, 1)), ZelMesh_makeCube())
        << "meshes are shared";
    EXPECT_EQ(ZelSceneObject_copy(nullptr), nullptr);
}

TEST_F(SceneObject, LitImagesAndCubesOfImagesColorsAndCubemaps)
{
    std::vector<unsigned char> pixels(200 * 100 * 4, 255);
    ZelImage wide = ZelImage_makeFromBuffer(pixels.data(), GL_BGRA, 200, 100, ZelImageColorDepth_8, nullptr);
    ZelImage square = ZelImage_makeFromBuffer(pixels.data(), GL_BGRA, 10, 10, ZelImageColorDepth_8, nullptr);
    ZelImage_retain(wide);
    ZelImage_retain(square);

    // With this 200 × 100 image and these arguments, the lit image gets scale (2, 1, 1).
    HeldObject lit(ZelSceneObject_makeLitImage(wide, ZelPoint3d{}, ZelPoint3d{}, 1, 1, 0.5, ZelColor{1, 1, 1, 1}, 0.9));
    expectPoint(ZelSceneObject_getTransform(lit).scale, ZelPoint3d{2, 1, 1});
    EXPECT_EQ(ZelSceneObject_getMesh(lit), ZelMesh_makeQuad()) << "lit quads have normals";
    ZelShader litShader = ZelSceneObject_getShader(lit);
    EXPECT_STREQ(ZelShader_getName(litShader), "Image Shader (Lit)");
    EXPECT_EQ(ZelShader_getUniform_ZelImage(litShader, "texture"), wide);
    // A null image makes no lit image either.
    EXPECT_EQ(ZelSceneObject_makeLitImage(nullptr, ZelPoint3d{}, ZelPoint3d{}, 1, 0, 1, ZelColor{}, 0), nullptr);

    // An image cube is one cube mesh whose shader holds the image as its "texture" uniform.
    HeldObject imageCube(ZelSceneObject_makeCube_ZelImage(translation(1, 0, 0), square));
    EXPECT_EQ(ZelSceneObject_getMesh(imageCube), ZelMesh_makeCube());
    EXPECT_EQ(ZelShader_getUniform_ZelImage(ZelSceneObject_getShader(imageCube), "texture"), square);
    HeldObject colorCube(ZelSceneObject_makeCube_ZelColor(ZelTransform_makeIdentity(), ZelColor{1, 0, 0, 1}));
    EXPECT_STREQ(ZelShader_getName(ZelSceneObject_getShader(colorCube)), "Color Shader (Lit)");

    // Each face of a cubemap cube shows its side; a missing side is drawn with the default shader.
    ZelCubemap cubemap = ZelCubemap_makeFromImages(square, wide, square, wide, nullptr, square);
    ZelCubemap_retain(cubemap);
    // The cubemap's fifth image is null, so face 5 is expected to have the default shader.
    HeldObject skybox(ZelSceneObject_makeCube_ZelCubemap(ZelTransform_makeIdentity(), cubemap));
    ZelList_ZelSceneObject faces = ZelSceneObject_getChildObjects(skybox);
    ASSERT_EQ(ZelListGetCount_ZelSceneObject(faces), 6u);
    const ZelImage sides[6] = {square, wide, square, wide, nullptr, square};
    for (uint64_t i = 0; i < 6; ++i)
    {
        ZelSceneObject face = ZelListGetValue_ZelSceneObject(faces, i + 1);
        ZelShader shader = ZelSceneObject_getShader(face);
        if (sides[i])
            EXPECT_EQ(ZelShader_getUniform_ZelImage(shader, "texture"), sides[i]) << i;
        else
            EXPECT_EQ(shader, ZelShader_makeDefaultShader());
        EXPECT_EQ(ZelSceneObject_getVertexCount(face), 4u) << "2 × 2 planes";
    }
    // These releases balance the retains above.
    ZelCubemap_release(cubemap);
    ZelImage_release(square);
    ZelImage_release(wide);
}
