// The image's JSON forms, its texts, and showing shared surfaces: the interprocess readers and
// the blit that draws a surface onto a framebuffer.
#include <json-c/json.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>

#include "floor/ZelModule.h"
#include "framework/gl/ZelGlContext.h"
#include "framework/gl/ZelGlPool.h"
#include "type/ZelImage.h"
#include "type/ZelImageInternal.h"
#include "type/ZelShader.h"
#include "type/ZelShaderShaders.h"
#include "type/ZelText.h"
#include "type/ZelTypeModule.h"

ZEL_MODULE_LOG_NAME()

namespace {

// Written by ZelImage_setRendererFunctions and read by renderer(). It is atomic, so a store and
// the loads may run on different threads without a data race. It stays null until a renderer is
// set.
std::atomic<const ZelImage_RendererFunctions *> rendererFunctions{nullptr};

// Returns the registered functions and logs an error when none are set; callers must still check
// for null.
const ZelImage_RendererFunctions *renderer()
{
    const ZelImage_RendererFunctions *functions = rendererFunctions.load();
    if (!functions)
        ZelLogHere("Error: Images can't be drawn: the image renderer isn't loaded.");
    return functions;
}

// Copies a GL constant's name into a std::string and frees the buffer ZelGl_stringForConstant
// allocated. A null name becomes an empty string.
std::string constantName(GLenum constant)
{
    char *name = ZelGl_stringForConstant(constant);
    std::string s = name ? name : "";
    free(name);
    return s;
}

// Looks up `key` only when `js` is a JSON object, so null or non-object input gives nullptr.
json_object *member(json_object *js, const char *key)
{
    json_object *value = nullptr;
    return json_object_is_type(js, json_type_object) && json_object_object_get_ex(js, key, &value) ? value
                                                                                                    : nullptr;
}

/// A size of the forms: 1 to the largest texture; anything else (missing, 0, negative, too large)
/// gives 0.
uint16_t sizeOf(json_object *value)
{
    if (!value)
        return 0;
    int64_t size = json_object_get_int64(value);
    // For example, 1920 gives 1920, while 70000 (above UINT16_MAX), 0 and -5 all give 0.
    return size > 0 && size <= UINT16_MAX ? uint16_t(size) : 0;
}

/// What an interprocess form names: the surface's id and size. Empty (id 0) when a key is
/// missing or holds no usable value.
struct InterprocessForm
{
    uint32_t id = 0;
    uint16_t width = 0, height = 0;
};

// Needs ioSurface, pixelsWide and pixelsHigh all present and usable; otherwise it returns the
// empty form.
InterprocessForm interprocessForm(json_object *js)
{
    json_object *surface = member(js, "ioSurface");
    uint16_t width = sizeOf(member(js, "pixelsWide")), height = sizeOf(member(js, "pixelsHigh"));
    if (!surface || !width || !height)
        return {};
    int64_t id = json_object_get_int64(surface);
    // The id must be positive and fit in 32 bits, because id 0 is what marks the empty form.
    if (id <= 0 || id > int64_t(UINT32_MAX))
        return {};
    return {uint32_t(id), width, height};
}

/// The surface the form names, with one reference; NULL when there is none or its size isn't the
/// form's (a record that doesn't describe the surface is not read).
ZelIoSurfaceRef lookUp(const InterprocessForm &form)
{
    // The lookup's reference must be released, so the size-mismatch branch releases it before
    // dropping the pointer.
    ZelIoSurfaceRef surface = ZelIoSurface_lookup(form.id);
    if (surface && (ZelIoSurface_getWidth(surface) != form.width || ZelIoSurface_getHeight(surface) != form.height))
    {
        ZelIoSurface_release(surface);
        surface = nullptr;
    }
    // A missing surface and a size mismatch log the same message.
    if (!surface)
        ZelLogHere("Error: IOSurfaceLookup(%d) failed.", int(form.id));
    return surface;
}

/// Gives a texture shown from a shared surface back to the pool when its image goes.
void giveBackSurfaceTexture(ZelGlTextureRecord *texture, void *)
{
    // Returns the texture under the kind, target, format and size recorded on the image record,
    // which is made from the same values the texture was taken from the pool with.
    ZelGlTexturePool_disuse(ZelGlTexture_kindIoSurface, GLenum(texture->glTextureTarget), texture->glInternalFormat,
                            uint16_t(texture->pixelsWide), uint16_t(texture->pixelsHigh), texture->glTextureName);
}

// Drawing a surface onto the current framebuffer.

const char *const blitVertexSource120 =
    "#version 120\nattribute vec2 position; attribute vec2 textureCoordinate; varying vec2 fragmentTextureCoordinate; "
    "void main() { fragmentTextureCoordinate = textureCoordinate; gl_Position = vec4(position.x, position.y, 0., "
    "1.); }";
// The vertex stage passes coordinates from 0 to 1. The fragment stage maps them to
// rectangle-texture texels as offset plus coordinate times size, which is how one vertex buffer
// serves both flipping and cropping.
const char *const blitFragmentSource120 =
    "#version 120\nuniform sampler2DRect receiveTexture; uniform vec4 receiveTextureOffsetAndSize; varying vec2 "
    "fragmentTextureCoordinate; void main() { gl_FragColor = texture2DRect(receiveTexture, "
    "receiveTextureOffsetAndSize.xy + fragmentTextureCoordinate * receiveTextureOffsetAndSize.zw); }";
// The 150 pair is the same blit for core-profile contexts, which do not accept the 120 attribute,
// varying and gl_FragColor syntax.
const char *const blitVertexSource150 =
    "#version 150\nin vec2 position; in vec2 textureCoordinate; out vec2 fragmentTextureCoordinate; void main() { "
    "fragmentTextureCoordinate = textureCoordinate; gl_Position = vec4(position.x, position.y, 0., 1.); }";
const char *const blitFragmentSource150 =
    "#version 150\nuniform sampler2DRect receiveTexture; uniform vec4 receiveTextureOffsetAndSize; in vec2 "
    "fragmentTextureCoordinate; out vec4 FragColor; void main() { FragColor = texture(receiveTexture, "
    "receiveTextureOffsetAndSize.xy + fragmentTextureCoordinate * receiveTextureOffsetAndSize.zw); }";

/// Six vertices of (x, y, s, t): two triangles over the viewport.
const GLfloat blitVertices[24] = {-1, -1, 0, 0, 1, -1, 1, 0, -1, 1, 0, 1, 1, 1, 1, 1, -1, 1, 0, 1, 1, -1, 1, 0};

/// The blit's program and vertex buffer, shared by the contexts of the share group, made once per
/// process. Vertex arrays are not shared between contexts: each blit makes its own.
struct Blit
{
    // `once` guards the one-time setup. A location stays -1 when the program has no active
    // variable by that name, and makeBlitVertexArray then skips it.
    std::once_flag once;
    bool isCore = false;
    GLuint program = 0, vertexBuffer = 0;
    GLint position = -1, textureCoordinate = -1, receiveTexture = -1, offsetAndSize = -1;
};

Blit &blit()
{
    // Allocated and never deleted, so the blit's GL objects stay in use for the life of the
    // process.
    static Blit *b = new Blit;  // for the process
    return *b;
}

// Compiles one stage and logs its info log when that log is longer than its terminating NUL. The
// shader is returned even when compilation failed.
GLuint compileBlitStage(GLenum type, const char *source)
{
    GLuint shader = glCreateShader(type);
    glShaderSource(shader, 1, &source, nullptr);
    glCompileShader(shader);
    GLint logLength = 0;
    glGetShaderiv(shader, GL_INFO_LOG_LENGTH, &logLength);
    if (logLength > 1)
    {
        std::string log(size_t(logLength), '\0');
        glGetShaderInfoLog(shader, logLength, nullptr, log.data());
        ZelLogHere("%s", log.c_str());
    }
    return shader;
}

void setUpBlit(ZelGlContext context)
{
    Blit &b = blit();
    // Runs once per process on the first context that draws. isCore comes from that context, so
    // later drawing contexts must be of the same profile for the chosen GLSL version to work.
    std::call_once(b.once, [&] {
        b.isCore = ZelGlContext_isOpenGL32Core(context);
        glGenBuffers(1, &b.vertexBuffer);
        // Saves and restores the array-buffer binding so that setup leaves the caller's binding as
        // it found it.
        GLint previousBuffer = 0;
        glGetIntegerv(GL_ARRAY_BUFFER_BINDING, &previousBuffer);
        glBindBuffer(GL_ARRAY_BUFFER, b.vertexBuffer);
        glBufferData(GL_ARRAY_BUFFER, sizeof blitVertices, blitVertices, GL_STATIC_DRAW);
        glBindBuffer(GL_ARRAY_BUFFER, GLuint(previousBuffer));
        ZelGlPool_logVRAMAllocated(sizeof blitVertices);

        GLuint vertex = compileBlitStage(GL_VERTEX_SHADER, b.isCore ? blitVertexSource150 : blitVertexSource120);
        GLuint fragment =
            compileBlitStage(GL_FRAGMENT_SHADER, b.isCore ? blitFragmentSource150 : blitFragmentSource120);
        b.program = glCreateProgram();
        glAttachShader(b.program, vertex);
        glAttachShader(b.program, fragment);
        glLinkProgram(b.program);
        // Deleting the attached shaders only flags them; GL frees them along with the program.
        glDeleteShader(vertex);
        glDeleteShader(fragment);
        b.position = glGetAttribLocation(b.program, "position");
        b.textureCoordinate = glGetAttribLocation(b.program, "textureCoordinate");
        b.receiveTexture = glGetUniformLocation(b.program, "receiveTexture");
        b.offsetAndSize = glGetUniformLocation(b.program, "receiveTextureOffsetAndSize");
        // Flushes so the new buffer and program are submitted before other contexts of the share
        // group use them.
        glFlush();
    });
}

/// A new vertex array over the blit's vertices, on the current context. The blit is set up.
GLuint makeBlitVertexArray()
{
    Blit &b = blit();
    GLuint vertexArray = 0;
    // A fresh vertex array is made for every draw because vertex arrays are per context;
    // drawSurface deletes it afterwards.
    glGenVertexArrays(1, &vertexArray);
    glBindVertexArray(vertexArray);
    glBindBuffer(GL_ARRAY_BUFFER, b.vertexBuffer);
    if (b.position >= 0)
    {
        glEnableVertexAttribArray(GLuint(b.position));
        // A stride of 16 bytes is four floats per vertex: (x, y) at offset 0 and (s, t) at offset
        // 8.
        glVertexAttribPointer(GLuint(b.position), 2, GL_FLOAT, GL_FALSE, 16, nullptr);
    }
    if (b.textureCoordinate >= 0)
    {
        glEnableVertexAttribArray(GLuint(b.textureCoordinate));
        glVertexAttribPointer(GLuint(b.textureCoordinate), 2, GL_FLOAT, GL_FALSE, 16,
                              reinterpret_cast<const void *>(uintptr_t(8)));
    }
    return vertexArray;
}

/// Draws the surface (w × h) over the current viewport of the current framebuffer.
bool drawSurface(ZelGlContext context, ZelIoSurfaceRef surface, uint16_t w, uint16_t h, bool flip, bool stretch)
{
    setUpBlit(context);
    Blit &b = blit();
    GLuint vertexArray = makeBlitVertexArray();
    // Unbinds and deletes the per-draw vertex array on both the failure path and the success path.
    auto unbind = [&] {
        glBindVertexArray(0);
        glBindBuffer(GL_ARRAY_BUFFER, 0);
        glDeleteVertexArrays(1, &vertexArray);
    };
    // Gets a rectangle texture backed by the surface from the pool, sized w × h.
    GLuint texture =
        ZelGlTexturePool_use(context, ZelGlTexture_kindIoSurface, GL_TEXTURE_RECTANGLE, GL_RGBA, w, h, GL_BGRA, surface);
    if (!texture)
    {
        ZelLogHere("Error: Couldn't allocate texture.");
        unbind();
        return false;
    }
    // Retained for the draw and released below with the same kind, target, format and size it was
    // taken with.
    ZelGlTexture_retain(texture, nullptr, nullptr);
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_RECTANGLE, texture);
    glUseProgram(b.program);
    glUniform1i(b.receiveTexture, 0);
    // Stretch maps the whole w × h surface onto the viewport. Flipping starts at row h with a
    // negative height, so a 640×480 surface gives (0, 480, 640, -480).
    if (stretch)
        glUniform4f(b.offsetAndSize, 0, flip ? GLfloat(h) : 0, GLfloat(w), flip ? -GLfloat(h) : GLfloat(h));
    else
    {
        // Unstretched means one texel per pixel: the viewport's size is sampled, centred
        // horizontally. For example, a 640-wide surface in a 400-wide viewport starts at texel
        // (640-400)/2 = 120.
        GLint viewport[4] = {0, 0, 0, 0};
        glGetIntegerv(GL_VIEWPORT, viewport);
        GLfloat vw = GLfloat(viewport[2]), vh = GLfloat(viewport[3]);
        glUniform4f(b.offsetAndSize, (GLfloat(w) - vw) / 2, flip ? vh : 0, vw, flip ? -vh : vh);
    }
    glDrawArrays(GL_TRIANGLES, 0, 6);
    glBindTexture(GL_TEXTURE_RECTANGLE, 0);
    ZelGlTexture_release(ZelGlTexture_kindIoSurface, GL_TEXTURE_RECTANGLE, GL_RGBA, w, h, texture);
    glUseProgram(0);
    unbind();
    return true;
}

