// The list of images: references on its elements, the image order and equality, the in-process
// and interprocess JSON forms.
#include <json-c/json.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "ZelTestSupport.h"
#include "floor/heap/ZelHeap.h"
#include "tests/framework/gl/GlTest.h"
#include "type/list/ZelList_ZelImage.h"

using ImageList = GlTest;

namespace {

/// A retained image of one grey level.
ZelImage makeImage(uint64_t width, uint64_t height, unsigned char level = 128)
{
    // The buffer holds width*height pixels of 4 bytes each, and memset writes `level` into every
    // byte, so all four channels, alpha included, equal it; 4x4 at 128 gives 64 bytes of 128.
    void *pixels = malloc(width * height * 4);
    memset(pixels, level, width * height * 4);
    ZelImage image =
        ZelImage_makeFromBuffer(pixels, GL_BGRA, width, height, ZelImageColorDepth_8, [](void *b) { free(b); });
    // The test owns this reference and gives it back with ZelImage_release; the lambda frees the
    // malloc'd buffer when the image calls it.
    ZelImage_retain(image);
    return image;
}

// Holds one reference on a list for a scope: it retains in the constructor and releases in the
// destructor, and copying is deleted so that release happens once. The conversion lets a HeldList
// be passed straight to the ZelList functions.
class HeldList
{
public:
    explicit HeldList(ZelList_ZelImage list) : list(list) { ZelList_ZelImage_retain(list); }
    HeldList(const HeldList &) = delete;
    HeldList &operator=(const HeldList &) = delete;
    ~HeldList() { ZelList_ZelImage_release(list); }
    operator ZelList_ZelImage() const { return list; }
    ZelList_ZelImage list;
};

// Walks the 1-based indices from 1 to the count inclusive and turns a NULL element into (0, 0), so
// a whole sorted order, nulls included, can be compared as one vector.
std::vector<std::pair<uint64_t, uint64_t>> sizes(ZelList_ZelImage list)
{
    std::vector<std::pair<uint64_t, uint64_t>> s;
    for (uint64_t i = 1; i <= ZelListGetCount_ZelImage(list); ++i)
    {
        ZelImage image = ZelListGetValue_ZelImage(list, i);
        s.push_back(image ? std::make_pair(image->pixelsWide, image->pixelsHigh) : std::make_pair(uint64_t(0), uint64_t(0)));
    }
    return s;
}

}  // namespace

TEST_F(ImageList, RemovingAnImageReleasesItAndTheListLendsWhatItGives)
{
    // Each image starts with the one reference from makeImage; appending gives the list its own,
    // as the release of b below relies on.
    ZelImage a = makeImage(4, 4), b = makeImage(8, 4), c = makeImage(2, 2);
    HeldList list(ZelListCreate_ZelImage());
    for (ZelImage image : {a, b, c})
        ZelListAppendValue_ZelImage(list, image);
    // Reads outside the range are clamped: index 0 gives the first element and index 8, past the
    // count of 3, gives the last.
    EXPECT_EQ(ZelListGetValue_ZelImage(list, 0), a);
    EXPECT_EQ(ZelListGetValue_ZelImage(list, 8), c);
    EXPECT_EQ(ZelListGetValue_ZelImage(nullptr, 1), nullptr);
    ZelListRemoveValue_ZelImage(list, 0);  // no element 0: nothing happens
    // Index 4 is past the three elements, and the count stays 3: unlike a read, a removal outside
    // the range is not clamped.
    ZelListRemoveValue_ZelImage(list, 4);
    EXPECT_EQ(ZelListGetCount_ZelImage(list), 3u);
    ZelImage_release(b);  // the list holds the last reference
    ZelListRemoveValue_ZelImage(list, 2);
    // b's last reference was the list's, so removing element 2 drops it from the heap.
    EXPECT_FALSE(ZelHeap_isRegistered(b));
    EXPECT_EQ(ZelListGetCount_ZelImage(list), 2u);
    ZelImage_release(a);
    ZelImage_release(c);
}

