// The shader's uniform table, and drawing with a shader: activation and deactivation.
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "floor/ZelModule.h"
#include "framework/gl/ZelGlPool.h"
#include "floor/log/ZelRuntimeLog.h"
#include "type/ZelShader.h"
#include "type/ZelShaderInternal.h"
#include "type/ZelTime.h"
#include "type/list/ZelList_ZelBoolean.h"
#include "type/list/ZelList_ZelColor.h"
#include "type/list/ZelList_ZelInteger.h"
#include "type/list/ZelList_ZelPoint2d.h"
#include "type/list/ZelList_ZelPoint3d.h"
#include "type/list/ZelList_ZelPoint4d.h"
#include "type/list/ZelList_ZelReal.h"

ZEL_MODULE_LOG_NAME()

namespace {

/// The name with a suffix: "_<name><suffix>".
std::string derivedName(const char *name, const char *suffix)
{
    // For name "texture" and suffix "_imgRect" this gives "_texture_imgRect"; the activation looks
    // up such companion uniforms beside each image and list uniform.
    return std::string("_") + name + suffix;
}

void warnMissingUniform(ZelShader shader, const ZelShaderUniform &u)
{
    // The warning appears only with debugging on. Otherwise a value whose name the program lacks
    // is silently skipped at each activation, but it stays in the table.
    if (ZelIsDebugEnabled())
        ZelLogHere("Warning: Shader '%s' has a value for '%s', but the linked program has no uniform by that name.",
                   shader->name, u.name);
}

// Sending values. Each kind's sender gets the uniform's location (for a list, that of element
// 0) and answers the list's element count (0 for the other kinds).

uint64_t sendInteger(GLint location, const ZelShaderUniform &u)
{
    // Serves both booleans and integers; the stored int64_t is narrowed to GLint.
    glUniform1i(location, GLint(u.integer));
    return 0;
}

uint64_t sendReal(GLint location, const ZelShaderUniform &u)
{
    // The stored double is narrowed to a single-precision float for GL.
    glUniform1f(location, GLfloat(u.real));
    return 0;
}

template <int N>
uint64_t sendFloats(GLint location, const ZelShaderUniform &u)
{
    // The GL call is chosen at compile time. N = 2 reads only floats[0] and floats[1], so the
    // zeroed tail that floatsValue leaves is never sent for points in 2D.
    if constexpr (N == 2)
        glUniform2f(location, u.floats[0], u.floats[1]);
    else if constexpr (N == 3)
        glUniform3f(location, u.floats[0], u.floats[1], u.floats[2]);
    else
        glUniform4f(location, u.floats[0], u.floats[1], u.floats[2], u.floats[3]);
    return 0;
}

template <void (*glSend)(GLint, GLsizei, GLboolean, const GLfloat *)>
uint64_t sendMatrix(GLint location, const ZelShaderUniform &u)
{
    // The floats are read through the stored address at send time, not copied when set, so the
    // array must still hold the wanted values at every activation. GL_FALSE means they are taken
    // column by column.
    glSend(location, 1, GL_FALSE, static_cast<const GLfloat *>(u.reference));
    return 0;
}

/// How the elements of a list go to GL: N values each, all sent with one glUniform*v call.
template <class T>
struct ListElement;

// Each specialization fixes a list type's GL value type, its components per element, its count and
// data accessors and its glUniform*v call; convert is defined per type below.
#define ZEL_SHADER_LIST_ELEMENT(T, Value, n, glSend)                    \
    template <>                                                         \
    struct ListElement<T>                                               \
    {                                                                   \
        using List = ZelList_##T;                                       \
        using GlValue = Value;                                          \
        static constexpr int N = n;                                     \
        static uint64_t count(List list) { return ZelListGetCount_##T(list); } \
        static const T *data(List list) { return ZelListGetData_##T(list); }   \
        static void send(GLint location, GLsizei count, const GlValue *values) \
        {                                                               \
            glSend(location, count, values);                            \
        }                                                               \
        static void convert(const T &e, GlValue *v);                    \
    };

// Booleans and integers both go as GLint arrays; points in 4D and colours both go as vec4 arrays.
ZEL_SHADER_LIST_ELEMENT(ZelBoolean, GLint, 1, glUniform1iv)
ZEL_SHADER_LIST_ELEMENT(ZelInteger, GLint, 1, glUniform1iv)
ZEL_SHADER_LIST_ELEMENT(ZelReal, GLfloat, 1, glUniform1fv)
ZEL_SHADER_LIST_ELEMENT(ZelPoint2d, GLfloat, 2, glUniform2fv)
ZEL_SHADER_LIST_ELEMENT(ZelPoint3d, GLfloat, 3, glUniform3fv)
ZEL_SHADER_LIST_ELEMENT(ZelPoint4d, GLfloat, 4, glUniform4fv)
ZEL_SHADER_LIST_ELEMENT(ZelColor, GLfloat, 4, glUniform4fv)

#undef ZEL_SHADER_LIST_ELEMENT

void ListElement<ZelBoolean>::convert(const ZelBoolean &b, GLint *v)
{
    v[0] = GLint(b);
}
void ListElement<ZelInteger>::convert(const ZelInteger &i, GLint *v)
{
    v[0] = GLint(i);
}
void ListElement<ZelReal>::convert(const ZelReal &r, GLfloat *v)
{
    v[0] = GLfloat(r);
}
void ListElement<ZelPoint2d>::convert(const ZelPoint2d &p, GLfloat *v)
{
    v[0] = p.x;
    v[1] = p.y;
}
void ListElement<ZelPoint3d>::convert(const ZelPoint3d &p, GLfloat *v)
{
    v[0] = p.x;
    v[1] = p.y;
    v[2] = p.z;
}
void ListElement<ZelPoint4d>::convert(const ZelPoint4d &p, GLfloat *v)
{
    v[0] = p.x;
    v[1] = p.y;
    v[2] = p.z;
    v[3] = p.w;
}
void ListElement<ZelColor>::convert(const ZelColor &c, GLfloat *v)
{
    // The components are copied as they stand. Colour lists are premultiplied once, when
    // ZelShader_setUniform_ZelList_ZelColor stores its copy, not here.
    v[0] = c.r;
    v[1] = c.g;
    v[2] = c.b;
    v[3] = c.a;
}

template <class T>
uint64_t sendList(GLint location, const ZelShaderUniform &u)
{
    using E = ListElement<T>;
    // For list kinds the reference field holds the list itself.
    auto list = static_cast<typename E::List>(u.reference);
    uint64_t count = E::count(list);
    const T *items = E::data(list);
    // One flat buffer of count × N values. For example, three points in 2D fill 6 floats and go
    // out as a count of 3. An empty list sends a count of 0.
    std::vector<typename E::GlValue> values(size_t(count) * E::N);
    for (uint64_t i = 0; i < count; ++i)
        E::convert(items[i], &values[size_t(i) * E::N]);
    E::send(location, GLsizei(count), values.data());
    // The element count goes back to sendListUniform, which writes it to the optional
    // "_<name>_length" uniform.
    return count;
}

/// What each kind of uniform is: its type name, whether it holds a heap value, whether it is a
/// list, and how it is sent (images are bound to texture units by the activation instead).
struct KindRow
{
    // Must equal the row's index in kinds[], because rowOf indexes the table by the kind's value.
    ZelShaderUniformKind kind;
    const char *typeName;
    // When true, setUniform retains the new value and releases the one it replaces.
    bool holdsReference;
    // List rows skip the image and plain-value paths of the activation and go through
    // sendListUniform.
    bool isList;
    // Null for images, which the activation binds to texture units instead. The non-image check
    // there keeps this null from being called.
    uint64_t (*send)(GLint location, const ZelShaderUniform &u);
};

using Kind = ZelShaderUniformKind;

// In the order of the kinds.
const KindRow kinds[] = {
    {Kind::image, "ZelImage", true, false, nullptr},
    {Kind::boolean, "ZelBoolean", false, false, sendInteger},
    {Kind::integer, "ZelInteger", false, false, sendInteger},
    {Kind::real, "ZelReal", false, false, sendReal},
    {Kind::point2d, "ZelPoint2d", false, false, sendFloats<2>},
    {Kind::point3d, "ZelPoint3d", false, false, sendFloats<3>},
    {Kind::point4d, "ZelPoint4d", false, false, sendFloats<4>},
    {Kind::color, "ZelColor", false, false, sendFloats<4>},
    {Kind::booleanList, "ZelList_ZelBoolean", true, true, sendList<ZelBoolean>},
    {Kind::integerList, "ZelList_ZelInteger", true, true, sendList<ZelInteger>},
    {Kind::realList, "ZelList_ZelReal", true, true, sendList<ZelReal>},
    {Kind::point2dList, "ZelList_ZelPoint2d", true, true, sendList<ZelPoint2d>},
    {Kind::point3dList, "ZelList_ZelPoint3d", true, true, sendList<ZelPoint3d>},
    {Kind::point4dList, "ZelList_ZelPoint4d", true, true, sendList<ZelPoint4d>},
    {Kind::colorList, "ZelList_ZelColor", true, true, sendList<ZelColor>},
    {Kind::mat2, "mat2", true, false, sendMatrix<glUniformMatrix2fv>},
    {Kind::mat3, "mat3", true, false, sendMatrix<glUniformMatrix3fv>},
    {Kind::mat4, "mat4", true, false, sendMatrix<glUniformMatrix4fv>},
};

const KindRow &rowOf(Kind kind)
{
    // Plain indexing by the kind's value, which holds only while the rows stay in the order of the
    // kinds.
    return kinds[size_t(kind)];
}

/// Sends one list uniform, and its length to "_<name>_length" when the program has that.
void sendListUniform(ZelShader shader, const ZelShaderUniform &u, const KindRow &row, ZelGlProgram program)
{
    // GL names an array uniform by its first element, so a list stored as "offsets" is looked up
    // as "offsets[0]".
    GLint location = ZelGlProgram_getUniformLocation(program, (std::string(u.name) + "[0]").c_str());
    if (location == -1)
    {
        warnMissingUniform(shader, u);
        return;
    }
    // The whole list goes in one call starting at element 0.
    uint64_t count = row.send(location, u);
    // For "offsets" this looks up "_offsets_length". A program without it still gets the elements.
    GLint lengthLocation = ZelGlProgram_getUniformLocation(program, derivedName(u.name, "_length").c_str());
    if (lengthLocation != -1)
        glUniform1i(lengthLocation, GLint(count));
}

// Setting.

/// Stores a value under the name: replaces the kind and value of the uniform of that name, or
/// appends one. A held value is retained here; the one it replaces is released once the lock is
/// let go.
void setUniform(ZelShader shader, const char *name, const ZelShaderUniform &value)
{
    // The retain comes before the lock and the search. Setting the same list twice under one name
    // therefore retains it once more and releases the old hold once, which leaves the count
    // balanced.
    if (rowOf(value.kind).holdsReference)
        ZelRetain(value.reference);
    void *replaced = nullptr;
    zel_dispatch_semaphore_wait(shader->lock, ZEL_DISPATCH_TIME_FOREVER);
    ZelShaderUniform *found = nullptr;
    for (ZelShaderUniform &u : shader->uniforms)
        if (strcmp(u.name, name ? name : "") == 0)
        {
            found = &u;
            break;
        }
    if (found)
    {
        // Only a replaced value of a kind that held a reference is released, even when the new
        // value is of another kind.
        if (rowOf(found->kind).holdsReference)
            replaced = found->reference;
        // The kind may change, for example from real to image. The entry keeps its name and
        // compiledTextureTarget.
        found->kind = value.kind;
        found->reference = value.reference;
        found->integer = value.integer;
        found->real = value.real;
        // Every value field is copied whatever the kind. The helpers below zero the unused fields,
        // so no stale value from the old kind survives.
        memcpy(found->floats, value.floats, sizeof found->floats);
    }
    else
    {
        ZelShaderUniform u = value;
        // A new entry holds its own retained text made from the name, and starts with no compiled
        // texture target.
        u.name = ZelText_make(name);
        ZelRetain(u.name);
        u.compiledTextureTarget = 0;
        shader->uniforms.push_back(u);
    }
    zel_dispatch_semaphore_signal(shader->lock);

    // Released outside the lock: freeing a value may take other locks.
    ZelRelease(replaced);
}

ZelShaderUniform holding(Kind kind, const void *reference)
{
    // Zero-initialized so that the fields this kind does not use are 0 when setUniform copies them
    // all.
    ZelShaderUniform u{};
    u.kind = kind;
    u.reference = const_cast<void *>(reference);
    return u;
}

ZelShaderUniform integerValue(Kind kind, int64_t integer)
{
    ZelShaderUniform u{};
    u.kind = kind;
    u.integer = integer;
    return u;
}

ZelShaderUniform realValue(double real)
{
    ZelShaderUniform u{};
    u.kind = Kind::real;
    u.real = real;
    return u;
}

// c and d default to 0, so a point in 2D stores (x, y, 0, 0).
ZelShaderUniform floatsValue(Kind kind, float a, float b, float c = 0, float d = 0)
{
    ZelShaderUniform u{};
    u.kind = kind;
    u.floats[0] = a;
    u.floats[1] = b;
    u.floats[2] = c;
    u.floats[3] = d;
    return u;
}

/// The first image among the image uniforms, or NULL; the lock is held.
ZelImage firstImageLocked(ZelShader shader)
{
    // Entries are checked in table order, so the earliest image set wins.
    for (const ZelShaderUniform &u : shader->uniforms)
        if (ZelImage image = u.image())
            return image;
    return nullptr;
}

/// Binds a shared noise texture to the next unit when the program samples it.
void bindNoiseTexture(ZelGlProgram program, ZelGlContext context, const char *name, void (*init)(ZelGlContext),
                      const GLuint &texture, GLint &unit)
{
    // Only a program that declares the sampler gets the texture and uses up a unit.
    // ZelShader_deactivate repeats the same lookup, which keeps the unit numbers matched.
    GLint location = ZelGlProgram_getUniformLocation(program, name);
    if (location == -1)
        return;
    glActiveTexture(GL_TEXTURE0 + GLenum(unit));
    // The init function runs on every activation with the unit already active, before the shared
    // texture name is bound.
    init(context);
    glBindTexture(GL_TEXTURE_2D, texture);
    glUniform1i(location, unit);
    ++unit;
}

}  // namespace

const char *ZelShaderUniform_getTypeName(ZelShaderUniformKind kind)
{
    return rowOf(kind).typeName;
}

bool ZelShaderUniform_holdsReference(ZelShaderUniformKind kind)
{
    return rowOf(kind).holdsReference;
}

// Setting and reading uniforms. Setting on NULL does nothing.

#define ZEL_SHADER_SETTER(Name, Type, value) \
    void ZelShader_setUniform_##Name(ZelShader shader, const char *name, Type v) \
    {                                                                              \
        if (shader)                                                                \
            setUniform(shader, name, value);                                       \
    }

// Images are held by reference, so setUniform retains them for as long as they stay in the table.
ZEL_SHADER_SETTER(ZelImage, ZelImage, holding(Kind::image, v))
ZEL_SHADER_SETTER(ZelBoolean, ZelBoolean, integerValue(Kind::boolean, int64_t(v)))
ZEL_SHADER_SETTER(ZelInteger, ZelInteger, integerValue(Kind::integer, v))
ZEL_SHADER_SETTER(ZelReal, ZelReal, realValue(v))
ZEL_SHADER_SETTER(ZelPoint2d, ZelPoint2d, floatsValue(Kind::point2d, v.x, v.y))
ZEL_SHADER_SETTER(ZelPoint3d, ZelPoint3d, floatsValue(Kind::point3d, v.x, v.y, v.z))
ZEL_SHADER_SETTER(ZelPoint4d, ZelPoint4d, floatsValue(Kind::point4d, v.x, v.y, v.z, v.w))
ZEL_SHADER_SETTER(ZelColor, ZelColor, floatsValue(Kind::color, v.r * v.a, v.g * v.a, v.b * v.a, v.a))
ZEL_SHADER_SETTER(ZelList_ZelBoolean, ZelList_ZelBoolean, holding(Kind::booleanList, v))
ZEL_SHADER_SETTER(ZelList_ZelInteger, ZelList_ZelInteger, holding(Kind::integerList, v))
ZEL_SHADER_SETTER(ZelList_ZelReal, ZelList_ZelReal, holding(Kind::realList, v))
ZEL_SHADER_SETTER(ZelList_ZelPoint2d, ZelList_ZelPoint2d, holding(Kind::point2dList, v))
ZEL_SHADER_SETTER(ZelList_ZelPoint3d, ZelList_ZelPoint3d, holding(Kind::point3dList, v))
ZEL_SHADER_SETTER(ZelList_ZelPoint4d, ZelList_ZelPoint4d, holding(Kind::point4dList, v))
ZEL_SHADER_SETTER(mat2, float *, holding(Kind::mat2, v))
ZEL_SHADER_SETTER(mat3, float *, holding(Kind::mat3, v))
ZEL_SHADER_SETTER(mat4, float *, holding(Kind::mat4, v))

#undef ZEL_SHADER_SETTER

void ZelShader_setUniform_ZelList_ZelColor(ZelShader shader, const char *name, ZelList_ZelColor value)
{
    if (!shader)
        return;
    // The caller's list is left as it is; the premultiplied copy is what gets stored.
    ZelList_ZelColor premultiplied = ZelListCopy_ZelColor(value);
    ZelColor *colors = ZelListGetData_ZelColor(premultiplied);
    for (uint64_t i = 0, n = ZelListGetCount_ZelColor(premultiplied); i < n; ++i)
        colors[i] = ZelColor_premultiply(colors[i]);
    setUniform(shader, name, holding(Kind::colorList, premultiplied));
}

ZelImage ZelShader_getUniform_ZelImage(ZelShader shader, const char *name)
{
    ZelImage image = nullptr;
    // The image comes back without an extra retain. Only entries of image kind match, so a
    // same-named uniform of another kind gives NULL.
    zel_dispatch_semaphore_wait(shader->lock, ZEL_DISPATCH_TIME_FOREVER);
    for (const ZelShaderUniform &u : shader->uniforms)
        if (u.kind == Kind::image && strcmp(u.name, name ? name : "") == 0)
        {
            image = u.image();
            break;
        }
    zel_dispatch_semaphore_signal(shader->lock);
    return image;
}

ZelImage ZelShader_getFirstImage(ZelShader shader)
{
    zel_dispatch_semaphore_wait(shader->lock, ZEL_DISPATCH_TIME_FOREVER);
    // The lock guards the table while it is searched.
    ZelImage image = firstImageLocked(shader);
    zel_dispatch_semaphore_signal(shader->lock);
    return image;
}

namespace {

/// Makes the slot's program current and sends everything; the lock is held and the slot linked.
ZelGlProgram activateLocked(ZelShader shader, ZelMesh_ElementAssemblyMethod method, ZelGlContext context)
{
    // The slot has already been linked by ZelShader_ensureUploaded in both callers.
    ZelGlProgram program = ZelShader_getSlot(shader, method).glProgram;

    // Bound at every activation: another context may have drawn since (each context has its
    // programs, see the shader cache, but its textures are shared).
    if (ZelIsDebugEnabled())
    {
        // Validation runs only with debugging on, and its log is printed when it is not empty.
        glValidateProgram(program.programName);
        GLint logLength = 0;
        glGetProgramiv(program.programName, GL_INFO_LOG_LENGTH, &logLength);
        if (logLength > 0)
        {
            // The buffer is sized by GL's reported length, which counts the terminating zero.
            std::string log(size_t(logLength), '\0');
            glGetProgramInfoLog(program.programName, logLength, nullptr, log.data());
            ZelLogHere("%s", log.c_str());
        }
    }
    glUseProgram(program.programName);

    // Texture units are numbered from 0 in table order: image uniforms with a location first, then
    // the noise textures, then the copied buffers. ZelShader_deactivate walks the same order to
    // unbind them.
    GLint unit = 0;
    bool callerSuppliedColorBuffer = false;
    for (const ZelShaderUniform &u : shader->uniforms)
    {
        const KindRow &row = rowOf(u.kind);
        // Lists do their own location lookups, so they never reach the image or plain-value paths.
        if (row.isList)
        {
            sendListUniform(shader, u, row, program);
            continue;
        }
        if (ZelImage image = u.image())
        {
            // A 2D texture is addressed from 0 to 1, so it gets (0, 0, 1, 1). A rectangle texture
            // is addressed in texels, so a 640 × 480 image gets (0, 0, 640, 480).
            GLint location = ZelGlProgram_getUniformLocation(program, derivedName(u.name, "_imgRect").c_str());
            if (location != -1)
            {
                if (image->glTextureTarget == GL_TEXTURE_2D)
                    glUniform4f(location, 0, 0, 1, 1);
                else
                    glUniform4f(location, 0, 0, GLfloat(image->pixelsWide), GLfloat(image->pixelsHigh));
            }
            location = ZelGlProgram_getUniformLocation(program, derivedName(u.name, "_imgSize").c_str());
            if (location != -1)
                glUniform2f(location, GLfloat(image->pixelsWide), GLfloat(image->pixelsHigh));
            // Any "_<name>_flip" companion is always set to 0 here.
            location = ZelGlProgram_getUniformLocation(program, derivedName(u.name, "_flip").c_str());
            if (location != -1)
                glUniform1i(location, 0);
        }
        // An image whose name the program lacks uses up no texture unit. ZelShader_deactivate
        // skips it the same way.
        GLint location = ZelGlProgram_getUniformLocation(program, u.name);
        if (location == -1)
        {
            warnMissingUniform(shader, u);
            continue;
        }
        // This check must come before the send, because the image row has no sender.
        if (u.kind != ZelShaderUniformKind::image)
        {
            row.send(location, u);
            continue;
        }
        // An image entry with no image still uses up a unit, with both targets unbound.
        // ZelShader_deactivate advances past it the same way.
        glActiveTexture(GL_TEXTURE0 + GLenum(unit));
        if (ZelImage image = u.image())
            glBindTexture(GLenum(image->glTextureTarget), image->glTextureName);
        else
        {
            glBindTexture(GL_TEXTURE_2D, 0);
            glBindTexture(GL_TEXTURE_RECTANGLE, 0);
        }
        glUniform1i(location, unit);
        ++unit;
        // A caller-set "colorBuffer" image takes the place of the framebuffer copy below.
        if (strcmp(u.name, "colorBuffer") == 0)
            callerSuppliedColorBuffer = true;
    }

    bindNoiseTexture(program, context, "perlinTexture", ZelShader_initPerlinTexture, ZelShader_perlinTexture, unit);
    bindNoiseTexture(program, context, "gradTexture", ZelShader_initGradTexture, ZelShader_gradTexture, unit);

    GLint colorBufferLocation = ZelGlProgram_getUniformLocation(program, "colorBuffer");
    GLint depthBufferLocation = ZelGlProgram_getUniformLocation(program, "depthBuffer");
    // The colour copy is made only when the program samples "colorBuffer" and no caller-set image
    // of that name was bound.
    bool copiesColor = colorBufferLocation != -1 && !callerSuppliedColorBuffer;
    bool copiesDepth = depthBufferLocation != -1;
    GLint viewport[4] = {0, 0, 0, 0};
    if (copiesColor || copiesDepth)
        glGetIntegerv(GL_VIEWPORT, viewport);
    // The copies cover the whole viewport, its width and height. The texture pool takes them as
    // 16-bit sizes.
    GLsizei w = viewport[2], h = viewport[3];
    if (copiesColor)
    {
        glActiveTexture(GL_TEXTURE0 + GLenum(unit));
        GLuint texture = ZelGlTexturePool_use(context, ZelGlTexture_kindAllocated, GL_TEXTURE_2D, GL_RGBA,
                                              uint16_t(w), uint16_t(h), GL_BGRA, nullptr);
        glBindTexture(GL_TEXTURE_2D, texture);
        GLint sampleBuffers = 0, framebuffer = 0;
        glGetIntegerv(GL_SAMPLE_BUFFERS, &sampleBuffers);
        glGetIntegerv(GL_FRAMEBUFFER_BINDING, &framebuffer);
        // glCopyTexImage2D cannot read a multisampled framebuffer, so in that case a temporary
        // framebuffer with the texture attached receives a blit that resolves the samples.
        if (sampleBuffers && framebuffer)
        {
            // A multisampled framebuffer object: resolve into the texture.
            GLuint resolve = 0;
            glGenFramebuffers(1, &resolve);
            glBindFramebuffer(GL_DRAW_FRAMEBUFFER, resolve);
            glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, texture, 0);
            glBindFramebuffer(GL_READ_FRAMEBUFFER, GLuint(framebuffer));
            glReadBuffer(GL_COLOR_ATTACHMENT0);
            glDrawBuffer(GL_COLOR_ATTACHMENT0);
            glBlitFramebuffer(0, 0, w, h, 0, 0, w, h, GL_COLOR_BUFFER_BIT, GL_NEAREST);
            // The texture is detached before the temporary framebuffer is deleted. The draw
            // binding goes back to the original framebuffer, which is also still bound for
            // reading.
            glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, 0, 0);
            glBindFramebuffer(GL_DRAW_FRAMEBUFFER, GLuint(framebuffer));
            glDeleteFramebuffers(1, &resolve);
        }
        else
            glCopyTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, 0, 0, w, h, 0);
        // Held in the shader until ZelShader_deactivate, which clears the field and releases it
        // after letting go of the lock.
        shader->colorBuffer = ZelImage_make(texture, GL_RGBA, uint64_t(w), uint64_t(h));
        ZelImage_retain(shader->colorBuffer);
        glUniform1i(colorBufferLocation, unit);
        ++unit;
    }
    if (copiesDepth)
    {
        glActiveTexture(GL_TEXTURE0 + GLenum(unit));
        GLuint texture = ZelGlTexturePool_use(context, ZelGlTexture_kindAllocated, GL_TEXTURE_2D,
                                              GL_DEPTH_COMPONENT16, uint16_t(w), uint16_t(h), GL_DEPTH_COMPONENT,
                                              nullptr);
        glBindTexture(GL_TEXTURE_2D, texture);
        // The depth copy always uses glCopyTexImage2D, with no multisample resolve.
        glCopyTexImage2D(GL_TEXTURE_2D, 0, GL_DEPTH_COMPONENT16, 0, 0, w, h, 0);
        shader->depthBuffer = ZelImage_make(texture, GL_DEPTH_COMPONENT16, uint64_t(w), uint64_t(h));
        ZelImage_retain(shader->depthBuffer);
        glUniform1i(depthBufferLocation, unit);
        ++unit;
    }

