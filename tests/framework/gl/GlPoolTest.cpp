/*
 * Exercises the GL resource pools through their public calls: a use call hands out a texture,
 * buffer or surface, retain adds a reference, and release or disuse gives it back so that a
 * matching request can get the same name again. The GL work in these tests runs inside
 * ZelGlContext_perform, and the helpers that issue raw GL calls are called only from inside such a
 * block. The tests pin down what decides reuse: kind, target, format, the texture's real size, the
 * reference count, a free callback, and a quarantine flag that holds a surface back until it is
 * signalled. A last test checks constant names and per-format pixel facts.
 */
#include <cstdlib>
#include <string>
#include <vector>

#include "GlTest.h"

using GlPool = GlTest;

namespace {

// Asks the pool for an allocated texture with no source pixels and a BGRA transfer format, and
// returns its name, or 0 when the pool refuses the request.
GLuint useTexture(GLenum internalFormat, uint16_t width, uint16_t height, GLenum target = GL_TEXTURE_2D)
{
    GLuint name = 0;
    ZelGlContext_perform([&](ZelGlContext c) {
        name = ZelGlTexturePool_use(c, ZelGlTexture_kindAllocated, target, internalFormat, width, height, GL_BGRA,
                                    nullptr);
    });
    return name;
}

/// Fills a texture (or surface) with one colour by clearing it through a framebuffer.
void clearTexture(GLenum target, GLuint texture, float r, float g, float b, float a)
{
    // A framebuffer is made for this one clear and deleted afterwards; binding 0 before the delete
    // leaves the default framebuffer bound for the code that follows.
    GLuint framebuffer = 0;
    glGenFramebuffers(1, &framebuffer);
    glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
    // Only level 0 is attached, so only the base level is filled.
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, target, texture, 0);
    glClearColor(r, g, b, a);
    glClear(GL_COLOR_BUFFER_BIT);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    glDeleteFramebuffers(1, &framebuffer);
}

// Reads level 0 back as RGBA bytes, 4 per pixel, so a 4x2 texture gives 32 bytes; passing the
// vector's size lets GL refuse a read larger than the buffer.
std::vector<uint8_t> readTexture(GLuint texture, int width, int height)
{
    std::vector<uint8_t> pixels(size_t(width) * height * 4, 0);
    glGetTextureImage(texture, 0, GL_RGBA, GL_UNSIGNED_BYTE, GLsizei(pixels.size()), pixels.data());
    return pixels;
}

}  // namespace

// A record over a pooled texture may claim a size the texture does not have; the texture must
// still go back under its real size, or a later request of the claimed size would get it and a
// read-back sized for the request would overflow.
TEST_F(GlPool, TextureReleasedUnderAWrongSizeIsPooledUnderItsRealSize)
{
    GLuint big = useTexture(GL_RGBA, 64, 32);
    ASSERT_NE(big, 0u);
    // A texture from use has no references yet; this retain adds the one that the release drops,
    // so that release is the last and the texture goes back to the pool even though it claims 8x4.
    ZelGlTexture_retain(big, nullptr, nullptr);
    ZelGlTexture_release(ZelGlTexture_kindAllocated, GL_TEXTURE_2D, GL_RGBA, 8, 4, big);

    // A request for the claimed 8x4 must build a new texture, and the size query confirms that it
    // really is 8x4.
    GLuint small = useTexture(GL_RGBA, 8, 4);
    EXPECT_NE(small, big);
    uint16_t width = 0, height = 0;
    ASSERT_TRUE(ZelGlTexture_getSize(small, &width, &height));
    EXPECT_EQ(width, 8);
    EXPECT_EQ(height, 4);

    EXPECT_EQ(useTexture(GL_RGBA, 64, 32), big);  // recycled under the size it has

    // A read sized for the claimed 8x4 does not touch the buffer; one sized for 64x32 reads.
    std::vector<uint8_t> claimed(8 * 4 * 4 + 16, 0xAB), real(64 * 32 * 4, 0xAB);
    // big is in use again here and is filled with opaque blue before the reads.
    ZelGlContext_perform([&](ZelGlContext) {
        clearTexture(GL_TEXTURE_2D, big, 0, 0, 1, 1);
        // 8x4 BGRA needs 128 bytes, far fewer than the 8192 that 64x32 needs, so this read must
        // fail; the check below shows that the whole buffer, including its 16 spare bytes, still
        // holds 0xAB.
        EXPECT_FALSE(ZelGlTexture_read(big, GL_BGRA, GL_UNSIGNED_BYTE, 8 * 4 * 4, claimed.data()));
        EXPECT_TRUE(ZelGlTexture_read(big, GL_BGRA, GL_UNSIGNED_BYTE, real.size(), real.data()));
    });
    EXPECT_EQ(claimed, std::vector<uint8_t>(8 * 4 * 4 + 16, 0xAB));
    // In BGRA order blue is the first byte of the first pixel, and the last byte is the alpha of
    // the last pixel; both are 255 for opaque blue.
    EXPECT_EQ(real[0], 255);  // blue first
    EXPECT_EQ(real[real.size() - 1], 255);

    // Each texture gets one reference and one release so it goes back to the pool; the 1x1 in the
    // release does not matter, because the first check showed that textures are pooled under their
    // real size.
    for (GLuint name : {small, big})
    {
        ZelGlTexture_retain(name, nullptr, nullptr);
        ZelGlTexture_release(ZelGlTexture_kindAllocated, GL_TEXTURE_2D, GL_RGBA, 1, 1, name);
    }
}