TEST_F(ImageList, SortsBySizeWithNullLastAndComparesByPixels)
{
    ZelImage wide = makeImage(200, 100), tall = makeImage(100, 300), small = makeImage(100, 200);
    HeldList list(ZelListCreate_ZelImage());
    for (ZelImage image : {wide, (ZelImage) nullptr, tall, small})
        ZelListAppendValue_ZelImage(list, image);
    ZelListSort_ZelImage(list);
    // Narrower images come first and, at equal width, shorter ones, with NULL last: 100x200,
    // 100x300, 200x100, NULL. This is not the order by area, which would put 100x300 last among
    // the images.
    EXPECT_EQ(sizes(list), (std::vector<std::pair<uint64_t, uint64_t>>{{100, 200}, {100, 300}, {200, 100}, {0, 0}}));

    // Different images of the same pixels are equal; duplicates keep the first.
    ZelImage grey = makeImage(4, 4, 90), sameGrey = makeImage(4, 4, 90), other = makeImage(4, 4, 200);
    HeldList one(ZelListCreate_ZelImage()), two(ZelListCreate_ZelImage());
    ZelListAppendValue_ZelImage(one, grey);
    ZelListAppendValue_ZelImage(two, sameGrey);
    // Equality compares pixels, not pointers: grey and sameGrey are separate images with the same
    // bytes.
    EXPECT_TRUE(ZelList_ZelImage_areEqual(one, two));
    ZelListAppendValue_ZelImage(one, sameGrey);
    ZelListAppendValue_ZelImage(one, other);
    // `one` now holds grey, sameGrey and other; sameGrey equals grey, so it is the one dropped.
    HeldList unique(ZelListRemoveDuplicates_ZelImage(one));
    ASSERT_EQ(ZelListGetCount_ZelImage(unique), 2u);
    EXPECT_EQ(ZelListGetValue_ZelImage(unique, 1), grey);
    EXPECT_EQ(ZelListGetValue_ZelImage(unique, 2), other);

    HeldList empty(ZelListCreate_ZelImage());
    // A NULL list differs from an empty one and sorts before it.
    EXPECT_FALSE(ZelList_ZelImage_areEqual(nullptr, empty));
    EXPECT_TRUE(ZelList_ZelImage_isLessThan(nullptr, empty));
    EXPECT_FALSE(ZelList_ZelImage_isLessThan(empty, nullptr));
    // An empty list gives NULL here, not a new empty list.
    EXPECT_EQ(ZelListRemoveDuplicates_ZelImage(empty), nullptr);
    for (ZelImage image : {wide, tall, small, grey, sameGrey, other})
        ZelImage_release(image);
}

TEST_F(ImageList, JsonFormsInProcessAndAcrossProcesses)
{
    // A NULL list: no in-process JSON, but an empty interprocess array.
    EXPECT_EQ(ZelList_ZelImage_getJson(nullptr), nullptr);
    EXPECT_EQ(ZelTest_take(ZelList_ZelImage_getString(nullptr)), "null");
    EXPECT_EQ(ZelTest_take(ZelList_ZelImage_getInterprocessString(nullptr)), "[]");

    ZelImage image = makeImage(4, 2);
    HeldList list(ZelListCreate_ZelImage());
    ZelListAppendValue_ZelImage(list, image);
    // A NULL element is kept as an element, so the count becomes 2.
    ZelListAppendValue_ZelImage(list, nullptr);
    std::string summary = ZelTest_take(ZelList_ZelImage_getSummary(list));
    EXPECT_NE(summary.find("List containing 2 items"), std::string::npos) << summary;
    EXPECT_NE(summary.find("<li>No image</li>"), std::string::npos) << summary;

    // In process: pointer forms that read back as the same images.
    std::string text = ZelTest_take(ZelList_ZelImage_getString(list));
    json_object *js = json_tokener_parse(text.c_str());
    {
        // The in-process form carries pointers, so element 1 reads back as the very same image.
        // The inner scope releases `read` before the JSON is put.
        HeldList read(ZelList_ZelImage_makeFromJson(js));
        ASSERT_EQ(ZelListGetCount_ZelImage(read), 2u);
        EXPECT_EQ(ZelListGetValue_ZelImage(read, 1), image);
        EXPECT_EQ(ZelListGetValue_ZelImage(read, 2), nullptr);
    }
    json_object_put(js);  // gives back the text's reference

    // Across processes: the interprocess form of each image, null for the NULL one.
    json_object *shared = ZelList_ZelImage_getInterprocessJson(list);
    // There is one entry per element, the NULL element's included.
    ASSERT_EQ(json_object_array_length(shared), 2u);
    json_object *first = json_object_array_get_idx(shared, 0), *size = nullptr;
    ASSERT_TRUE(json_object_object_get_ex(first, "pixelsWide", &size));
    EXPECT_EQ(json_object_get_int64(size), 4);
    EXPECT_TRUE(json_object_object_get_ex(first, "ioSurface", nullptr));
    // The NULL element is written as JSON null, which json_object_array_get_idx returns as NULL.
    EXPECT_EQ(json_object_array_get_idx(shared, 1), nullptr);
    // The receiver reads the shared copy back.
    ZelImage received = ZelImage_makeFromJson(first);
    ZelImage_retain(received);
    EXPECT_TRUE(ZelImage_areEqual(received, image));
    ZelImage_release(received);
    json_object_put(shared);
    ZelImage_release(image);
}
