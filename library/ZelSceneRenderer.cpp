/*
 * Renders a tree of scene objects with OpenGL into a pooled texture, handed back as an image or a
 * shared surface. A render takes the renderer's semaphore and records the context's state in a
 * ContextState. renderLocked then checks the viewport size and the memory needed, takes textures
 * from the pool, and attaches them, or multisampled renderbuffers, to the output framebuffer. It
 * clears the frame, calls ZelSceneRenderer_draw, and resolves a multisampled frame into the
 * output. The setters store the viewport size, camera name and a pending root under the same
 * semaphore, and draw swaps that root in before drawing its opaque list and then its potentially
 * transparent list.
 */
#include "library/ZelSceneRenderer.h"

#include <algorithm>
#include <atomic>
#include <cstring>

#include "floor/ZelModule.h"
#include "framework/gl/ZelGlPool.h"
#include "floor/log/ZelRuntimeLog.h"
#include "library/ZelImageText.h"
#include "library/ZelSceneRendererInternal.h"
#include "library/ZelSceneText.h"
#include "platform/preferences/ZelPreferences.h"

// Registers the module with a JSON description whose dependency list names the modules whose calls
// appear in this file.
ZEL_MODULE(ZelSceneRenderer,
           "{\"title\":\"ZelSceneRenderer\",\"description\":\"Renders a tree of scene objects into an image or a "
           "shared surface.\",\"keywords\":[],\"version\":\"1.0.0\",\"dependencies\":[\"ZelGlContext\",\"ZelGlPool\","
           "\"ZelImage\",\"ZelSceneObject\",\"ZelShader\",\"ZelPreferences\"]}")

GLuint (*ZelSceneRenderer_useTexture)(ZelGlContext, int, GLenum, GLenum, uint16_t, uint16_t, GLenum,
                                      ZelIoSurfaceRef) = ZelGlTexturePool_use;

