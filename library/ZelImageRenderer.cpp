/*
 * Draws a shader over a full-viewport quad into a pooled texture, a pooled shared surface or a
 * caller's texture, on an aside GL context, and can wrap the texture as an image. One quad buffer
 * is shared by every context and filled once. The perform context gets one vertex array and
 * framebuffer, and each aside context gets its own pair from a mutex-guarded map. Around each
 * draw, DrawState saves the bindings and capabilities it changes and restores them.
 * ZelImageRenderer_fini frees the shared objects on the perform context, and a load-time
 * constructor hands the render functions to the image code.
 */
#include "library/ZelImageRenderer.h"

#include "floor/ZelModule.h"
#include "framework/gl/ZelGlContext.h"
#include "framework/gl/ZelGlPool.h"
#include "floor/log/ZelRuntimeLog.h"
#include "platform/dispatch/ZelDispatch.h"

#include <atomic>
#include <map>
#include <mutex>

ZEL_MODULE(ZelImageRenderer,
           "{\"title\":\"ZelImageRenderer\",\"description\":\"Draws a shader into a new image.\",\"keywords\":[],"
           "\"version\":\"1.0.0\",\"dependencies\":[\"ZelGlContext\",\"ZelGlPool\",\"ZelImage\",\"ZelShader\"]}")

