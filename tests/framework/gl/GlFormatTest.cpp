#include <cstring>
#include <string>
#include <vector>

#include "GlTest.h"
#include "framework/gl/ZelGlFormat.h"

using GlFormat = GlTest;

namespace {

constexpr int width = 3, height = 2;

/// Client formats that no texture is made of, and compressed formats (their blocks are not
/// pixels).
bool isTextureFormat(const ZelGlFormat &f)
{
    return !(f.integer && f.baseFormat == f.format) && !strstr(f.name, "COMPRESSED");
}

/// Reads a texture as `format` and `type` into a buffer of exactly the size the table gives,
/// filled with 0xA5 first. Checks that GL takes that size and no byte less, and that it writes
/// every byte (the texture holds zeros).
void expectExactReadBack(GLuint texture, GLenum format, GLenum type)
{
    uint64_t pixelBytes = ZelGlFormat_getClientBytesPerPixel(format, type);
    ASSERT_GT(pixelBytes, 0u);
    std::vector<uint8_t> pixels(size_t(pixelBytes) * width * height, 0xA5);
    while (glGetError() != GL_NO_ERROR)
    {
    }
    glGetTextureImage(texture, 0, format, type, GLsizei(pixels.size() - 1), pixels.data());
    EXPECT_EQ(glGetError(), GLenum(GL_INVALID_OPERATION)) << "a buffer one byte short was accepted";
    EXPECT_TRUE(ZelGlTexture_read(texture, format, type, pixels.size(), pixels.data()));
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
    EXPECT_EQ(pixels, std::vector<uint8_t>(pixels.size(), 0)) << "not every byte was written";
}

}  // namespace

// Each texture format of the table: a texture of it is made with the storage the table names,
// holds the channels and bytes the table gives, and reads back, in its base format and type
// and in the read-back of a CPU copy, into a buffer sized from the table.
TEST_F(GlFormat, EveryFormatReadsBackIntoABufferOfTheSizeTheTableGives)
{
    ZelGlContext_perform([&](ZelGlContext context) {
        GLint previousPack = 4, previousUnpack = 4;
        glGetIntegerv(GL_PACK_ALIGNMENT, &previousPack);
        glGetIntegerv(GL_UNPACK_ALIGNMENT, &previousUnpack);
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
        GLuint colour = ZelGlTexturePool_use(context, ZelGlTexture_kindAllocated, GL_TEXTURE_2D, GL_RGBA8, width,
                                             height, GL_RGBA, nullptr);
        std::vector<uint8_t> zeros(16 * width * height, 0);
        glTextureSubImage2D(colour, 0, 0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, zeros.data());

        for (const ZelGlFormat &f : ZelGlFormat_getAll())
        {
            if (!isTextureFormat(f))
                continue;
            SCOPED_TRACE(f.name);
            EXPECT_EQ(ZelGlFormat_find(f.format), &f);
            GLuint texture = ZelGlTexturePool_use(context, ZelGlTexture_kindAllocated, GL_TEXTURE_2D, f.format, width,
                                                  height, 0, nullptr);
            ASSERT_NE(texture, 0u);
            GLint stored = 0;
            glGetTextureLevelParameteriv(texture, 0, GL_TEXTURE_INTERNAL_FORMAT, &stored);
            EXPECT_EQ(GLenum(stored), f.storageFormat);

            int channels = 0, bits = 0, depthBits = 0;
            for (GLenum size : {GL_TEXTURE_RED_SIZE, GL_TEXTURE_GREEN_SIZE, GL_TEXTURE_BLUE_SIZE,
                                GL_TEXTURE_ALPHA_SIZE, GL_TEXTURE_LUMINANCE_SIZE, GL_TEXTURE_DEPTH_SIZE})
            {
                GLint value = 0;
                glGetTextureLevelParameteriv(texture, 0, size, &value);
                channels += value > 0;
                bits += value;
                if (size == GL_TEXTURE_DEPTH_SIZE)
                    depthBits = value;
                if (size == GL_TEXTURE_ALPHA_SIZE)
                {
                    EXPECT_EQ(value > 0, f.alpha);
                }
            }
            EXPECT_EQ(channels, f.channels);
            EXPECT_EQ(depthBits > 0, f.depth);
            if (f.depth)
            {
                EXPECT_LE(bits, 8 * f.bytesPerPixel);  // depth storage may be padded
            }
            else
            {
                EXPECT_EQ(bits, 8 * f.bytesPerPixel);
            }

            glTextureSubImage2D(texture, 0, 0, 0, width, height, f.baseFormat, f.type, zeros.data());
            EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
            expectExactReadBack(texture, f.baseFormat, f.type);
            // A CPU copy in this format is read from a colour image, or from a depth image.
            if (f.readBackFormat)
                expectExactReadBack(f.depth ? texture : colour, f.readBackFormat, f.readBackType);

            ZelGlTexture_retain(texture, nullptr, nullptr);
            ZelGlTexture_release(ZelGlTexture_kindAllocated, GL_TEXTURE_2D, f.format, width, height, texture);
        }
        ZelGlTexture_retain(colour, nullptr, nullptr);
        ZelGlTexture_release(ZelGlTexture_kindAllocated, GL_TEXTURE_2D, GL_RGBA8, width, height, colour);
        glPixelStorei(GL_PACK_ALIGNMENT, previousPack);
        glPixelStorei(GL_UNPACK_ALIGNMENT, previousUnpack);
    });
}