    // TIMEDELTA is the time in seconds since this shader's previous activation, across all its
    // slots. The time is recorded even when the program lacks the uniform.
    double now = ZelLogGetElapsedTime();
    GLint location = ZelGlProgram_getUniformLocation(program, "TIMEDELTA");
    if (location != -1)
        glUniform1f(location, GLfloat(now - shader->lastActivationTime));
    shader->lastActivationTime = now;

    location = ZelGlProgram_getUniformLocation(program, "DATE");
    if (location != -1)
    {
        int64_t year, month, day, hour, minute;
        double second;
        // Components not needed are passed as NULL. If the call fails, DATE is left unset. At
        // 14:30:15.5 the last value is (14 × 60 + 30) × 60 + 15.5 = 52215.5 seconds into the day.
        if (ZelTime_getComponents(ZelTime_getCurrent(), &year, nullptr, &month, &day, nullptr, nullptr, &hour, &minute,
                                  &second))
            glUniform4f(location, GLfloat(year), GLfloat(month), GLfloat(day),
                        GLfloat((double(hour) * 60 + double(minute)) * 60 + second));
    }

    location = ZelGlProgram_getUniformLocation(program, "FRAMEINDEX");
    if (location != -1)
        glUniform1i(location, GLint(shader->frameIndex));
    // The counter advances on every activation, whether or not the program reads FRAMEINDEX.
    ++shader->frameIndex;
    return program;
}

}  // namespace

