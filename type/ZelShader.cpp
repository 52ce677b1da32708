/*
 * Holds GLSL source texts for points, lines and triangles, and compiles each into an OpenGL
 * program on demand. Before compiling, each stage has its image, size and list macros rewritten
 * into plain GLSL sampler calls and declarations. The samplers chosen depend on the texture target
 * of the image uniforms. A per-shader semaphore guards the slots: the public getters, setters and
 * upload calls take ShaderLock, while ZelShader_ensureUploaded and ZelShader_areUniformsOpaque
 * expect the caller to hold it. The file also builds the shared noise textures and the
 * process-wide default shader once each, and maps coordinates into sampler space.
 */
#include "type/ZelShader.h"

#include "type/ZelTypeModule.h"

#include <json-c/json.h>

#include <cctype>
#include <cstdlib>
#include <cstring>
#include <string>

#include "floor/ZelModule.h"
#include "framework/gl/ZelGlPool.h"
#include "type/ZelShaderInternal.h"
#include "type/ZelShaderShaders.h"
#include "type/list/ZelList_ZelColor.h"

ZEL_MODULE(ZelShader,
           "{\"title\":\"Shader\",\"description\":\"A GLSL shader program with typed uniform values.\","
           "\"keywords\":[],\"version\":\"1.0.0\",\"dependencies\":[\"ZelColor\",\"ZelGlContext\",\"ZelGlPool\","
           "\"ZelImage\",\"ZelMesh\",\"ZelPoint2d\",\"ZelPoint3d\",\"ZelPoint4d\"]}")

GLuint ZelShader_perlinTexture = 0;
GLuint ZelShader_gradTexture = 0;

// Each mesh assembly method is reduced to its expanded primitive mode. Individual triangles use
// the triangle slot and individual lines use the line slot; every other mode shares the point
// slot.
ZelShaderProgramSlot &ZelShader_getSlot(ZelShader shader, ZelMesh_ElementAssemblyMethod method)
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

