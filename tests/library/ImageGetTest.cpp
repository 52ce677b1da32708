#include <FreeImage.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "framework/log/ZelRuntimeLog.h"
#include "library/ZelImageGet.h"
#include "tests/framework/gl/GlTest.h"
#include "type/ZelBase64.h"

namespace fs = std::filesystem;

namespace {

/// Image files written with FreeImage into a folder of their own.
class ImageGet : public GlTest
{
protected:
    void SetUp() override
    {
        GlTest::SetUp();
        char pattern[] = "/tmp/zelimagesXXXXXX";
        root = fs::canonical(mkdtemp(pattern));
    }
    void TearDown() override { fs::remove_all(root); }

    /// Saves a bitmap (rows given top row first, each `rowBytes` long) and answers its path.
    std::string save(const std::string &name, FREE_IMAGE_FORMAT format, FREE_IMAGE_TYPE type, int width, int height,
                     int bitsPerPixel, const std::vector<std::vector<uint8_t>> &rows)
    {
        FIBITMAP *bitmap = FreeImage_AllocateT(type, width, height, bitsPerPixel);
        if (bitsPerPixel == 8 && type == FIT_BITMAP)
        {
            RGBQUAD *palette = FreeImage_GetPalette(bitmap);
            for (int i = 0; i < 256; ++i)
                palette[i].rgbRed = palette[i].rgbGreen = palette[i].rgbBlue = BYTE(i);
        }
        for (int y = 0; y < height; ++y)
            memcpy(FreeImage_GetScanLine(bitmap, height - 1 - y), rows[size_t(y)].data(), rows[size_t(y)].size());
        std::string path = (root / name).string();
        EXPECT_TRUE(FreeImage_Save(format, bitmap, path.c_str(), 0)) << name;
        FreeImage_Unload(bitmap);
        return path;
    }

    std::string writeText(const std::string &name, const std::string &content)
    {
        std::string path = (root / name).string();
        std::ofstream(path, std::ios::binary) << content;
        return path;
    }

    fs::path root;
};

/// Loads an image and retains it; released by the caller.
ZelImage load(const std::string &url)
{
    ZelImage image = ZelImage_get(url.c_str());
    ZelImage_retain(image);
    return image;
}

std::vector<uint8_t> copyOf(ZelImage image, GLuint format, size_t bytes)
{
    const unsigned char *buffer = ZelImage_getBuffer(image, format);
    return buffer ? std::vector<uint8_t>(buffer, buffer + bytes) : std::vector<uint8_t>();
}

}  // namespace

TEST_F(ImageGet, PngWithAlphaLoadsPremultiplied)
{
    // Top row: half-transparent orange, clear white; bottom row: opaque blue, quarter-opaque grey (BGRA).
    std::string path = save("alpha.png", FIF_PNG, FIT_BITMAP, 2, 2, 32,
                            {{0, 128, 255, 128, 255, 255, 255, 0}, {255, 0, 0, 255, 200, 200, 200, 64}});
    ZelImage image = load(path);
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(image->glInternalFormat, GLuint(GL_RGBA));
    EXPECT_EQ(image->pixelsWide, 2u);
    EXPECT_EQ(image->scaleFactor, 1.f);
    // Read from the texture, bottom row first.
    std::vector<uint8_t> rgba = copyOf(image, GL_RGBA, 16);
    ASSERT_EQ(rgba.size(), 16u);
    std::vector<uint8_t> expected = {0, 0, 255, 255, 50, 50, 50, 64, 128, 64, 0, 128, 0, 0, 0, 0};
    for (size_t i = 0; i < 16; ++i)
        EXPECT_NEAR(rgba[i], expected[i], 1) << i;
    ZelImage_release(image);
}

TEST_F(ImageGet, OpaquePngLoadsAsBgrWithPaddedRows)
{
    std::string path = save("opaque.png", FIF_PNG, FIT_BITMAP, 3, 2, 24,
                            {{1, 2, 3, 4, 5, 6, 7, 8, 9}, {11, 12, 13, 14, 15, 16, 17, 18, 19}});
    ZelSetDebugEnabled(true);
    ZelLogCapture log;
    ZelImage image = load(path);
    ZelSetDebugEnabled(false);
    EXPECT_TRUE(log.contains("ImageFormat=13  ImageType=1  BPP=24  colorType=RGB  Profile=RGB(0)  EXIF_ColorSpace="))
        << (log.messages().empty() ? "" : log.messages()[0]);
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(image->glInternalFormat, GLuint(GL_RGB));
    EXPECT_EQ(copyOf(image, GL_BGR, 18), (std::vector<uint8_t>{11, 12, 13, 14, 15, 16, 17, 18, 19, 1, 2, 3, 4, 5, 6,
                                                               7, 8, 9}));
    ZelImage_release(image);
}

