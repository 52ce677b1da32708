// A layer is a scene object: its forms, id and references are the scene object's, and a list of
// layers holds one reference to each.
#include <gtest/gtest.h>
#include <json-c/json.h>

#include "ZelTestSupport.h"
#include "floor/heap/ZelHeap.h"
#include "type/ZelLayer.h"
#include "type/ZelText.h"
#include "type/list/ZelList_ZelLayer.h"

TEST(Layer, FormsAndIdAreTheSceneObjectsAndAListHoldsOneReferenceToEachLayer)
{
    // The layer is never retained by the test, so any reference it has comes from the list below.
    ZelLayer layer = ZelSceneObject_makeText(ZelText_make("1.250"), ZelFont_makeDefault(), 1, 0);
    ZelLayer_setId(layer, 42);
    EXPECT_EQ(ZelLayer_getId(layer), 42u);
    EXPECT_EQ(ZelTest_take(ZelLayer_getSummary(layer)), ZelTest_take(ZelSceneObject_getSummary(layer)));
    const std::string json = ZelTest_take(ZelLayer_getString(layer));
    EXPECT_EQ(json, ZelTest_take(ZelSceneObject_getString(layer)));

    ZelList_ZelLayer list = ZelListCreate_ZelLayer();
    ZelList_ZelLayer_retain(list);
    ZelListAppendValue_ZelLayer(list, layer);
    // A null appended to the list stays a NULL element and is written as null.
    ZelListAppendValue_ZelLayer(list, nullptr);
    // The count of 1 is the list's reference; the NULL element adds none.
    EXPECT_EQ(ZelHeap_getReferenceCount(layer), 1);
    EXPECT_EQ(ZelTest_take(ZelList_ZelLayer_getString(list)), "[" + json + ",null]");

    json_object *js = json_tokener_parse(json.c_str());
    // Reading the JSON back must give a layer that writes the same text.
    ZelLayer read = ZelLayer_makeFromJson(js);
    json_object_put(js);
    ZelLayer_retain(read);
    EXPECT_EQ(ZelTest_take(ZelLayer_getString(read)), json);
    ZelLayer_release(read);

    ZelList_ZelLayer_release(list);
    // Releasing the list drops the layer's only reference, so the heap no longer has it
    // registered.
    EXPECT_FALSE(ZelHeap_isRegistered(layer)) << "the list held the only reference";
}
