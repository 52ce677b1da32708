/*
 * Checks how scene objects of every kind are written to and read from JSON, and what their
 * HTML-like summaries say. The helpers turn an object into its JSON text, parse text back into a
 * new object, and list the top-level keys of an object's JSON in written order. The tests fix each
 * kind's key set and order, check that write, read and write again gives identical text, and
 * record what reading keeps, drops or fills with defaults. Lists with null entries are checked
 * too. Tests declared with TEST_F run under the GlTest fixture; the others do not.
 */
#include <json-c/json.h>

#include <cmath>
#include <string>
#include <vector>

#include "ZelSceneTestSupport.h"
#include "floor/heap/ZelHeap.h"
#include "tests/framework/gl/GlTest.h"
#include "type/ZelSceneObject.h"
#include "type/list/ZelList_ZelSceneObject.h"

using SceneObjectJson = GlTest;

namespace {

std::string textOf(ZelSceneObject object)
{
    return ZelTest_take(ZelSceneObject_getString(object));
}

/// Reads the text back into a new object for the caller to hold.
ZelSceneObject readText(const std::string &text)
{
    // The parse tree is freed with json_object_put right after the object is made. Text that fails
    // to parse hands null straight to the maker.
    json_object *js = json_tokener_parse(text.c_str());
    ZelSceneObject object = ZelSceneObject_makeFromJson(js);
    json_object_put(js);
    return object;
}

std::vector<std::string> keysOf(ZelSceneObject object)
{
    std::vector<std::string> keys;
    // Keys come from the object's own JSON, walked in insertion order, which is the written order
    // that the key test compares.
    json_object *js = ZelSceneObject_getJson(object);
    json_object_object_foreach(js, key, value)
    {
        (void)value;
        keys.push_back(key);
    }
    json_object_put(js);
    return keys;
}

}  // namespace

TEST(SceneObjectJsonKeys, EachKindWritesItsOwnKeysInOrder)
{
    ZelTransform identity = ZelTransform_makeIdentity();
    using Keys = std::vector<std::string>;
    struct Case
    {
        ZelSceneObject object;
        Keys keys;
    };
    // Each case pairs an object with its exact key list. A "name" key appears only when the object
    // has a name, given by the caller for the perspective camera or by the maker for the ambient
    // light and spotlight. Objects made with a null name have no "name" key.
    Case cases[] = {
        {ZelSceneObject_makeEmpty(), {"id", "type", "transform"}},
        {ZelSceneObject_makeGroup(nullptr, identity), {"id", "type", "transform"}},
        {ZelSceneObject_makePerspectiveCamera(ZelText_make("p"), identity, 60, 1, 2),
         {"id", "type", "cameraDistanceMin", "cameraDistanceMax", "cameraFieldOfView", "name", "transform"}},
        {ZelSceneObject_makeStereoCamera(nullptr, identity, 60, 1, 2, 3, 4),
         {"id", "type", "cameraDistanceMin", "cameraDistanceMax", "cameraFieldOfView", "cameraConfocalDistance",
          "cameraIntraocularDistance", "transform"}},
        {ZelSceneObject_makeOrthographicCamera(nullptr, identity, 3, 1, 2),
         {"id", "type", "cameraDistanceMin", "cameraDistanceMax", "cameraWidth", "transform"}},
        {ZelSceneObject_makeFisheyeCamera(nullptr, identity, 180, 1, 2, 0.5, 0.5),
         {"id", "type", "cameraFieldOfView", "cameraVignetteWidth", "cameraVignetteSharpness", "transform"}},
        {ZelSceneObject_makeAmbientLight(ZelColor{1, 1, 1, 1}, 1),
         {"id", "type", "lightColor", "lightBrightness", "name"}},
        {ZelSceneObject_makeSpotlight(ZelColor{1, 1, 1, 1}, 1, identity, 1, 2, 0.5f),
         {"id", "type", "lightColor", "lightBrightness", "lightRange", "lightSharpness", "lightCone", "name",
          "transform"}},
        {ZelSceneObject_makeText(nullptr, ZelFont_makeDefault(), false, 100),
         {"id", "type", "textFont", "textScaleWithScene", "textWrapWidth", "transform"}},
    };
    for (Case &c : cases)
    {
        HeldObject held(c.object);
        // The failure message names the kind through its type string.
        EXPECT_EQ(keysOf(held), c.keys) << ZelSceneObject_cStringForType(ZelSceneObject_getType(held));
    }
    // A null object writes no JSON object, only the text "null".
    EXPECT_EQ(ZelSceneObject_getJson(nullptr), nullptr);
    EXPECT_EQ(ZelTest_take(ZelSceneObject_getString(nullptr)), "null");
}