TEST_F(ImageGet, GreyImagesLoadAsIntensity)
{
    // 8 bits, 3 pixels wide: rows of 4 bytes in the bitmap.
    std::string path = save("grey.png", FIF_PNG, FIT_BITMAP, 3, 2, 8, {{10, 20, 30}, {40, 50, 60}});
    ZelImage image = load(path);
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(image->glInternalFormat, GLuint(GL_LUMINANCE8));
    EXPECT_EQ(copyOf(image, GL_LUMINANCE, 6), (std::vector<uint8_t>{40, 50, 60, 10, 20, 30}));
    ZelImage_release(image);

    // 16-bit grey TIFF: float intensity.
    uint16_t values[] = {0, 65535, 32768};
    std::vector<uint8_t> row(sizeof values);
    memcpy(row.data(), values, sizeof values);
    path = save("grey16.tiff", FIF_TIFF, FIT_UINT16, 3, 1, 16, {row});
    image = load(path);
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(image->glInternalFormat, GLuint(GL_LUMINANCE32F_ARB));
    EXPECT_EQ(ZelImage_getColorDepth(image), ZelImageColorDepth_32);
    const auto *bgra = reinterpret_cast<const float *>(ZelImage_getBuffer(image, GL_RGBA32F_ARB));
    ASSERT_NE(bgra, nullptr);
    EXPECT_FLOAT_EQ(bgra[2], 0.f);  // intensity reads back as red
    EXPECT_FLOAT_EQ(bgra[6], 1.f);
    EXPECT_NEAR(bgra[10], 0.5f, 1e-4);
    ZelImage_release(image);
}

TEST_F(ImageGet, DataUrlsLoadLikeFiles)
{
    std::string path = save("pattern@3x.png", FIF_PNG, FIT_BITMAP, 2, 1, 24, {{1, 2, 3, 4, 5, 6}});
    std::ifstream file(path, std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    std::string url = "data:image/png;base64," +
                      ZelTest_take(ZelBase64_encode(int64_t(bytes.size()),
                                                    reinterpret_cast<const unsigned char *>(bytes.data())));
    ZelImage fromFile = load(path), fromData = load(url);
    ASSERT_NE(fromFile, nullptr);
    ASSERT_NE(fromData, nullptr);
    EXPECT_EQ(fromFile->scaleFactor, 3.f);
    EXPECT_EQ(fromData->scaleFactor, 1.f);
    EXPECT_TRUE(ZelImage_areEqual(fromFile, fromData));
    ZelImage_release(fromFile);
    ZelImage_release(fromData);
}

TEST_F(ImageGet, FailuresAreLoggedWithTheUrl)
{
    std::string text = writeText("notes.png", "not an image at all");
    std::string png = save("whole.png", FIF_PNG, FIT_BITMAP, 4, 4, 24, std::vector<std::vector<uint8_t>>(4, std::vector<uint8_t>(12, 7)));
    std::ifstream file(png, std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    std::string truncated = writeText("truncated.png", bytes.substr(0, 40));

    struct Case
    {
        std::string url, message;
    } cases[] = {
        {text, "Error: '" + text + "': Couldn't determine image type."},
        {truncated, "Error: '" + truncated + "': Failed to read image."},
        {(root / "missing.png").string(), "Error: Could not read file"},
    };
    for (const Case &c : cases)
    {
        ZelLogCapture log;
        EXPECT_EQ(ZelImage_get(c.url.c_str()), nullptr) << c.url;
        EXPECT_TRUE(log.contains(c.message)) << c.url;
    }

    ZelLogCapture log;
    EXPECT_EQ(ZelImage_get(nullptr), nullptr);
    EXPECT_EQ(ZelImage_get(""), nullptr);
    EXPECT_TRUE(log.messages().empty());
}

TEST(ImageScaleFactor, ComesFromTheFileNameStem)
{
    struct Case
    {
        const char *url;
        float factor;
    } cases[] = {
        {"/pictures/dome@3x.jpg", 3},
        {"/pictures/dome@9x.tiff", 9},
        {"file:///pictures/dome%402x.png", 2},
        {"/pictures/dome@0x.png", 1},
        {"/pictures/dome@10x.png", 1},
        {"/pictures/dome@2X.png", 1},
        {"/pictures/dome@2x", 1},       // no extension
        {"/pictures@2x.d/dome", 1},     // the dot is the folder's
        {"/pictures/@2x.png", 2},
        {"/pictures/dome.png", 1},
        {"", 1},
    };
    for (const Case &c : cases)
        EXPECT_EQ(ZelImage_getScaleFactor(c.url), c.factor) << c.url;
}