namespace {

/// The GL objects every draw shares, made on the first draw.
struct ZelImageRendererGlobal
{
    GLuint outputFramebuffer;
    GLuint vertexArray;
    GLuint quadBuffer;
};

// All zero until the once blocks below fill them in.
ZelImageRendererGlobal global = {0, 0, 0};
zel_dispatch_once_t setUpOnce = 0;
zel_dispatch_once_t quadBufferOnce = 0;
// These flags let fini learn what was made without running the once blocks; the release stores
// pair with its acquire loads.
std::atomic<bool> isSetUp{false};
std::atomic<bool> hasQuadBuffer{false};
zel_dispatch_once_t finiOnce = 0;

// sizeof quadData: 32 floats of 4 bytes each are 128 bytes.
constexpr uint64_t quadBufferSize = 128;

/// Four corners as (x, y, z, w), then their texture coordinates as (s, t, 0, 0).
const GLfloat quadData[32] = {
    -1, -1, 0, 1, 1, -1, 0, 1, -1, 1, 0, 1, 1, 1, 0, 1,  //
    0,  0,  0, 0, 1, 0,  0, 0, 0,  1, 0, 0, 1, 1, 0, 0,
};

// Identity values, so the quad's positions reach clip space unchanged and the strip (-1,-1),
// (1,-1), (-1,1), (1,1) fills the viewport exactly.
const GLfloat unityMatrix[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

/// The quad buffer, filled once; buffers are shared, so any context may make it.
void setUpQuadBuffer(ZelGlContext context)
{
    zel_dispatch_once(&quadBufferOnce, [context] {
        // Taken from the pool at 128 bytes and retained, so it stays until fini releases it.
        global.quadBuffer = ZelGlPool_use(context, ZelGlBuffer_kindVertexArray, quadBufferSize);
        ZelGlPool_retain(global.quadBuffer);
        GLint previousBuffer = 0;
        // The caller's array-buffer binding is saved and put back, so the upload does not disturb
        // it.
        glGetIntegerv(GL_ARRAY_BUFFER_BINDING, &previousBuffer);
        glBindBuffer(GL_ARRAY_BUFFER, global.quadBuffer);
        glBufferSubData(GL_ARRAY_BUFFER, 0, sizeof quadData, quadData);
        glBindBuffer(GL_ARRAY_BUFFER, GLuint(previousBuffer));
        // Flushed so the upload reaches the GL before another context sharing the buffer draws
        // from it.
        glFlush();
        hasQuadBuffer.store(true, std::memory_order_release);
    });
}

/// The vertex array and framebuffer of the perform context, made on its first draw.
void setUp(ZelGlContext context)
{
    // Runs once, on the first non-aside draw.
    zel_dispatch_once(&setUpOnce, [context] {
        GLint previousVertexArray = 0;
        glGetIntegerv(GL_VERTEX_ARRAY_BINDING, &previousVertexArray);
        glGenVertexArrays(1, &global.vertexArray);
        glBindVertexArray(global.vertexArray);
        // The quad buffer may already exist if an aside context drew first; its own once makes
        // that harmless.
        setUpQuadBuffer(context);
        glBindVertexArray(GLuint(previousVertexArray));
        glGenFramebuffers(1, &global.outputFramebuffer);
        isSetUp.store(true, std::memory_order_release);
    });
}

/// What one draw binds: vertex arrays and framebuffers belong to one context, so each aside
/// context has its own pair, made on its first draw and kept with it.
struct DrawObjects
{
    GLuint framebuffer = 0;
    GLuint vertexArray = 0;
};

// A non-aside context uses the global pair. An aside context looks up its pair in the map and
// makes it on its first draw.
DrawObjects drawObjectsFor(ZelGlContext context)
{
    if (!ZelGlContext_isAside(context))
    {
        setUp(context);
        return {global.outputFramebuffer, global.vertexArray};
    }
    static std::mutex mutex;
    static std::map<ZelGlContext, DrawObjects> asideObjects;
    // Called before the lock, since its once already guards it.
    setUpQuadBuffer(context);
    std::lock_guard<std::mutex> lock(mutex);
    // operator[] inserts a zeroed pair for a new context, and a zero vertex array marks a pair not
    // yet made.
    DrawObjects &objects = asideObjects[context];
    if (!objects.vertexArray)
    {
        glGenVertexArrays(1, &objects.vertexArray);
        glGenFramebuffers(1, &objects.framebuffer);
    }
    return objects;
}

/// Capabilities of the shared context that would change what the quad writes: off for the draw,
/// as they were afterwards.
class DrawState
{
public:
    // Saves the viewport, both framebuffer bindings and the vertex array, and switches off each
    // listed capability that was on, remembering which ones were.
    DrawState()
    {
        glGetIntegerv(GL_VIEWPORT, viewport);
        glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &drawFramebuffer);
        glGetIntegerv(GL_READ_FRAMEBUFFER_BINDING, &readFramebuffer);
        glGetIntegerv(GL_VERTEX_ARRAY_BINDING, &vertexArray);
        for (int i = 0; i < count; ++i)
            if ((wasEnabled[i] = glIsEnabled(capabilities[i])))
                glDisable(capabilities[i]);
    }
    // Re-enables only what the constructor switched off, then puts back the saved bindings and
    // viewport.
    ~DrawState()
    {
        for (int i = 0; i < count; ++i)
            if (wasEnabled[i])
                glEnable(capabilities[i]);
        glBindVertexArray(GLuint(vertexArray));
        glBindFramebuffer(GL_DRAW_FRAMEBUFFER, GLuint(drawFramebuffer));
        glBindFramebuffer(GL_READ_FRAMEBUFFER, GLuint(readFramebuffer));
        glViewport(viewport[0], viewport[1], viewport[2], viewport[3]);
    }
    // A copy would restore the same state a second time when it was destroyed.
    DrawState(const DrawState &) = delete;
    DrawState &operator=(const DrawState &) = delete;

private:
    static constexpr int count = 5;
    const GLenum capabilities[count] = {GL_BLEND, GL_DEPTH_TEST, GL_SCISSOR_TEST, GL_CULL_FACE, GL_STENCIL_TEST};
    GLboolean wasEnabled[count] = {};
    GLint viewport[4] = {};
    GLint drawFramebuffer = 0, readFramebuffer = 0, vertexArray = 0;
};

}  // namespace

