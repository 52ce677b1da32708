/*
 * Packs a horizontal and a vertical alignment into one integer, horizontal in the low two bits and
 * vertical in the two above, and converts it to and from JSON, text summaries and a list of all
 * nine values. ZelAnchor_make builds the integer and the two getters take it apart; offsets, JSON
 * writing, summaries and comparisons read the value only through those getters. JSON is read
 * either from a text such as "right-bottom", split by fromText, or from an object with two
 * members, and is always written as the text form. The value needs no retain or release.
 */
#include "type/ZelAnchor.h"

#include <cstdlib>
#include <cstring>
#include <string>

#include "type/ZelText.h"
#include "type/ZelTypeModule.h"
#include "type/list/ZelList_ZelAnchor.h"

ZEL_MODULE(ZelAnchor,
           "{\"title\":\"Anchor\",\"description\":\"Horizontal + Vertical alignment.\",\"keywords\":[],"
           "\"version\":\"1.0.0\",\"dependencies\":[\"ZelList_ZelAnchor\",\"ZelHorizontalAlignment\",\"ZelText\","
           "\"ZelVerticalAlignment\"]}")

namespace {

/// Reads up to six lower-case ASCII letters from `p`; advances `p` past them.
std::string scanWord(const char *&p)
{
    std::string word;
    // Stops at six letters, at any byte that is not a lower-case letter, or at the terminator:
    // "Right" scans as empty, and "centered" scans as "center" with "ed" left unread.
    while (word.size() < 6 && *p >= 'a' && *p <= 'z')
        word += *p++;
    return word;
}

ZelAnchor fromText(const char *text)
{
    const char *p = text;
    std::string horizontal = scanWord(p);
    std::string vertical;
    // A vertical part is read only after a non-empty horizontal word and a dash: "left-top" gives
    // "left" and "top", while "left" alone leaves vertical empty for
    // ZelVerticalAlignment_makeFromJson to interpret.
    if (!horizontal.empty() && *p == '-')
    {
        ++p;
        vertical = scanWord(p);
    }
    // The words go through the alignment types' own JSON readers, so their spellings and defaults
    // live there; both temporary strings are put once the anchor is built.
    json_object *h = json_object_new_string(horizontal.c_str());
    json_object *v = json_object_new_string(vertical.c_str());
    ZelAnchor anchor = ZelAnchor_make(ZelHorizontalAlignment_makeFromJson(h), ZelVerticalAlignment_makeFromJson(v));
    json_object_put(h);
    json_object_put(v);
    return anchor;
}

}  // namespace

ZelAnchor ZelAnchor_make(ZelHorizontalAlignment horizontalAlignment, ZelVerticalAlignment verticalAlignment)
{
    // Example: horizontal 2 and vertical 1 give 2 + 4 × 1 = 6, and the getters recover 6 & 3 = 2
    // and (6 >> 2) & 3 = 1; both parts must be below 4 to round-trip.
    return ZelAnchor(uint64_t(uint32_t(horizontalAlignment) + 4u * uint32_t(verticalAlignment)));
}

ZelAnchor ZelAnchor_makeCentered(void)
{
    return ZelAnchor_make(ZelHorizontalAlignment_Center, ZelVerticalAlignment_Center);
}

ZelHorizontalAlignment ZelAnchor_getHorizontal(ZelAnchor anchor)
{
    return ZelHorizontalAlignment(anchor & 3);
}

ZelVerticalAlignment ZelAnchor_getVertical(ZelAnchor anchor)
{
    return ZelVerticalAlignment((anchor >> 2) & 3);
}

ZelPoint2d ZelAnchor_getOffset(ZelAnchor anchor)
{
    float x, y;
    switch (ZelAnchor_getHorizontal(anchor))
    {
        // Anchored at the left edge, the centre lies half a width to the right; any value other
        // than Left or Center takes the right-edge case.
        case ZelHorizontalAlignment_Left: x = 0.5f; break;
        case ZelHorizontalAlignment_Center: x = 0; break;
        default: x = -0.5f; break;
    }
    switch (ZelAnchor_getVertical(anchor))
    {
        // y counts upward, so a top anchor puts the centre half a height below it.
        case ZelVerticalAlignment_Top: y = -0.5f; break;
        case ZelVerticalAlignment_Center: y = 0; break;
        default: y = 0.5f; break;
    }
    return ZelPoint2d{x, y};
}

