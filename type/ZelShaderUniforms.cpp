// The shader's uniform table, and drawing with a shader: activation and deactivation.
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <vector>

#include "framework/ZelModule.h"
#include "framework/gl/ZelGlPool.h"
#include "framework/log/ZelRuntimeLog.h"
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

/// The program last made current on each context by the shader code. No entry or 0: no
/// program known in use. Kept for the process.
struct ShaderContexts
{
    std::mutex mutex;
    std::map<ZelGlContext, GLuint> programs;
};

ShaderContexts &shaderContexts()
{
    static ShaderContexts *contexts = new ShaderContexts;
    return *contexts;
}

bool isReferenceType(ZelText type)
{
    return type && (strcmp(type, "ZelImage") == 0 || strncmp(type, "ZelList_", 8) == 0 || strcmp(type, "mat2") == 0 ||
                    strcmp(type, "mat3") == 0 || strcmp(type, "mat4") == 0);
}

ZelShaderProgramSlot &slotFor(ZelShader shader, ZelMesh_ElementAssemblyMethod method)
{
    switch (ZelMesh_getExpandedPrimitiveMode(method))
    {
    case ZelMesh_IndividualTriangles:
        return shader->triangleProgram;
    case ZelMesh_IndividualLines:
        return shader->lineProgram;
    default:
        return shader->pointProgram;
    }
}

typedef decltype(ZelShaderUniform::value) UniformValue;

/// Stores a value under the name (replacing the type and value of an existing uniform of that
/// name, or appending one). Reference-typed values are retained; the value replaced is released
/// once the lock is let go.
void setUniform(ZelShader shader, const char *name, const char *type, UniformValue value)
{
    bool retains = isReferenceType(type);
    if (retains)
        ZelRetain(value.pointer);
    ZelText typeText = ZelText_make(type);
    ZelRetain(typeText);

    void *replacedValue = nullptr;
    ZelText replacedType = nullptr;
    zel_dispatch_semaphore_wait(shader->lock, ZEL_DISPATCH_TIME_FOREVER);
    ZelShaderUniform *found = nullptr;
    for (uint32_t i = 0; i < shader->uniformCount; ++i)
        if (strcmp(shader->uniforms[i].name, name ? name : "") == 0)
        {
            found = &shader->uniforms[i];
            break;
        }
    if (found)
    {
        if (isReferenceType(found->type))
            replacedValue = found->value.pointer;
        replacedType = found->type;
        found->type = typeText;
        found->value = value;
    }
    else
    {
        auto *grown = static_cast<ZelShaderUniform *>(
            realloc(shader->uniforms, sizeof(ZelShaderUniform) * (shader->uniformCount + 1)));
        shader->uniforms = grown;
        ZelShaderUniform &u = grown[shader->uniformCount++];
        u.name = ZelText_make(name);
        ZelRetain(u.name);
        u.type = typeText;
        u.value = value;
        u.compiledTextureTarget = 0;
    }
    zel_dispatch_semaphore_signal(shader->lock);

    // Released outside the lock: freeing a value may take other locks.
    ZelRelease(replacedValue);
    ZelRelease(replacedType);
}

UniformValue valueOf(const void *pointer)
{
    UniformValue v{};
    v.pointer = const_cast<void *>(pointer);
    return v;
}

UniformValue valueOf(int64_t integer)
{
    UniformValue v{};
    v.integer = integer;
    return v;
}

UniformValue valueOfReal(double real)
{
    UniformValue v{};
    v.real = real;
    return v;
}

UniformValue valueOfFloats(float a, float b, float c = 0, float d = 0)
{
    UniformValue v{};
    v.floats[0] = a;
    v.floats[1] = b;
    v.floats[2] = c;
    v.floats[3] = d;
    return v;
}

/// The name with a suffix: "_<name><suffix>".
std::string derivedName(const char *name, const char *suffix)
{
    return std::string("_") + name + suffix;
}

void warnMissingUniform(ZelShader shader, const ZelShaderUniform &u)
{
    if (ZelIsDebugEnabled())
        ZelLogHere("Warning: Shader '%s' has a value for '%s', but the linked program has no uniform by that name.",
                   shader->name, u.name);
}

