// Image node classes: the shader image (source rewriting, uniforms over events, the warp
// shader as the application assembles it), rotation, saving in every format, fetching and
// output selection. GL work runs on the surfaceless platform.
#include <FreeImage.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "NodeTestSupport.h"
#include "ZelFileKindsTestSupport.h"
#include "ZelWarpShaderTestSupport.h"
#include "framework/gl/ZelGlShaderCache.h"
#include "floor/log/ZelRuntimeLog.h"
#include "node/zel.image/zel.image.h"
#include "node/zel.select/zel.select.h"
#include "tests/framework/gl/GlTest.h"

namespace {

using ZelImageSlot = ZelOutputSlot<ZelImage, ZelImage_retain, ZelImage_release>;
using ShaderImage = GlTest;
using RotateImage = GlTest;
using SaveImage = GlTest;
using FetchImage = GlTest;

/// A new 8-bit image from a colour per pixel, (r, g, b, a) bytes, rows from the bottom.
ZelImage makeImage(unsigned w, unsigned h, const std::function<std::array<uint8_t, 4>(unsigned, unsigned)> &rgbaAt)
{
    auto *bgra = static_cast<uint8_t *>(malloc(size_t(w) * h * 4));
    for (unsigned y = 0; y < h; ++y)
        for (unsigned x = 0; x < w; ++x)
        {
            std::array<uint8_t, 4> c = rgbaAt(x, y);
            uint8_t *p = bgra + (size_t(y) * w + x) * 4;
            p[0] = c[2], p[1] = c[1], p[2] = c[0], p[3] = c[3];
        }
    return ZelImage_makeFromBuffer(bgra, GL_BGRA, w, h, ZelImageColorDepth_8, [](void *b) { free(b); });
}

/// One pixel of an 8-bit copy as (r, g, b, a); rows from the bottom.
std::array<int, 4> rgbaAt(ZelImage image, uint64_t x, uint64_t y)
{
    const unsigned char *p = ZelImage_getBuffer(image, GL_BGRA) + (y * image->pixelsWide + x) * 4;
    return {p[2], p[1], p[0], p[3]};
}

/// One pixel of a float copy as (r, g, b, a).
std::array<float, 4> floatsAt(ZelImage image, uint64_t x, uint64_t y)
{
    auto *p = reinterpret_cast<const float *>(ZelImage_getBuffer(image, GL_RGBA32F_ARB)) +
              (y * image->pixelsWide + x) * 4;
    return {p[2], p[1], p[0], p[3]};
}

/// A shader-image node: its instance boxed and held as a composition holds it.
class ShaderNode
{
public:
    explicit ShaderNode(const char *source)
    {
        ZelText text = ZelText_make(source);
        ZelText_retain(text);
        instance = zel_image_make_shadertoy2__nodeInstanceInit(text);
        ZelRetain(instance);
        ZelText_release(text);
    }
    ~ShaderNode()
    {
        zel_image_make_shadertoy2__nodeInstanceFini(&instance);
        ZelRelease(instance);
    }

    /// One event; `source` (when given) arrives with an event at fragmentShader.
    ZelImage run(double time, ZelInteger width, ZelInteger height, ZelImageColorDepth depth = ZelImageColorDepth_32,
                 ZelImage channel0 = nullptr, ZelPoint2d mouse = {0, 0}, bool pressed = false,
                 const char *source = nullptr)
    {
        ZelText text = source ? ZelText_make(source) : nullptr;
        ZelText_retain(text);
        zel_image_make_shadertoy2__nodeInstanceEvent(&instance, text, text != nullptr, time, channel0, nullptr,
                                                     nullptr, nullptr, width, height, depth, mouse, pressed, false,
                                                     false, output.slot());
        output.settle();
        ZelText_release(text);
        return output.value;
    }

    zel_image_make_shadertoy2_Instance *instance;
    ZelImageSlot output;
};

/// Writes the uniforms into the first columns of the image, at full precision when rendered at 32 bits.
const char *const probeShader = R"(
precision highp float;
void mainImage(out vec4 fragColor, in vec2 fragCoord)
{
    int column = int(fragCoord.x);
    if (column == 0) fragColor = vec4(iTime, iTimeDelta, float(iFrame), iFrameRate);
    else if (column == 1) fragColor = iMouse;
    else if (column == 2) fragColor = vec4(iResolution, iChannelTime[0]);
    else if (column == 3) fragColor = vec4(iChannelResolution[0], 0.0);
    else if (column == 4) fragColor = iDate;
    else fragColor = texture(iChannel0, vec2(0.5));
}
)";

}  // namespace