TEST_F(GlPool, TexturesComeBackOnlyForTheSameKindTargetAndFormatAndAfterTheLastRelease)
{
    // Two retains mean the first release leaves one reference, so the same-shaped request that
    // follows must get a different texture.
    GLuint a = useTexture(GL_RGBA16F_ARB, 16, 16);
    ASSERT_NE(a, 0u);
    ZelGlTexture_retain(a, nullptr, nullptr);
    ZelGlTexture_retain(a, nullptr, nullptr);
    ZelGlTexture_release(ZelGlTexture_kindAllocated, GL_TEXTURE_2D, GL_RGBA16F_ARB, 16, 16, a);
    EXPECT_NE(useTexture(GL_RGBA16F_ARB, 16, 16), a);  // still referenced
    ZelGlTexture_release(ZelGlTexture_kindAllocated, GL_TEXTURE_2D, GL_RGBA16F_ARB, 16, 16, a);

    // After the last release, requests that differ only in format or only in target miss a, and
    // only the exact kind, target, format and size get it back.
    EXPECT_NE(useTexture(GL_RGBA, 16, 16), a);
    EXPECT_NE(useTexture(GL_RGBA16F_ARB, 16, 16, GL_TEXTURE_RECTANGLE), a);
    EXPECT_EQ(useTexture(GL_RGBA16F_ARB, 16, 16), a);

    // Odd requests give no texture.
    EXPECT_EQ(useTexture(GL_RGBA, 0, 16), 0u);
    // A 3D target is refused in the same way as a zero width: both give name 0.
    EXPECT_EQ(useTexture(GL_RGBA, 16, 16, GL_TEXTURE_3D), 0u);
    // A depth texture has sized storage and can back a framebuffer.
    GLuint depth = useTexture(GL_DEPTH_COMPONENT, 8, 8);
    ASSERT_NE(depth, 0u);
    GLint internal = 0;
    // The query is a GL call, so it runs inside a context block; the unsized depth format is
    // expected to come back as the 24-bit sized one.
    ZelGlContext_perform(
        [&](ZelGlContext) { glGetTextureLevelParameteriv(depth, 0, GL_TEXTURE_INTERNAL_FORMAT, &internal); });
    EXPECT_EQ(internal, GL_DEPTH_COMPONENT24);
}

namespace {

// Counts how many times the free callback ran and keeps a copy of the last record it was given.
struct CallbackLog
{
    int calls = 0;
    ZelGlTextureRecord record{};
};

// Has the shape that ZelGlTexture_retain takes for a callback; context is the CallbackLog given at
// retain time, and the record is copied so the test can read it after the call returns.
void recordCallback(ZelGlTextureRecord *texture, void *context)
{
    auto *log = static_cast<CallbackLog *>(context);
    ++log->calls;
    log->record = *texture;
}

}  // namespace