namespace {

// Guards the one-time choice of force2DDepth, made on the first render in the process.
zel_dispatch_once_t force2DDepthOnce = 0;
// True until that first render decides. While true, the depth texture is always a GL_TEXTURE_2D,
// even when the colour target is a rectangle texture.
bool force2DDepth = true;

/// The storage of the multisampled colour buffer for an output's internal format: sized, so that
/// the resolve copies between identical formats.
GLenum renderBufferFormat(GLenum internalFormat)
{
    // Unsized formats become sized ones: GL_BGRA becomes GL_RGBA8 and GL_RGB becomes GL_RGB8. Any
    // other format, such as an already sized float format, passes through unchanged.
    switch (internalFormat)
    {
    case GL_RGBA:
    case GL_BGRA:
        return GL_RGBA8;
    case GL_RGB:
    case GL_BGR:
        return GL_RGB8;
    default:
        return internalFormat;
    }
}

// Waits with no timeout. Every caller waits on the semaphore before it reads or writes the
// renderer's scene state.
void waitOn(zel_dispatch_semaphore_t semaphore)
{
    zel_dispatch_semaphore_wait(semaphore, ZEL_DISPATCH_TIME_FOREVER);
}

/// The state of the context that a render changes, read before it and put back after it, so that
/// a render leaves the shared context as it found it.
class ContextState
{
public:
    // Reads each value the render later sets. The enabled flags are read with glIsEnabled, in the
    // same order as capabilities.
    ContextState()
    {
        for (int i = 0; i < capabilityCount; ++i)
            enabled[i] = glIsEnabled(capabilities[i]);
        glGetBooleanv(GL_DEPTH_WRITEMASK, &depthMask);
        glGetIntegerv(GL_CULL_FACE_MODE, &cullFaceMode);
        glGetIntegerv(GL_BLEND_SRC_RGB, &blend[0]);
        glGetIntegerv(GL_BLEND_DST_RGB, &blend[1]);
        glGetIntegerv(GL_BLEND_SRC_ALPHA, &blend[2]);
        glGetIntegerv(GL_BLEND_DST_ALPHA, &blend[3]);
        glGetIntegerv(GL_BLEND_EQUATION_RGB, &equation[0]);
        glGetIntegerv(GL_BLEND_EQUATION_ALPHA, &equation[1]);
        glGetIntegerv(GL_DEPTH_FUNC, &depthFunc);
        glGetDoublev(GL_DEPTH_RANGE, depthRange);
        glGetDoublev(GL_DEPTH_CLEAR_VALUE, &clearDepth);
        glGetFloatv(GL_COLOR_CLEAR_VALUE, clearColor);
        glGetIntegerv(GL_VIEWPORT, viewport);
        glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &drawFramebuffer);
        glGetIntegerv(GL_READ_FRAMEBUFFER_BINDING, &readFramebuffer);
        glGetIntegerv(GL_RENDERBUFFER_BINDING, &renderbuffer);
        glGetIntegerv(GL_VERTEX_ARRAY_BINDING, &vertexArray);
        glGetIntegerv(GL_ACTIVE_TEXTURE, &activeTexture);
    }
    // Runs when the scope in render ends, so the state is put back on every path out of
    // renderLocked, failed ones included. The framebuffers are rebound last.
    ~ContextState()
    {
        for (int i = 0; i < capabilityCount; ++i)
            enabled[i] ? glEnable(capabilities[i]) : glDisable(capabilities[i]);
        glDepthMask(depthMask);
        glCullFace(GLenum(cullFaceMode));
        glBlendFuncSeparate(GLenum(blend[0]), GLenum(blend[1]), GLenum(blend[2]), GLenum(blend[3]));
        glBlendEquationSeparate(GLenum(equation[0]), GLenum(equation[1]));
        glDepthFunc(GLenum(depthFunc));
        glDepthRange(depthRange[0], depthRange[1]);
        glClearDepth(clearDepth);
        glClearColor(clearColor[0], clearColor[1], clearColor[2], clearColor[3]);
        glViewport(viewport[0], viewport[1], viewport[2], viewport[3]);
        glBindVertexArray(GLuint(vertexArray));
        glActiveTexture(GLenum(activeTexture));
        glBindRenderbuffer(GL_RENDERBUFFER, GLuint(renderbuffer));
        glBindFramebuffer(GL_DRAW_FRAMEBUFFER, GLuint(drawFramebuffer));
        glBindFramebuffer(GL_READ_FRAMEBUFFER, GLuint(readFramebuffer));
    }
    ContextState(const ContextState &) = delete;
    ContextState &operator=(const ContextState &) = delete;

private:
    // The capabilities switched on or off as a group. enabled holds one flag for each, at the same
    // index.
    static constexpr int capabilityCount = 7;
    const GLenum capabilities[capabilityCount] = {GL_BLEND,        GL_DEPTH_TEST,         GL_CULL_FACE,
                                                  GL_SCISSOR_TEST, GL_STENCIL_TEST,       GL_SAMPLE_ALPHA_TO_COVERAGE,
                                                  GL_SAMPLE_ALPHA_TO_ONE};
    // The initializers are the GL defaults. Every field is overwritten by the constructor before
    // the destructor reads it.
    GLboolean enabled[capabilityCount] = {};
    GLboolean depthMask = GL_TRUE;
    GLint cullFaceMode = GL_BACK, depthFunc = GL_LESS;
    GLint blend[4] = {}, equation[2] = {};
    GLdouble depthRange[2] = {0, 1}, clearDepth = 1;
    GLfloat clearColor[4] = {};
    GLint viewport[4] = {};
    GLint drawFramebuffer = 0, readFramebuffer = 0, renderbuffer = 0, vertexArray = 0, activeTexture = GL_TEXTURE0;
};

/// Gives storage to one of the renderer's renderbuffers unless it has that storage already.
void specifyRenderbuffer(GLuint name, ZelSceneRenderer_RenderbufferStorage &last, GLenum format, int samples,
                         uint32_t width, uint32_t height)
{
    // The bind comes before the check, so the renderbuffer ends up bound either way. Storage is
    // only made anew when the format, samples or size differ: two 800x600 renders with 4 samples
    // allocate once.
    glBindRenderbuffer(GL_RENDERBUFFER, name);
    if (last.format == format && last.samples == samples && last.width == width && last.height == height)
        return;
    glRenderbufferStorageMultisample(GL_RENDERBUFFER, samples, format, GLsizei(width), GLsizei(height));
    last = {format, samples, width, height};
}

/// One render's arguments, and the size it rendered at.
struct RenderRequest
{
    // In and out: a nonzero name is a texture the caller supplies, and zero asks renderLocked to
    // take one from the pool and store its name here.
    GLuint *outputTexture;
    GLenum target;
    GLenum internalFormat;
    int multisample;
    GLuint *outputDepthTexture;  ///< NULL: no depth buffer
    bool invertDepth;
    uint32_t expectedWidth = 0, expectedHeight = 0;  ///< when not 0, the size the output texture has
    uint32_t width = 0, height = 0;                  ///< out: the size rendered
    GLenum depthTarget = GL_TEXTURE_2D;              ///< out: the depth texture's target
};