TEST(ShaderImageSource, RewritesTheDialectOnly)
{
    struct Case
    {
        const char *source, *rewritten;
    } cases[] = {
        {"precision highp float;\nvoid f();", "\nvoid f();"},
        {"highp float;x", "x"},
        {"precision mediump   int ;", ""},
        {"uniform mediump vec3 c;", "uniform  vec3 c;"},
        {"lowp sampler2D s; highp vec4 v;", " sampler2D s;  vec4 v;"},
        {"mediump mat3 m;", "mediump mat3 m;"},  // only the listed types lose it
        {" uint n; (uint)\nuint\n", " int n; (int)\nint\n"},
        {"uint n;", "uint n;"},  // nothing before it
        {"muint1 = 2;", "muint1 = 2;"},
        {"x = uint2(1);", "x = int2(1);"},  // what follows only has to be no lower-case letter
        {"x = ivec2(uint(3));", "x = ivec2(int(3));"},
        {"void mainImage(out vec4 fragColor, vec2 fragCoord)", "void mainImage(inout vec4 fragColor, vec2 fragCoord)"},
        {"void  mainImage (\n out\tvec4 c, in vec2 p) {}\nvoid mainImage(out vec4 d, vec2 q);",
         "void  mainImage (\n inout\tvec4 c, in vec2 p) {}\nvoid mainImage(inout vec4 d, vec2 q);"},
        {"void mainImage(inout vec4 c, vec2 p)", "void mainImage(inout vec4 c, vec2 p)"},
        {"void mainimage(out vec4 c)", "void mainimage(out vec4 c)"},  // case matters
    };
    for (const Case &c : cases)
    {
        std::string text = c.source;
        ASSERT_TRUE(ZelShadertoy_rewriteSource(text));
        EXPECT_EQ(text, c.rewritten) << c.source;
    }
}

TEST(ShaderImageSource, PixelCoordinatesFromZelCoordinates)
{
    ZelPoint2d size{640, 480};
    struct Case
    {
        ZelPoint2d zel, pixels;
    } cases[] = {{{0, 0}, {320, 240}}, {{-1, -0.75f}, {0, 0}}, {{1, 0.75f}, {640, 480}}, {{0.5f, 0}, {480, 240}}};
    for (const Case &c : cases)
    {
        ZelPoint2d p = ZelShadertoy_convertToPixelCoordinate(c.zel, size);
        EXPECT_FLOAT_EQ(p.x, c.pixels.x);
        EXPECT_FLOAT_EQ(p.y, c.pixels.y);
    }
}

TEST_F(ShaderImage, UniformsFollowTheEvents)
{
    ShaderNode node(probeShader);
    ZelImage image = node.run(3.5, 8, 2);
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(image->pixelsWide, 8u);
    EXPECT_EQ(image->pixelsHigh, 2u);
    EXPECT_EQ(ZelImage_getColorDepth(image), ZelImageColorDepth_32);
    // The first event's delta is its time, measured from 0.
    auto times = floatsAt(image, 0, 0);
    EXPECT_FLOAT_EQ(times[0], 3.5f);
    EXPECT_FLOAT_EQ(times[1], 3.5f);
    EXPECT_FLOAT_EQ(times[2], 0);
    EXPECT_FLOAT_EQ(times[3], 1 / 3.5f);
    auto resolution = floatsAt(image, 2, 0);
    EXPECT_FLOAT_EQ(resolution[0], 8);
    EXPECT_FLOAT_EQ(resolution[1], 2);
    EXPECT_FLOAT_EQ(resolution[2], 1);
    // Year, month, day and seconds since midnight of the local date.
    auto date = floatsAt(image, 4, 0);
    EXPECT_GE(date[0], 2024);
    EXPECT_GE(date[1], 1);
    EXPECT_LE(date[1], 12);
    EXPECT_GE(date[2], 1);
    EXPECT_LE(date[2], 31);
    EXPECT_GE(date[3], 0);
    EXPECT_LT(date[3], 86401);

    // The same time again: no time passed, an infinite frame rate, and the frame counts on.
    image = node.run(3.5, 8, 2);
    times = floatsAt(image, 0, 0);
    EXPECT_FLOAT_EQ(times[1], 0);
    EXPECT_FLOAT_EQ(times[2], 1);
    EXPECT_TRUE(std::isinf(times[3]));
    image = node.run(4, 8, 2);
    times = floatsAt(image, 0, 0);
    EXPECT_FLOAT_EQ(times[1], 0.5f);
    EXPECT_FLOAT_EQ(times[2], 2);
}

TEST_F(ShaderImage, MousePressesAndReleases)
{
    ShaderNode node(probeShader);
    auto mouse = [&](ZelPoint2d at, bool pressed) {
        return floatsAt(node.run(1, 640, 480, ZelImageColorDepth_32, nullptr, at, pressed), 1, 0);
    };
    // Not pressed yet: the pointer position is still the initial (0, 0).
    EXPECT_EQ(mouse({0.5f, 0.5f}, false), (std::array<float, 4>{0, 0, -420, -285}));
    EXPECT_EQ(mouse({0, 0}, true), (std::array<float, 4>{320, 240, 320, 240}));
    // Dragging moves the pointer position; the press start stays.
    EXPECT_EQ(mouse({0.5f, 0}, true), (std::array<float, 4>{480, 240, 320, 240}));
    // Released: the last pointer position stays, the press start is gone.
    EXPECT_EQ(mouse({-1, -0.75f}, false), (std::array<float, 4>{480, 240, -420, -285}));
    EXPECT_FALSE(node.instance->wasPressed);
    // A new press starts anew where it happens.
    EXPECT_EQ(mouse({-1, -0.75f}, true), (std::array<float, 4>{0, 0, 0, 0}));
}