TEST_F(GlPool, AFreeCallbackTakesTheTextureInsteadOfThePool)
{
    GLuint name = useTexture(GL_RGBA, 12, 10, GL_TEXTURE_RECTANGLE);
    ASSERT_NE(name, 0u);
    CallbackLog log;
    // The callback is registered with the first retain; the second retain makes two references, so
    // the first release below must not run it.
    ZelGlTexture_retain(name, recordCallback, &log);
    ZelGlTexture_retain(name, nullptr, nullptr);
    ZelGlTexture_release(ZelGlTexture_kindAllocated, GL_TEXTURE_RECTANGLE, GL_RGBA, 12, 10, name);
    EXPECT_EQ(log.calls, 0);
    // The last release runs the callback once, passing the size the texture was made with (12x10)
    // even though this release claims 3x3.
    ZelGlTexture_release(ZelGlTexture_kindAllocated, GL_TEXTURE_RECTANGLE, GL_RGBA, 3, 3, name);
    ASSERT_EQ(log.calls, 1);
    EXPECT_EQ(log.record.glTextureName, name);
    EXPECT_EQ(log.record.glTextureTarget, uint64_t(GL_TEXTURE_RECTANGLE));
    EXPECT_EQ(log.record.pixelsWide, 12u);  // what the texture is, not what the release said
    EXPECT_EQ(log.record.pixelsHigh, 10u);
    // The callback took the texture instead of the pool, so an identical request cannot get it.
    EXPECT_NE(useTexture(GL_RGBA, 12, 10, GL_TEXTURE_RECTANGLE), name);

    // The callback gives it back.
    ZelGlTexturePool_disuse(ZelGlTexture_kindAllocated, GL_TEXTURE_RECTANGLE, GL_RGBA, 12, 10, name);
    // After disuse hands it back under its real shape, the identical request gets the name again.
    EXPECT_EQ(useTexture(GL_RGBA, 12, 10, GL_TEXTURE_RECTANGLE), name);
}

TEST_F(GlPool, BuffersComeBackForTheirKindAndSize)
{
    GLuint vertices = 0, empty = 0, other = 0, again = 0;
    GLint64 size = -1;
    ZelGlContext_perform([&](ZelGlContext c) {
        // Buffers are requested by kind and byte size; the size query confirms 128 bytes of
        // storage.
        vertices = ZelGlPool_use(c, ZelGlBuffer_kindVertexArray, 128);
        empty = ZelGlPool_use(c, ZelGlBuffer_kindElement, 0);  // a mesh without elements asks for one
        glGetNamedBufferParameteri64v(vertices, GL_BUFFER_SIZE, &size);
    });
    ASSERT_NE(vertices, 0u);
    ASSERT_NE(empty, 0u);
    EXPECT_EQ(size, 128);
    // As with textures, two retains mean the release below leaves one reference, so the next
    // request gets a different buffer.
    ZelGlPool_retain(vertices);
    ZelGlPool_retain(vertices);
    ZelGlPool_release(ZelGlBuffer_kindVertexArray, 128, vertices);
    ZelGlContext_perform([&](ZelGlContext c) { other = ZelGlPool_use(c, ZelGlBuffer_kindVertexArray, 128); });
    EXPECT_NE(other, vertices);  // one reference left
    ZelGlPool_release(ZelGlBuffer_kindVertexArray, 128, vertices);
    ZelGlContext_perform([&](ZelGlContext c) {
        // After the last release, a different kind or a different size misses the buffer, and only
        // vertex-array at 128 bytes gets it back.
        EXPECT_NE(ZelGlPool_use(c, ZelGlBuffer_kindElement, 128), vertices);
        EXPECT_NE(ZelGlPool_use(c, ZelGlBuffer_kindVertexArray, 64), vertices);
        again = ZelGlPool_use(c, ZelGlBuffer_kindVertexArray, 128);
    });
    EXPECT_EQ(again, vertices);
    // Each buffer is retained and released once so it goes back to the pool; empty goes back under
    // the kind and zero size it was requested with.
    for (GLuint name : {again, other})
    {
        ZelGlPool_retain(name);
        ZelGlPool_release(ZelGlBuffer_kindVertexArray, 128, name);
    }
    ZelGlPool_retain(empty);
    ZelGlPool_release(ZelGlBuffer_kindElement, 0, empty);
}