namespace {

ZelShaderProgramSlot &slotFor(ZelShader shader, ZelMesh_ElementAssemblyMethod method)
{
    return ZelShader_getSlot(shader, method);
}

/// Holds the shader's lock for the scope.
class ShaderLock
{
public:
    // The semaphore is created with count 1 in ZelShader_make, so one holder at a time passes this
    // wait. Functions that run under it must not construct another ShaderLock.
    explicit ShaderLock(ZelShader shader) : shader(shader)
    {
        zel_dispatch_semaphore_wait(shader->lock, ZEL_DISPATCH_TIME_FOREVER);
    }
    ~ShaderLock() { zel_dispatch_semaphore_signal(shader->lock); }
    ShaderLock(const ShaderLock &) = delete;
    ShaderLock &operator=(const ShaderLock &) = delete;

private:
    ZelShader shader;
};

bool isEmpty(const char *text)
{
    return !text || !*text;
}

/// Replaces a held text by a retained copy of `text`.
void replaceText(ZelText &field, const char *text)
{
    // The copy is made and retained before the old text is released. This keeps replacement
    // working even when `text` points into the field's current text.
    ZelText copy = ZelText_make(text);
    ZelRetain(copy);
    ZelRelease(field);
    field = copy;
}

/// Gives back what the slot holds of the shader cache.
void releaseCompiled(ZelShaderProgramSlot &slot)
{
    ZelGlProgram_release(slot.glProgram);
    ZelGlShader_release(slot.vertexShaderName);
    ZelGlShader_release(slot.geometryShaderName);
    ZelGlShader_release(slot.fragmentShaderName);
    // Clearing the names and the program means ZelShader_free, or a later recompile, hands back
    // nothing twice.
    slot.vertexShaderName = slot.geometryShaderName = slot.fragmentShaderName = 0;
    slot.glProgram = ZelGlProgram{0, nullptr};
    slot.programContext = nullptr;
}

void initSlot(ZelShaderProgramSlot &slot)
{
    slot.vertexSource = nullptr;
    slot.vertexShaderName = 0;
    slot.geometrySource = nullptr;
    slot.geometryShaderName = 0;
    // New slots expect one output primitive per input primitive until
    // ZelShader_setExpectedOutputPrimitiveCount says otherwise.
    slot.expectedOutputPrimitiveCount = 1;
    slot.mayChangeOutputPrimitiveCount = false;
    slot.fragmentSource = nullptr;
    slot.fragmentShaderName = 0;
    slot.glProgram = ZelGlProgram{0, nullptr};
    slot.programContext = nullptr;
    slot.compileAttempted = false;
}

// Used when a slot gets no vertex text; it passes texture coordinates on and projects positions
// through ZelGlsl_projectPosition.
const char *const defaultVertexSource =
    "#version 120\n\n#include \"ZelGlslProjection.glsl\" uniform mat4 modelviewMatrix; attribute vec3 position; "
    "attribute vec2 textureCoordinate; varying vec2 fragmentTextureCoordinate; void main() { "
    "fragmentTextureCoordinate = textureCoordinate; gl_Position = ZelGlsl_projectPosition(modelviewMatrix * "
    "vec4(position, 1.)); }";

// Picked instead when the fragment text reads fragmentVertexColor. Without vertex colors it
// supplies opaque white, vec4(1.).
const char *const defaultVertexSourceWithColors =
    "#version 120\n\n#include \"ZelGlslProjection.glsl\" uniform mat4 modelviewMatrix; attribute vec3 position; "
    "attribute vec2 textureCoordinate; attribute vec4 vertexColor; uniform bool hasVertexColors; varying vec2 "
    "fragmentTextureCoordinate; varying vec4 fragmentVertexColor; void main() { fragmentTextureCoordinate = "
    "textureCoordinate; fragmentVertexColor = hasVertexColors ? vertexColor : vec4(1.); gl_Position = "
    "ZelGlsl_projectPosition(modelviewMatrix * vec4(position, 1.)); }";

// Image macros.

typedef std::map<std::string, uint32_t> ImagesUsed;

void reportMacroIssue(ZelShaderIssues *issues, ZelShaderFile::Stage stage, const std::string &message)
{
    if (issues)
        issues->addIssue(stage, ZelShaderIssues::NoLine, message);
}

/// The first image uniform of that name that holds an image.
ZelShaderUniform *imageUniformNamed(ZelShader shader, const std::string &name)
{
    // Uniforms whose image is NULL are skipped, so a name bound to no image yields NULL and the
    // caller falls back to the 2D forms.
    for (ZelShaderUniform &u : shader->uniforms)
        if (u.image() && name == u.name)
            return &u;
    return nullptr;
}

void ZelShader_replaceImageMacro(ZelShader shader, std::string &source, ImagesUsed &imagesUsed, const char *macro,
                                 bool takesOnlyImage, const char *function2D, const char *functionRect,
                                 ZelShaderFile::Stage stage, ZelShaderIssues *issues)
{
    const size_t macroLength = strlen(macro);
    // Macros that take only an image end at ')'; the pixel macros end their image argument at the
    // first ','.
    const char terminator = takesOnlyImage ? ')' : ',';
    size_t position = 0;
    size_t occurrence;
    while ((occurrence = source.find(macro, position)) != std::string::npos)
    {
        size_t i = occurrence + macroLength;
        while (i < source.size() && isspace(static_cast<unsigned char>(source[i])))
            ++i;
        if (i >= source.size() || source[i] != '(')
        {
            char message[256];
            snprintf(message, sizeof message, "Syntax error in %s: expected '('.", macro);
            if (issues)
                reportMacroIssue(issues, stage, message);
            else
                ZelLogHere("Syntax error in %s: expected '('.", macro);
            // Skipping past the bad occurrence lets later occurrences of the same macro still be
            // rewritten.
            position = occurrence + macroLength;
            continue;
        }
        size_t nameStart = i + 1;
        size_t end = source.find(terminator, nameStart);
        if (end == std::string::npos)
        {
            // The argument list never closes: nothing to rewrite here.
            char message[256];
            snprintf(message, sizeof message, "Syntax error in %s: expected '%c'.", macro, terminator);
            if (issues)
                reportMacroIssue(issues, stage, message);
            else
                ZelLogHere("Syntax error in %s: expected '%c'.", macro, terminator);
            position = occurrence + macroLength;
            continue;
        }
        // The name is every byte between '(' and the terminator, spaces included, and becomes part
        // of the inserted uniform names.
        std::string name = source.substr(nameStart, end - nameStart);
        std::string inserted = takesOnlyImage ? std::string(", isf_FragNormCoord")
                                              : ", _" + name + "_imgRect, _" + name + "_imgSize, _" + name + "_flip";
        // Inserted at the terminator before the macro text is replaced, so `end` is still valid.
        // For example, "IMG_PIXEL(tex, p)" becomes "VVSAMPLER_2DBYPIXEL(tex, _tex_imgRect,
        // _tex_imgSize, _tex_flip, p)".
        source.insert(end, inserted);

        uint32_t target = 0;
        const char *function = function2D;
        if (ZelShaderUniform *u = imageUniformNamed(shader, name))
        {
            target = uint32_t(u->image()->glTextureTarget);
            // The target is recorded on the uniform as well as in the map, so each uniform knows
            // which sampler form its program was compiled for.
            u->compiledTextureTarget = target;
            if (target == GL_TEXTURE_RECTANGLE)
                function = functionRect;
        }
        source.replace(occurrence, macroLength, function);
        imagesUsed.emplace(name, target);
        // Searching resumes at the replaced text, which no longer starts with the macro, so the
        // next find moves on.
        position = occurrence;
    }
}

void ZelShader_replaceSizeMacro(ZelShader, std::string &source, const char *macro, const char *suffix)
{
    const std::string opening = std::string(macro) + "(";
    size_t position = 0;
    size_t occurrence;
    while ((occurrence = source.find(opening, position)) != std::string::npos)
    {
        size_t nameStart = occurrence + opening.size();
        size_t close = source.find(')', nameStart);
        if (close == std::string::npos)
            return;
        std::string name = source.substr(nameStart, close - nameStart);
        // The whole call is replaced by one identifier; for example, "IMG_SIZE(tex)" becomes
        // "_tex_imgSize" and "LIST_LENGTH(xs)" becomes "_xs_length".
        source.replace(occurrence, close + 1 - occurrence, "_" + name + "_" + suffix);
        position = occurrence;
    }
}

void replaceImageMacrosInto(ZelShader shader, std::string &source, ZelShaderFile::Stage stage,
                            ZelShaderIssues *issues, ImagesUsed &imagesUsed)
{
    ZelShader_replaceImageMacro(shader, source, imagesUsed, "IMG_PIXEL", false, "VVSAMPLER_2DBYPIXEL",
                                "VVSAMPLER_2DRECTBYPIXEL", stage, issues);
    ZelShader_replaceImageMacro(shader, source, imagesUsed, "IMG_NORM_PIXEL", false, "VVSAMPLER_2DBYNORM",
                                "VVSAMPLER_2DRECTBYNORM", stage, issues);
    ZelShader_replaceImageMacro(shader, source, imagesUsed, "IMG_THIS_PIXEL", true, "texture2D", "texture2DRect",
                                stage, issues);
    ZelShader_replaceImageMacro(shader, source, imagesUsed, "IMG_THIS_NORM_PIXEL", true, "texture2D",
                                "texture2DRect", stage, issues);
    ZelShader_replaceSizeMacro(shader, source, "IMG_SIZE", "imgSize");
    ZelShader_replaceSizeMacro(shader, source, "LIST_LENGTH", "length");

    // Each image a macro used must be declared by a commented-out "//uniform ZelImage name" line.
    // That first match becomes a real sampler declaration, rectangle only when the target was
    // GL_TEXTURE_RECTANGLE, and target 0 gives sampler2D.
    for (const auto &[name, target] : imagesUsed)
    {
        std::string search = "//uniform ZelImage " + name;
        size_t at = source.find(search);
        if (at == std::string::npos)
        {
            std::string message = "Unknown image \"" + name + "\".";
            if (issues)
                reportMacroIssue(issues, stage, message);
            else
                ZelLog(ZelLog_moduleName, __FILE__, __LINE__, "ZelShader_replaceImageMacros", "Unknown image \"%s\".",
                       name.c_str());
            continue;
        }
        source.replace(at, search.size(),
                       std::string("uniform ") + (target == GL_TEXTURE_RECTANGLE ? "sampler2DRect" : "sampler2D") +
                           " " + name);
    }
}

/// Whether an image that a macro of the slot's program uses now has another texture target than
/// the program was compiled for (no image then means the 2D forms).
bool imageTargetsChanged(ZelShader shader, const ZelShaderProgramSlot &slot)
{
    for (const auto &[name, target] : slot.compiledImageTargets)
        if (ZelShaderUniform *u = imageUniformNamed(shader, name))
            if (u->image()->glTextureTarget != (target ? target : uint32_t(GL_TEXTURE_2D)))
                return true;
    return false;
}

/// Rewrites and compiles one stage; 0 on failure.
GLuint compileStage(ZelShader shader, ZelText text, GLenum type, ZelShaderFile::Stage stage, ZelGlContext context,
                    ZelShaderIssues *issues, ImagesUsed &imagesUsed)
{
    std::string source = text;
    ImagesUsed stageImages;
    replaceImageMacrosInto(shader, source, stage, issues, stageImages);
    // std::map::insert keeps an entry already present, so the first stage to use a name decides
    // its recorded target.
    imagesUsed.insert(stageImages.begin(), stageImages.end());
    return ZelGlShader_use(context, type, source.c_str(), issues);
}

// Noise textures.

const uint8_t permutation[256] = {
    151, 160, 137, 91,  90,  15,  131, 13,  201, 95,  96,  53,  194, 233, 7,   225, 140, 36,  103, 30,  69,  142,
    8,   99,  37,  240, 21,  10,  23,  190, 6,   148, 247, 120, 234, 75,  0,   26,  197, 62,  94,  252, 219, 203,
    117, 35,  11,  32,  57,  177, 33,  88,  237, 149, 56,  87,  174, 20,  125, 136, 171, 168, 68,  175, 74,  165,
    71,  134, 139, 48,  27,  166, 77,  146, 158, 231, 83,  111, 229, 122, 60,  211, 133, 230, 220, 105, 92,  41,
    55,  46,  245, 40,  244, 102, 143, 54,  65,  25,  63,  161, 1,   216, 80,  73,  209, 76,  132, 187, 208, 89,
    18,  169, 200, 196, 135, 130, 116, 188, 159, 86,  164, 100, 109, 198, 173, 186, 3,   64,  52,  217, 226, 250,
    124, 123, 5,   202, 38,  147, 118, 126, 255, 82,  85,  212, 207, 206, 59,  227, 47,  16,  58,  17,  182, 189,
    28,  42,  223, 183, 170, 213, 119, 248, 152, 2,   44,  154, 163, 70,  221, 153, 101, 155, 167, 43,  172, 9,
    129, 22,  39,  253, 19,  98,  108, 110, 79,  113, 224, 232, 178, 185, 112, 104, 218, 246, 97,  228, 251, 34,
    242, 193, 238, 210, 144, 12,  191, 179, 162, 241, 81,  51,  145, 235, 249, 14,  239, 107, 49,  192, 214, 31,
    181, 199, 106, 157, 184, 84,  204, 176, 115, 121, 50,  45,  127, 4,   150, 254, 138, 236, 205, 93,  222, 114,
    67,  29,  24,  72,  243, 141, 128, 195, 78,  66,  215, 61,  156, 180,
};

const int8_t gradients3[16][3] = {
    {0, 1, 1}, {0, 1, -1}, {0, -1, 1}, {0, -1, -1}, {1, 0, 1},  {1, 0, -1},  {-1, 0, 1}, {-1, 0, -1},
    {1, 1, 0}, {1, -1, 0}, {-1, 1, 0}, {-1, -1, 0}, {1, 0, -1}, {-1, 0, -1}, {0, -1, 1}, {0, 1, 1},
};

/// The 32 four-component vectors with one component 0 and the others ±1: x = 0 first, then y, z,
/// w; within each, the signs count + before -, the last component fastest.
int8_t gradient4(unsigned index, int component)
{
    // For example, index 13 gives zero 1 and signs 5 (binary 101), which yields (-1, 0, 1, -1).
    unsigned zero = index / 8, signs = index % 8;
    if (component == int(zero))
        return 0;
    // The three non-zero components in order take bits 2, 1, 0 of `signs`.
    int rank = component < int(zero) ? component : component - 1;
    return (signs >> (2 - rank)) & 1 ? -1 : 1;
}

void makeNoiseTexture(ZelGlContext context, GLuint &texture, bool fourDimensional)
{
    texture = ZelGlTexturePool_use(context, ZelGlTexture_kindNameOnly, GL_TEXTURE_2D, GL_RGBA, 256, 256, GL_BGRA,
                                   nullptr);
    glBindTexture(GL_TEXTURE_2D, texture);
    auto *pixels = static_cast<uint8_t *>(malloc(256 * 256 * 4));
    for (int i = 0; i < 256; ++i)
        for (int j = 0; j < 256; ++j)
        {
            // Each texel's value comes from the table at a position offset by the row's own entry,
            // wrapped to 0 through 255.
            uint8_t v = permutation[(j + permutation[i]) % 256];
            uint8_t *texel = pixels + (i * 256 + j) * 4;  // blue, green, red, alpha
            if (fourDimensional)
            {
                unsigned g = v % 32;
                // 64 * g + 64 stores -1, 0 and 1 as 0, 64 and 128 in each byte.
                texel[2] = uint8_t(64 * gradient4(g, 0) + 64);
                texel[1] = uint8_t(64 * gradient4(g, 1) + 64);
                texel[0] = uint8_t(64 * gradient4(g, 2) + 64);
                texel[3] = uint8_t(64 * gradient4(g, 3) + 64);
            }
            else
            {
                const int8_t *g = gradients3[v % 16];
                texel[2] = uint8_t(64 * g[0] + 64);
                texel[1] = uint8_t(64 * g[1] + 64);
                texel[0] = uint8_t(64 * g[2] + 64);
                // The three-component texture keeps the table value itself in alpha, while the
                // four-component one uses alpha for the fourth gradient component.
                texel[3] = v;
            }
        }
    // GL_BGRA with GL_UNSIGNED_INT_8_8_8_8_REV reads each texel's bytes in the blue, green, red,
    // alpha order written above.
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, 256, 256, 0, GL_BGRA, GL_UNSIGNED_INT_8_8_8_8_REV, pixels);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_REPEAT);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_REPEAT);
    // Nearest filtering and repeat wrapping keep each texel's exact bytes when sampled at any
    // coordinate.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    free(pixels);
}