/// Reads a pointer form. At the image's size, or with no size asked for (0 × 0), the image it
/// names, its one reference now held by `js`; at another size, a new record over the same texture
/// (NULL when one of the sizes is 0), the form's reference let go.
ZelImage readPointerForm(json_object *js, json_object *pointer, uint64_t pixelsWide, uint64_t pixelsHigh)
{
    // The form carries the image's address as an integer. That address is checked against the live
    // registry before any field is read.
    auto image = reinterpret_cast<ZelImage>(uintptr_t(json_object_get_int64(pointer)));
    if (!image)
        return nullptr;
    // A JSON object read before already holds its reference.
    bool held = json_object_get_userdata(js) == image;
    // claimForPointerForm confirms the address is a live image and gives this reader one
    // reference.
    if (!held && !ZelImage_claimForPointerForm(image))
    {
        ZelLogHere("Error: The JSON names no image of this process (pointer %lld).",
                   (long long)json_object_get_int64(pointer));
        return nullptr;
    }
    // When no size is asked for, or the asked size is the image's own, the image itself is
    // returned.
    if ((!pixelsWide && !pixelsHigh) || (image->pixelsWide == pixelsWide && image->pixelsHigh == pixelsHigh))
    {
        // Hands the claimed reference to `js`, so a later read of the same object finds it already
        // held through its userdata.
        if (!held)
            ZelTypeModule_readPointerJson(js);
        return image;
    }
    // Another size gets a new record over the same texture name and format, with target and scale
    // factor copied. For example, a 100×100 image read at 50×50 gives a 50×50 record.
    ZelImage relabelled = ZelImage_make(image->glTextureName, image->glInternalFormat, pixelsWide, pixelsHigh);
    if (relabelled)
    {
        relabelled->glTextureTarget = image->glTextureTarget;
        relabelled->scaleFactor = image->scaleFactor;
    }
    // The claimed reference was only needed while copying fields, so it is dropped; a held one
    // stays with `js`.
    if (!held)
        ZelImage_release(image);
    return relabelled;
}