namespace {

/// Draws the shader into a texture or surface (see ZelImageRenderer_draw_internal); the scale
/// factor of the shader's first image, else 1, goes to `outScaleFactor`.
GLuint draw(ZelShader shader, unsigned int pixelsWide, unsigned int pixelsHigh, ZelImageColorDepth colorDepth,
            bool outputToIOSurface, bool outputToGlTextureRectangle, GLuint textureToDrawInto,
            GLuint *outInternalFormat, float *outScaleFactor)
{
    // A zero side gives 0 without a log, and so does any failure further on, since result stays 0.
    if (!pixelsWide || !pixelsHigh)
        return 0;
    if (pixelsWide > UINT16_MAX || pixelsHigh > UINT16_MAX)
    {
        ZelLogHere("Error: %ux%u pixels is larger than a texture can be.", pixelsWide, pixelsHigh);
        return 0;
    }
    // After the check above, both sides fit in 16 bits.
    const uint16_t width = uint16_t(pixelsWide), height = uint16_t(pixelsHigh);
    // A shared surface or a rectangle request needs GL_TEXTURE_RECTANGLE; everything else draws
    // into GL_TEXTURE_2D.
    const GLenum target = outputToIOSurface || outputToGlTextureRectangle ? GL_TEXTURE_RECTANGLE : GL_TEXTURE_2D;
    GLuint result = 0;
    // The draw does not wait for the perform lock: it may take a while (a new shader compiles
    // at its first draw), and windows draw meanwhile.
    ZelGlContext_performAside([&](ZelGlContext context) {
        const int largest = ZelGlContext_getMaximumDrawableSize(context);
        // A limit of 0 means none. With a limit of 8192, a 10000×100 draw is refused here, before
        // any GL object is touched.
        if (largest && (width > largest || height > largest))
        {
            ZelLogHere("Error: a %ux%u image can't be drawn: the renderer draws up to %d pixels a side.",
                       unsigned(width), unsigned(height), largest);
            return;
        }
        const DrawObjects objects = drawObjectsFor(context);
        // Declared inside the lambda, so its destructor restores the context on every return, the
        // early ones included.
        DrawState state;
        glViewport(0, 0, width, height);

        // What is drawn into is chosen from what the shader tells about itself (is it opaque?),
        // in the same hold of its lock as the activation.
        GLuint internalFormat = 0;
        ZelIoSurfaceHolder surface = nullptr;
        GLuint texture = 0;
        // Detaches and unbinds the target. A pooled surface goes back unkept (false), a pooled
        // texture is released, and a texture the caller passed in is left alone.
        auto giveBack = [&] {
            glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, target, 0, 0);
            glBindFramebuffer(GL_FRAMEBUFFER, 0);
            if (surface)
                ZelIoSurfacePool_disuse(surface, false);
            else if (!textureToDrawInto)
            {
                ZelGlTexture_retain(texture, nullptr, nullptr);
                ZelGlTexture_release(ZelGlTexture_kindAllocated, target, internalFormat, width, height, texture);
            }
        };
        // The shader calls this with its facts while it is being activated; returning false stops
        // the activation.
        auto prepare = [&](const ZelShaderActivation &shaderFacts) {
            // An opaque shader gets a target with no alpha channel.
            const GLenum baseFormat = shaderFacts.isOpaque ? GL_BGR : GL_BGRA;
            internalFormat = ZelImageColorDepth_getGlInternalFormat(baseFormat, colorDepth);
            if (outInternalFormat)
                *outInternalFormat = internalFormat;
            if (outScaleFactor)
                *outScaleFactor = shaderFacts.firstImage ? shaderFacts.firstImage->scaleFactor : 1;

            if (outputToIOSurface)
                surface = ZelIoSurfacePool_use(context, width, height, &texture);
            else if (textureToDrawInto)
                texture = textureToDrawInto;
            else
                texture = ZelGlTexturePool_use(context, ZelGlTexture_kindAllocated, target, internalFormat, width,
                                               height, baseFormat, nullptr);
            // Getting no texture from the pool or surface pool aborts the draw, and a surface
            // already taken is given back.
            if (!texture)
            {
                if (surface)
                    ZelIoSurfacePool_disuse(surface, false);
                return false;
            }
            glBindFramebuffer(GL_FRAMEBUFFER, objects.framebuffer);
            glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, target, texture, 0);
            // A target the GL can't draw into would give an image of nothing, taken for a picture.
            GLenum status = glCheckFramebufferStatus(GL_FRAMEBUFFER);
            if (status != GL_FRAMEBUFFER_COMPLETE)
            {
                char *name = ZelGl_stringForConstant(status);
                ZelLogHere("Error: the %ux%u render target is incomplete (%s): nothing is drawn.", unsigned(width),
                           unsigned(height), name);
                free(name);
                giveBack();
                // Zeroed so the caller's check after a failed activation does not give the target
                // back a second time.
                texture = 0;
                surface = nullptr;
                return false;
            }
            // A target with alpha is first cleared to transparent black, so pixels the shader
            // leaves unwritten do not keep whatever the texture held before.
            if (!shaderFacts.isOpaque)
            {
                glClearColor(0, 0, 0, 0);
                glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
            }
            return true;
        };

        ZelShaderActivation activation;
        if (!ZelShader_activateForDrawing(shader, ZelMesh_IndividualTriangles, context, prepare, &activation))
        {
            // Prepared, so the shader has no program: what was drawn into goes back.
            if (texture)
            {
                if (ZelIsDebugEnabled())
                    ZelLogHere("Error: Failed to get attribute locations.");
                giveBack();
            }
            return;
        }
        ZelGlProgram program = activation.program;
        GLint positionAttribute = activation.position, textureCoordinateAttribute = activation.textureCoordinate;

        glBindVertexArray(objects.vertexArray);
        // Only the matrices the program declares are set; a location of -1 means the uniform is
        // absent.
        for (const char *matrix : {"projectionMatrix", "cameraMatrixInverse", "modelviewMatrix"})
        {
            GLint location = ZelGlProgram_getUniformLocation(program, matrix);
            if (location != -1)
                glUniformMatrix4fv(location, 1, GL_FALSE, unityMatrix);
        }
        GLint location = ZelGlProgram_getUniformLocation(program, "useFisheyeProjection");
        if (location != -1)
            glUniform1i(location, 0);
        location = ZelGlProgram_getUniformLocation(program, "aspectRatio");
        if (location != -1)
            glUniform1f(location, GLfloat(width) / GLfloat(height));
        location = ZelGlProgram_getUniformLocation(program, "viewportSize");
        if (location != -1)
            glUniform2f(location, GLfloat(width), GLfloat(height));

        glBindBuffer(GL_ARRAY_BUFFER, global.quadBuffer);
        if (positionAttribute >= 0)
        {
            glEnableVertexAttribArray(GLuint(positionAttribute));
            // Stride 16 is one four-float vertex. Positions start at byte 0 and texture
            // coordinates at byte 64, after the 16 position floats.
            glVertexAttribPointer(GLuint(positionAttribute), 4, GL_FLOAT, GL_FALSE, 16, nullptr);
        }
        if (textureCoordinateAttribute >= 0)
        {
            glEnableVertexAttribArray(GLuint(textureCoordinateAttribute));
            glVertexAttribPointer(GLuint(textureCoordinateAttribute), 4, GL_FLOAT, GL_FALSE, 16,
                                  reinterpret_cast<const void *>(uintptr_t(64)));
        }
        // Four vertices as a strip make the two triangles that cover the viewport.
        glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
        if (textureCoordinateAttribute >= 0)
            glDisableVertexAttribArray(GLuint(textureCoordinateAttribute));
        if (positionAttribute >= 0)
            glDisableVertexAttribArray(GLuint(positionAttribute));
        glBindBuffer(GL_ARRAY_BUFFER, 0);
        glBindVertexArray(0);
        ZelShader_deactivate(shader, ZelMesh_IndividualTriangles, context);

        glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, target, 0, 0);
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
        // A surface is kept (true) and its id is the result; otherwise the texture itself is.
        if (surface)
        {
            result = ZelIoSurfacePool_getId(surface);
            ZelIoSurfacePool_disuse(surface, true);
        }
        else
            result = texture;
        // Flushed so the drawn texture is complete before another context reads it.
        glFlush();
    });
    return result;
}

}  // namespace