ZelShader defaultShader = nullptr;
zel_dispatch_once_t defaultShaderOnce = 0;

}  // namespace

// Making and filling.

ZelShader ZelShader_make(const char *name)
{
    // The record is registered with ZelShader_free, which then runs when the last reference is
    // released.
    ZelShader shader = new _ZelShader;
    shader->name = ZelText_make(name);
    ZelRetain(shader->name);
    initSlot(shader->pointProgram);
    initSlot(shader->lineProgram);
    initSlot(shader->triangleProgram);
    shader->objectScale = 1;
    shader->isTransparent = false;
    shader->alphaToCoverage = false;
    shader->colorBuffer = nullptr;
    shader->depthBuffer = nullptr;
    shader->frameIndex = 0;
    shader->lastActivationTime = 0;
    shader->lock = zel_dispatch_semaphore_create(1);
    ZelRegister(shader, ZelShader_free, "t");
    return shader;
}

void ZelShader_free(ZelShader shader)
{
    if (!shader)
        return;
    ZelRelease(shader->name);
    for (ZelShaderProgramSlot *slot : {&shader->pointProgram, &shader->lineProgram, &shader->triangleProgram})
    {
        releaseCompiled(*slot);
        ZelRelease(slot->vertexSource);
        ZelRelease(slot->geometrySource);
        ZelRelease(slot->fragmentSource);
    }
    for (ZelShaderUniform &u : shader->uniforms)
    {
        if (ZelShaderUniform_holdsReference(u.kind))
            ZelRelease(u.reference);
        ZelRelease(u.name);
    }
    zel_dispatch_release(shader->lock);
    delete shader;
}

