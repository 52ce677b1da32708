/*
 * Checks ZelImage_get on several fronts: refusing files whose headers ask for too much before
 * decoding, refusing images longer than the renderer draws, loading the formats whose headers are
 * read here, the pixel layout of loaded PNG and grey images, data URLs, logged failures, and the
 * scale factor taken from a file name. The fixture gives each test a fresh temporary folder,
 * filled through FreeImage or with raw bytes built field by field in Bytes, and removes it
 * afterwards. load retains each image it returns and the test releases it. Failure checks capture
 * the log and look for the message, which names the URL.
 */
#include <FreeImage.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "floor/log/ZelRuntimeLog.h"
#include "library/ZelImageGet.h"
#include "library/ZelImageGetHeader.h"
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
        // mkdtemp replaces the XXXXXX in place with a unique name and creates the folder.
        // canonical makes the path absolute with links resolved, and expected messages build their
        // paths from it.
        char pattern[] = "/tmp/zelimagesXXXXXX";
        root = fs::canonical(mkdtemp(pattern));
    }
    void TearDown() override { fs::remove_all(root); }

    /// Saves a bitmap (rows given top row first, each `rowBytes` long) and answers its path.
    std::string save(const std::string &name, FREE_IMAGE_FORMAT format, FREE_IMAGE_TYPE type, int width, int height,
                     int bitsPerPixel, const std::vector<std::vector<uint8_t>> &rows)
    {
        // The bitmap is allocated in the requested type and bit depth and freed with
        // FreeImage_Unload below.
        FIBITMAP *bitmap = FreeImage_AllocateT(type, width, height, bitsPerPixel);
        if (bitsPerPixel == 8 && type == FIT_BITMAP)
        {
            // An 8-bit bitmap stores palette indices, and a grey ramp makes each index read back
            // as that grey level.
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
        // The temporary stream closes at the end of the statement, so the file is complete when
        // the path is returned. Binary mode writes the bytes unchanged.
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
    // Copies the first `bytes` of the buffer read back in format, or returns an empty vector when
    // none comes back.
    const unsigned char *buffer = ZelImage_getBuffer(image, format);
    return buffer ? std::vector<uint8_t>(buffer, buffer + bytes) : std::vector<uint8_t>();
}

/// Bytes of a file built field by field.
struct Bytes
{
    std::string bytes;
    Bytes &text(const std::string &t) { bytes += t; return *this; }
    Bytes &zeros(size_t n) { bytes.append(n, '\0'); return *this; }
    // Keeps only the low 8 bits. The wider writers split a value into bytes: le16(0x1234) appends
    // 0x34 then 0x12, and be16 the reverse.
    Bytes &u8(uint32_t v) { bytes += char(v); return *this; }
    Bytes &be16(uint32_t v) { return u8(v >> 8).u8(v & 0xff); }
    Bytes &le16(uint32_t v) { return u8(v & 0xff).u8(v >> 8); }
    Bytes &be32(uint32_t v) { return be16(v >> 16).be16(v & 0xffff); }
    Bytes &le32(uint32_t v) { return le16(v & 0xffff).le16(v >> 16); }
    /// A PNG-family chunk: length, type, data, CRC.
    Bytes &chunk(const std::string &type, const std::string &data)
    {
        be32(uint32_t(data.size())).text(type).text(data);
        std::string crcOver = type + data;
        // The CRC is zlib's crc32 over the type and data, not the length, appended big-endian.
        return be32(uint32_t(crc32(0, reinterpret_cast<const Bytef *>(crcOver.data()), uInt(crcOver.size()))));
    }
    operator std::string() const { return bytes; }
};

/// A JPEG 2000 code stream's start: its size marker for a width x height image of 8-bit
/// components.
std::string j2kSize(uint32_t width, uint32_t height, uint32_t components)
{
    Bytes b;
    // The length field 38 + 3 × components counts itself and everything after the marker. That is
    // 2 + 2 bytes, eight 32-bit sizes (32 bytes), a 2-byte component count, and 3 bytes per
    // component.
    b.be16(0xff4f).be16(0xff51).be16(38 + 3 * components).be16(0).be32(width).be32(height).be32(0).be32(0);
    b.be32(width).be32(height).be32(0).be32(0).be16(components);
    for (uint32_t c = 0; c < components; ++c)
        b.u8(7).u8(1).u8(1);
    return b;
}

}  // namespace