/// Sends one list uniform; the location is that of element 0.
void sendList(ZelShader shader, const ZelShaderUniform &u, ZelGlProgram program)
{
    GLint location = ZelGlProgram_getUniformLocation(program, (std::string(u.name) + "[0]").c_str());
    if (location == -1)
    {
        warnMissingUniform(shader, u);
        return;
    }
    const char *type = u.type + strlen("ZelList_");
    uint64_t count = 0;
    if (strcmp(type, "ZelBoolean") == 0 || strcmp(type, "ZelInteger") == 0)
    {
        std::vector<GLint> values;
        if (strcmp(type, "ZelBoolean") == 0)
        {
            auto list = static_cast<ZelList_ZelBoolean>(u.value.pointer);
            count = ZelListGetCount_ZelBoolean(list);
            for (uint64_t i = 0; i < count; ++i)
                values.push_back(GLint(ZelListGetData_ZelBoolean(list)[i]));
        }
        else
        {
            auto list = static_cast<ZelList_ZelInteger>(u.value.pointer);
            count = ZelListGetCount_ZelInteger(list);
            for (uint64_t i = 0; i < count; ++i)
                values.push_back(GLint(ZelListGetData_ZelInteger(list)[i]));
        }
        glUniform1iv(location, GLsizei(count), values.data());
    }
    else if (strcmp(type, "ZelReal") == 0)
    {
        auto list = static_cast<ZelList_ZelReal>(u.value.pointer);
        count = ZelListGetCount_ZelReal(list);
        std::vector<GLfloat> values;
        for (uint64_t i = 0; i < count; ++i)
            values.push_back(GLfloat(ZelListGetData_ZelReal(list)[i]));
        glUniform1fv(location, GLsizei(count), values.data());
    }
    else if (strcmp(type, "ZelPoint2d") == 0)
    {
        auto list = static_cast<ZelList_ZelPoint2d>(u.value.pointer);
        count = ZelListGetCount_ZelPoint2d(list);
        std::vector<GLfloat> values;
        for (uint64_t i = 0; i < count; ++i)
        {
            ZelPoint2d p = ZelListGetData_ZelPoint2d(list)[i];
            values.insert(values.end(), {p.x, p.y});
        }
        glUniform2fv(location, GLsizei(count), values.data());
    }
    else if (strcmp(type, "ZelPoint3d") == 0)
    {
        auto list = static_cast<ZelList_ZelPoint3d>(u.value.pointer);
        count = ZelListGetCount_ZelPoint3d(list);
        std::vector<GLfloat> values;
        for (uint64_t i = 0; i < count; ++i)
        {
            ZelPoint3d p = ZelListGetData_ZelPoint3d(list)[i];
            values.insert(values.end(), {p.x, p.y, p.z});
        }
        glUniform3fv(location, GLsizei(count), values.data());
    }
    else if (strcmp(type, "ZelPoint4d") == 0)
    {
        auto list = static_cast<ZelList_ZelPoint4d>(u.value.pointer);
        count = ZelListGetCount_ZelPoint4d(list);
        std::vector<GLfloat> values;
        for (uint64_t i = 0; i < count; ++i)
        {
            ZelPoint4d p = ZelListGetData_ZelPoint4d(list)[i];
            values.insert(values.end(), {p.x, p.y, p.z, p.w});
        }
        glUniform4fv(location, GLsizei(count), values.data());
    }
    else if (strcmp(type, "ZelColor") == 0)
    {
        auto list = static_cast<ZelList_ZelColor>(u.value.pointer);
        count = ZelListGetCount_ZelColor(list);
        std::vector<GLfloat> values;
        for (uint64_t i = 0; i < count; ++i)
        {
            ZelColor c = ZelListGetData_ZelColor(list)[i];
            values.insert(values.end(), {c.r, c.g, c.b, c.a});
        }
        glUniform4fv(location, GLsizei(count), values.data());
    }
    else
    {
        if (ZelIsDebugEnabled())
            ZelLogHere("Warning: Shader '%s' has unknown type '%s' for uniform '%s'.", shader->name, u.type, u.name);
        return;
    }
    GLint lengthLocation = ZelGlProgram_getUniformLocation(program, derivedName(u.name, "_length").c_str());
    if (lengthLocation != -1)
        glUniform1i(lengthLocation, GLint(count));
}

/// Binds a shared noise texture to the next unit when the program samples it.
void bindNoiseTexture(ZelGlProgram program, ZelGlContext context, const char *name, void (*init)(ZelGlContext),
                      const GLuint &texture, GLint &unit)
{
    GLint location = ZelGlProgram_getUniformLocation(program, name);
    if (location == -1)
        return;
    glActiveTexture(GL_TEXTURE0 + GLenum(unit));
    init(context);
    glBindTexture(GL_TEXTURE_2D, texture);
    glUniform1i(location, unit);
    ++unit;
}

}  // namespace

// Setting and reading uniforms.