void ZelShader_addSource(ZelShader shader, ZelMesh_ElementAssemblyMethod method, const char *vertexSource,
                         const char *geometrySource, const char *fragmentSource)
{
    if (!shader)
        return;
    ShaderLock lock(shader);
    ZelShaderProgramSlot &slot = slotFor(shader, method);
    // An empty or NULL vertex text is replaced by a default vertex program. Empty geometry or
    // fragment texts leave the slot's earlier texts in place.
    if (isEmpty(vertexSource))
        vertexSource = fragmentSource && strstr(fragmentSource, "fragmentVertexColor") ? defaultVertexSourceWithColors
                                                                                         : defaultVertexSource;
    replaceText(slot.vertexSource, vertexSource);
    if (!isEmpty(geometrySource))
        replaceText(slot.geometrySource, geometrySource);
    if (!isEmpty(fragmentSource))
        replaceText(slot.fragmentSource, fragmentSource);
}

ZelShader ZelShader_makeFromFile(const ZelShaderFile &file)
{
    ZelShader shader = ZelShader_make(file.name());
    // Files supply only the triangle slot's texts.
    ZelShader_addSource(shader, ZelMesh_IndividualTriangles, file.expandedVertexSource(),
                        file.expandedGeometrySource(), file.expandedFragmentSource());
    return shader;
}