/// Steps 2 to 5 of a render; the semaphore is held and the context's state is put back by the
/// caller.
bool renderLocked(ZelSceneRenderer r, ZelGlContext context, RenderRequest &q)
{
    // The caller holds the semaphore, so this size stays fixed for the whole render. It must fit
    // in 1 to 65535 because the pool takes sizes as uint16_t.
    const uint32_t width = r->viewportWidth, height = r->viewportHeight;
    if (!width || !height || width > UINT16_MAX || height > UINT16_MAX)
        return false;
    // Only the shared-surface path sets expectedWidth, because it sizes its surface before this
    // render holds the semaphore.
    if (q.expectedWidth && (q.expectedWidth != width || q.expectedHeight != height))
        return false;  // resized since the output was chosen: this frame is dropped
    q.width = width;
    q.height = height;
    GLuint *outputTexture = q.outputTexture;
    const GLenum target = q.target, internalFormat = q.internalFormat;
    const bool withDepth = q.outputDepthTexture != nullptr;
    const char *glRenderer = ZelGlContext_getRendererName(context);
    // A largest of 0 means the limit is unknown, and then no size is refused on this count.
    const int largest = ZelGlContext_getMaximumDrawableSize(context);
    if (largest && (width > uint32_t(largest) || height > uint32_t(largest)))
    {
        ZelLogHere("Error: a %ux%u render can't be made: the renderer draws up to %d pixels a side.", width, height,
                   largest);
        return false;
    }

    // Memory.
    int samples = std::min(std::max(q.multisample, 0), ZelGlContext_getMaximumSupportedMultisampling(context));
    // samples was clamped to the range 0 to the context's maximum. A value of 1 is treated like 0:
    // the frame is drawn straight into the texture.
    bool multisampled = samples > 1;
    // For example, an 800x600 frame at 4 bytes a pixel with 4 samples and no depth needs 1,920,000
    // × 4 + 1,920,000 = 9,600,000 bytes.
    uint64_t required = ZelSceneRenderer_getRequiredBytes(width, height, internalFormat, withDepth, samples, glRenderer);
    uint64_t available = ZelGlTexture_getMaximumTextureBytes(context);
    // An available of 0 means the amount is unknown, and then the check is skipped.
    if (available && available < required)
    {
        ZelLogHere("Not enough graphics memory for a %dx%d (%d bytes/pixel * %d sample) render%s.  Requires %lu MB, "
                   "have %lu MB.",
                   int(width), int(height), int(ZelGlTexture_getBytesPerPixel(internalFormat, GL_BGRA)),
                   samples ? samples : 1, withDepth ? " with depth buffer" : "", (unsigned long)(required >> 20),
                   (unsigned long)(available >> 20));
        return false;
    }

    // Textures. What is taken here goes back to the pool on any failure.
    const uint16_t w = uint16_t(width), h = uint16_t(height);
    // Also written back into the request, so a caller that returns the depth texture to the pool
    // uses the same target it was taken with.
    const GLenum depthTarget = q.depthTarget = force2DDepth ? GL_TEXTURE_2D : target;
    GLuint takenColor = 0, depthTexture = 0;
    // Only a texture taken here is recorded in takenColor. A texture the caller supplied is never
    // given back to the pool by giveBack.
    if (!*outputTexture)
        *outputTexture = takenColor = ZelSceneRenderer_useTexture(context, ZelGlTexture_kindAllocated, target,
                                                                  internalFormat, w, h, GL_BGRA, nullptr);
    // A depth texture is only sought once there is a colour texture.
    if (withDepth && *outputTexture)
        depthTexture = ZelSceneRenderer_useTexture(context, ZelGlTexture_kindAllocated, depthTarget,
                                                   GL_DEPTH_COMPONENT, w, h, GL_DEPTH_COMPONENT, nullptr);
    // Returns to the pool only what this call took, and clears the caller's name so it does not
    // point at a pooled texture.
    auto giveBack = [&] {
        if (takenColor)
        {
            ZelGlTexturePool_disuse(ZelGlTexture_kindAllocated, target, internalFormat, w, h, takenColor);
            *outputTexture = 0;
        }
        if (depthTexture)
            ZelGlTexturePool_disuse(ZelGlTexture_kindAllocated, depthTarget, GL_DEPTH_COMPONENT, w, h, depthTexture);
    };
    // Fails when either texture is missing.
    if (!*outputTexture || (withDepth && !depthTexture))
    {
        ZelLogHere("Error: no %ux%u texture could be had for the render.", width, height);
        giveBack();
        return false;
    }

    // The render target. A multisampled one that the GL can't make (llvmpipe, say, refuses
    // buffers of more than 1 GB: a 12000x12000 pattern turned with 4 samples) gives way to a
    // render straight into the output texture, so that the picture is still drawn.
    r->shouldSortByDepth = withDepth;
    // Attaching renderbuffer 0 detaches whatever sits at that point, texture or renderbuffer. This
    // keeps pooled textures off the shared framebuffers after the render.
    auto detach = [&](GLenum framebufferTarget) {
        glFramebufferRenderbuffer(framebufferTarget, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, 0);
        glFramebufferRenderbuffer(framebufferTarget, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, 0);
    };
    // Binds outputFramebuffer, fills its colour and depth points, and answers the framebuffer
    // status. The depth point is cleared when no depth is asked for, so a depth buffer from an
    // earlier render does not linger.
    auto attach = [&] {
        glBindFramebuffer(GL_FRAMEBUFFER, r->outputFramebuffer);
        if (multisampled)
        {
            specifyRenderbuffer(r->renderBuffer, r->renderBufferStorage, renderBufferFormat(internalFormat), samples,
                                width, height);
            glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, r->renderBuffer);
            if (withDepth)
            {
                specifyRenderbuffer(r->renderDepthBuffer, r->renderDepthBufferStorage, GL_DEPTH_COMPONENT24,
                                    samples, width, height);
                glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, r->renderDepthBuffer);
            }
            else
                glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, 0);
        }
        else
        {
            // Without multisampling, the frame is drawn straight into the output texture and its
            // depth texture, and no resolve is needed.
            glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, target, *outputTexture, 0);
            if (withDepth)
                glFramebufferTexture2D(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, depthTarget, depthTexture, 0);
            else
                glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, 0);
        }
        return glCheckFramebufferStatus(GL_FRAMEBUFFER);
    };
    // Attaching is tried once as asked. Only a multisampled target that is incomplete gets a
    // second try without samples.
    GLenum status = attach();
    // A non-multisampled failure goes straight to the error below.
    if (status != GL_FRAMEBUFFER_COMPLETE && multisampled)
    {
        char *name = ZelGl_stringForConstant(status);
        ZelLogHere("Warning: the %ux%u render target can't have %d samples (%s): it is drawn without multisampling.",
                   width, height, samples, name);
        free(name);
        detach(GL_FRAMEBUFFER);
        // The renderbuffers' storage goes back, so that the memory they held is free again.
        specifyRenderbuffer(r->renderBuffer, r->renderBufferStorage, renderBufferFormat(internalFormat), 0, 1, 1);
        // Each renderbuffer is shrunk to 1x1 with no samples, which also updates the recorded
        // storage so the next multisampled render makes it anew.
        if (withDepth)
            specifyRenderbuffer(r->renderDepthBuffer, r->renderDepthBufferStorage, GL_DEPTH_COMPONENT24, 0, 1, 1);
        // From here on, the frame is drawn and finished like an ordinary render.
        samples = 0;
        multisampled = false;
        status = attach();
    }
    // Failing here leaves the framebuffer detached and hands the taken textures back.
    if (status != GL_FRAMEBUFFER_COMPLETE)
    {
        char *name = ZelGl_stringForConstant(status);
        ZelLogHere("Error: the %ux%u render target is incomplete (%s).", width, height, name);
        free(name);
        detach(GL_FRAMEBUFFER);
        giveBack();
        return false;
    }

    // The frame.
    if (q.invertDepth)
    {
        // Reversed depth: the buffer clears to 0, near maps to 1, and GL_GEQUAL lets larger depths
        // win.
        glClearDepth(0);
        glDepthRange(1, 0);
        glDepthFunc(GL_GEQUAL);
    }
    else
    {
        // Ordinary depth: clear to 1, near maps to 0, and GL_LESS keeps nearer fragments.
        glClearDepth(1);
        glDepthRange(0, 1);
        glDepthFunc(GL_LESS);
    }
    // With scissor and stencil off, the clear and the draw cover the whole target whatever the
    // context had set.
    glDisable(GL_SCISSOR_TEST);
    glDisable(GL_STENCIL_TEST);
    glViewport(0, 0, GLsizei(width), GLsizei(height));
    glClearColor(0, 0, 0, 0);
    // glClear writes depth only while the depth mask is on, so the mask is set first.
    glDepthMask(GL_TRUE);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);

    // Draws into whatever attach left bound: the renderbuffers or the output textures.
    ZelSceneRenderer_draw(r, context);

    // The resolve copies from outputFramebuffer's renderbuffers into outputFramebuffer2, which
    // holds the output textures. Both are the same size, and GL_NEAREST is required when depth is
    // blitted.
    if (multisampled)
    {
        glBindFramebuffer(GL_DRAW_FRAMEBUFFER, r->outputFramebuffer2);
        glFramebufferTexture2D(GL_DRAW_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, target, *outputTexture, 0);
        if (withDepth)
            glFramebufferTexture2D(GL_DRAW_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, depthTarget, depthTexture, 0);
        glBindFramebuffer(GL_READ_FRAMEBUFFER, r->outputFramebuffer);
        glReadBuffer(GL_COLOR_ATTACHMENT0);
        glDrawBuffer(GL_COLOR_ATTACHMENT0);
        glBlitFramebuffer(0, 0, GLint(width), GLint(height), 0, 0, GLint(width), GLint(height),
                          GL_COLOR_BUFFER_BIT | (withDepth ? GL_DEPTH_BUFFER_BIT : 0), GL_NEAREST);
        // Only the draw framebuffer is detached here. outputFramebuffer keeps the renderer's own
        // renderbuffers, which it owns.
        detach(GL_DRAW_FRAMEBUFFER);
    }
    else
        detach(GL_FRAMEBUFFER);
    // Submits the commands before the texture is handed to the caller.
    glFlush();

    // The depth texture's name reaches the caller only after a successful render. On failure,
    // giveBack has already returned it.
    if (q.outputDepthTexture)
        *q.outputDepthTexture = depthTexture;
    return true;
}