// Takes the shader's lock. On success it returns with the lock still held, and
// ZelShader_deactivate lets it go; on failure the lock is let go here.
bool ZelShader_activate(ZelShader shader, ZelMesh_ElementAssemblyMethod method, ZelGlContext context,
                        ZelGlProgram *outProgram)
{
    if (!shader)
        return false;
    zel_dispatch_semaphore_wait(shader->lock, ZEL_DISPATCH_TIME_FOREVER);
    // Compiles and links the slot for this assembly method when that has not been done.
    if (!ZelShader_ensureUploaded(shader, method, context, nullptr))
    {
        const char *methodText = ZelMesh_cStringForElementAssemblyMethod(method);
        ZelLogHere("Error: '%s' doesn't have a program for inputPrimitiveMode '%s'.", shader->name,
                   methodText ? methodText : "(null)");
        zel_dispatch_semaphore_signal(shader->lock);
        return false;
    }
    ZelGlProgram program = activateLocked(shader, method, context);
    if (outProgram)
        *outProgram = program;
    // The lock stays held until ZelShader_deactivate.
    return true;
}

bool ZelShader_activateForDrawing(ZelShader shader, ZelMesh_ElementAssemblyMethod method, ZelGlContext context,
                                  const std::function<bool(const ZelShaderActivation &)> &prepare,
                                  ZelShaderActivation *activation)
{
    // Same locking as ZelShader_activate. `prepare` sees the opacity and first image before any
    // upload, and a false answer abandons the activation with the lock let go.
    if (!shader || !activation)
        return false;
    zel_dispatch_semaphore_wait(shader->lock, ZEL_DISPATCH_TIME_FOREVER);
    *activation = ZelShaderActivation{ZelGlProgram{0, nullptr}, -1, -1, -1, -1, true, nullptr};
    // Opaque only when the shader is neither transparent nor alpha-to-coverage and every uniform
    // is opaque.
    activation->isOpaque = !shader->isTransparent && !shader->alphaToCoverage && ZelShader_areUniformsOpaque(shader);
    activation->firstImage = firstImageLocked(shader);
    if ((prepare && !prepare(*activation)) || !ZelShader_ensureUploaded(shader, method, context, nullptr))
    {
        zel_dispatch_semaphore_signal(shader->lock);
        return false;
    }
    GLuint name = ZelShader_getSlot(shader, method).glProgram.programName;
    // glGetAttribLocation answers -1 for an attribute the program does not use.
    activation->position = glGetAttribLocation(name, "position");
    activation->normal = glGetAttribLocation(name, "normal");
    activation->textureCoordinate = glGetAttribLocation(name, "textureCoordinate");
    activation->vertexColor = glGetAttribLocation(name, "vertexColor");
    activation->program = activateLocked(shader, method, context);
    return true;
}