void ZelShader_setUniform_ZelImage(ZelShader shader, const char *name, ZelImage image)
{
    setUniform(shader, name, "ZelImage", valueOf(static_cast<const void *>(image)));
}

void ZelShader_setUniform_ZelBoolean(ZelShader shader, const char *name, ZelBoolean value)
{
    setUniform(shader, name, "ZelBoolean", valueOf(int64_t(value)));
}

void ZelShader_setUniform_ZelInteger(ZelShader shader, const char *name, ZelInteger value)
{
    setUniform(shader, name, "ZelInteger", valueOf(int64_t(value)));
}

void ZelShader_setUniform_ZelReal(ZelShader shader, const char *name, ZelReal value)
{
    setUniform(shader, name, "ZelReal", valueOfReal(value));
}

void ZelShader_setUniform_ZelPoint2d(ZelShader shader, const char *name, ZelPoint2d value)
{
    setUniform(shader, name, "ZelPoint2d", valueOfFloats(value.x, value.y));
}

void ZelShader_setUniform_ZelPoint3d(ZelShader shader, const char *name, ZelPoint3d value)
{
    setUniform(shader, name, "ZelPoint3d", valueOfFloats(value.x, value.y, value.z));
}

void ZelShader_setUniform_ZelPoint4d(ZelShader shader, const char *name, ZelPoint4d value)
{
    setUniform(shader, name, "ZelPoint4d", valueOfFloats(value.x, value.y, value.z, value.w));
}

void ZelShader_setUniform_ZelColor(ZelShader shader, const char *name, ZelColor value)
{
    setUniform(shader, name, "ZelColor", valueOfFloats(value.r * value.a, value.g * value.a, value.b * value.a, value.a));
}

void ZelShader_setUniform_ZelList_ZelBoolean(ZelShader shader, const char *name, ZelList_ZelBoolean value)
{
    setUniform(shader, name, "ZelList_ZelBoolean", valueOf(static_cast<const void *>(value)));
}

void ZelShader_setUniform_ZelList_ZelInteger(ZelShader shader, const char *name, ZelList_ZelInteger value)
{
    setUniform(shader, name, "ZelList_ZelInteger", valueOf(static_cast<const void *>(value)));
}

void ZelShader_setUniform_ZelList_ZelReal(ZelShader shader, const char *name, ZelList_ZelReal value)
{
    setUniform(shader, name, "ZelList_ZelReal", valueOf(static_cast<const void *>(value)));
}

void ZelShader_setUniform_ZelList_ZelPoint2d(ZelShader shader, const char *name, ZelList_ZelPoint2d value)
{
    setUniform(shader, name, "ZelList_ZelPoint2d", valueOf(static_cast<const void *>(value)));
}

void ZelShader_setUniform_ZelList_ZelPoint3d(ZelShader shader, const char *name, ZelList_ZelPoint3d value)
{
    setUniform(shader, name, "ZelList_ZelPoint3d", valueOf(static_cast<const void *>(value)));
}

void ZelShader_setUniform_ZelList_ZelPoint4d(ZelShader shader, const char *name, ZelList_ZelPoint4d value)
{
    setUniform(shader, name, "ZelList_ZelPoint4d", valueOf(static_cast<const void *>(value)));
}

void ZelShader_setUniform_ZelList_ZelColor(ZelShader shader, const char *name, ZelList_ZelColor value)
{
    ZelList_ZelColor premultiplied = ZelListCopy_ZelColor(value);
    ZelColor *colors = ZelListGetData_ZelColor(premultiplied);
    for (uint64_t i = 0, n = ZelListGetCount_ZelColor(premultiplied); i < n; ++i)
        colors[i] = ZelColor_premultiply(colors[i]);
    setUniform(shader, name, "ZelList_ZelColor", valueOf(static_cast<const void *>(premultiplied)));
}

void ZelShader_setUniform_mat2(ZelShader shader, const char *name, float *value)
{
    setUniform(shader, name, "mat2", valueOf(static_cast<const void *>(value)));
}

void ZelShader_setUniform_mat3(ZelShader shader, const char *name, float *value)
{
    setUniform(shader, name, "mat3", valueOf(static_cast<const void *>(value)));
}

void ZelShader_setUniform_mat4(ZelShader shader, const char *name, float *value)
{
    setUniform(shader, name, "mat4", valueOf(static_cast<const void *>(value)));
}