TEST_F(ShaderImage, ChannelsStayUntilReplaced)
{
    ShaderNode node(probeShader);
    ZelImage red = makeImage(4, 2, [](unsigned, unsigned) { return std::array<uint8_t, 4>{255, 0, 0, 255}; });
    ZelImage_retain(red);
    ZelImage image = node.run(2, 8, 1, ZelImageColorDepth_32, red);
    EXPECT_EQ(floatsAt(image, 5, 0), (std::array<float, 4>{1, 0, 0, 1}));
    EXPECT_EQ(floatsAt(image, 3, 0), (std::array<float, 4>{4, 2, 1, 0}));
    EXPECT_FLOAT_EQ(floatsAt(image, 2, 0)[3], 2);  // the channel's time

    // No image at the channel: the earlier one is still drawn.
    image = node.run(3, 8, 1, ZelImageColorDepth_32, nullptr);
    EXPECT_EQ(ZelShader_getUniform_ZelImage(node.instance->shader, "iChannel0"), red);
    EXPECT_EQ(floatsAt(image, 5, 0), (std::array<float, 4>{1, 0, 0, 1}));
    EXPECT_FLOAT_EQ(floatsAt(image, 2, 0)[3], 2);
    ZelImage_release(red);
}

TEST_F(ShaderImage, RecompilesOnlyANewSource)
{
    ShaderNode node("void mainImage(out vec4 c, vec2 p) { c = vec4(1.0, 0.0, 0.0, 1.0); }");
    node.run(0, 4, 4);
    // Held here, so a new shader cannot take its address.
    ZelShader first = node.instance->shader;
    ZelShader_retain(first);
    EXPECT_EQ(rgbaAt(node.run(1, 4, 4, ZelImageColorDepth_8), 0, 0), (std::array<int, 4>{255, 0, 0, 255}));
    EXPECT_EQ(node.instance->shader, first);

    // A source arriving with an event is built anew, even when it is the same text.
    const char *green = "void mainImage(out vec4 c, vec2 p) { c = vec4(0.0, 1.0, 0.0, 1.0); }";
    ZelImage image = node.run(2, 4, 4, ZelImageColorDepth_8, nullptr, {0, 0}, false, green);
    EXPECT_NE(node.instance->shader, first);
    EXPECT_EQ(rgbaAt(image, 3, 3), (std::array<int, 4>{0, 255, 0, 255}));
    ZelShader second = node.instance->shader;
    ZelShader_retain(second);
    node.run(3, 4, 4, ZelImageColorDepth_8, nullptr, {0, 0}, false, green);
    EXPECT_NE(node.instance->shader, second);
    ZelShader_release(first);
    ZelShader_release(second);
}

TEST_F(ShaderImage, SizesThatMakeNoImage)
{
    ShaderNode node(probeShader);
    ZelLogCapture log;
    EXPECT_EQ(node.run(0, 0, 480), nullptr);
    EXPECT_EQ(node.run(0, 640, 0), nullptr);
    EXPECT_TRUE(log.messages().empty());
    // A negative size would be a huge unsigned one: refused with a message.
    EXPECT_EQ(node.run(0, -640, 480), nullptr);
    EXPECT_TRUE(log.contains("Error: Couldn't make an image of -640 x 480 pixels."));
    EXPECT_EQ(node.run(0, 4, int64_t(1) << 32), nullptr);
    EXPECT_NE(node.run(0, 4, 4), nullptr);
}

TEST_F(ShaderImage, ASourceThatDoesNotCompileIsReportedWithItsLine)
{
    ZelLogCapture log;
    ShaderNode node("void mainImage(out vec4 c, vec2 p)\n{\n    c = undefinedColour;\n}\n");
    // The image renderer draws nothing without a program, and makes no image.
    EXPECT_EQ(node.run(0, 6, 4, ZelImageColorDepth_8), nullptr);
    // The line is the source's own, counted in the text the node compiles: three include lines
    // and the line directive come first.
    EXPECT_TRUE(log.contains("line 7")) << testing::PrintToString(log.messages());
    EXPECT_TRUE(log.contains("undefinedColour"));
}