TEST_F(SceneObjectJson, EveryKindSurvivesARoundTrip)
{
    // One transform with translation, rotation and non-uniform scale is shared by most cases, so
    // each kind writes a full transform.
    ZelTransform placed = ZelTransform_makeEuler(ZelPoint3d{1, 2, 3}, ZelPoint3d{0.1f, 0.2f, 0.3f}, ZelPoint3d{1, 2, 1});
    ZelFont font = ZelFont_make(ZelText_make("Avenir-Medium"), 24, true, ZelColor{1, 0, 0, 1},
                                ZelHorizontalAlignment_Right, 1.5, 2);
    // An infinite wrap width and a mesh on a text object exercise the "inf" string and the
    // reference handling noted below.
    ZelSceneObject text = ZelSceneObject_makeText(ZelText_make("hello"), font, true, INFINITY);
    ZelSceneObject_setTransform(text, placed);
    ZelSceneObject_setMesh(text, ZelMesh_makeQuad());
    // The mesh case adds a custom shader, a name, the real-size flag and a non-default blend mode.
    ZelSceneObject mesh = named(ZelSceneObject_makeCube1(placed, ZelShader_make("custom")), "a mesh");
    ZelSceneObject_setRealSize(mesh, true);
    ZelSceneObject_setBlendMode(mesh, ZelBlendMode_Screen);
    // The first group holds a cube, a null child and an empty nested group, so null and empty
    // children must round trip too.
    ZelSceneObject objects[] = {
        groupOf({ZelSceneObject_makeCube1(placed, nullptr), nullptr, groupOf({})}, placed),
        mesh,
        ZelSceneObject_makePerspectiveCamera(ZelText_make("eye"), placed, 60, 0.5f, 50),
        ZelSceneObject_makeStereoCamera(ZelText_make("eyes"), placed, 60, 0.5f, 50, 3, 0.065),
        ZelSceneObject_makeOrthographicCamera(nullptr, placed, 4, 0.5f, 50),
        ZelSceneObject_makeFisheyeCamera(ZelText_make("dome"), placed, 180, 0.1f, 10, 0.9, 0.25),
        ZelSceneObject_makeAmbientLight(ZelColor{0.5f, 0.5f, 1, 1}, 0.2f),
        ZelSceneObject_makePointLight(ZelColor{1, 0.5f, 0, 1}, 0.7f, ZelPoint3d{1, 2, 3}, 5, 0.5f),
        ZelSceneObject_makeSpotlight(ZelColor{1, 1, 1, 1}, 2, placed, 0.5f, 7, 0.25f),
        text,
    };
    for (ZelSceneObject object : objects)
    {
        HeldObject held(object);
        // An id above 32 bits, 2^40 + 7, shows that ids are not cut short when written.
        ZelSceneObject_setId(held, (1ull << 40) + 7);
        std::string first = textOf(held);
        SCOPED_TRACE(first);
        HeldObject back(readText(first));
        // A null read means the kind could not be read back at all. The checks below then compare
        // type, id and the rewritten text.
        ASSERT_NE(back.get(), nullptr);
        EXPECT_EQ(ZelSceneObject_getType(back), ZelSceneObject_getType(held));
        EXPECT_EQ(ZelSceneObject_getId(back), (1ull << 40) + 7);
        std::string second = textOf(back);
        // Equal text after a second write means reading kept everything that writing emits.
        EXPECT_EQ(second, first);
        // A text with a mesh or shader holds a reference on each; reading it back hands those to
        // the parsed JSON, which lets go of them.
        HeldObject again(readText(second));
    }
}