void ZelShader_setExpectedOutputPrimitiveCount(ZelShader shader, ZelMesh_ElementAssemblyMethod method,
                                               unsigned int count)
{
    if (!shader)
        return;
    ShaderLock lock(shader);
    slotFor(shader, method).expectedOutputPrimitiveCount = count;
}

unsigned int ZelShader_getExpectedOutputPrimitiveCount(ZelShader shader, ZelMesh_ElementAssemblyMethod method)
{
    if (!shader)
        return 0;
    ShaderLock lock(shader);
    return slotFor(shader, method).expectedOutputPrimitiveCount;
}

void ZelShader_setMayChangeOutputPrimitiveCount(ZelShader shader, ZelMesh_ElementAssemblyMethod method,
                                                bool mayChange)
{
    if (!shader)
        return;
    ShaderLock lock(shader);
    slotFor(shader, method).mayChangeOutputPrimitiveCount = mayChange;
}

bool ZelShader_getMayChangeOutputPrimitiveCount(ZelShader shader, ZelMesh_ElementAssemblyMethod method)
{
    if (!shader)
        return false;
    ShaderLock lock(shader);
    return slotFor(shader, method).mayChangeOutputPrimitiveCount;
}

void ZelShader_setTransparent(ZelShader shader, bool isTransparent)
{
    // The flags and the scale are written without the lock.
    if (shader)
        shader->isTransparent = isTransparent;
}