TEST_F(ShaderImage, WarpShaderSamplesThePatternThroughTheMirror)
{
    const unsigned n = 64;
    ZelImage pattern = ZelWarpShader_coordinatePattern(n);

    // The projector at the origin along +x, the mirror at (1, 0, -0.2) of radius 0.3, a dome of
    // radius 5; an odd size puts a pixel centre on the image's centre.
    ZelWarpShaderParameters parameters;
    std::string source = ZelWarpShader_source(parameters);
    ShaderNode node(source.c_str());
    ZelImage image = node.run(0, 641, 481, ZelImageColorDepth_32, pattern);
    ASSERT_NE(image, nullptr);
    auto centre = floatsAt(image, 320, 240);
    EXPECT_NEAR(centre[0], 0.5000f, 0.001f);
    EXPECT_NEAR(centre[1], 0.5139f, 0.001f);
    EXPECT_FLOAT_EQ(centre[3], 1);
    // The corners miss the mirror: opaque black.
    for (auto [x, y] : {std::pair{0, 0}, {640, 0}, {0, 480}, {640, 480}})
        EXPECT_EQ(floatsAt(image, x, y), (std::array<float, 4>{0, 0, 0, 1})) << x << ", " << y;

    // Back fade 1 darkens the dome's rear edge, towards +x.
    parameters.backfade = 1;
    source = ZelWarpShader_source(parameters);
    ZelImage faded = node.run(0, 641, 481, ZelImageColorDepth_32, pattern, {0, 0}, false, source.c_str());
    auto fadedCentre = floatsAt(faded, 320, 240);
    EXPECT_NEAR(fadedCentre[1], 0.5139f, 0.001f);  // x = 0.22 is far from the fade
    ZelImage_release(pattern);
}

namespace {

/// The process's resident memory in MiB, from /proc.
double residentMiB()
{
    long size = 0, resident = 0;
    std::ifstream("/proc/self/statm") >> size >> resident;
    return double(resident) * double(sysconf(_SC_PAGESIZE)) / (1 << 20);
}

}  // namespace

TEST_F(ShaderImage, ManyParameterStepsKeepMemoryFlat)
{
    // Each step is a new source, as each parameter value is in the application: what the steps
    // before compiled and linked is given back, but for a few recent programs.
    const unsigned n = 64;
    ZelImage pattern = ZelWarpShader_coordinatePattern(n);
    ZelWarpShaderParameters parameters;
    ShaderNode node(ZelWarpShader_source(parameters).c_str());
    auto step = [&](int i) {
        parameters.projectorX = -0.5 + 0.001 * i;
        std::string source = ZelWarpShader_source(parameters);
        ASSERT_NE(node.run(0, 320, 240, ZelImageColorDepth_8, pattern, {0, 0}, false, source.c_str()), nullptr);
    };
    const int warmUp = 30, steps = 230;
    for (int i = 0; i < warmUp; ++i)
        step(i);
    const double before = residentMiB();
    const size_t cachedBefore = ZelGlShaderCache_getCount();
    for (int i = warmUp; i < steps && !HasFailure(); ++i)
        step(i);
    const double after = residentMiB();
#ifndef ZEL_TEST_SANITIZED_ALLOCATOR
    EXPECT_LT(after - before, 40) << before << " MiB after " << warmUp << " steps, " << after << " MiB after " << steps;
#else
    (void)after;  // the sanitizer's quarantine keeps what was freed: only the cache's count tells
#endif
    EXPECT_LE(ZelGlShaderCache_getCount(), cachedBefore + 2);
    ZelImage_release(pattern);
}

// Rotation.

namespace {

/// A rotation node, held as a composition holds it.
class RotateNode
{
public:
    RotateNode()
    {
        instance = zel_image_rotate__nodeInstanceInit();
        ZelRetain(instance);
    }
    ~RotateNode()
    {
        zel_image_rotate__nodeInstanceFini(&instance);
        ZelRelease(instance);
    }
    ZelImage run(ZelImage image, double rotation, bool expand)
    {
        zel_image_rotate__nodeInstanceEvent(&instance, image, rotation, expand, output.slot());
        output.settle();
        return output.value;
    }

    zel_image_rotate_Context *instance;
    ZelImageSlot output;
};

const std::array<uint8_t, 4> red{255, 0, 0, 255}, green{0, 255, 0, 255}, blue{0, 0, 255, 255},
    white{255, 255, 255, 255};

/// Quadrants: red bottom left, green bottom right, blue top left, white top right.
ZelImage quadrants(unsigned w, unsigned h)
{
    return makeImage(w, h, [w, h](unsigned x, unsigned y) {
        bool right = x >= w / 2, top = y >= h / 2;
        return top ? (right ? white : blue) : (right ? green : red);
    });
}

std::array<int, 4> bytes(const std::array<uint8_t, 4> &c)
{
    return {c[0], c[1], c[2], c[3]};
}

}  // namespace

TEST_F(RotateImage, ExpandedBoundsHoldTheWholeImage)
{
    struct Case
    {
        unsigned w, h;
        double rotation;
        uint64_t rotatedWidth, rotatedHeight;
    } cases[] = {
        {200, 100, 90, 100, 200}, {200, 100, 30, 223, 186}, {200, 100, 180, 200, 100},
        {100, 100, 45, 141, 141}, {1920, 1080, 0.25, 1924, 1088}, {200, 100, -90, 100, 200},
    };
    RotateNode node;
    for (const Case &c : cases)
    {
        ZelImage image = quadrants(c.w, c.h);
        ZelImage_retain(image);
        ZelImage rotated = node.run(image, c.rotation, true);
        ASSERT_NE(rotated, nullptr);
        EXPECT_EQ(rotated->pixelsWide, c.rotatedWidth) << c.w << "x" << c.h << " by " << c.rotation;
        EXPECT_EQ(rotated->pixelsHigh, c.rotatedHeight) << c.w << "x" << c.h << " by " << c.rotation;
        ZelImage_release(image);
    }
}