/// A render with the semaphore held and the context's state put back afterwards.
bool render(ZelSceneRenderer r, ZelGlContext context, RenderRequest &request)
{
    // Runs once per process, with the renderer name of the first context that renders. A stored
    // preference takes precedence over the name.
    zel_dispatch_once(&force2DDepthOnce, [context] {
        int64_t value = 0;
        bool hasValue = ZelPreferences_getAppIntegerValue("force2DDepth", "org.zel.Editor", &value);
        force2DDepth = ZelSceneRenderer_shouldForce2DDepth(hasValue ? &value : nullptr,
                                                           ZelGlContext_getRendererName(context));
        ZelLogHere("force2DDepth = %d", int(force2DDepth));
    });
    // The semaphore is held for the whole render, so that the size, the tree and the camera
    // cannot change between choosing the textures and drawing into them.
    waitOn(r->scenegraphSemaphore);
    // Set inside the inner scope so that ContextState's destructor puts the state back before the
    // semaphore is signalled.
    bool rendered;
    {
        // Records the state here and restores it at the closing brace, whatever renderLocked
        // returns.
        ContextState state;
        rendered = renderLocked(r, context, request);
    }
    // Signalled on every path, since renderLocked does not return early past this line.
    zel_dispatch_semaphore_signal(r->scenegraphSemaphore);
    return rendered;
}