// Image files are read from a folder anyone can drop files into and from URLs: the header says
// what the decoder would allocate, and is checked before anything is decoded.
TEST_F(ImageGet, HeadersAskingTooMuchAreRefusedBeforeDecoding)
{
    // The shared tail of every size refusal. At most 65535 a side and 256 megapixels, so 60000 ×
    // 60000 fails on area and 70000 × 1 fails on width.
    const std::string tooBig = "pixels; images are read up to 65535 pixels a side and 256 megapixels.";
    std::string psd = Bytes().text("8BPS").be16(1).zeros(6).be16(3).be32(2).be32(3).be16(0x3f10).be16(3).zeros(14).u8(0x75);
    // 4 + 2 + 6 + 2 + 4 + 4 + 2 + 2 + 14 + 1 = 41 bytes; the assertion holds the built header to
    // that length.
    ASSERT_EQ(psd.size(), 41u);
    std::string jngHeader = Bytes().be32(60000).be32(60000).u8(10).u8(8).u8(8).u8(0).zeros(4);
    std::string mngHeader = Bytes().be32(64).be32(64).be32(1).zeros(16);
    std::string pngHeader = Bytes().be32(40000).be32(40000).u8(8).u8(2).zeros(3);
    struct Case
    {
        std::string name, bytes, message;
    } cases[] = {
        {"depth.psd", psd, "The PSD header's depth of 16144 bits is none of 1, 8, 16 and 32."},
        {"channels.psd", Bytes().text("8BPS").be16(1).zeros(6).be16(57).be32(2).be32(3).be16(8).be16(3).zeros(12),
         "The PSD header's 57 channels are not 1 to 56."},
        {"sections.psd", Bytes().text("8BPS").be16(1).zeros(6).be16(3).be32(2).be32(3).be16(8).be16(3).be32(0x7fffffff),
         "A section of the PSD file runs past its end."},
        {"huge.ppm", std::string("P6\n60000 60000\n65535\n"), "The image is 60000 x 60000 " + tooBig},
        {"wide.pgm", std::string("P5\n70000 1\n255\n"), "The image is 70000 x 1 " + tooBig},
        {"wrapped.pbm", std::string("P4\xca") + std::string(100, '9') + "3\xc1\n53\n" + std::string(60, '\xff'),
         "The PNM header's numbers are not decimal numbers set apart by white space."},
        {"deep.ppm", std::string("P6 2 2 70000\n") + std::string(48, '\0'), "The PNM header's largest value 70000 is not 1 to 65535."},
        {"huge.jng", Bytes().text("\x8bJNG\r\n\x1a\n").chunk("JHDR", jngHeader),
         "The image is 60000 x 60000 " + tooBig},
        {"long-chunk.jng", Bytes().text("\x8bJNG\r\n\x1a\n").be32(0x7ffffff0).text("JHDR").text(jngHeader),
         "A chunk of the JNG file runs past its end."},
        {"huge.gif", Bytes().text("GIF89a").le16(1).le16(1).zeros(3).u8(0x2c).zeros(4).le16(65535).le16(65535).u8(0),
         "The image is 65535 x 65535 " + tooBig},
        {"huge.sgi", Bytes().be16(474).u8(0).u8(1).be16(3).be16(65535).be16(65535).be16(3).zeros(500),
         "The image is 65535 x 65535 " + tooBig},
        {"huge.dds", Bytes().text("DDS ").le32(124).le32(0x1007).le32(65535).le32(65535).zeros(56).le32(32).le32(0x41).zeros(44),
         "The image is 65535 x 65535 " + tooBig},
        {"huge.iff", Bytes().text("FORM").be32(40).text("ILBM").text("BMHD").be32(20).be16(65535).be16(65535).zeros(4).u8(8).zeros(11),
         "The image is 65535 x 65535 " + tooBig},
        {"short.xbm", std::string("#define a_width 8\n#define a_height 2\nstatic char a_bits[] = {\n0x01};\n"),
         "XBM images aren't read: the decoder never returns from one that ends early."},
        {"huge.j2k", j2kSize(65535, 65535, 3), "The image is 65535 x 65535 " + tooBig},
        {"huge.jp2", Bytes().be32(12).text("jP  ").be32(0x0d0a870a).be32(20).text("ftypjp2 ").zeros(4).text("jp2 ").be32(0)
                         .text("jp2c").text(j2kSize(65535, 65535, 3)),
         "The image is 65535 x 65535 " + tooBig},
        {"components.j2k", j2kSize(8, 8, 5), "The JPEG 2000 image has 5 components, not 1 to 4."},
        {"huge.mng", Bytes().text("\x8aMNG\r\n\x1a\n").chunk("MHDR", mngHeader).chunk("IHDR", pngHeader),
         "The image is 40000 x 40000 " + tooBig},
        {"depth.ico", Bytes().le16(0).le16(1).le16(1).u8(8).u8(8).zeros(2).le16(1).le16(32).le32(40 + 512).le32(22)
                          .le32(40).le32(8).le32(16).le16(1).le16(36).zeros(24).zeros(512),
         "The ICO file's first icon has 36 bits a pixel, none of 1, 4, 8, 16, 24 and 32."},
        {"long-id.tga", Bytes().u8(11).u8(0).u8(10).zeros(9).le16(8243).le16(1).u8(32).u8(0x20).u8(0xff),
         "The TGA file's identification and colour map run past its end."},
        {"frame.pict", Bytes().zeros(512).be16(0).be16(0).be16(0).be16(30000).be16(30000).be16(0x0011).be16(0x02ff).be16(0x0c00).zeros(24),
         "PICT images aren't read: their size can't be checked before they are decoded."},
    };
    // Each case is written raw, must load as NULL, and must log its exact reason after the quoted
    // path. On failure, the first logged message, if any, is printed.
    for (const Case &c : cases)
    {
        std::string path = writeText(c.name, c.bytes);
        ZelLogCapture log;
        EXPECT_EQ(ZelImage_get(path.c_str()), nullptr) << c.name;
        EXPECT_TRUE(log.contains("Error: '" + path + "': " + c.message))
            << c.name << ": " << (log.messages().empty() ? "nothing logged" : log.messages()[0]);
    }
}