TEST_F(GlPool, QuarantinedSurfaceIsNotReusedBeforeItIsSignalled)
{
    ZelIoSurfaceHolder first = nullptr, second = nullptr, third = nullptr;
    GLuint texture = 0;
    ZelGlContext_perform([&](ZelGlContext c) {
        // use returns a holder and writes its texture name through the last argument; the getters
        // report that texture and the 20x10 that was asked for.
        first = ZelIoSurfacePool_use(c, 20, 10, &texture);
        ASSERT_NE(first, nullptr);
        EXPECT_EQ(texture, ZelIoSurfacePool_getTexture(first));
        EXPECT_EQ(ZelIoSurfacePool_getWidth(first), 20);
        EXPECT_EQ(ZelIoSurfacePool_getHeight(first), 10);
        // disuse with true quarantines the surface, so the next 20x10 request, even in the same
        // block, gets another holder with another id.
        ZelIoSurfacePool_disuse(first, true);
        second = ZelIoSurfacePool_use(c, 20, 10, &texture);
    });
    ASSERT_NE(second, nullptr);
    EXPECT_NE(second, first);
    EXPECT_NE(ZelIoSurfacePool_getId(second), ZelIoSurfacePool_getId(first));
    // A surface id is at least 1, which keeps it apart from 0, the id that lookup answers with
    // null below.
    EXPECT_GE(ZelIoSurfacePool_getId(first), 1u);

    // Signalling the quarantined surface's ref makes it usable again, so the next 20x10 request
    // gets the first holder back.
    ZelIoSurfacePool_signal(ZelIoSurfacePool_getIOSurfaceRef(first));
    ZelGlContext_perform([&](ZelGlContext c) { third = ZelIoSurfacePool_use(c, 20, 10, &texture); });
    EXPECT_EQ(third, first);
    ZelGlContext_perform([&](ZelGlContext) {
        // disuse with false returns both surfaces without quarantine.
        ZelIoSurfacePool_disuse(second, false);
        ZelIoSurfacePool_disuse(third, false);
    });

    // A zero width gives no holder and also sets texture to 0, overwriting the name it held
    // before.
    ZelGlContext_perform([&](ZelGlContext c) { EXPECT_EQ(ZelIoSurfacePool_use(c, 0, 10, &texture), nullptr); });
    EXPECT_EQ(texture, 0u);
}

TEST_F(GlPool, SurfaceLookupFindsLiveSurfacesOnlyAndReceiversSeeTheirPixels)
{
    // Both 0 and an id never handed out give null.
    EXPECT_EQ(ZelIoSurface_lookup(0), nullptr);
    EXPECT_EQ(ZelIoSurface_lookup(999999), nullptr);

    uint32_t id = 0;
    ZelGlContext_perform([&](ZelGlContext c) {
        GLuint texture = 0;
        // A 4x2 surface is filled with opaque red through its rectangle texture and then
        // quarantined instead of freed, and lookup still finds it by id afterwards.
        ZelIoSurfaceHolder holder = ZelIoSurfacePool_use(c, 4, 2, &texture);
        ASSERT_NE(holder, nullptr);
        clearTexture(GL_TEXTURE_RECTANGLE, texture, 1, 0, 0, 1);
        id = ZelIoSurfacePool_getId(holder);
        ZelIoSurfacePool_disuse(holder, true);
    });

    // The ref from lookup is released at the end of the test.
    ZelIoSurfaceRef surface = ZelIoSurface_lookup(id);
    ASSERT_NE(surface, nullptr);
    EXPECT_EQ(ZelIoSurface_getId(surface), id);
    ZelGlContext_perform([&](ZelGlContext c) {
        // A texture of kind 2 shows the surface's storage.
        GLuint view = ZelGlTexturePool_use(c, ZelGlTexture_kindIoSurface, GL_TEXTURE_RECTANGLE, GL_RGBA, 4, 2, GL_BGRA,
                                           surface);
        // The view shares the surface's storage, so reading it shows the red: byte 0 (red) is 255,
        // byte 1 (green) is 0, and byte 31 is the alpha of the eighth and last pixel of the 32
        // bytes.
        ASSERT_NE(view, 0u);
        std::vector<uint8_t> pixels = readTexture(view, 4, 2);
        EXPECT_EQ(pixels[0], 255);
        EXPECT_EQ(pixels[1], 0);
        EXPECT_EQ(pixels[31], 255);
        ZelGlTexture_retain(view, nullptr, nullptr);
        ZelGlTexture_release(ZelGlTexture_kindIoSurface, GL_TEXTURE_RECTANGLE, GL_RGBA, 4, 2, view);
        // Releasing the last reference of a texture of this kind deletes the GL texture instead of
        // pooling it.
        EXPECT_FALSE(glIsTexture(view));

        // The stand-in for binding a surface to a client's texture copies its pixels.
        GLuint client = 0;
        // ZelIoSurface_texImage2D takes a target, not a name, so the client texture is bound to
        // that target first.
        glGenTextures(1, &client);
        glBindTexture(GL_TEXTURE_RECTANGLE, client);
        EXPECT_EQ(ZelIoSurface_texImage2D(c, GL_TEXTURE_RECTANGLE, GL_RGBA8, 4, 2, GL_BGRA,
                                          GL_UNSIGNED_INT_8_8_8_8_REV, surface, 0),
                  ZelGlError_none);
        // A width of 5 does not match the 4-wide surface and gives badValue, leaving the 4x2
        // contents from the first call.
        EXPECT_EQ(ZelIoSurface_texImage2D(c, GL_TEXTURE_RECTANGLE, GL_RGBA8, 5, 2, GL_BGRA,
                                          GL_UNSIGNED_INT_8_8_8_8_REV, surface, 0),
                  ZelGlError_badValue);
        glBindTexture(GL_TEXTURE_RECTANGLE, 0);
        pixels = readTexture(client, 4, 2);
        // Byte 0 (red) is 255 and byte 2 (blue) is 0, the red from the surface.
        EXPECT_EQ(pixels[0], 255);
        EXPECT_EQ(pixels[2], 0);
        glDeleteTextures(1, &client);
    });
    // Signalling ends the quarantine started by disuse(true), and release drops the reference that
    // lookup gave.
    ZelIoSurfacePool_signal(surface);
    ZelIoSurface_release(surface);
}