/// The text renderer's image of a text, from its cache.
ZelImage makeTextImage(ZelText text, ZelFont font, float backingScaleFactor, float verticalScale, float rotation,
                       float wrapWidth)
{
    // The default text image maker, passing nullptr for its last argument.
    return ZelImage_makeText(text, font, backingScaleFactor, verticalScale, rotation, wrapWidth, nullptr);
}

// Atomic, so ZelSceneRenderer_setTextFunctions may swap the function pointers while renders read
// them.
std::atomic<ZelSceneRenderer_TextImageFunction> textImageFunction{makeTextImage};
std::atomic<ZelSceneRenderer_TextAnchorOffsetFunction> textAnchorOffsetFunction{ZelSceneText_getAnchorOffset};

}  // namespace

// Making and destroying.

ZelSceneRenderer ZelSceneRenderer_make(float backingScaleFactor)
{
    // Registered with ZelSceneRenderer_destroy as its destructor under the name "sceneRenderer".
    auto *r = new ZelSceneRendererInternal;
    ZelRegister(r, ZelSceneRenderer_destroy, "sceneRenderer");
    // A count of 1 makes the semaphore a lock over the size, camera and tree.
    r->scenegraphSemaphore = zel_dispatch_semaphore_create(1);
    r->backingScaleFactor = backingScaleFactor;
    r->camera = ZelSceneObject_makeDefaultCamera();
    // The renderer holds its own reference to the default camera, released in destroy.
    ZelSceneObject_retain(r->camera);
    // The GL objects are made on the shared context. rendererName is kept so that draw can notice,
    // with debugging on, a change of renderer.
    ZelGlContext_perform([r](ZelGlContext context) {
        ZelSceneRendererUlv_init(r, context);
        glGenRenderbuffers(1, &r->renderBuffer);
        glGenRenderbuffers(1, &r->renderDepthBuffer);
        glGenFramebuffers(1, &r->outputFramebuffer);
        glGenFramebuffers(1, &r->outputFramebuffer2);
        r->rendererName = ZelGlContext_getRendererName(context);
    });
    return r;
}