bool ZelShader_isTransparent(ZelShader shader)
{
    return shader && shader->isTransparent;
}

bool ZelShader_getAlphaToCoverage(ZelShader shader)
{
    return shader && shader->alphaToCoverage;
}

float ZelShader_getObjectScale(ZelShader shader)
{
    return shader ? shader->objectScale : 1;
}

void ZelShader_setObjectScale(ZelShader shader, float objectScale)
{
    if (shader)
        shader->objectScale = objectScale;
}

const char *ZelShader_getName(ZelShader shader)
{
    return shader ? shader->name : "";
}

bool ZelShader_isTransformFeedback(ZelShader shader)
{
    if (!shader)
        return false;
    ShaderLock lock(shader);
    // True whenever no slot holds a compiled fragment shader, which includes every shader not yet
    // compiled.
    return !shader->pointProgram.fragmentShaderName && !shader->lineProgram.fragmentShaderName &&
           !shader->triangleProgram.fragmentShaderName;
}

// Compiling.

bool ZelShader_ensureUploaded(ZelShader shader, ZelMesh_ElementAssemblyMethod method, ZelGlContext context,
                              ZelShaderIssues *issues)
{
    // Callers must hold the shader's lock; ZelShader_upload and ZelShader_getAttributeLocations
    // take it before calling.
    if (!shader)
        return false;
    ZelShaderProgramSlot &slot = slotFor(shader, method);
    if (slot.compileAttempted)
    {
        // Compiled already: the program serves as long as the images its macros sample keep their
        // texture target. When one changed, the texts are compiled again for the new targets (the
        // pool caches both variants by source, so switching back and forth compiles nothing).
        if (!imageTargetsChanged(shader, slot))
        {
            // A failed compile answers false here without retrying. A program made on the same
            // context is reused as it is.
            if (!slot.glProgram.programName || slot.programContext == context)
                return slot.glProgram.programName != 0;
            // Drawn on another context now: that context's program of the same shaders (made
            // once, then from the cache).
            ZelGlProgram program =
                ZelGlProgram_use(context, shader->name, slot.vertexShaderName, slot.geometryShaderName,
                                 slot.fragmentShaderName, int(method), slot.expectedOutputPrimitiveCount, issues);
            ZelGlProgram_release(slot.glProgram);
            slot.glProgram = program;
            slot.programContext = context;
            return program.programName != 0;
        }
    }
    else if (!slot.vertexSource)
        return false;
    slot.compileAttempted = true;
    // Frees what the previous attempt held before new stage names are written over the fields.
    releaseCompiled(slot);

    ImagesUsed imagesUsed;
    // The targets are known from here on, whether the compile succeeds or not, so a failed compile
    // is not tried again for the same images.
    struct RecordTargets
    {
        ZelShaderProgramSlot &slot;
        ImagesUsed &imagesUsed;
        // The destructor runs on every return below, so even a stage that fails records the
        // targets it compiled for.
        ~RecordTargets() { slot.compiledImageTargets = imagesUsed; }
    } recordTargets{slot, imagesUsed};

    slot.vertexShaderName = compileStage(shader, slot.vertexSource, GL_VERTEX_SHADER, ZelShaderFile::Vertex, context,
                                         issues, imagesUsed);
    // A failing stage returns at once, leaving the names of earlier stages in the slot until the
    // next recompile or ZelShader_free releases them.
    if (!slot.vertexShaderName)
        return false;
    if (!isEmpty(slot.geometrySource))
    {
        slot.geometryShaderName = compileStage(shader, slot.geometrySource, GL_GEOMETRY_SHADER,
                                               ZelShaderFile::Geometry, context, issues, imagesUsed);
        if (!slot.geometryShaderName)
            return false;
    }
    if (!isEmpty(slot.fragmentSource))
    {
        slot.fragmentShaderName = compileStage(shader, slot.fragmentSource, GL_FRAGMENT_SHADER,
                                               ZelShaderFile::Fragment, context, issues, imagesUsed);
        if (!slot.fragmentShaderName)
            return false;
    }
    // A zero geometry or fragment name means that stage is absent from the program.
    slot.glProgram = ZelGlProgram_use(context, shader->name, slot.vertexShaderName, slot.geometryShaderName,
                                      slot.fragmentShaderName, int(method), slot.expectedOutputPrimitiveCount, issues);
    slot.programContext = context;
    return slot.glProgram.programName != 0;
}