// Gives the human-readable format text for the summary; a format not listed gives "(unknown)".
const char *formatDescription(GLuint internalFormat)
{
    switch (internalFormat)
    {
    case GL_DEPTH_COMPONENT:
    case GL_LUMINANCE16F_ARB:
        return "intensity, 16-bit signed float";
    case GL_RGB:
        return "RGB, each channel 8-bit unsigned integer";
    case GL_RGBA:
        return "RGBA, each channel 8-bit unsigned integer";
    case GL_LUMINANCE8:
        return "intensity, 8-bit unsigned integer";
    case GL_LUMINANCE8_ALPHA8:
        return "intensity+alpha, each channel 8-bit unsigned integer";
    case GL_RGBA32F_ARB:
        return "RGBA, each channel 32-bit signed float";
    case GL_RGB32F_ARB:
        return "RGB, each channel 32-bit signed float";
    case GL_LUMINANCE32F_ARB:
        return "intensity, 32-bit signed float";
    case GL_LUMINANCE_ALPHA32F_ARB:
        return "intensity+alpha, each channel 32-bit signed float";
    case GL_RGBA16F_ARB:
        return "RGBA, each channel 16-bit signed float";
    case GL_RGB16F_ARB:
        return "RGB, each channel 16-bit signed float";
    case GL_LUMINANCE_ALPHA16F_ARB:
        return "intensity+alpha, each channel 16-bit signed float";
    default:
        return "(unknown)";
    }
}

}  // namespace