// A valid image longer on a side than the renderer draws is refused before it is decoded, naming
// the file and the limit; one of just the limit loads.
TEST_F(ImageGet, ImagesLongerThanTheRendererDrawsAreRefused)
{
    int largest = 0;
    // The limit comes from the GL context: the callback stores it in largest, which must be
    // positive for the sizes below to mean anything.
    ZelGlContext_perform([&](ZelGlContext context) { largest = ZelGlContext_getMaximumDrawableSize(context); });
    ASSERT_GT(largest, 0);
    // One pixel past the limit in width, then in height, then exactly the limit in width, which
    // must load.
    for (auto [width, height] : {std::pair{largest + 1, 1}, std::pair{1, largest + 1}, std::pair{largest, 1}})
    {
        std::string name = std::to_string(width) + "x" + std::to_string(height) + ".png";
        // 8-bit grey rows filled with 200; only the size matters here.
        std::vector<std::vector<uint8_t>> rows(size_t(height), std::vector<uint8_t>(size_t(width), 200));
        std::string path = save(name, FIF_PNG, FIT_BITMAP, width, height, 8, rows);
        ZelLogCapture log;
        ZelImage image = load(path);
        // Within the limit the image loads at its full width, and the log isn't checked.
        if (width <= largest && height <= largest)
        {
            ASSERT_NE(image, nullptr) << name;
            EXPECT_EQ(image->pixelsWide, uint64_t(width));
            ZelImage_release(image);
            continue;
        }
        EXPECT_EQ(image, nullptr) << name;
        ZelImage_release(image);
        // The refusal names the path, the image's size and the renderer's limit.
        EXPECT_TRUE(log.contains("Error: '" + path + "': The image is " + std::to_string(width) + " x " +
                                 std::to_string(height) + " pixels; the renderer draws images up to " +
                                 std::to_string(largest) + " pixels a side."))
            << name << ": " << (log.messages().empty() ? "nothing logged" : log.messages()[0]);
    }
}