GLuint ZelImageRenderer_draw_internal(ZelShader shader, unsigned int pixelsWide, unsigned int pixelsHigh,
                                      ZelImageColorDepth colorDepth, bool outputToIOSurface,
                                      bool outputToGlTextureRectangle, GLuint textureToDrawInto,
                                      GLuint *outInternalFormat)
{
    // Callers of this entry get no scale factor.
    return draw(shader, pixelsWide, pixelsHigh, colorDepth, outputToIOSurface, outputToGlTextureRectangle,
                textureToDrawInto, outInternalFormat, nullptr);
}

ZelImage ZelImageRenderer_render(ZelShader shader, unsigned int pixelsWide, unsigned int pixelsHigh,
                                 ZelImageColorDepth colorDepth)
{
    if (!pixelsWide || !pixelsHigh)
        return nullptr;
    GLuint internalFormat = 0;
    float scaleFactor = 1;
    GLuint texture =
        draw(shader, pixelsWide, pixelsHigh, colorDepth, false, false, 0, &internalFormat, &scaleFactor);
    if (!texture)
        return nullptr;
    // The image is built from the drawn texture, its internal format and the requested size, and
    // is given the scale factor of the shader's first image.
    ZelImage image = ZelImage_make(texture, internalFormat, pixelsWide, pixelsHigh);
    if (image)
        image->scaleFactor = scaleFactor;
    return image;
}