ZelAnchor ZelAnchor_makeFromJson(struct json_object *js)
{
    // A string goes to the text parser; null and any input that is neither a string nor an object
    // keep both parts centred, and so does an object that lacks a member.
    if (js && json_object_is_type(js, json_type_string))
        return fromText(json_object_get_string(js));
    ZelHorizontalAlignment horizontal = ZelHorizontalAlignment_Center;
    ZelVerticalAlignment vertical = ZelVerticalAlignment_Center;
    json_object *member;
    if (js && json_object_is_type(js, json_type_object))
    {
        if (json_object_object_get_ex(js, "horizontalAlignment", &member))
            horizontal = ZelHorizontalAlignment_makeFromJson(member);
        if (json_object_object_get_ex(js, "verticalAlignment", &member))
            vertical = ZelVerticalAlignment_makeFromJson(member);
    }
    return ZelAnchor_make(horizontal, vertical);
}

struct json_object *ZelAnchor_getJson(ZelAnchor anchor)
{
    json_object *h = ZelHorizontalAlignment_getJson(ZelAnchor_getHorizontal(anchor));
    json_object *v = ZelVerticalAlignment_getJson(ZelAnchor_getVertical(anchor));
    // Both strings are read before the puts below free h and v.
    std::string text = std::string(json_object_get_string(h)) + "-" + json_object_get_string(v);
    json_object_put(h);
    json_object_put(v);
    return json_object_new_string(text.c_str());
}

char *ZelAnchor_getSummary(ZelAnchor anchor)
{
    ZelHorizontalAlignment horizontal = ZelAnchor_getHorizontal(anchor);
    ZelVerticalAlignment vertical = ZelAnchor_getVertical(anchor);
    // The summary puts the vertical word first; an anchor centred both ways gets the single word
    // "Center".
    if (horizontal == ZelHorizontalAlignment_Center && vertical == ZelVerticalAlignment_Center)
        return strdup("Center");
    char *h = ZelHorizontalAlignment_getSummary(horizontal);
    char *v = ZelVerticalAlignment_getSummary(vertical);
    char *summary = ZelText_format("%s %s", v, h);
    free(h);
    free(v);
    return summary;
}

char *ZelAnchor_getString(ZelAnchor anchor)
{
    return ZEL_TYPE_GET_STRING(ZelAnchor, anchor);
}

ZelList_ZelAnchor ZelAnchor_getAllowedValues(void)
{
    ZelList_ZelAnchor list = ZelListCreate_ZelAnchor();
    // Nine anchors: the top row first, each row from left to right.
    for (ZelVerticalAlignment v : {ZelVerticalAlignment_Top, ZelVerticalAlignment_Center, ZelVerticalAlignment_Bottom})
        for (ZelHorizontalAlignment h :
             {ZelHorizontalAlignment_Left, ZelHorizontalAlignment_Center, ZelHorizontalAlignment_Right})
            ZelListAppendValue_ZelAnchor(list, ZelAnchor_make(h, v));
    return list;
}

bool ZelAnchor_areEqual(ZelAnchor a, ZelAnchor b)
{
    // Compares only the two unpacked parts, so bits above the low four are ignored.
    return ZelAnchor_getHorizontal(a) == ZelAnchor_getHorizontal(b) &&
           ZelAnchor_getVertical(a) == ZelAnchor_getVertical(b);
}

bool ZelAnchor_isLessThan(ZelAnchor a, ZelAnchor b)
{
    // Both parts must be strictly less, so two anchors that share either part are never ordered
    // either way.
    return ZelAnchor_getHorizontal(a) < ZelAnchor_getHorizontal(b) &&
           ZelAnchor_getVertical(a) < ZelAnchor_getVertical(b);
}