TEST_F(SceneObjectJson, WhatReadingKeepsAndWhatItDrops)
{
    // An empty object writes its id, type and transform and reads back as nothing.
    HeldObject empty(ZelSceneObject_makeEmpty());
    // Even an empty object writes id 0, its type and an "identity" transform string, yet reading
    // that text back gives null.
    EXPECT_EQ(textOf(empty), "{\"id\":0,\"type\":\"empty\",\"transform\":\"identity\"}");
    EXPECT_EQ(readText(textOf(empty)), nullptr);
    // Type names must match exactly: "Group" with a capital fails, as do a missing, null or
    // numeric type and a non-object.
    for (const char *json : {"[]", "{}", "{\"type\":null}", "{\"type\":\"Group\"}", "{\"type\":7}"})
        EXPECT_EQ(readText(json), nullptr) << json;

    // A mesh object keeps its name; without "shader" it gets the default one.
    HeldObject mesh(readText("{\"type\":\"mesh\",\"name\":\"a\",\"isRealSize\":true}"));
    EXPECT_STREQ(ZelSceneObject_getName(mesh), "a");
    EXPECT_TRUE(ZelSceneObject_isRealSize(mesh));
    EXPECT_EQ(ZelSceneObject_getShader(mesh), nullptr) << "no mesh, no shader";
    HeldObject cube(named(ZelSceneObject_makeCube1(ZelTransform_makeIdentity(), nullptr), "a"));
    // The cube is written, its "shader" key is removed and it is read back. The missing shader
    // becomes the default shader, unlike the meshless object above.
    json_object *js = ZelSceneObject_getJson(cube);
    json_object_object_del(js, "shader");
    HeldObject cubeBack(ZelSceneObject_makeFromJson(js));
    json_object_put(js);
    EXPECT_STREQ(ZelSceneObject_getName(cubeBack), "a");
    EXPECT_EQ(ZelSceneObject_getShader(cubeBack), ZelShader_makeDefaultShader());

    // Groups and texts are made without a name; lights take their makers' names.
    HeldObject group(named(groupOf({}), "g"));
    // A group's name is written but not restored on reading.
    HeldObject groupBack(readText(textOf(group)));
    EXPECT_EQ(ZelSceneObject_getName(groupBack), nullptr);
    // The point light ignores the JSON name in favour of its maker's "Point Light". It drops the
    // rotation but keeps translation (1, 2, 3) and range 4.
    HeldObject light(readText("{\"type\":\"light-point\",\"name\":\"mine\",\"transform\":{\"translation\":[1,2,3],"
                              "\"eulerRotation\":[1,0,0]},\"lightRange\":4}"));
    EXPECT_STREQ(ZelSceneObject_getName(light), "Point Light");
    EXPECT_TRUE(ZelPoint3d_areEqual(ZelSceneObject_getTranslation(light), ZelPoint3d{1, 2, 3}));
    EXPECT_TRUE(ZelPoint3d_areEqual(ZelSceneObject_getTransform(light).eulerRotation, ZelPoint3d{0, 0, 0}))
        << "a point light keeps only its position";
    EXPECT_FLOAT_EQ(ZelSceneObject_getLightRange(light), 4);

    // A text's wrap width is written as a real ("inf"); without it, and without a font, the text
    // reads back unwrapped in the default font.
    HeldObject text(ZelSceneObject_makeText(ZelText_make("x"), ZelFont_makeDefault(), false, INFINITY));
    EXPECT_NE(textOf(text).find("\"textWrapWidth\":\"inf\""), std::string::npos) << textOf(text);
    HeldObject bare(readText("{\"type\":\"text\",\"text\":\"y\"}"));
    EXPECT_STREQ(ZelSceneObject_getText(bare), "y");
    EXPECT_EQ(ZelSceneObject_getTextWrapWidth(bare), INFINITY);
    EXPECT_TRUE(ZelFont_areEqual(ZelSceneObject_getTextFont(bare), ZelFont_makeDefault()));

    // A fisheye camera's JSON has no distances; those of the default camera stand in.
    HeldObject fisheye(readText("{\"type\":\"camera-fisheye\",\"cameraFieldOfView\":180}"));
    EXPECT_FLOAT_EQ(ZelSceneObject_getCameraDistanceMin(fisheye), 0.1f);
    EXPECT_FLOAT_EQ(ZelSceneObject_getCameraDistanceMax(fisheye), 10);

    // Ids keep all 64 bits, whichever way they were written.
    HeldObject big(readText("{\"type\":\"group\",\"id\":18446744073709551615}"));
    EXPECT_EQ(ZelSceneObject_getId(big), UINT64_MAX);
    // 2^63 + 5 has the top bit set and must survive this object's own write and read.
    ZelSceneObject_setId(big, (1ull << 63) + 5);
    EXPECT_EQ(ZelSceneObject_getId(HeldObject(readText(textOf(big)))), (1ull << 63) + 5);
}

