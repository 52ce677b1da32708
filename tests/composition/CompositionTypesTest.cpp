// The graphics types that port values take: each reads its JSON into a slot, writes it back,
// summarises it, and is retained and released by the slot's holder.
#include <gtest/gtest.h>
#include <json-c/json.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "ZelTestSupport.h"
#include "composition/engine/ZelCompositionTypes.h"

// Each row is fed through one registered type: the JSON is read into a zeroed slot, written back
// and compared with the expected text. The expected text shows that fields missing from the JSON
// come back with their defaults (the font gains underline, color and spacing, and 24 becomes
// 24.0). It also shows that a missing JSON for ZelRenderedLayers writes "{}", the same as an empty
// object.
TEST(CompositionTypes, LayersListsFontsAndRenderedLayersTravelAsJson)
{
    struct
    {
        const char *type, *json, *written;
    } table[] = {
        {"ZelFont", "{\"fontName\":\"Avenir-Medium\",\"pointSize\":24,\"alignment\":\"right\"}",
         "{\"fontName\":\"Avenir-Medium\",\"pointSize\":24.0,\"underline\":false,\"color\":{\"r\":1.0,\"g\":1.0,\"b\":1.0,"
         "\"a\":1.0},\"alignment\":\"right\",\"characterSpacing\":1.0,\"lineSpacing\":1.0}"},
        {"ZelLayer", nullptr, "null"},
        {"ZelList_ZelLayer", "[null, null]", "[null,null]"},
        {"ZelRenderedLayers", "{\"pixelsWide\":800,\"pixelsHigh\":600}",
         "{\"pixelsWide\":800,\"pixelsHigh\":600,\"backingScaleFactor\":1.0}"},
        {"ZelRenderedLayers", nullptr, "{}"},
        {"ZelRenderedLayers", "{}", "{}"},
    };
    for (auto row : table)
    {
        SCOPED_TRACE(std::string(row.type) + " " + (row.json ? row.json : "no JSON"));
        const ZelCompositionType *type = ZelCompositionType_find(row.type);
        ASSERT_NE(type, nullptr);
        // The slot is sized by the type itself and zero-filled, so makeFromJson starts from blank
        // bytes rather than from the previous row's value.
        std::vector<unsigned char> slot(type->slotSize, 0);
        json_object *js = row.json ? json_tokener_parse(row.json) : nullptr;
        type->makeFromJson(slot.data(), js);
        // makeFromJson is done with the parsed tree here, so the parse's reference is dropped
        // before the slot is used.
        json_object_put(js);
        // The slot is retained before it is read and released at the end of the row, so each value
        // goes through a full retain/release pair.
        type->retain(slot.data());
        EXPECT_EQ(ZelTest_take(type->getString(slot.data())), row.written);
        // The summary is only produced and freed, not compared.
        free(type->getSummary(slot.data()));
        type->release(slot.data());
    }
}