void ZelImage_setRendererFunctions(const ZelImage_RendererFunctions *functions)
{
    // Stored atomically. Storing null makes the drawing calls log an error and fail.
    rendererFunctions.store(functions);
}

ZelImage ZelImage_makeFromJson(struct json_object *js)
{
    // A size of 0 × 0 means the form's own size.
    return ZelImage_makeFromJsonWithDimensions(js, 0, 0);
}

ZelImage ZelImage_makeFromJsonWithDimensions(struct json_object *js, uint64_t pixelsWide, uint64_t pixelsHigh)
{
    if (!js)
        return nullptr;

    // The pointer form is tried first, before the size, color and ioSurface keys are read.
    if (json_object *pointer = member(js, "pointer"))
        return readPointerForm(js, pointer, pixelsWide, pixelsHigh);

    // Both the color form and the interprocess form need a usable size; a 0 in either rejects the
    // JSON.
    uint16_t width = sizeOf(member(js, "pixelsWide")), height = sizeOf(member(js, "pixelsHigh"));
    if (!width || !height)
        return nullptr;
    float scaleFactor = 1;
    if (json_object *scale = member(js, "scaleFactor"))
        scaleFactor = float(json_object_get_double(scale));

    if (json_object *color = member(js, "color"))
    {
        // A color form is rendered at 8 bits per channel into a new image of the form's size.
        const ZelImage_RendererFunctions *functions = renderer();
        if (!functions)
            return nullptr;
        ZelShader shader = ZelShader_makeUnlitColorShader(ZelColor_makeFromJson(color));
        // The shader is retained across the render call and released afterwards.
        ZelShader_retain(shader);
        ZelImage image = functions->render(shader, width, height, ZelImageColorDepth_8);
        ZelShader_release(shader);
        return image;
    }

    if (member(js, "ioSurface"))
    {
        InterprocessForm form = interprocessForm(js);
        if (!form.id)
            return nullptr;
        // A requested size overrides the form's. The surface is still read at its own size and is
        // scaled by rendering.
        uint64_t outputWidth = pixelsWide ? pixelsWide : form.width;
        uint64_t outputHeight = pixelsHigh ? pixelsHigh : form.height;
        // Sizes above UINT16_MAX are rejected before they are cast to unsigned for rendering.
        if (outputWidth > UINT16_MAX || outputHeight > UINT16_MAX)
        {
            ZelLogHere("Error: %llux%llu pixels is larger than a texture can be.", (unsigned long long)outputWidth,
                       (unsigned long long)outputHeight);
            return nullptr;
        }
        ZelIoSurfaceRef surface = nullptr;
        GLuint texture = 0;
        // The lookup and the texture both happen on a GL context. The surface's reference is
        // carried out of the block so it can be signalled and released below.
        ZelGlContext_perform([&](ZelGlContext context) {
            if (!(surface = lookUp(form)))
                return;
            texture = ZelGlTexturePool_use(context, ZelGlTexture_kindIoSurface, GL_TEXTURE_RECTANGLE, GL_RGBA,
                                           form.width, form.height, GL_BGRA, surface);
            glFlush();
        });
        if (!surface)
            return nullptr;

        ZelImage image = nullptr;
        const ZelImage_RendererFunctions *functions = renderer();
        // With no renderer, the texture goes straight back to the pool, since no image will own
        // it.
        if (!texture)
            ZelLogHere("Error: Couldn't allocate texture.");
        else if (!functions)
            ZelGlTexturePool_disuse(ZelGlTexture_kindIoSurface, GL_TEXTURE_RECTANGLE, GL_RGBA, form.width,
                                    form.height, texture);
        else
        {
            // The wrapping image owns the texture and gives it back through giveBackSurfaceTexture
            // when it goes.
            ZelImage shown = ZelImage_makeClientOwnedGlTextureRectangle(texture, GL_RGBA, form.width, form.height,
                                                                        giveBackSurfaceTexture, nullptr);
            ZelImage_retain(shown);
            ZelShader shader = ZelShader_makeGlTextureRectangleShader(shown, 1);
            ZelShader_retain(shader);
            // Rendering copies the surface into a new image at the output size and the wrapper's
            // colour depth; the wrapper is then released.
            image = functions->render(shader, unsigned(outputWidth), unsigned(outputHeight),
                                      ZelImage_getColorDepth(shown));
            ZelShader_release(shader);
            ZelImage_release(shown);
        }
        // Every path after a successful lookup signals the surface pool and drops the lookup's
        // reference, whether rendering worked or not.
        ZelIoSurfacePool_signal(surface);
        ZelIoSurface_release(surface);
        if (image)
            image->scaleFactor = scaleFactor;
        return image;
    }
    return nullptr;
}

