#pragma once
// Inside the shader module: the record behind ZelShader and what the shader's sources share.
// Only the shader's own code (and its tests) include this.
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "framework/gl/ZelGl.h"
#include "framework/gl/ZelGlShaderCache.h"
#include "platform/dispatch/ZelDispatch.h"
#include "type/ZelImage.h"
#include "type/ZelShader.h"
#include "type/ZelText.h"

/// The GLSL texts of one primitive kind and what they were compiled into.
struct ZelShaderProgramSlot
{
    ZelText vertexSource;  ///< one reference held; NULL when none
    GLuint vertexShaderName;
    ZelText geometrySource;
    GLuint geometryShaderName;
    uint32_t expectedOutputPrimitiveCount;  ///< primitives the geometry stage emits per input primitive
    bool mayChangeOutputPrimitiveCount;
    ZelText fragmentSource;
    GLuint fragmentShaderName;
    ZelGlProgram glProgram;  ///< program name 0 until linked
    /// The context `glProgram` was linked for: a program serves one context (see the cache).
    ZelGlContext programContext;
    bool compileAttempted;   ///< set at the first compile; a failed compile is not tried again
    /// The texture target each image named by an image macro had when the slot was last compiled
    /// (0: no image then, so the 2D forms were used).
    std::map<std::string, uint32_t> compiledImageTargets;
};

/// What a uniform holds: one kind per setter.
enum class ZelShaderUniformKind : uint8_t
{
    image,
    boolean,
    integer,
    real,
    point2d,
    point3d,
    point4d,
    color,
    booleanList,
    integerList,
    realList,
    point2dList,
    point3dList,
    point4dList,
    colorList,
    mat2,
    mat3,
    mat4,
};

/// The type name of a kind, as the setters name it ("ZelImage", "ZelList_ZelColor", "mat4", ...).
const char *ZelShaderUniform_getTypeName(ZelShaderUniformKind kind);

/// Whether values of the kind are heap values that the uniform holds a reference to (images,
/// lists, matrices).
bool ZelShaderUniform_holdsReference(ZelShaderUniformKind kind);

/// One stored uniform value.
struct ZelShaderUniform
{
    ZelText name;  ///< one reference held
    ZelShaderUniformKind kind;
    /// The image, list or matrix (a heap-registered float array) of the kinds that hold one, with
    /// one reference; else NULL.
    void *reference;
    int64_t integer;  ///< a boolean or an integer
    double real;
    float floats[4];  ///< two to four floats: points, premultiplied colours
    /// The texture target of the image this uniform held when a program used it through an image
    /// macro was compiled, or 0.
    uint32_t compiledTextureTarget;

    /// The image of an image uniform (may be NULL); NULL for the other kinds.
    ZelImage image() const
    {
        return kind == ZelShaderUniformKind::image ? static_cast<ZelImage>(reference) : nullptr;
    }
};

struct _ZelShader
{
    ZelText name;  ///< one reference held
    ZelShaderProgramSlot pointProgram;
    ZelShaderProgramSlot lineProgram;
    ZelShaderProgramSlot triangleProgram;
    std::vector<ZelShaderUniform> uniforms;  ///< in the order they were first set
    float objectScale;  ///< the share of its mesh the shader draws on (1, or 0.5 for inset shapes)
    bool isTransparent;
    bool alphaToCoverage;
    ZelImage colorBuffer;  ///< the framebuffer's colour, copied during an activation
    ZelImage depthBuffer;  ///< the framebuffer's depth, copied during an activation
    uint64_t frameIndex;   ///< counts activations
    double lastActivationTime;
    zel_dispatch_semaphore_t lock;
};

/// The slot that serves `method`.
ZelShaderProgramSlot &ZelShader_getSlot(ZelShader shader, ZelMesh_ElementAssemblyMethod method);

/// The compile itself; the caller holds the lock.
bool ZelShader_ensureUploaded(ZelShader shader, ZelMesh_ElementAssemblyMethod method, ZelGlContext context,
                              ZelShaderIssues *issues);

/// Whether no uniform makes the output translucent; the caller holds the lock.
bool ZelShader_areUniformsOpaque(ZelShader shader);