void ZelSceneRenderer_destroy(ZelSceneRenderer r)
{
    // A NULL renderer is ignored.
    if (!r)
        return;
    // The GL context first and the semaphore inside it, as a render takes them.
    auto release = [r](ZelGlContext context) {
        // The semaphore is taken inside the context, in the same order a render takes them, so the
        // two cannot wait on each other.
        waitOn(r->scenegraphSemaphore);
        // A pending root and a current root each hold their own reference, so each is released
        // separately.
        if (r->pendingRootSceneObjectValid)
            ZelSceneObject_release(r->pendingRootSceneObject);
        if (r->rootSceneObjectValid)
        {
            ZelSceneRenderer_cleanupRenderLists(r);
            ZelSceneRenderer_cleanupMeshShaderItems(r, context);
            ZelSceneObject_release(r->rootSceneObject);
        }
        // Both flags are cleared so no later draw reaches a released root.
        r->pendingRootSceneObjectValid = r->rootSceneObjectValid = false;
        ZelShader_release(r->textImageShader);
        ZelText_release(r->cameraName);
        ZelSceneObject_release(r->camera);
        r->textImageShader = nullptr;
        r->cameraName = nullptr;
        r->camera = nullptr;
        ZelSceneRendererUlv_fini(r, context);
        // Without a context the GL objects were never generated, so none are deleted.
        if (context)
        {
            glDeleteRenderbuffers(1, &r->renderBuffer);
            glDeleteRenderbuffers(1, &r->renderDepthBuffer);
            glDeleteFramebuffers(1, &r->outputFramebuffer);
            glDeleteFramebuffers(1, &r->outputFramebuffer2);
        }
        zel_dispatch_semaphore_signal(r->scenegraphSemaphore);
    };
    // Shows whether ZelGlContext_perform ran the block. If it did not, the references are still
    // released through the path with no context.
    bool released = false;
    ZelGlContext_perform([&](ZelGlContext context) {
        release(context);
        released = true;
    });
    if (!released)  // no GL context in this process: nothing of GL was made either
        release(nullptr);
    // Released last, after both paths have signalled it.
    zel_dispatch_release(r->scenegraphSemaphore);
    delete r;
}

// Setters.

void ZelSceneRenderer_regenerateProjectionMatrix(ZelSceneRenderer r, unsigned int width, unsigned int height)
{
    // A NULL renderer is ignored.
    if (!r)
        return;
    // The new size is used by the next render, and checked against the surface size in the
    // shared-surface path.
    waitOn(r->scenegraphSemaphore);
    r->viewportWidth = width;
    r->viewportHeight = height;
    ZelSceneObject previousCamera = r->camera;
    // The camera may be replaced by findCameraOrDefault. This extra reference keeps the old one
    // alive until after the semaphore is signalled.
    ZelSceneObject_retain(previousCamera);  // released after the semaphore, with what it holds
    ZelSceneRenderer_findCameraOrDefault(r);
    ZelSceneRenderer_regenerateProjectionMatrixInternal(r);
    zel_dispatch_semaphore_signal(r->scenegraphSemaphore);
    ZelSceneObject_release(previousCamera);
}

void ZelSceneRenderer_setRootSceneObject(ZelSceneRenderer r, ZelSceneObject rootSceneObject)
{
    if (!r)
        return;
    // Retained before the lock. The pending reference is separate from the one draw takes when the
    // root becomes current.
    ZelSceneObject_retain(rootSceneObject);
    ZelSceneObject previous = nullptr;
    waitOn(r->scenegraphSemaphore);
    // A pending root that never became current is replaced, and its reference is dropped below.
    if (r->pendingRootSceneObjectValid)
        previous = r->pendingRootSceneObject;
    r->pendingRootSceneObject = rootSceneObject;
    r->pendingRootSceneObjectValid = true;
    // Tells the next draw to swap this root in, even when it is the same tree as before.
    r->pendingRootSceneObjectUpdated = true;
    zel_dispatch_semaphore_signal(r->scenegraphSemaphore);
    // A tree may hold GL resources: let it go outside the semaphore.
    ZelSceneObject_release(previous);
}

// Reads the current root, not a pending one, and takes no lock and no reference. isValid is false
// for a NULL renderer or before the first draw.
ZelSceneObject ZelSceneRenderer_getRootSceneObject(ZelSceneRenderer r, bool *isValid)
{
    if (isValid)
        *isValid = r && r->rootSceneObjectValid;
    return r && r->rootSceneObjectValid ? r->rootSceneObject : nullptr;
}

void ZelSceneRenderer_setCameraName(ZelSceneRenderer r, ZelText cameraName, bool useLeftCamera)
{
    if (!r)
        return;
    // The new name is retained before the lock, and the old one is released after it.
    ZelText_retain(cameraName);
    waitOn(r->scenegraphSemaphore);
    ZelText previous = r->cameraName;
    r->cameraName = cameraName;
    r->useLeftCamera = useLeftCamera;
    zel_dispatch_semaphore_signal(r->scenegraphSemaphore);
    ZelText_release(previous);
}