TEST_F(RotateImage, TurnsCounterClockwiseAtNativeSize)
{
    RotateNode node;
    ZelImage image = quadrants(200, 100);
    ZelImage_retain(image);
    ZelImage rotated = node.run(image, 90, true);
    ASSERT_NE(rotated, nullptr);
    EXPECT_EQ(rgbaAt(rotated, 75, 150), bytes(green));
    EXPECT_EQ(rgbaAt(rotated, 75, 50), bytes(red));
    EXPECT_EQ(rgbaAt(rotated, 25, 50), bytes(blue));
    EXPECT_EQ(rgbaAt(rotated, 25, 150), bytes(white));
    EXPECT_EQ(rgbaAt(rotated, 2, 2), bytes(blue));  // filled to the edges
    EXPECT_EQ(rgbaAt(rotated, 97, 197), bytes(green));
    ZelImage_release(image);

    // A taller image keeps its native size too: a 10-pixel band at its left edge turns into a
    // 10-pixel band along the bottom.
    ZelImage tall = makeImage(100, 200, [](unsigned x, unsigned) { return x < 10 ? red : blue; });
    ZelImage_retain(tall);
    rotated = node.run(tall, 90, true);
    ASSERT_NE(rotated, nullptr);
    EXPECT_EQ(rotated->pixelsWide, 200u);
    EXPECT_EQ(rgbaAt(rotated, 100, 5), bytes(red));
    EXPECT_EQ(rgbaAt(rotated, 100, 15), bytes(blue));
    EXPECT_EQ(rgbaAt(rotated, 100, 95), bytes(blue));
    ZelImage_release(tall);
}

TEST_F(RotateImage, WithinItsOwnSize)
{
    RotateNode node;
    ZelImage image = quadrants(64, 32);
    ZelImage_retain(image);
    image->scaleFactor = 2;

    // Unturned: the same image, depth and scale factor.
    ZelImage same = node.run(image, 0, false);
    ASSERT_NE(same, nullptr);
    EXPECT_EQ(same->pixelsWide, 64u);
    EXPECT_EQ(same->pixelsHigh, 32u);
    EXPECT_EQ(ZelImage_getColorDepth(same), ZelImageColorDepth_8);
    EXPECT_EQ(same->scaleFactor, 2);
    EXPECT_TRUE(ZelImage_areEqualWithinTolerance(same, image, 2));

    // Turned by 45 degrees: the size stays, the uncovered corners are transparent.
    ZelImage turned = node.run(image, 45, false);
    ASSERT_NE(turned, nullptr);
    EXPECT_EQ(turned->pixelsWide, 64u);
    EXPECT_EQ(rgbaAt(turned, 0, 0)[3], 0);
    EXPECT_EQ(rgbaAt(turned, 63, 31)[3], 0);
    EXPECT_EQ(rgbaAt(turned, 32, 16)[3], 255);

    EXPECT_EQ(node.run(nullptr, 45, true), nullptr);
    ZelImage_release(image);
}

// Saving.