bool ZelShader_upload(ZelShader shader, ZelMesh_ElementAssemblyMethod method, ZelGlContext context,
                      ZelShaderIssues *issues)
{
    if (!shader)
        return false;
    ShaderLock lock(shader);
    return ZelShader_ensureUploaded(shader, method, context, issues);
}

bool ZelShader_getAttributeLocations(ZelShader shader, ZelMesh_ElementAssemblyMethod method, ZelGlContext context,
                                     GLint *position, GLint *normal, GLint *textureCoordinate, GLint *vertexColor)
{
    if (!shader)
        return false;
    ShaderLock lock(shader);
    if (!ZelShader_ensureUploaded(shader, method, context, nullptr))
        return false;
    // A value of -1 comes back for any attribute the program does not use.
    GLuint program = slotFor(shader, method).glProgram.programName;
    if (position)
        *position = glGetAttribLocation(program, "position");
    if (normal)
        *normal = glGetAttribLocation(program, "normal");
    if (textureCoordinate)
        *textureCoordinate = glGetAttribLocation(program, "textureCoordinate");
    if (vertexColor)
        *vertexColor = glGetAttribLocation(program, "vertexColor");
    return true;
}

bool ZelShader_areUniformsOpaque(ZelShader shader)
{
    // Reads uniforms without locking; callers hold the shader's lock and pass a non-NULL shader.
    for (const ZelShaderUniform &u : shader->uniforms)
        switch (u.kind)
        {
        case ZelShaderUniformKind::color:
            // For example, a color with alpha 0.5 makes the shader non-opaque.
            if (u.floats[3] < 1)
                return false;
            break;
        case ZelShaderUniformKind::colorList:
            if (!ZelColor_areAllOpaque(static_cast<ZelList_ZelColor>(u.reference)))
                return false;
            break;
        case ZelShaderUniformKind::real:
            // Only a real uniform named exactly "alpha" counts, and only when it is below 1.
            if (strcmp(u.name, "alpha") == 0 && u.real < 1)
                return false;
            break;
        case ZelShaderUniformKind::image:
            if (u.image() && ZelGlTexture_formatHasAlphaChannel(u.image()->glInternalFormat))
                return false;
            break;
        default:
            break;
        }
    return true;
}

bool ZelShader_isOpaque(ZelShader shader)
{
    // A NULL shader counts as opaque.
    if (!shader)
        return true;
    // The flags are checked before locking, so the uniforms are scanned only when neither flag
    // decides.
    if (shader->isTransparent || shader->alphaToCoverage)
        return false;
    ShaderLock lock(shader);
    return ZelShader_areUniformsOpaque(shader);
}

void ZelShader_replaceImageMacros(ZelShader shader, std::string &source, ZelShaderFile::Stage stage,
                                  ZelShaderIssues *issues)
{
    if (!shader)
        return;
    // The image names found here are discarded; only the rewritten text reaches the caller.
    ImagesUsed imagesUsed;
    replaceImageMacrosInto(shader, source, stage, issues, imagesUsed);
}