void ZelShader_deactivate(ZelShader shader, ZelMesh_ElementAssemblyMethod method, ZelGlContext /*context*/)
{
    // The lock is held since the activation: the slot is read as it left it.
    if (!shader)
        return;
    // The same slot the activation used is read, so the same uniform locations are found.
    ZelShaderProgramSlot &slot = ZelShader_getSlot(shader, method);
    if (!slot.compileAttempted || !slot.glProgram.programName)
        return;
    ZelGlProgram program = slot.glProgram;

    GLint unit = 0;
    // Walks the same unit numbering as activateLocked: each image uniform the program declares
    // takes one unit, and a NULL image only advances the count.
    for (const ZelShaderUniform &u : shader->uniforms)
    {
        if (u.kind != ZelShaderUniformKind::image || ZelGlProgram_getUniformLocation(program, u.name) == -1)
            continue;
        if (ZelImage image = u.image())
        {
            glActiveTexture(GL_TEXTURE0 + GLenum(unit));
            // Unbinds on the image's own target, which is 2D or rectangle.
            glBindTexture(GLenum(image->glTextureTarget), 0);
        }
        ++unit;
    }
    for (const char *name : {"perlinTexture", "gradTexture"})
        if (ZelGlProgram_getUniformLocation(program, name) != -1)
        {
            glActiveTexture(GL_TEXTURE0 + GLenum(unit));
            glBindTexture(GL_TEXTURE_2D, 0);
            ++unit;
        }
    // The copies are captured before the fields are cleared, so they can be released after the
    // lock is let go, as setUniform does with replaced values.
    ZelImage copies[2] = {shader->colorBuffer, shader->depthBuffer};
    for (ZelImage copy : copies)
        if (copy)
        {
            glActiveTexture(GL_TEXTURE0 + GLenum(unit));
            glBindTexture(GL_TEXTURE_2D, 0);
            ++unit;
        }
    shader->colorBuffer = nullptr;
    shader->depthBuffer = nullptr;
    // The active unit goes back to 0, leaving later GL calls on the default unit.
    glActiveTexture(GL_TEXTURE0);
    zel_dispatch_semaphore_signal(shader->lock);
    for (ZelImage copy : copies)
        ZelImage_release(copy);
}

void ZelShader_resetContext(ZelGlContext /*context*/)
{
    // Only the current program is unbound; the context argument is not used.
    glUseProgram(0);
}