TEST(GlConstants, NamesAndPixelFacts)
{
    struct NameCase
    {
        GLenum value;
        const char *name;
    } names[] = {{GL_TEXTURE_2D, "GL_TEXTURE_2D"},   {GL_TEXTURE_RECTANGLE, "GL_TEXTURE_RECTANGLE"},
                 {GL_BGRA, "GL_BGRA"},               {GL_RGBA16F_ARB, "GL_RGBA16F_ARB"},
                 {GL_LUMINANCE8, "GL_LUMINANCE8"},   {GL_DEPTH_COMPONENT16, "GL_DEPTH_COMPONENT16"},
                 {GL_INVALID_OPERATION, "GL_INVALID_OPERATION"}, {0x1234abcd, "0x1234abcd"}};
    // Known constants come back as their own names; an unknown value comes back as its hex text.
    for (const auto &c : names)
        EXPECT_EQ(ZelTest_take(ZelGl_stringForConstant(c.value)), c.name);

    // For each internal format the table gives channels, bytes per pixel and alpha; for example
    // RGB16F is 3 channels of 2 bytes, which is 6, and RGBA32F is 4 channels of 4 bytes, which is
    // 16.
    struct PixelCase
    {
        GLenum internalFormat;
        int channels, bytesPerPixel;
        bool alpha;
    } pixels[] = {{GL_RGB, 3, 3, false},           {GL_RGBA, 4, 4, true},
                  {GL_LUMINANCE8, 1, 1, false},    {GL_LUMINANCE8_ALPHA8, 2, 2, true},
                  {GL_RGB16F_ARB, 3, 6, false},    {GL_RGBA32F_ARB, 4, 16, true},
                  {GL_LUMINANCE32F_ARB, 1, 4, false}};
    for (const auto &c : pixels)
    {
        // The trace labels each failure with the format's name.
        SCOPED_TRACE(ZelTest_take(ZelGl_stringForConstant(c.internalFormat)));
        EXPECT_EQ(ZelGlTexture_getChannelCount(c.internalFormat), c.channels);
        EXPECT_EQ(ZelGlTexture_getBytesPerPixelForInternalFormat(c.internalFormat), c.bytesPerPixel);
        EXPECT_EQ(ZelGlTexture_formatHasAlphaChannel(c.internalFormat), c.alpha);
    }
    // With a BGRA transfer format the count is four channels at the internal format's channel
    // size: 4 x 1 = 4 for RGB, and 4 x 2 = 8 for half-float RGBA.
    EXPECT_EQ(ZelGlTexture_getBytesPerPixel(GL_RGB, GL_BGRA), 4);
    EXPECT_EQ(ZelGlTexture_getBytesPerPixel(GL_RGBA16F_ARB, GL_BGRA), 8);
    EXPECT_EQ(ZelGlTexture_getType(GL_BGR), GLenum(GL_UNSIGNED_BYTE));
}