// The renderer argument is ignored; every draw goes through ZelImageRenderer_render.
ZelImage ZelImageRenderer_draw(ZelImageRenderer, ZelShader shader, unsigned int pixelsWide, unsigned int pixelsHigh,
                               ZelImageColorDepth colorDepth)
{
    return ZelImageRenderer_render(shader, pixelsWide, pixelsHigh, colorDepth);
}

ZelImageRenderer ZelImageRenderer_make(void)
{
    // There is no renderer object to make: the renderer keeps only the file's shared GL objects.
    return nullptr;
}

void ZelImageRenderer_fini(void)
{
    // hasQuadBuffer is set whenever setUp has run, so when it is false there is nothing to free.
    if (!hasQuadBuffer.load(std::memory_order_acquire))
        return;
    zel_dispatch_once(&finiOnce, [] {
        ZelGlContext_perform([](ZelGlContext) {
            glBindBuffer(GL_ARRAY_BUFFER, 0);
            ZelGlPool_release(ZelGlBuffer_kindVertexArray, quadBufferSize, global.quadBuffer);
            // The vertex array and framebuffer exist only if a non-aside draw ran setUp.
            if (isSetUp.load(std::memory_order_acquire))
            {
                glDeleteVertexArrays(1, &global.vertexArray);
                glDeleteFramebuffers(1, &global.outputFramebuffer);
            }
        });
    });
}

namespace {

// Image code calls render for new images and draw_internal for drawing into surfaces or given
// textures.
const ZelImage_RendererFunctions imageFunctions = {ZelImageRenderer_render, ZelImageRenderer_draw_internal};

/// Image JSON draws its colour images and shared-surface copies with the renderer.
__attribute__((constructor)) void installForImages()
{
    // Runs at load time, before main, so images can be drawn without any explicit setup call.
    ZelImage_setRendererFunctions(&imageFunctions);
}

}  // namespace

// Does nothing; the functions are installed by the constructor above.
void ZelImageRenderer_installForImages(void) {}
