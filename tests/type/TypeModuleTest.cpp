// The pointer form that meshes, shaders and scene objects travel in.
#include <gtest/gtest.h>
#include <json-c/json.h>

#include <cstdlib>
#include <string>

#include "ZelTestSupport.h"
#include "floor/heap/ZelHeap.h"
#include "type/ZelTypeModule.h"

// The count of 2 checked below is this test's retain plus the one reference the pointer's text
// form carries with it.
TEST(PointerJson, OneReferenceTravelsWithTheTextAndIsReleasedOnce)
{
    void *value = calloc(1, 4);
    ZelRegister(value, free, "value");
    ZelRetain(value);
    char *text = ZelTypeModule_getStringFromJson(ZelTypeModule_getPointerJson(value));
    EXPECT_EQ(ZelHeap_getReferenceCount(value), 2);

    json_object *js = json_tokener_parse(text);
    free(text);
    EXPECT_EQ(ZelTypeModule_readPointerJson(js), value);
    EXPECT_EQ(ZelTypeModule_readPointerJson(js), value);  // a second reader of the same object
    // Reading the same parsed object twice does not take the carried reference twice; the count
    // stays 2 until the object is put, which gives it back (2 → 1).
    EXPECT_EQ(ZelHeap_getReferenceCount(value), 2);
    json_object_put(js);
    EXPECT_EQ(ZelHeap_getReferenceCount(value), 1);
    ZelRelease(value);
}

TEST(PointerJson, FormsThatNameNoLiveValueReadAsNull)
{
    // A registered value released straight away, so its address in the text names nothing live.
    void *gone = calloc(1, 4);
    ZelRegister(gone, free, "gone");
    std::string goneJson = "{\"pointer\":" + std::to_string(uintptr_t(gone)) + "}";
    ZelRelease(gone);

    // Each form must read as NULL and leave no user data on the parsed object.
    for (const std::string &text : {goneJson, std::string("{\"pointer\":4096}"), std::string("{\"pointer\":0}"),
                                    std::string("{\"pointer\":\"x\"}"), std::string("{\"x\":1}"),
                                    std::string("[1]"), std::string("7")})
    {
        json_object *js = json_tokener_parse(text.c_str());
        EXPECT_EQ(ZelTypeModule_readPointerJson(js), nullptr) << text;
        EXPECT_EQ(json_object_get_userdata(js), nullptr) << text;
        json_object_put(js);
    }
    EXPECT_EQ(ZelTypeModule_readPointerJson(nullptr), nullptr);
}
