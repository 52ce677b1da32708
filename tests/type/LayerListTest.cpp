// The list of layers: the references it holds on its elements, its NULL elements in JSON and
// summary, and growth that memory can't hold.
#include <gtest/gtest.h>
#include <json-c/json.h>

#include <string>

#include "ZelTestSupport.h"
#include "floor/heap/ZelHeap.h"
#include "type/list/ZelList_ZelLayer.h"

namespace {

/// A populated layer that needs no GL: a named group without children.
ZelLayer makeLayer(const char *name)
{
    // Made with a null first argument and the identity transform; the retain below gives the test
    // the one reference that every count in these tests starts from, and each test drops it with
    // ZelLayer_release at its end.
    ZelLayer layer = ZelLayer_makeGroup(nullptr, ZelTransform2d_makeIdentity());
    ZelSceneObject_setName(layer, ZelText_make(name));
    ZelLayer_retain(layer);
    return layer;
}

// Holds one reference to a list for the lifetime of a C++ scope, so that a list from a create,
// copy or read call is released when the block ends, even when an assertion returns early.
class HeldList
{
public:
    // The matching release is in the destructor; a list is retained before use here, as LayerTest
    // does by hand.
    explicit HeldList(ZelList_ZelLayer list) : list(list) { ZelList_ZelLayer_retain(list); }
    ~HeldList() { ZelList_ZelLayer_release(list); }
    // The implicit conversion lets a HeldList be passed straight to the ZelList functions.
    operator ZelList_ZelLayer() const { return list; }
    ZelList_ZelLayer list;
};

}  // namespace

TEST(LayerList, HoldsOneReferencePerOccurrenceAndLendsWhatItGives)
{
    ZelLayer a = makeLayer("a"), b = makeLayer("b");
    {
        HeldList list(ZelListCreate_ZelLayer());
        ZelListAppendValue_ZelLayer(list, a);
        ZelListAppendValue_ZelLayer(list, a);
        ZelListAppendValue_ZelLayer(list, b);
        // Two appends of a plus the test's own reference: 1 + 2 = 3.
        EXPECT_EQ(ZelHeap_getReferenceCount(a), 3);
        EXPECT_EQ(ZelListGetValue_ZelLayer(list, 0), a);  // index 0: the first
        EXPECT_EQ(ZelListGetValue_ZelLayer(list, 8), b);  // past the end: the last
        EXPECT_EQ(ZelHeap_getReferenceCount(a), 3);       // lent, not retained
        // Removing one of the two occurrences of a drops its count from 3 to 2 and leaves the list
        // as [a, b].
        ZelListRemoveValue_ZelLayer(list, 1);
        EXPECT_EQ(ZelHeap_getReferenceCount(a), 2);
        // Indices count from 1, so position 2 of [a, b] already holds b; its count staying at 2
        // shows the set gains one reference and drops one.
        ZelListSetValue_ZelLayer(list, b, 2, false);  // to itself: kept alive
        EXPECT_EQ(ZelHeap_getReferenceCount(b), 2);
        HeldList copy(ZelListCopy_ZelLayer(list));
        // The copy retains each of its elements, so b goes from 2 to 3.
        EXPECT_EQ(ZelHeap_getReferenceCount(b), 3);
        HeldList copies(ZelListCreateWithCount_ZelLayer(3, b));
        // Three more occurrences of b: 3 + 3 = 6.
        EXPECT_EQ(ZelHeap_getReferenceCount(b), 6);
    }
    // Leaving the block destroys the three HeldLists, and each list's release drops every
    // reference it held, which leaves only the test's own.
    EXPECT_EQ(ZelHeap_getReferenceCount(a), 1);
    EXPECT_EQ(ZelHeap_getReferenceCount(b), 1);
    // A null list reads as a null layer.
    EXPECT_EQ(ZelListGetValue_ZelLayer(nullptr, 1), nullptr);
    ZelLayer_release(a);
    ZelLayer_release(b);
}