struct json_object *ZelImage_getJson(ZelImage image)
{
    if (!image)
        return nullptr;
    // Each call retains the image once for its form, and a reader later claims that reference
    // through readPointerForm.
    ZelImage_retainForPointerForm(image);
    json_object *js = json_object_new_object();
    // The address is stored as a signed 64-bit integer, and readPointerForm casts it back.
    json_object_object_add(js, "pointer", json_object_new_int64(int64_t(uintptr_t(image))));
    return js;
}

char *ZelImage_getString(ZelImage image)
{
    return ZEL_TYPE_GET_STRING(ZelImage, image);
}

struct json_object *ZelImage_getInterprocessJson(ZelImage image)
{
    if (!image)
        return nullptr;
    const ZelImage_RendererFunctions *functions = renderer();
    if (!functions)
        return nullptr;
    ZelShader shader = nullptr;
    // The shader is chosen by texture target, and both choices pass alpha through; any other
    // target gives no JSON.
    if (image->glTextureTarget == GL_TEXTURE_2D)
        shader = ZelShader_makeUnlitAlphaPassthruImageShader(image, false);
    else if (image->glTextureTarget == GL_TEXTURE_RECTANGLE)
        shader = ZelShader_makeGlTextureRectangleAlphaPassthruShader(image, false);
    else
    {
        ZelLogHere("Error: Unknown glTextureTarget %s", constantName(GLenum(image->glTextureTarget)).c_str());
        return nullptr;
    }
    ZelShader_retain(shader);
    GLuint surfaceId = 0;
    ZelGlContext_perform([&](ZelGlContext) {
        // drawInternal draws into a shared surface and returns its id, or 0 on failure. The flush
        // submits the drawing before the id is handed out.
        surfaceId = functions->drawInternal(shader, unsigned(image->pixelsWide), unsigned(image->pixelsHigh),
                                            ZelImage_getColorDepth(image), true, false, 0, nullptr);
        glFlush();
    });
    ZelShader_release(shader);
    if (!surfaceId)
    {
        ZelLogHere("Error: Couldn't draw the %llux%llu image into a shared surface.",
                   (unsigned long long)image->pixelsWide, (unsigned long long)image->pixelsHigh);
        return nullptr;
    }
    json_object *js = json_object_new_object();
    // Uses the same keys interprocessForm reads, so the result can be fed back to
    // ZelImage_makeFromJson.
    json_object_object_add(js, "ioSurface", json_object_new_int64(surfaceId));
    json_object_object_add(js, "pixelsWide", json_object_new_int64(int64_t(image->pixelsWide)));
    json_object_object_add(js, "pixelsHigh", json_object_new_int64(int64_t(image->pixelsHigh)));
    json_object_object_add(js, "scaleFactor", json_object_new_double(image->scaleFactor));
    return js;
}