// Shared resources.

void ZelShader_initPerlinTexture(ZelGlContext context)
{
    static zel_dispatch_once_t once = 0;
    // Made once per process, on whichever context first asks; later contexts use the same texture
    // name.
    zel_dispatch_once(&once, [context] { makeNoiseTexture(context, ZelShader_perlinTexture, false); });
}

void ZelShader_initGradTexture(ZelGlContext context)
{
    static zel_dispatch_once_t once = 0;
    zel_dispatch_once(&once, [context] { makeNoiseTexture(context, ZelShader_gradTexture, true); });
}

ZelShader ZelShader_makeDefaultShader(void)
{
    zel_dispatch_once(&defaultShaderOnce, [] {
        ZelShader shader = ZelShader_makeDefaultShaderInternal();
        // The extra retain and the permanent marks keep the record and each text it holds for the
        // whole process, whoever releases the shader.
        ZelRetain(shader);
        // Held for the process: the record and every text it holds.
        ZelHeap_makePermanent(shader);
        ZelHeap_makePermanent(shader->name);
        for (ZelShaderProgramSlot *slot : {&shader->pointProgram, &shader->lineProgram, &shader->triangleProgram})
            for (ZelText text : {slot->vertexSource, slot->geometrySource, slot->fragmentSource})
                if (text)
                    ZelHeap_makePermanent(text);
        for (const ZelShaderUniform &u : shader->uniforms)
            ZelHeap_makePermanent(u.name);
        defaultShader = shader;
    });
    return defaultShader;
}

ZelShader ZelShader_make_ZelShader(ZelShader shader)
{
    return shader ? shader : ZelShader_makeDefaultShader();
}

bool ZelShader_isPopulated(ZelShader shader)
{
    // Asking may create the default shader, since the comparison calls
    // ZelShader_makeDefaultShader.
    return shader && shader != ZelShader_makeDefaultShader();
}

// Value-type operations.

ZelShader ZelShader_makeFromJson(struct json_object *js)
{
    if (!js)
        return nullptr;
    // Only an object with a "pointer" member is read as a reference. NULL JSON gives NULL, and any
    // other JSON gives the default shader.
    if (json_object_is_type(js, json_type_object) && json_object_object_get_ex(js, "pointer", nullptr))
        return static_cast<ZelShader>(ZelTypeModule_readPointerJson(js));
    return ZelShader_makeDefaultShader();
}

struct json_object *ZelShader_getJson(ZelShader shader)
{
    return ZelTypeModule_getPointerJson(shader);
}

struct json_object *ZelShader_getInterprocessJson(ZelShader shader)
{
    return ZelShader_getJson(shader);
}

char *ZelShader_getString(ZelShader shader)
{
    return ZEL_TYPE_GET_STRING(ZelShader, shader);
}

char *ZelShader_getInterprocessString(ZelShader shader)
{
    return ZelShader_getString(shader);
}

char *ZelShader_getSummary(ZelShader shader)
{
    // The summary is the shader's name, or "No shader" for NULL.
    return strdup(shader ? shader->name : "No shader");
}

void ZelShader_retain(ZelShader shader)
{
    ZelRetain(shader);
}

void ZelShader_release(ZelShader shader)
{
    ZelRelease(shader);
}

// Coordinates.

ZelReal ZelShader_samplerSizeFromZelSize(ZelReal size)
{
    // For example, a size of 2 gives a sampler size of 1.
    return size / 2;
}

ZelPoint2d ZelShader_samplerCoordinatesFromZelCoordinates(ZelPoint2d point, ZelImage image)
{
    // y is divided by height over width. For example, for a 200 x 100 image the aspect is 0.5, so
    // the point (1, 0.5) maps to (1, 1).
    double aspect = double(image->pixelsHigh) / double(image->pixelsWide);
    return ZelPoint2d{float(double(point.x) / 2 + 0.5), float((double(point.y) / 2) / aspect + 0.5)};
}

ZelPoint2d ZelShader_samplerRectCoordinatesFromNormalizedCoordinates(ZelPoint2d point, int64_t width, int64_t height)
{
    // Scales normalized coordinates to pixels; for example, (0.5, 0.25) in a 640 x 480 rectangle
    // gives (320, 120).
    return ZelPoint2d{point.x * float(width), point.y * float(height)};
}
