/*
 * Checks that ZelCubemap holds one reference to each of its six side images and lets each go once
 * when it is freed. It also checks that its JSON writes the sides in a fixed key order, with null
 * for a missing side, and reads back the very same image objects. Finally it checks the HTML
 * summary, where null sides show as 0×0, and that null JSON still yields an empty cubemap.
 */
#include <json-c/json.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "tests/framework/gl/GlTest.h"
#include "type/ZelCubemap.h"

using Cubemap = GlTest;

namespace {

/// A new retained image of that size.
ZelImage makeImage(uint64_t width, uint64_t height)
{
    // Zeroed pixels from calloc, four bytes each, freed by the callback given to the image.
    void *pixels = calloc(width * height, 4);
    ZelImage image = ZelImage_makeFromBuffer(pixels, GL_BGRA, width, height, ZelImageColorDepth_8,
                                             [](void *b) { free(b); });
    ZelImage_retain(image);
    return image;
}

}  // namespace

TEST_F(Cubemap, HoldsItsSidesAndLetsGoOfThemOnce)
{
    ZelImage image = makeImage(4, 2);
    ZelCubemap cubemap = ZelCubemap_makeFromImages(image, image, image, image, image, image);
    ZelCubemap_retain(cubemap);
    // 7 is the test's own reference plus one for each of the six sides, even though all six are
    // the same image.
    EXPECT_EQ(ZelHeap_getReferenceCount(image), 7);
    for (ZelImage (*get)(ZelCubemap) : {ZelCubemap_getFront, ZelCubemap_getLeft, ZelCubemap_getRight,
                                        ZelCubemap_getBack, ZelCubemap_getTop, ZelCubemap_getBottom})
        EXPECT_EQ(get(cubemap), image);
    ZelCubemap_release(cubemap);
    // Freeing the cubemap leaves only the test's single reference.
    EXPECT_EQ(ZelHeap_getReferenceCount(image), 1);
    ZelImage_release(image);
}

TEST_F(Cubemap, JsonCarriesTheSameImagesAndMissingSidesAreNull)
{
    ZelImage a = makeImage(4, 2), b = makeImage(3, 5);
    ZelCubemap original = ZelCubemap_makeFromImages(a, b, a, nullptr, b, a);
    ZelCubemap_retain(original);

    char *text = ZelCubemap_getString(original);
    json_object *js = json_tokener_parse(text);
    free(text);
    ASSERT_NE(js, nullptr);
    // The keys in order; a missing side is null.
    std::string keys;
    json_object_object_foreach(js, key, value)
    {
        keys += std::string(keys.empty() ? "" : " ") + key;
        if (strcmp(key, "back") == 0)
        {
            // A null side is written as JSON null, which json-c hands back as a null value
            // pointer.
            EXPECT_EQ(value, nullptr);
        }
    }
    EXPECT_EQ(keys, "front left right back top bottom");

    // Reading is expected to resolve each side to the same image object that was written, checked
    // by pointer equality.
    ZelCubemap read = ZelCubemap_makeFromJson(js);
    ZelCubemap_retain(read);
    EXPECT_EQ(ZelCubemap_getFront(read), a);
    EXPECT_EQ(ZelCubemap_getLeft(read), b);
    EXPECT_EQ(ZelCubemap_getRight(read), a);
    EXPECT_EQ(ZelCubemap_getBack(read), nullptr);
    EXPECT_EQ(ZelCubemap_getTop(read), b);
    EXPECT_EQ(ZelCubemap_getBottom(read), a);
    json_object_put(js);
    ZelCubemap_release(original);
    EXPECT_EQ(ZelHeap_getReferenceCount(a), 4) << "the test's and three sides'";

    // Only "top": five NULL sides, shown as 0×0.
    json_object *topOnly = json_object_new_object();
    json_object_object_add(topOnly, "top", ZelImage_getJson(b));
    ZelCubemap top = ZelCubemap_makeFromJson(topOnly);
    ZelCubemap_retain(top);
    EXPECT_EQ(ZelTest_take(ZelCubemap_getSummary(top)),
              "<table><tr><th>Front</th><td>0×0</td></tr><tr><th>Left</th><td>0×0</td></tr><tr><th>Right</th>"
              "<td>0×0</td></tr><tr><th>Back</th><td>0×0</td></tr><tr><th>Top</th><td>3×5</td></tr><tr><th>Bottom"
              "</th><td>0×0</td></tr>");
    json_object_put(topOnly);
    ZelCubemap_release(top);

    // Always a cubemap, also from no JSON.
    ZelCubemap empty = ZelCubemap_makeFromJson(nullptr);
    ASSERT_NE(empty, nullptr);
    ZelCubemap_retain(empty);
    EXPECT_EQ(ZelCubemap_getFront(empty), nullptr);
    ZelCubemap_release(empty);

    ZelCubemap_release(read);
    ZelImage_release(a);
    ZelImage_release(b);
}