char *ZelImage_getInterprocessString(ZelImage image)
{
    return ZelTypeModule_getStringFromJson(ZelImage_getInterprocessJson(image));
}

char *ZelImage_getSummary(ZelImage image)
{
    if (!image)
        return strdup("No image");
    // Three divs: size and scale (for example "640×480 pixels @ 2x"), the format's description,
    // and then the GL target, format and texture id.
    return ZelText_format("<div>%lu×%lu pixels @ %gx</div>\n<div>%s</div>\n<div>OpenGL: %s, %s, ID %u</div>",
                          (unsigned long)image->pixelsWide, (unsigned long)image->pixelsHigh,
                          double(image->scaleFactor), formatDescription(image->glInternalFormat),
                          constantName(GLenum(image->glTextureTarget)).c_str(),
                          constantName(image->glInternalFormat).c_str(), image->glTextureName);
}

GLuint ZelImage_resolveInterprocessJsonUsingTextureProvider(struct json_object *js,
                                                           const ZelImage_TextureProvider &provider,
                                                           uint64_t *outPixelsWide, uint64_t *outPixelsHigh,
                                                           ZelIoSurfaceRef *outSurface)
{
    // Cleared first, so the caller sees null on every early return.
    if (outSurface)
        *outSurface = nullptr;
    InterprocessForm form = interprocessForm(js);
    if (!form.id || !provider)
        return 0;
    // The sizes are reported before the provider is asked, so they are set even when the provider
    // returns 0.
    if (outPixelsWide)
        *outPixelsWide = form.width;
    if (outPixelsHigh)
        *outPixelsHigh = form.height;
    // The provider makes the texture at the form's size, and the surface is then bound to it.
    GLuint texture = provider(form.width, form.height);
    if (!texture)
        return 0;
    ZelGlContext_perform([&](ZelGlContext context) {
        glBindTexture(GL_TEXTURE_RECTANGLE, texture);
        ZelIoSurfaceRef surface = lookUp(form);
        // The surface is handed out even when binding its pixels fails; the caller then owns its
        // reference.
        if (outSurface)
            *outSurface = surface;
        if (surface)
        {
            // Binds the surface's pixels to the texture at the surface's own size, as 8-bit BGRA.
            int error = ZelIoSurface_texImage2D(context, GL_TEXTURE_RECTANGLE, GL_RGBA, form.width, form.height,
                                                GL_BGRA, GL_UNSIGNED_INT_8_8_8_8_REV, surface, 0);
            if (error != ZelGlError_none)
                ZelLogHere("Error in CGLTexImageIOSurface2D(): %s", ZelGl_errorString(error));
            if (!outSurface)
            {
                // Nobody to hand it to: done with it here.
                ZelIoSurfacePool_signal(surface);
                ZelIoSurface_release(surface);
            }
        }
        glBindTexture(GL_TEXTURE_RECTANGLE, 0);
        glFlush();
    });
    return texture;
}