// Rendering.

bool ZelSceneRenderer_shouldForce2DDepth(const int64_t *preference, const char *glRenderer)
{
    // A stored preference decides alone: nonzero forces 2D depth. Otherwise it is forced for every
    // renderer except the two named.
    if (preference)
        return *preference != 0;
    return !(glRenderer && (strcmp(glRenderer, "NVIDIA GeForce GT 650M OpenGL Engine") == 0 ||
                            strcmp(glRenderer, "NVIDIA GeForce 9400M OpenGL Engine") == 0));
}

uint64_t ZelSceneRenderer_getRequiredBytes(uint32_t width, uint32_t height, GLenum internalFormat, bool withDepth,
                                           int samples, const char *glRenderer)
{
    // Widened to 64 bits before multiplying, so 65535 × 65535 pixels cannot overflow.
    const uint64_t pixels = uint64_t(width) * height;
    uint64_t bytes = pixels * ZelGlTexture_getBytesPerPixel(internalFormat, GL_BGRA);
    if (withDepth)
        bytes += pixels * ZelGlTexture_getBytesPerPixel(GL_DEPTH_COMPONENT, GL_DEPTH_COMPONENT);
    if (!samples)
        return bytes;
    // One named renderer is charged 2.5 times for the multisampled buffers.
    const float factor = glRenderer && strcmp(glRenderer, "Intel HD Graphics 3000") == 0 ? 2.5f : 1.0f;
    // The resolved output is added once to the samples' share: for example, 1,000,000 bytes with 2
    // samples and factor 1 gives 3,000,000.
    return uint64_t(float(bytes) * float(samples) * factor + float(bytes));
}

bool ZelSceneRenderer_renderInternal(ZelSceneRenderer r, ZelGlContext context, GLuint *outputTexture, GLenum target,
                                     GLenum internalFormat, int multisample, GLuint *outputDepthTexture,
                                     bool invertDepth)
{
    // The caller supplies the context and is already inside it.
    if (!r || !outputTexture || !context)
        return false;
    // The unnamed fields keep their defaults, so there is no expected size and any viewport size
    // is accepted.
    RenderRequest request{outputTexture, target, internalFormat, multisample, outputDepthTexture, invertDepth};
    return render(r, context, request);
}

void ZelSceneRenderer_renderToImage(ZelSceneRenderer r, ZelImage *image, ZelImageColorDepth colorDepth,
                                    ZelMultisample multisample, ZelImage *depthImage, bool invertDepth)
{
    // Outputs are cleared first, so a failure leaves them NULL.
    if (image)
        *image = nullptr;
    if (depthImage)
        *depthImage = nullptr;
    if (!r || !image)
        return;
    const GLenum internalFormat = ZelImageColorDepth_getGlInternalFormat(GL_BGRA, colorDepth);
    GLuint texture = 0, depthTexture = 0;
    // Both names start at 0, so the colour and depth textures are taken from the pool.
    RenderRequest request{&texture, GL_TEXTURE_2D, internalFormat, int(multisample),
                          depthImage ? &depthTexture : nullptr, invertDepth};
    bool rendered = false;
    // render runs inside the shared context. If perform does not run the block, rendered stays
    // false.
    ZelGlContext_perform([&](ZelGlContext context) { rendered = render(r, context, request); });
    if (!rendered)
        return;
    *image = ZelImage_make(texture, internalFormat, request.width, request.height);
    // The depth image is made only when asked for, from the texture the render returned.
    if (depthImage)
        *depthImage = ZelImage_make(depthTexture, GL_DEPTH_COMPONENT, request.width, request.height);
}

