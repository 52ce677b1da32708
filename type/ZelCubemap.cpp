/*
 * Holds six image references as a reference-counted cubemap. makeFromImages retains each side and
 * registers the record with ZelCubemap_free as its deleter; free releases the sides and deletes
 * the record. Two tables share one order, front through bottom: a table of keys and a table of
 * member pointers. The JSON, summary and free functions loop over both, so index i always pairs a
 * key with its side.
 */
#include "type/ZelCubemap.h"

#include <cstring>

#include "floor/ZelModule.h"
#include "type/ZelText.h"
#include "type/ZelTypeModule.h"

ZEL_MODULE(ZelCubemap,
           "{\"title\":\"Cubemap\",\"description\":\"A collection of images for the 6 sides of a cube\","
           "\"keywords\":[\"skybox\",\"environment map\",\"360\",\"180\",\"VR\",\"360vr\"],\"version\":\"1.0.0\","
           "\"dependencies\":[\"ZelImage\",\"ZelText\"]}")

struct _ZelCubemap
{
    // Each side is either NULL or holds one reference that the cubemap owns. The sides do not
    // change after construction.
    ZelImage front, left, right, back, top, bottom;
};

namespace {

constexpr int sideCount = 6;
// The order must match the sides table, because the loops pair the two tables by index.
const char *const sideKeys[sideCount] = {"front", "left", "right", "back", "top", "bottom"};

/// The sides in the record's order.
ZelImage _ZelCubemap::*const sides[sideCount] = {&_ZelCubemap::front, &_ZelCubemap::left, &_ZelCubemap::right,
                                                 &_ZelCubemap::back,  &_ZelCubemap::top,  &_ZelCubemap::bottom};

}  // namespace

ZelCubemap ZelCubemap_makeFromImages(ZelImage front, ZelImage left, ZelImage right, ZelImage back, ZelImage top,
                                     ZelImage bottom)
{
    // The images that are passed in are not consumed: each side is retained here, and a NULL side
    // is passed to retain as it is.
    auto cubemap = new _ZelCubemap{front, left, right, back, top, bottom};
    for (int i = 0; i < sideCount; ++i)
        ZelImage_retain(cubemap->*sides[i]);
    // The deleter casts the record back and calls ZelCubemap_free, so dropping the last reference
    // releases the sides.
    ZelRegister(cubemap, [](void *c) { ZelCubemap_free(static_cast<ZelCubemap>(c)); }, "c");
    return cubemap;
}

#define ZEL_CUBEMAP_GETTER(Side, field) \
    ZelImage ZelCubemap_get##Side(ZelCubemap cubemap) { return cubemap ? cubemap->field : nullptr; }

ZEL_CUBEMAP_GETTER(Front, front)
ZEL_CUBEMAP_GETTER(Left, left)
ZEL_CUBEMAP_GETTER(Right, right)
ZEL_CUBEMAP_GETTER(Back, back)
ZEL_CUBEMAP_GETTER(Top, top)
ZEL_CUBEMAP_GETTER(Bottom, bottom)

#undef ZEL_CUBEMAP_GETTER

ZelCubemap ZelCubemap_makeFromJson(struct json_object *js)
{
    ZelImage images[sideCount] = {};
    for (int i = 0; i < sideCount; ++i)
    {
        struct json_object *side = nullptr;
        // JSON that is NULL or is not an object leaves every side NULL, but a cubemap is still
        // built.
        if (js && json_object_is_type(js, json_type_object) && json_object_object_get_ex(js, sideKeys[i], &side))
            images[i] = ZelImage_makeFromJson(side);
    }
    return ZelCubemap_makeFromImages(images[0], images[1], images[2], images[3], images[4], images[5]);
}

struct json_object *ZelCubemap_getJson(ZelCubemap cubemap)
{
    if (!cubemap)
        return nullptr;
    struct json_object *js = json_object_new_object();
    for (int i = 0; i < sideCount; ++i)
        json_object_object_add(js, sideKeys[i], ZelImage_getJson(cubemap->*sides[i]));
    return js;
}

char *ZelCubemap_getString(ZelCubemap cubemap)
{
    return ZEL_TYPE_GET_STRING(ZelCubemap, cubemap);
}

char *ZelCubemap_getSummary(ZelCubemap cubemap)
{
    if (!cubemap)
        return strdup("No cubemap");
    // The sizes start at zero, so a NULL side is reported as 0×0.
    unsigned long size[sideCount][2] = {};
    for (int i = 0; i < sideCount; ++i)
        if (ZelImage image = cubemap->*sides[i])
        {
            size[i][0] = (unsigned long)image->pixelsWide;
            size[i][1] = (unsigned long)image->pixelsHigh;
        }
    return ZelText_format("<table><tr><th>Front</th><td>%lu×%lu</td></tr><tr><th>Left</th><td>%lu×%lu</td></tr>"
                          "<tr><th>Right</th><td>%lu×%lu</td></tr><tr><th>Back</th><td>%lu×%lu</td></tr>"
                          "<tr><th>Top</th><td>%lu×%lu</td></tr><tr><th>Bottom</th><td>%lu×%lu</td></tr>",
                          size[0][0], size[0][1], size[1][0], size[1][1], size[2][0], size[2][1], size[3][0],
                          size[3][1], size[4][0], size[4][1], size[5][0], size[5][1]);
}

void ZelCubemap_retain(ZelCubemap cubemap)
{
    ZelRetain(cubemap);
}

void ZelCubemap_release(ZelCubemap cubemap)
{
    ZelRelease(cubemap);
}

void ZelCubemap_free(ZelCubemap cubemap)
{
    // Freeing NULL does nothing.
    if (!cubemap)
        return;
    // Each side is released before the record is deleted, balancing the retains in makeFromImages.
    for (int i = 0; i < sideCount; ++i)
        ZelImage_release(cubemap->*sides[i]);
    delete cubemap;
}