TEST(SceneObjectJsonList, EntriesThatAreNotObjectsBecomeNullElements)
{
    // Entry 2 is a JSON null and entry 3 an empty object, which reads as null. Both still take a
    // slot, keeping the count at 4.
    json_object *js = json_tokener_parse("[{\"type\":\"group\"},null,{\"type\":\"empty\"},{\"type\":\"light-ambient\"}]");
    ZelList_ZelSceneObject list = ZelList_ZelSceneObject_makeFromJson(js);
    // The list is retained before the parse tree is freed and released at the end of the test.
    ZelList_ZelSceneObject_retain(list);
    json_object_put(js);
    ASSERT_EQ(ZelListGetCount_ZelSceneObject(list), 4u);
    // Indices are 1-based: index 1 is the group.
    EXPECT_EQ(ZelSceneObject_getType(ZelListGetValue_ZelSceneObject(list, 1)), ZelSceneObjectSubType_Group);
    EXPECT_EQ(ZelListGetValue_ZelSceneObject(list, 2), nullptr);
    EXPECT_EQ(ZelListGetValue_ZelSceneObject(list, 3), nullptr);
    EXPECT_EQ(ZelTest_take(ZelList_ZelSceneObject_getString(list)).substr(0, 40),
              "[{\"id\":0,\"type\":\"group\",\"transform\":\"ide");
    std::string summary = ZelTest_take(ZelList_ZelSceneObject_getSummary(list));
    // Each null element summarises as "No object", and the two sit side by side.
    EXPECT_NE(summary.find("<li>No object</li>\n<li>No object</li>"), std::string::npos) << summary;
    ZelList_ZelSceneObject_release(list);
    // A null JSON value gives no list at all, unlike the null entries above.
    EXPECT_EQ(ZelList_ZelSceneObject_makeFromJson(nullptr), nullptr);
}