TEST(LayerList, NullElementsReadAsNullAndNoObject)
{
    ZelLayer a = makeLayer("a");
    HeldList list(ZelListCreate_ZelLayer());
    ZelListAppendValue_ZelLayer(list, a);
    // With true as the last argument, setting position 4 of a one-item list grows it and leaves
    // positions 2 and 3 NULL.
    ZelListSetValue_ZelLayer(list, a, 4, true);
    ASSERT_EQ(ZelListGetCount_ZelLayer(list), 4u);
    EXPECT_EQ(ZelListGetValue_ZelLayer(list, 2), nullptr);
    std::string json = ZelTest_take(ZelList_ZelLayer_getString(list));
    // The two NULL elements sit between the two copies of a, hence ",null,null," in the JSON.
    EXPECT_NE(json.find(",null,null,"), std::string::npos) << json;
    std::string summary = ZelTest_take(ZelList_ZelLayer_getSummary(list));
    EXPECT_NE(summary.find("<li>No object</li>\n<li>No object</li>"), std::string::npos) << summary;

    // Read back: a JSON null entry, and an object of type "empty", become NULL elements.
    json_object *js = json_tokener_parse("[null, {\"type\":\"empty\"}]");
    HeldList read(ZelList_ZelLayer_makeFromJson(js));
    json_object_put(js);
    EXPECT_EQ(ZelListGetCount_ZelLayer(read), 2u);
    // Both the JSON null and the "empty" object are read as NULL elements, at positions 1 and 2.
    EXPECT_EQ(ZelListGetValue_ZelLayer(read, 1), nullptr);
    EXPECT_EQ(ZelListGetValue_ZelLayer(read, 2), nullptr);
    // A null JSON object gives no list at all.
    EXPECT_EQ(ZelList_ZelLayer_makeFromJson(nullptr), nullptr);
    ZelLayer_release(a);
}

TEST(LayerList, ASummaryShowsAtMostTwentyItemsThenAnEllipsis)
{
    // Checks that the summary ends with the ellipsis item, counts every "<li>" and subtracts that
    // one.
    auto itemsOf = [](ZelList_ZelLayer list) {
        std::string summary = ZelTest_take(ZelList_ZelLayer_getSummary(list));
        EXPECT_NE(summary.find("<li>\u2026</li></ul>"), std::string::npos) << summary;
        size_t items = 0;
        for (size_t at = summary.find("<li>"); at != std::string::npos; at = summary.find("<li>", at + 1))
            ++items;
        return items - 1;  // the ellipsis
    };
    // Twenty-five NULL elements: twenty are listed before the ellipsis.
    HeldList empties(ZelListCreateWithCount_ZelLayer(25, nullptr));
    EXPECT_EQ(itemsOf(empties), 20u);
    // Layers' summaries are long: the 400 characters run out first.
    ZelLayer a = makeLayer("text");
    HeldList layers(ZelListCreateWithCount_ZelLayer(25, a));
    EXPECT_LT(itemsOf(layers), 20u);
    ZelLayer_release(a);
}

TEST(LayerList, GrowthBeyondMemoryIsRefusedAndLogged)
{
    ZelLayer a = makeLayer("a");
    // 2^62 elements is more than the heap can hold.
    const uint64_t enormous = uint64_t(1) << 62;
    ZelLogCapture log;
    HeldList made(ZelListCreateWithCount_ZelLayer(enormous, a));
    EXPECT_EQ(ZelListGetCount_ZelLayer(made), 0u);
    // The refused create takes no reference on a, so its count stays at the test's 1.
    EXPECT_EQ(ZelHeap_getReferenceCount(a), 1);
    EXPECT_TRUE(log.contains("can't grow the list"));

    log.clear();
    HeldList list(ZelListCreate_ZelLayer());
    ZelListAppendValue_ZelLayer(list, a);
    ZelListSetValue_ZelLayer(list, a, enormous, true);
    EXPECT_EQ(ZelListGetCount_ZelLayer(list), 1u);
    // The refused set leaves the list at its one element, so a is held only by the test and that
    // element: 2.
    EXPECT_EQ(ZelHeap_getReferenceCount(a), 2);
    EXPECT_TRUE(log.contains("can't grow the list"));
    ZelLayer_release(a);
}