bool ZelImage_resolveInterprocessJsonUsingClientTexture(struct json_object *js, GLuint textureName,
                                                        uint64_t textureWidth, uint64_t textureHeight,
                                                        ZelIoSurfaceRef *outSurface)
{
    if (outSurface)
        *outSurface = nullptr;
    InterprocessForm form = interprocessForm(js);
    if (!textureName || !form.id)
        return false;
    // The client texture must be between 1 and UINT16_MAX pixels in each direction.
    if (!textureWidth || !textureHeight || textureWidth > UINT16_MAX || textureHeight > UINT16_MAX)
        return false;
    bool result = false;
    ZelGlContext_perform([&](ZelGlContext context) {
        ZelIoSurfaceRef surface = lookUp(form);
        if (!surface)
            return;
        // At a different size, the client texture is reallocated at its own size and the surface
        // is drawn stretched into it through a temporary framebuffer.
        if (form.width != textureWidth || form.height != textureHeight)
        {
            ZelShader_resetContext(context);
            // The viewport and framebuffer binding are saved here and restored after the draw.
            GLint previousViewport[4], previousFramebuffer = 0;
            glGetIntegerv(GL_VIEWPORT, previousViewport);
            glGetIntegerv(GL_FRAMEBUFFER_BINDING, &previousFramebuffer);
            glBindTexture(GL_TEXTURE_RECTANGLE, textureName);
            // Reallocates textureName at the client size with no initial data, before it is
            // attached as the colour target.
            glTexImage2D(GL_TEXTURE_RECTANGLE, 0, GL_RGBA8, GLsizei(textureWidth), GLsizei(textureHeight), 0, GL_BGRA,
                         GL_UNSIGNED_BYTE, nullptr);
            glBindTexture(GL_TEXTURE_RECTANGLE, 0);
            GLuint framebuffer = 0;
            glGenFramebuffers(1, &framebuffer);
            glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
            glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_RECTANGLE, textureName, 0);
            glViewport(0, 0, GLsizei(textureWidth), GLsizei(textureHeight));
            // Stretches the whole surface over the whole client texture, unflipped.
            result = drawSurface(context, surface, form.width, form.height, false, true);
            glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_RECTANGLE, 0, 0);
            glBindFramebuffer(GL_FRAMEBUFFER, GLuint(previousFramebuffer));
            glDeleteFramebuffers(1, &framebuffer);
            glViewport(previousViewport[0], previousViewport[1], previousViewport[2], previousViewport[3]);
        }
        else
        {
            // At the same size, the surface is bound straight to the client texture without any
            // copy.
            glBindTexture(GL_TEXTURE_RECTANGLE, textureName);
            int error = ZelIoSurface_texImage2D(context, GL_TEXTURE_RECTANGLE, GL_RGBA, form.width, form.height,
                                                GL_BGRA, GL_UNSIGNED_INT_8_8_8_8_REV, surface, 0);
            glBindTexture(GL_TEXTURE_RECTANGLE, 0);
            if (error != ZelGlError_none)
                ZelLogHere("Error in CGLTexImageIOSurface2D(): %s", ZelGl_errorString(error));
            result = error == ZelGlError_none;
        }
        glFlush();
        // A caller that asked for the surface keeps the lookup's reference and must signal and
        // release it.
        if (outSurface)
            *outSurface = surface;
        else
        {
            ZelIoSurfacePool_signal(surface);
            ZelIoSurface_release(surface);
        }
    });
    return result;
}

bool ZelImage_resolveInterprocessJsonOntoFramebuffer(struct json_object *js, ZelGlContext context, bool flip,
                                                     bool stretch)
{
    // Draws onto whatever framebuffer and viewport are current on `context`; the caller sets both
    // up.
    InterprocessForm form = interprocessForm(js);
    if (!form.id)
        return false;
    ZelIoSurfaceRef surface = lookUp(form);
    if (!surface)
        return false;
    ZelShader_resetContext(context);
    // The surface pool is signalled and the reference released whether the draw worked or not.
    bool result = drawSurface(context, surface, form.width, form.height, flip, stretch);
    ZelIoSurfacePool_signal(surface);
    ZelIoSurface_release(surface);
    return result;
}