TEST_F(SceneObjectJson, SummariesDescribeEachKind)
{
    // A null object and an empty object both summarise as "No object".
    EXPECT_EQ(ZelTest_take(ZelSceneObject_getSummary(nullptr)), "No object");
    HeldObject empty(ZelSceneObject_makeEmpty());
    EXPECT_EQ(ZelTest_take(ZelSceneObject_getSummary(empty)), "No object");

    // Two children, one a group of one: 2 child objects, 3 descendants.
    HeldObject tree(named(groupOf({ZelSceneObject_makeCube1(ZelTransform_makeIdentity(), ZelShader_make("tint")),
                                   groupOf({ZelSceneObject_makeCube1(ZelTransform_makeIdentity(), nullptr)})}),
                          "scene"));
    // Worked totals: the two cubes give 48 vertices and 72 elements, 24 and 36 each, and the
    // groups add none, as the group's own line of 0 vertices and 0 elements shows. The shaders
    // list tint first, then the default shader the inner cube got from its null shader.
    ZelSceneObject_setId(tree, 9);
    std::string summary = ZelTest_take(ZelSceneObject_getSummary(tree));
    EXPECT_EQ(summary.rfind("<div>Object named \"scene\"</div>\n<div>0 vertices, 0 elements</div>\n<div>", 0), 0u)
        << summary;
    EXPECT_NE(summary.find("<div>ID 9</div>\n<div>2 child objects</div>\n<div>3 descendants</div>\n"
                           "<div>Total, including descendants:</div>\n<div>48 vertices, 72 elements</div>\n"
                           "<div>Shaders:<ul>\n<li>tint</li>\n<li>Default Shader (Checkerboard)</li></ul></div>"),
              std::string::npos)
        << summary;
    // A single empty child switches the text to the singular forms "child object" and
    // "descendant".
    HeldObject single(groupOf({ZelSceneObject_makeEmpty()}));
    summary = ZelTest_take(ZelSceneObject_getSummary(single));
    EXPECT_NE(summary.find("<div>1 child object</div>\n<div>1 descendant</div>"), std::string::npos) << summary;

    // A rotation of 0.5 rad about y is shown in degrees and negated: 0.5 × 180 / π = 28.6479, so
    // the summary reads -28.6479, with -0 for the zero components.
    HeldObject camera(ZelSceneObject_makePerspectiveCamera(
        ZelText_make("eye"), ZelTransform_makeEuler(ZelPoint3d{0, 0, 2}, ZelPoint3d{0, 0.5f, 0}, ZelPoint3d{1, 1, 1}), 60,
        0.5f, 50));
    EXPECT_EQ(ZelTest_take(ZelSceneObject_getSummary(camera)),
              "<div>Camera-perspective named \"eye\"</div>\n<div>At (0, 0, 2)</div>\n<div>Rotated (-0, -28.6479, -0)</div>\n"
              "<div>60° field of view</div>\n<div>Shows objects between depth 0.5 and 50</div>");

    // A cone of 0.7853982 rad is π/4, shown as 45°; the expected direction is (1, 0, 0).
    HeldObject spot(ZelSceneObject_makeSpotlight(ZelColor{1, 1, 1, 1}, 2, translation(1, 2, 3), 0.7853982f, 7, 0.25f));
    summary = ZelTest_take(ZelSceneObject_getSummary(spot));
    EXPECT_EQ(summary.rfind("<div>Light-spot</div>\n<div>Color ", 0), 0u) << summary;
    EXPECT_NE(summary.find("</div>\n<div>Brightness 2</div>\n<div>Position (1, 2, 3)</div>\n<div>Range 7 units (0.25 "
                           "sharpness)</div>\n<div>Direction (1, 0, 0)</div>\n<div>Cone 45°</div>"),
              std::string::npos)
        << summary;

    // A text summary names the default font "No font 18pt" and shows only the x and y of its
    // position.
    HeldObject text(ZelSceneObject_makeText(ZelText_make("hi"), ZelFont_makeDefault(), false, 10));
    ZelSceneObject_setTranslation(text, ZelPoint3d{0.5f, -1, 0});
    summary = ZelTest_take(ZelSceneObject_getSummary(text));
    EXPECT_EQ(summary.rfind("<div>\"hi\"</div><div>No font 18pt<ul>", 0), 0u) << summary;
    EXPECT_NE(summary.find("</ul>at (0.5,-1)</div><div>ID 0</div>"), std::string::npos) << summary;

    // The counters are added to, not reset: descendants starts at 1 and the tree's 3 descendants
    // make 4, while vertices and elements start at 0 and end at 48 and 72.
    uint64_t descendants = 1, vertices = 0, elements = 0;
    ZelSceneObject_getStatistics(tree, &descendants, &vertices, &elements);
    EXPECT_EQ(descendants, 4u) << "added to what the counter held";
    EXPECT_EQ(vertices, 48u);
    EXPECT_EQ(elements, 72u);
}