ZelImage ZelShader_getUniform_ZelImage(ZelShader shader, const char *name)
{
    ZelImage image = nullptr;
    zel_dispatch_semaphore_wait(shader->lock, ZEL_DISPATCH_TIME_FOREVER);
    for (uint32_t i = 0; i < shader->uniformCount; ++i)
        if (strcmp(shader->uniforms[i].type, "ZelImage") == 0 && strcmp(shader->uniforms[i].name, name ? name : "") == 0)
        {
            image = shader->uniforms[i].value.image;
            break;
        }
    zel_dispatch_semaphore_signal(shader->lock);
    return image;
}

ZelImage ZelShader_getFirstImage(ZelShader shader)
{
    ZelImage image = nullptr;
    zel_dispatch_semaphore_wait(shader->lock, ZEL_DISPATCH_TIME_FOREVER);
    for (uint32_t i = 0; i < shader->uniformCount && !image; ++i)
        if (strcmp(shader->uniforms[i].type, "ZelImage") == 0)
            image = shader->uniforms[i].value.image;
    zel_dispatch_semaphore_signal(shader->lock);
    return image;
}

// Drawing.

bool ZelShader_activate(ZelShader shader, ZelMesh_ElementAssemblyMethod method, ZelGlContext context,
                        ZelGlProgram *outProgram)
{
    if (!shader)
        return false;
    zel_dispatch_semaphore_wait(shader->lock, ZEL_DISPATCH_TIME_FOREVER);
    if (!ZelShader_ensureUploaded(shader, method, context, nullptr))
    {
        const char *methodText = ZelMesh_cStringForElementAssemblyMethod(method);
        ZelLogHere("Error: '%s' doesn't have a program for inputPrimitiveMode '%s'.", shader->name,
                   methodText ? methodText : "(null)");
        zel_dispatch_semaphore_signal(shader->lock);
        return false;
    }
    ZelGlProgram program = slotFor(shader, method).glProgram;

    if (!ZelShaderContext_setCurrentProgram(context, program.programName))
    {
        if (ZelIsDebugEnabled())
        {
            glValidateProgram(program.programName);
            GLint logLength = 0;
            glGetProgramiv(program.programName, GL_INFO_LOG_LENGTH, &logLength);
            if (logLength > 0)
            {
                std::string log(size_t(logLength), '\0');
                glGetProgramInfoLog(program.programName, logLength, nullptr, log.data());
                ZelLogHere("%s", log.c_str());
            }
        }
        glUseProgram(program.programName);
    }

    GLint unit = 0;
    bool callerSuppliedColorBuffer = false;
    for (uint32_t i = 0; i < shader->uniformCount; ++i)
    {
        const ZelShaderUniform &u = shader->uniforms[i];
        if (strncmp(u.type, "ZelList_", 8) == 0)
        {
            sendList(shader, u, program);
            continue;
        }
        bool isImage = strcmp(u.type, "ZelImage") == 0;
        if (isImage && u.value.image)
        {
            ZelImage image = u.value.image;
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
            location = ZelGlProgram_getUniformLocation(program, derivedName(u.name, "_flip").c_str());
            if (location != -1)
                glUniform1i(location, 0);
        }
        GLint location = ZelGlProgram_getUniformLocation(program, u.name);
        if (location == -1)
        {
            warnMissingUniform(shader, u);
            continue;
        }
        if (isImage)
        {
            glActiveTexture(GL_TEXTURE0 + GLenum(unit));
            if (u.value.image)
                glBindTexture(GLenum(u.value.image->glTextureTarget), u.value.image->glTextureName);
            else
            {
                glBindTexture(GL_TEXTURE_2D, 0);
                glBindTexture(GL_TEXTURE_RECTANGLE, 0);
            }
            glUniform1i(location, unit);
            ++unit;
            if (strcmp(u.name, "colorBuffer") == 0)
                callerSuppliedColorBuffer = true;
        }
        else if (strcmp(u.type, "ZelBoolean") == 0 || strcmp(u.type, "ZelInteger") == 0)
            glUniform1i(location, GLint(u.value.integer));
        else if (strcmp(u.type, "ZelReal") == 0)
            glUniform1f(location, GLfloat(u.value.real));
        else if (strcmp(u.type, "ZelPoint2d") == 0)
            glUniform2f(location, u.value.floats[0], u.value.floats[1]);
        else if (strcmp(u.type, "ZelPoint3d") == 0)
            glUniform3f(location, u.value.floats[0], u.value.floats[1], u.value.floats[2]);
        else if (strcmp(u.type, "ZelPoint4d") == 0 || strcmp(u.type, "ZelColor") == 0)
            glUniform4f(location, u.value.floats[0], u.value.floats[1], u.value.floats[2], u.value.floats[3]);
        else if (strcmp(u.type, "mat2") == 0)
            glUniformMatrix2fv(location, 1, GL_FALSE, static_cast<const GLfloat *>(u.value.pointer));
        else if (strcmp(u.type, "mat3") == 0)
            glUniformMatrix3fv(location, 1, GL_FALSE, static_cast<const GLfloat *>(u.value.pointer));
        else if (strcmp(u.type, "mat4") == 0)
            glUniformMatrix4fv(location, 1, GL_FALSE, static_cast<const GLfloat *>(u.value.pointer));
        else
            ZelLogHere("Error: Unknown type %s for '%s'", u.type, u.name);
    }

    bindNoiseTexture(program, context, "perlinTexture", ZelShader_initPerlinTexture, ZelShader_perlinTexture, unit);
    bindNoiseTexture(program, context, "gradTexture", ZelShader_initGradTexture, ZelShader_gradTexture, unit);

    GLint colorBufferLocation = ZelGlProgram_getUniformLocation(program, "colorBuffer");
    GLint depthBufferLocation = ZelGlProgram_getUniformLocation(program, "depthBuffer");
    bool copiesColor = colorBufferLocation != -1 && !callerSuppliedColorBuffer;
    bool copiesDepth = depthBufferLocation != -1;
    GLint viewport[4] = {0, 0, 0, 0};
    if (copiesColor || copiesDepth)
        glGetIntegerv(GL_VIEWPORT, viewport);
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
            glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, 0, 0);
            glBindFramebuffer(GL_DRAW_FRAMEBUFFER, GLuint(framebuffer));
            glDeleteFramebuffers(1, &resolve);
        }
        else
            glCopyTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, 0, 0, w, h, 0);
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
        glCopyTexImage2D(GL_TEXTURE_2D, 0, GL_DEPTH_COMPONENT16, 0, 0, w, h, 0);
        shader->depthBuffer = ZelImage_make(texture, GL_DEPTH_COMPONENT16, uint64_t(w), uint64_t(h));
        ZelImage_retain(shader->depthBuffer);
        glUniform1i(depthBufferLocation, unit);
        ++unit;
    }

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
        if (ZelTime_getComponents(ZelTime_getCurrent(), &year, nullptr, &month, &day, nullptr, nullptr, &hour, &minute,
                                  &second))
            glUniform4f(location, GLfloat(year), GLfloat(month), GLfloat(day),
                        GLfloat((double(hour) * 60 + double(minute)) * 60 + second));
    }

    location = ZelGlProgram_getUniformLocation(program, "FRAMEINDEX");
    if (location != -1)
        glUniform1i(location, GLint(shader->frameIndex));
    ++shader->frameIndex;

    if (outProgram)
        *outProgram = program;
    return true;
}