ZelIoSurfaceHolder ZelSceneRenderer_renderToIOSurface(ZelSceneRenderer r, ZelImageColorDepth colorDepth,
                                                      ZelMultisample multisample, bool includeDepthBuffer)
{
    // A NULL renderer answers NULL.
    if (!r)
        return nullptr;
    // The surface itself holds 8-bit pixels; the depth asked for sizes the memory check and the
    // multisampled buffer the frame is drawn into before it is resolved onto the surface.
    const GLenum internalFormat = ZelImageColorDepth_getGlInternalFormat(GL_BGRA, colorDepth);
    ZelIoSurfaceHolder surface = nullptr;
    ZelGlContext_perform([&](ZelGlContext context) {
        // The size is read under the lock only long enough to size the surface. expectedWidth
        // later drops the frame if the size changed in between.
        waitOn(r->scenegraphSemaphore);
        const uint32_t width = r->viewportWidth, height = r->viewportHeight;
        zel_dispatch_semaphore_signal(r->scenegraphSemaphore);
        if (!width || !height || width > UINT16_MAX || height > UINT16_MAX)
            return;
        GLuint texture = 0, depthTexture = 0;
        // The pool answers the surface along with its texture name, which the render draws into.
        surface = ZelIoSurfacePool_use(context, uint16_t(width), uint16_t(height), &texture);
        if (!surface)
            return;
        RenderRequest request{&texture, GL_TEXTURE_RECTANGLE, internalFormat, int(multisample),
                              includeDepthBuffer ? &depthTexture : nullptr, false};
        request.expectedWidth = width;
        request.expectedHeight = height;
        // A surface without a texture counts as a failed render.
        bool rendered = texture && render(r, context, request);
        // The depth buffer is not handed on: its texture goes back to the pool at once.
        if (depthTexture)
            ZelGlTexturePool_disuse(ZelGlTexture_kindAllocated, request.depthTarget, GL_DEPTH_COMPONENT,
                                    uint16_t(width), uint16_t(height), depthTexture);
        // A failed surface goes back to the pool, and NULL is answered.
        if (!rendered)
        {
            ZelIoSurfacePool_disuse(surface, false);
            surface = nullptr;
        }
    });
    return surface;
}

void ZelSceneRenderer_setTextFunctions(ZelSceneRenderer_TextImageFunction makeImage,
                                       ZelSceneRenderer_TextAnchorOffsetFunction getAnchorOffset)
{
    // NULL restores the default for either function.
    textImageFunction = makeImage ? makeImage : makeTextImage;
    textAnchorOffsetFunction = getAnchorOffset ? getAnchorOffset : ZelSceneText_getAnchorOffset;
}

ZelSceneRenderer_TextImageFunction ZelSceneRenderer_getTextImageFunction(void)
{
    return textImageFunction;
}

ZelSceneRenderer_TextAnchorOffsetFunction ZelSceneRenderer_getTextAnchorOffsetFunction(void)
{
    return textAnchorOffsetFunction;
}

// One frame.

void ZelSceneRenderer_draw(ZelSceneRenderer r, ZelGlContext context)
{
    // With no root, nothing is drawn, and the target keeps the transparent clear made before this
    // call.
    if (!r->pendingRootSceneObjectValid && !r->rootSceneObjectValid)
        return;

    // The swap happens inside the render, which holds the semaphore and the context, so render
    // lists are rebuilt where GL calls are allowed.
    if (r->pendingRootSceneObjectUpdated)
    {
        // The old root is released only after the new one is retained, so swapping in the same
        // tree does not drop its last reference.
        ZelSceneObject previous = r->rootSceneObjectValid ? r->rootSceneObject : nullptr;
        if (r->rootSceneObjectValid)
        {
            ZelSceneRenderer_cleanupRenderLists(r);
            ZelSceneRenderer_cleanupMeshShaderItems(r, context);
        }
        r->rootSceneObject = r->pendingRootSceneObject;
        // The current root takes its own reference. The pending slot keeps its own until it is
        // replaced or destroyed.
        ZelSceneObject_retain(r->rootSceneObject);
        r->rootSceneObjectValid = true;
        ZelSceneObject_release(previous);
        // The camera is sought again in the new tree before the lists are built.
        ZelSceneRenderer_findCameraOrDefault(r);
        ZelSceneRenderer_buildRenderLists(r, context);
        r->pendingRootSceneObjectUpdated = false;
    }

    // Opaque objects are drawn first, then the potentially transparent ones, between a begin and a
    // restore of the renderer's GL state.
    ZelSceneRenderer_beginGlState(r);
    ZelSceneRenderer_regenerateProjectionMatrixInternal(r);
    ZelSceneRenderer_drawSceneObjects(r, context, r->opaqueRenderList);
    if (!r->potentiallyTransparentRenderList.empty())
        ZelSceneRenderer_drawSceneObjects(r, context, r->potentiallyTransparentRenderList);
    ZelSceneRenderer_restoreGlState(r);

    // Only a fisheye camera adds the vignette, and the state is restored again after it.
    if (ZelSceneObject_getType(r->camera) == ZelSceneObjectSubType_FisheyeCamera)
    {
        ZelSceneRendererUlv_drawVignette(r, context);
        ZelSceneRenderer_restoreGlState(r);
    }

    if (ZelIsDebugEnabled())
    {
        const char *current = ZelGlContext_getRendererName(context);
        // Compares the name pointers, not the text: a different pointer with the same name is also
        // logged as a change.
        if (r->rendererName != current)
        {
            ZelLogHere("OpenGL context %p's renderer changed to %s", static_cast<void *>(context), current);
            r->rendererName = current;
        }
    }
}