namespace {

/// A fresh folder, removed with what it holds.
class Folder
{
public:
    Folder()
    {
        char name[] = "/tmp/zel-image-save.XXXXXX";
        path = mkdtemp(name);
    }
    ~Folder() { std::system(("rm -rf '" + path + "'").c_str()); }
    std::string operator/(const std::string &name) const { return path + "/" + name; }
    std::vector<std::string> names() const
    {
        std::vector<std::string> all;
        if (DIR *dir = opendir(path.c_str()))
        {
            while (dirent *entry = readdir(dir))
                if (strcmp(entry->d_name, ".") && strcmp(entry->d_name, ".."))
                    all.push_back(entry->d_name);
            closedir(dir);
        }
        std::sort(all.begin(), all.end());
        return all;
    }
    std::string path;
};

void save(const std::string &url, ZelImage image, bool overwrite, ZelImageFormat format, bool event = true)
{
    ZelText text = ZelText_make(url.c_str());
    ZelText_retain(text);
    bool done = false;
    zel_image_save__nodeEvent(text, image, event, overwrite, format, &done);
    EXPECT_FALSE(done);  // left for the event rule
    ZelText_release(text);
}

/// A bitmap FreeImage reads back from the file (unload it), or NULL.
FIBITMAP *load(const std::string &path)
{
    FREE_IMAGE_FORMAT format = FreeImage_GetFileType(path.c_str(), 0);
    return format == FIF_UNKNOWN ? nullptr : FreeImage_Load(format, path.c_str(), 0);
}

std::array<int, 4> bitmapRgba(FIBITMAP *bitmap, unsigned x, unsigned y)
{
    FIBITMAP *rgba = FreeImage_ConvertTo32Bits(bitmap);
    const BYTE *p = FreeImage_GetScanLine(rgba, int(y)) + x * 4;
    std::array<int, 4> c{p[FI_RGBA_RED], p[FI_RGBA_GREEN], p[FI_RGBA_BLUE], p[FI_RGBA_ALPHA]};
    FreeImage_Unload(rgba);
    return c;
}

std::string contentOf(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

}  // namespace

TEST_F(SaveImage, NamesGetTheFormatsExtension)
{
    Folder folder;
    ZelImage image = makeImage(2, 2, [](unsigned, unsigned) { return red; });
    ZelImage_retain(image);
    save(folder / "out", image, true, ZelImageFormat_Png);
    save(folder / "out.JPG", image, true, ZelImageFormat_Jpeg);
    save(folder / "out.jpg", image, true, ZelImageFormat_Png);
    save(folder / "tiff.tif", image, true, ZelImageFormat_Tiff);
    save(folder / "other", image, true, ZelImageFormat(42));  // outside the table: PNG
    // No event at the image, no image, no URL: nothing.
    save(folder / "noEvent", image, true, ZelImageFormat_Png, false);
    save(folder / "noImage", nullptr, true, ZelImageFormat_Png);
    save("", image, true, ZelImageFormat_Png);
    EXPECT_EQ(folder.names(),
              (std::vector<std::string>{"other.png", "out.JPG", "out.jpg.png", "out.png", "tiff.tif"}));
    FIBITMAP *jpeg = load(folder / "out.JPG");
    ASSERT_NE(jpeg, nullptr);
    EXPECT_EQ(FreeImage_GetFileType((folder / "out.JPG").c_str(), 0), FIF_JPEG);
    FreeImage_Unload(jpeg);
    ZelImage_release(image);
}

TEST_F(SaveImage, StraightAlphaForPngPremultipliedForJpeg)
{
    Folder folder;
    // (64, 64, 64) at alpha 128, premultiplied; then a fully transparent pixel that still adds
    // light (its straight colour would be a division by 0).
    ZelImage image = makeImage(2, 1, [](unsigned x, unsigned) {
        return x == 0 ? std::array<uint8_t, 4>{64, 64, 64, 128} : std::array<uint8_t, 4>{10, 20, 30, 0};
    });
    ZelImage_retain(image);
    save(folder / "warped_01", image, true, ZelImageFormat_Png);
    FIBITMAP *png = load(folder / "warped_01.png");
    ASSERT_NE(png, nullptr);
    EXPECT_EQ(FreeImage_GetBPP(png), 32u);  // 8-bit RGBA
    EXPECT_EQ(bitmapRgba(png, 0, 0), (std::array<int, 4>{127, 127, 127, 128}));
    EXPECT_EQ(bitmapRgba(png, 1, 0), (std::array<int, 4>{0, 0, 0, 0}));
    FreeImage_Unload(png);

    save(folder / "premultiplied", image, true, ZelImageFormat_Jpeg);
    FIBITMAP *jpeg = load(folder / "premultiplied.jpg");
    ASSERT_NE(jpeg, nullptr);
    EXPECT_NEAR(bitmapRgba(jpeg, 0, 0)[0], 64, 24);
    FreeImage_Unload(jpeg);

    // In a GIF the transparent pixel takes the transparent index.
    save(folder / "palette", image, true, ZelImageFormat_Gif);
    FIBITMAP *gif = load(folder / "palette.gif");
    ASSERT_NE(gif, nullptr);
    EXPECT_EQ(FreeImage_GetTransparentIndex(gif), 255);
    BYTE index = 0;
    ASSERT_TRUE(FreeImage_GetPixelIndex(gif, 1, 0, &index));
    EXPECT_EQ(index, 255);
    ASSERT_TRUE(FreeImage_GetPixelIndex(gif, 0, 0, &index));
    EXPECT_NE(index, 255);
    FreeImage_Unload(gif);
    ZelImage_release(image);
}

TEST_F(SaveImage, EveryFormatReadsBack)
{
    Folder folder;
    ZelImage image = makeImage(8, 8, [](unsigned, unsigned) { return std::array<uint8_t, 4>{200, 120, 40, 255}; });
    ZelImage_retain(image);
    struct Case
    {
        ZelImageFormat format;
        const char *name;
        FREE_IMAGE_TYPE type;
        int tolerance;
    } cases[] = {
        {ZelImageFormat_Png, "a.png", FIT_BITMAP, 0},    {ZelImageFormat_Jpeg, "a.jpg", FIT_BITMAP, 6},
        {ZelImageFormat_Tiff, "a.tif", FIT_BITMAP, 0},   {ZelImageFormat_Bmp, "a.bmp", FIT_BITMAP, 0},
        {ZelImageFormat_Hdr, "a.hdr", FIT_RGBF, 2},      {ZelImageFormat_Exr, "a.exr", FIT_RGBF, 1},
        {ZelImageFormat_Gif, "a.gif", FIT_BITMAP, 2},    {ZelImageFormat_Targa, "a.tga", FIT_BITMAP, 0},
        {ZelImageFormat_Webp, "a.webp", FIT_BITMAP, 6},
    };
    for (const Case &c : cases)
    {
        SCOPED_TRACE(c.name);
        save(folder / "a", image, true, c.format);
        FIBITMAP *bitmap = load(folder / c.name);
        ASSERT_NE(bitmap, nullptr);
        EXPECT_EQ(FreeImage_GetImageType(bitmap), c.type);
        EXPECT_EQ(FreeImage_GetWidth(bitmap), 8u);
        if (c.type == FIT_RGBF)
        {
            const FIRGBF *p = reinterpret_cast<const FIRGBF *>(FreeImage_GetScanLine(bitmap, 3)) + 3;
            EXPECT_NEAR(p->red * 255, 200, c.tolerance);
            EXPECT_NEAR(p->blue * 255, 40, c.tolerance);
        }
        else
        {
            auto rgba = bitmapRgba(bitmap, 3, 3);
            EXPECT_NEAR(rgba[0], 200, c.tolerance);
            EXPECT_NEAR(rgba[1], 120, c.tolerance);
            EXPECT_NEAR(rgba[2], 40, c.tolerance);
        }
        FreeImage_Unload(bitmap);
    }
    ZelImage_release(image);
}

TEST_F(SaveImage, DeeperImagesKeepTheirDepth)
{
    Folder folder;
    ShaderNode node("void mainImage(out vec4 c, vec2 p) { c = vec4(0.1, 0.2, 0.3, 0.5); }");
    // 16 bits per channel: a 16-bit RGBA PNG, unpremultiplied.
    save(folder / "half", node.run(0, 4, 4, ZelImageColorDepth_16), true, ZelImageFormat_Png);
    FIBITMAP *png = load(folder / "half.png");
    ASSERT_NE(png, nullptr);
    ASSERT_EQ(FreeImage_GetImageType(png), FIT_RGBA16);
    const FIRGBA16 *p16 = reinterpret_cast<const FIRGBA16 *>(FreeImage_GetScanLine(png, 0));
    EXPECT_NEAR(p16->red, 0.2 * 65535, 80);
    EXPECT_NEAR(p16->blue, 0.6 * 65535, 80);
    EXPECT_NEAR(p16->alpha, 0.5 * 65535, 80);
    FreeImage_Unload(png);

    // 32 bits: floats for EXR, kept premultiplied.
    save(folder / "float", node.run(0, 4, 4, ZelImageColorDepth_32), true, ZelImageFormat_Exr);
    FIBITMAP *exr = load(folder / "float.exr");
    ASSERT_NE(exr, nullptr);
    ASSERT_EQ(FreeImage_GetImageType(exr), FIT_RGBF);
    EXPECT_NEAR(reinterpret_cast<const FIRGBF *>(FreeImage_GetScanLine(exr, 0))->green, 0.2, 0.002);
    FreeImage_Unload(exr);
}

TEST_F(SaveImage, ReplacesOnlyWhenToldAndNeverLeavesAPartialFile)
{
    Folder folder;
    ZelImage image = makeImage(2, 2, [](unsigned, unsigned) { return blue; });
    ZelImage_retain(image);
    std::string target = folder / "warped_01.png";
    std::ofstream(target) << "old";

    save(target, image, false, ZelImageFormat_Png);
    EXPECT_EQ(contentOf(target), "old");
    save(target, image, true, ZelImageFormat_Png);
    EXPECT_EQ(contentOf(target).substr(1, 3), "PNG");
    // Only the file itself: nothing hidden is left beside it.
    EXPECT_EQ(folder.names(), (std::vector<std::string>{"warped_01.png"}));

    // Failures name the path and the reason.
    ZelLogCapture log;
    mkdir((folder / "taken.png").c_str(), 0755);
    save(folder / "taken.png", image, true, ZelImageFormat_Png);
    EXPECT_TRUE(log.contains("Error: Couldn't save image to \"" + (folder / "taken.png") +
                             "\": It is not a regular file."));
    save(folder / "missing/out.png", image, true, ZelImageFormat_Png);
    EXPECT_TRUE(log.contains("Error: Couldn't save image to \"" + (folder / "missing/out.png") +
                             "\": No such file or directory"));
    EXPECT_EQ(folder.names(), (std::vector<std::string>{"taken.png", "warped_01.png"}));
    ZelImage_release(image);
}

TEST_F(SaveImage, ReplacesOnlyARegularFileTheUserMayWriteAndSaysWhyNot)
{
    Folder folder;
    ASSERT_TRUE(ZelFileKinds::make(folder.path, ".png"));
    ZelImage image = makeImage(2, 2, [](unsigned, unsigned) { return blue; });
    ZelImage_retain(image);
    struct Case
    {
        const char *name;
        std::string reason;
        std::string logged;  // the path the message names, where normalising resolved a link
    } cases[] = {
        {"fifo.png", "It is not a regular file."},
        {"link-to-fifo.png", "It is not a regular file.", folder / "fifo.png"},
        {"zero.png", "It is not a regular file.", "/dev/zero"},
        {"folder.png", "It is not a regular file."},
        {"loop.png", "Too many levels of symbolic links"},
        {"mode000.png", "Permission denied"},
        {"mode0444.png", "Permission denied"},
    };
    struct stat before;
    ASSERT_EQ(stat((folder / "mode0444.png").c_str(), &before), 0);
    for (const Case &c : cases)
    {
        // Refused before any pixel is read: the child process touches no GL.
        std::string path = folder / c.name;
        std::optional<std::string> said = ZelTest_asUnprivileged([&] {
            ZelLogCapture log;
            save(path, image, true, ZelImageFormat_Png);
            std::vector<std::string> lines = log.messages();
            return lines.size() == 1 ? lines[0] : testing::PrintToString(lines);
        });
        EXPECT_EQ(said, "Error: Couldn't save image to \"" + (c.logged.empty() ? path : c.logged) + "\": " + c.reason)
            << c.name;
    }
    struct stat after;
    ASSERT_EQ(stat((folder / "mode0444.png").c_str(), &after), 0);
    EXPECT_EQ(after.st_ino, before.st_ino);
    EXPECT_EQ(contentOf(folder / "mode0444.png"), ZelFileKinds::content);
    EXPECT_EQ(contentOf(folder / "mode000.png"), ZelFileKinds::content);

    // A sparse file is a regular file like any other: replaced.
    save(folder / "sparse.png", image, true, ZelImageFormat_Png);
    EXPECT_EQ(contentOf(folder / "sparse.png").substr(1, 3), "PNG");
    ZelImage_release(image);
}

TEST_F(SaveImage, DebugLinesNameTheFormats)
{
    Folder folder;
    ZelImage image = makeImage(1, 1, [](unsigned, unsigned) { return white; });
    ZelImage_retain(image);
    ZelLogCapture log;
    ZelSetDebugEnabled(true);
    save(folder / "debug", image, true, ZelImageFormat_Png);
    ZelSetDebugEnabled(false);
    EXPECT_TRUE(log.contains("Input format : GL_RGBA (depth = 8bpc)")) << testing::PrintToString(log.messages());
    EXPECT_TRUE(log.contains("Output format: RGBA 8bpc integer (unpremultiplied)"));
    ZelImage_release(image);
}

// Fetching and selecting.

TEST_F(FetchImage, FromAFileOrNothing)
{
    Folder folder;
    ZelImage image = makeImage(3, 2, [](unsigned, unsigned) { return green; });
    ZelImage_retain(image);
    save(folder / "pattern", image, true, ZelImageFormat_Png);
    ZelImage_release(image);

    ZelImageSlot fetched;
    ZelLogCapture log;
    zel_image_fetch__nodeEvent(nullptr, fetched.slot());
    fetched.settle();
    EXPECT_EQ(fetched.value, nullptr);
    zel_image_fetch__nodeEvent("", fetched.slot());
    fetched.settle();
    EXPECT_EQ(fetched.value, nullptr);
    EXPECT_TRUE(log.messages().empty());

    std::string path = folder / "pattern.png";
    ZelText url = ZelText_make(path.c_str());
    ZelText_retain(url);
    zel_image_fetch__nodeEvent(url, fetched.slot());
    fetched.settle();
    ASSERT_NE(fetched.value, nullptr);
    EXPECT_EQ(fetched.value->pixelsWide, 3u);
    EXPECT_EQ(rgbaAt(fetched.value, 2, 1), bytes(green));
    ZelText_release(url);

    std::string missing = folder / "missing.png";
    url = ZelText_make(missing.c_str());
    ZelText_retain(url);
    zel_image_fetch__nodeEvent(url, fetched.slot());
    fetched.settle();
    EXPECT_EQ(fetched.value, nullptr);
    EXPECT_FALSE(log.messages().empty());
    ZelText_release(url);
}

TEST(SelectImage, RoutesByWhich)
{
    auto *image = reinterpret_cast<ZelImage>(uintptr_t(0x1234));  // routed, never read
    struct Case
    {
        ZelInteger which;
        bool second;
    } cases[] = {{2, true}, {7, true}, {1, false}, {0, false}, {-3, false}};
    for (const Case &c : cases)
    {
        ZelImage option1 = nullptr, option2 = nullptr;
        bool event1 = false, event2 = false;
        zel_select_out_2_ZelImage__nodeEvent(c.which, true, image, false, &option1, &event1, &option2, &event2);
        EXPECT_EQ(option2 == image && event2, c.second) << c.which;
        EXPECT_EQ(option1 == image && event1, !c.second) << c.which;
        EXPECT_FALSE(c.second ? event1 : event2);
    }
    // NULL is routed like any image; the other output keeps its value.
    auto *kept = reinterpret_cast<ZelImage>(uintptr_t(0x5678));
    ZelImage option1 = image, option2 = kept;
    bool event1 = false, event2 = false;
    zel_select_out_2_ZelImage__nodeEvent(1, false, nullptr, true, &option1, &event1, &option2, &event2);
    EXPECT_EQ(option1, nullptr);
    EXPECT_TRUE(event1);
    EXPECT_EQ(option2, kept);
}