// The formats whose header is read here rather than by FreeImage still load.
TEST_F(ImageGet, SmallImagesInFormatsReadWholeStillLoad)
{
    std::vector<std::vector<uint8_t>> grey = {{10, 20, 30}, {40, 50, 60}};
    std::vector<std::vector<uint8_t>> colour = {{1, 2, 3, 4, 5, 6, 7, 8, 9}, {10, 11, 12, 13, 14, 15, 16, 17, 18}};
    std::vector<std::vector<uint8_t>> square(32, std::vector<uint8_t>(96, 90));  // the least JPEG 2000 writes
    std::string png = save("frame.png", FIF_PNG, FIT_BITMAP, 3, 2, 24, colour);
    std::ifstream pngFile(png, std::ios::binary);
    // The PNG's bytes are reused below, minus their 8-byte signature, as the frame after the MHDR
    // chunk of a MNG file.
    std::string pngBytes((std::istreambuf_iterator<char>(pngFile)), std::istreambuf_iterator<char>());
    Bytes sgi;
    // A 512-byte header (2 + 2 + 8 + 8 + 4 + 80 + 4 + 404), then the pixels one channel plane at a
    // time: 3 channels × 2 rows × 3 bytes, each byte 10 × channel + 3 × row + x.
    sgi.be16(474).u8(0).u8(1).be16(3).be16(3).be16(2).be16(3).be32(0).be32(255).zeros(4).zeros(80).be32(0).zeros(404);
    for (int channel = 0; channel < 3; ++channel)
        for (int row = 0; row < 2; ++row)
            for (int x = 0; x < 3; ++x)
                sgi.u8(uint32_t(10 * channel + 3 * row + x));
    Bytes dds;
    dds.text("DDS ").le32(124).le32(0x100f).le32(2).le32(3).le32(12).zeros(52);
    dds.le32(32).le32(0x41).le32(0).le32(32).le32(0xff0000).le32(0xff00).le32(0xff).le32(0xff000000).le32(0x1000).zeros(16);
    // The closing 24 bytes are the pixels: 3 × 2 at 32 bits each.
    dds.zeros(24);

    struct Case
    {
        std::string path;
        uint64_t width, height;
    } cases[] = {
        {save("grey.gif", FIF_GIF, FIT_BITMAP, 3, 2, 8, grey), 3, 2},
        {save("colour.j2k", FIF_J2K, FIT_BITMAP, 32, 32, 24, square), 32, 32},
        {save("colour.jp2", FIF_JP2, FIT_BITMAP, 32, 32, 24, square), 32, 32},
        {writeText("colour.sgi", sgi), 3, 2},
        {writeText("colour.dds", dds), 3, 2},
        {writeText("frame.mng", Bytes().text("\x8aMNG\r\n\x1a\n").chunk("MHDR", Bytes().be32(3).be32(2).be32(1).zeros(16))
                                    .text(pngBytes.substr(8))),
         3, 2},
    };
    for (const Case &c : cases)
    {
        ZelLogCapture log;
        ZelImage image = load(c.path);
        // On failure, the first logged message shows why the file was refused.
        ASSERT_NE(image, nullptr) << c.path << ": " << (log.messages().empty() ? "" : log.messages()[0]);
        EXPECT_EQ(image->pixelsWide, c.width) << c.path;
        EXPECT_EQ(image->pixelsHigh, c.height) << c.path;
        ZelImage_release(image);
    }
}

TEST_F(ImageGet, PngWithAlphaLoadsPremultiplied)
{
    // Top row: half-transparent orange, clear white; bottom row: opaque blue, quarter-opaque grey (BGRA).
    std::string path = save("alpha.png", FIF_PNG, FIT_BITMAP, 2, 2, 32,
                            {{0, 128, 255, 128, 255, 255, 255, 0}, {255, 0, 0, 255, 200, 200, 200, 64}});
    ZelImage image = load(path);
    ASSERT_NE(image, nullptr);
    // A 32-bit source with alpha loads as an RGBA texture.
    EXPECT_EQ(image->glInternalFormat, GLuint(GL_RGBA));
    EXPECT_EQ(image->pixelsWide, 2u);
    EXPECT_EQ(image->scaleFactor, 1.f);
    // Read from the texture, bottom row first.
    std::vector<uint8_t> rgba = copyOf(image, GL_RGBA, 16);
    ASSERT_EQ(rgba.size(), 16u);
    // Premultiplied RGBA. Blue stays {0, 0, 255, 255}; grey 200 at alpha 64 gives 200 × 64 / 255 ≈
    // 50; orange at alpha 128 gives R 128 and G 128 × 128 / 255 ≈ 64; the clear white becomes all
    // zeros. A tolerance of 1 covers rounding.
    std::vector<uint8_t> expected = {0, 0, 255, 255, 50, 50, 50, 64, 128, 64, 0, 128, 0, 0, 0, 0};
    for (size_t i = 0; i < 16; ++i)
        EXPECT_NEAR(rgba[i], expected[i], 1) << i;
    ZelImage_release(image);
}

