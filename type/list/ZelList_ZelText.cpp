/*
 * Makes the ordered list of ZelText values, reference-counted through ZelRetain and ZelRelease,
 * giving the template Unicode sort keys plus a byte-order path for all-ASCII items.
 */
#include "type/list/ZelList_ZelText.h"

#include "type/ZelTextUnicode.h"
#include "type/list/ZelListTemplate.h"

template <>
struct ZelListTraits<ZelListTag_ZelText>
{
    using Element = ZelText;
    static constexpr bool counted = true;
    static Element makeFromJson(json_object *js) { return ZelText_makeFromJson(js); }
    static json_object *getJson(Element e) { return ZelText_getJson(e); }
    static char *getSummary(Element e) { return ZelText_getSummary(e); }
    static void retain(Element e) { ZelRetain(e); }
    static void release(Element e) { ZelRelease(e); }
    static bool areEqual(Element a, Element b) { return ZelText_areEqual(a, b); }
    static bool isLessThan(Element a, Element b) { return ZelText_isLessThan(a, b); }
    using SortKey = ZelTextUnicode::OrderKey;
    // Keys come from all count items at once through ZelTextUnicode::makeOrderKeys; isKeyLessThan
    // compares two of them.
    static std::vector<SortKey> makeSortKeys(const Element *items, size_t count)
    {
        return ZelTextUnicode::makeOrderKeys(items, count);
    }
    static bool isKeyLessThan(const SortKey &a, const SortKey &b) { return ZelTextUnicode::isOrderKeyLessThan(a, b); }
    // ASCII texts order by their bytes.
    static bool areAllPlain(const Element *items, size_t count)
    {
        // Any NULL or non-ASCII item makes the answer false; zero items give true.
        for (size_t i = 0; i < count; ++i)
            if (!items[i] || !ZelTextUnicode::isAscii(items[i]))
                return false;
        return true;
    }
    // strcmp needs two non-NULL strings, which areAllPlain checks for every item; "B" comes before
    // "a" because byte 0x42 is below 0x61.
    static bool isPlainLessThan(Element a, Element b) { return strcmp(a, b) < 0; }
};

ZEL_LIST_INSTANCE_ORDERED(ZelText)