void ZelShader_deactivate(ZelShader shader, ZelMesh_ElementAssemblyMethod method, ZelGlContext context)
{
    // The lock is held since the activation: the slot is read as it left it.
    if (!shader)
        return;
    ZelShaderProgramSlot &slot = slotFor(shader, method);
    if (!slot.compileAttempted || !slot.glProgram.programName)
        return;
    ZelGlProgram program = slot.glProgram;

    GLint unit = 0;
    for (uint32_t i = 0; i < shader->uniformCount; ++i)
    {
        const ZelShaderUniform &u = shader->uniforms[i];
        if (strcmp(u.type, "ZelImage") != 0 || ZelGlProgram_getUniformLocation(program, u.name) == -1)
            continue;
        if (u.value.image)
        {
            glActiveTexture(GL_TEXTURE0 + GLenum(unit));
            glBindTexture(GLenum(u.value.image->glTextureTarget), 0);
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
    glActiveTexture(GL_TEXTURE0);
    zel_dispatch_semaphore_signal(shader->lock);
    for (ZelImage copy : copies)
        ZelImage_release(copy);
}

bool ZelShaderContext_setCurrentProgram(ZelGlContext context, GLuint program)
{
    ShaderContexts &contexts = shaderContexts();
    std::lock_guard<std::mutex> lock(contexts.mutex);
    auto entry = contexts.programs.find(context);
    if (entry != contexts.programs.end() && entry->second == program)
        return true;
    contexts.programs[context] = program;
    return false;
}

void ZelShader_resetContext(ZelGlContext context)
{
    ShaderContexts &contexts = shaderContexts();
    std::lock_guard<std::mutex> lock(contexts.mutex);
    auto entry = contexts.programs.find(context);
    if (entry != contexts.programs.end())
    {
        entry->second = 0;
        glUseProgram(0);
    }
}