TEST_F(ImageGet, OpaquePngLoadsAsBgrWithPaddedRows)
{
    std::string path = save("opaque.png", FIF_PNG, FIT_BITMAP, 3, 2, 24,
                            {{1, 2, 3, 4, 5, 6, 7, 8, 9}, {11, 12, 13, 14, 15, 16, 17, 18, 19}});
    // Debug logging is on only around the load, so the loader's description of the file is
    // captured and later code logs nothing extra.
    ZelSetDebugEnabled(true);
    ZelLogCapture log;
    ZelImage image = load(path);
    ZelSetDebugEnabled(false);
    EXPECT_TRUE(log.contains("ImageFormat=13  ImageType=1  BPP=24  colorType=RGB  Profile=RGB(0)  EXIF_ColorSpace="))
        << (log.messages().empty() ? "" : log.messages()[0]);
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(image->glInternalFormat, GLuint(GL_RGB));
    // Three pixels of 3 bytes make 9-byte rows, read back with no gap between them although the
    // bitmap's rows are padded. The bottom row (11…19) comes first.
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
    // 8-bit grey loads as a single 8-bit luminance channel, read back bottom row first.
    EXPECT_EQ(image->glInternalFormat, GLuint(GL_LUMINANCE8));
    EXPECT_EQ(copyOf(image, GL_LUMINANCE, 6), (std::vector<uint8_t>{40, 50, 60, 10, 20, 30}));
    ZelImage_release(image);

    // 16-bit grey TIFF: float intensity.
    uint16_t values[] = {0, 65535, 32768};
    std::vector<uint8_t> row(sizeof values);
    memcpy(row.data(), values, sizeof values);
    // FIT_UINT16 holds one 16-bit value a pixel; the row's six bytes are the three values in host
    // byte order.
    path = save("grey16.tiff", FIF_TIFF, FIT_UINT16, 3, 1, 16, {row});
    image = load(path);
    ASSERT_NE(image, nullptr);
    // 16-bit grey becomes float luminance normalised to [0, 1]: 0 → 0, 65535 → 1, and 32768 →
    // 32768 / 65535 ≈ 0.500008.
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
    // The file's @3x name gives it a scale factor of 3. The data URL has no file name, so its
    // factor is 1, yet the pixels match.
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
    // 40 bytes keep the start of the PNG but cut the data short, so the type is recognised and
    // reading then fails.
    std::string truncated = writeText("truncated.png", bytes.substr(0, 40));
    // A pattern folder anyone can drop things into: a FIFO is refused at once, and a file larger
    // than any image reads (sparse: it takes no disk) before anything is read.
    std::string fifo = (root / "fifo.png").string(), huge = writeText("huge.png", "");
    // A FIFO with a .png name; opening one for reading can block until a writer appears, so it
    // must be refused before any read.
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    // truncate extends the empty file to one byte past the reader's limit without writing any
    // data.
    ASSERT_EQ(truncate(huge.c_str(), off_t(ZelImageGet_maxFileBytes + 1)), 0);

    struct Case
    {
        std::string url, message;
    } cases[] = {
        {text, "Error: '" + text + "': Couldn't determine image type."},
        {truncated, "Error: '" + truncated + "': Failed to read image."},
        {(root / "missing.png").string(), "Error: Could not read file"},
        {fifo, "Error: Could not read file \"" + fifo + "\": It is a FIFO, not a regular file."},
        {huge, "Error: Could not read file \"" + huge + "\": It holds " + std::to_string(ZelImageGet_maxFileBytes + 1) +
                   " bytes, more than the " + std::to_string(ZelImageGet_maxFileBytes) + " this reader takes."},
    };
    // Each case returns NULL and logs its message. The missing file is matched only by the
    // message's fixed start.
    for (const Case &c : cases)
    {
        ZelLogCapture log;
        EXPECT_EQ(ZelImage_get(c.url.c_str()), nullptr) << c.url;
        EXPECT_TRUE(log.contains(c.message)) << c.url;
    }

    ZelLogCapture log;
    // NULL and an empty URL return NULL without logging anything.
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
    // As the cases show, only a single digit 1–9 followed by a lowercase x, right before the
    // extension dot of the last path component, sets the factor. %40 counts as @ in a file URL,
    // and an empty name before @ still counts. Anything else gives 1.
    for (const Case &c : cases)
        EXPECT_EQ(ZelImage_getScaleFactor(c.url), c.factor) << c.url;
}
