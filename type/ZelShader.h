#pragma once
// ZelShader: a GLSL shader value. A reference-counted record with a name, one program slot per
// kind of input primitive (points, lines, triangles), each holding vertex, optional geometry and
// fragment texts, and a table of named, typed uniform values.
//
// A slot is compiled and linked lazily, on the GL context where it is first needed, through the
// GL pool's shader and program caches; just before, the image macros (IMG_PIXEL, IMG_SIZE, ...)
// of each text are rewritten for the images the uniforms then hold. A failed compile is never
// tried again; a slot whose images changed texture target is compiled again for the new target.
//
//     ZelShader shader = ZelShader_make("Tint");
//     ZelShader_retain(shader);
//     ZelShader_addSource(shader, ZelMesh_IndividualTriangles, nullptr, nullptr, fragmentText);
//     ZelShader_setUniform_ZelImage(shader, "image", image);
//     ZelShader_setUniform_ZelColor(shader, "tint", tint);     // premultiplied on the way in
//     ZelImage tinted = ZelImageRenderer_render(shader, 640, 480, ZelImageColorDepth_8);
//
// Drawing (inside a `ZelGlContext_perform` block, on the context it hands over):
//
//     ZelGlProgram program;
//     if (ZelShader_activate(shader, ZelMesh_IndividualTriangles, context, &program))
//     {
//         glUniformMatrix4fv(ZelGlProgram_getUniformLocation(program, "modelviewMatrix"), ...);
//         ... draw ...
//         ZelShader_deactivate(shader, ZelMesh_IndividualTriangles, context);
//     }
//
// The record's lock (a dispatch semaphore) guards the slots and the uniform table. Activation
// holds it until deactivation, so one caller draws a shader at a time; between the two the same
// thread must not call anything that takes the lock (setters, getters, uploads).
//
// Uniforms are typed: each setter stores one kind of value (an image, a boolean, ..., a list of
// colours, a matrix) under a name.
#include <cstdint>
#include <functional>
#include <string>

#include "framework/gl/ZelGl.h"
#include "framework/gl/ZelGlContext.h"
#include "framework/gl/ZelGlShaderCache.h"
#include "type/ZelBoolean.h"
#include "type/ZelColor.h"
#include "type/ZelImage.h"
#include "type/ZelInteger.h"
#include "type/ZelMesh.h"
#include "type/ZelPoint2d.h"
#include "type/ZelPoint3d.h"
#include "type/ZelPoint4d.h"
#include "type/ZelReal.h"
#include "type/ZelText.h"
#include "type/list/ZelList.h"

struct json_object;

/// A shader: a heap value whose record only the shader's own code reads (ZelShaderInternal.h).
typedef struct _ZelShader *ZelShader;

// Making and filling.

/// A new empty shader (no reference yet; the caller retains it). NULL gives an empty name.
ZelShader ZelShader_make(const char *name);

/// Fills the slot that serves `method` (triangles for 0 to 2, lines for 3 and 4, points otherwise).
/// An empty vertex text stands for the default vertex stage (with vertex colours when the fragment
/// text mentions "fragmentVertexColor"); an empty geometry or fragment text keeps the slot's. Texts
/// added after the slot was compiled are not compiled.
void ZelShader_addSource(ZelShader shader, ZelMesh_ElementAssemblyMethod method, const char *vertexSource,
                         const char *geometrySource, const char *fragmentSource);

/// A shader named after the file with its texts in the triangle slot.
ZelShader ZelShader_makeFromFile(const ZelShaderFile &file);

void ZelShader_setExpectedOutputPrimitiveCount(ZelShader shader, ZelMesh_ElementAssemblyMethod method,
                                               unsigned int count);
unsigned int ZelShader_getExpectedOutputPrimitiveCount(ZelShader shader, ZelMesh_ElementAssemblyMethod method);
void ZelShader_setMayChangeOutputPrimitiveCount(ZelShader shader, ZelMesh_ElementAssemblyMethod method,
                                                bool mayChange);
bool ZelShader_getMayChangeOutputPrimitiveCount(ZelShader shader, ZelMesh_ElementAssemblyMethod method);
void ZelShader_setTransparent(ZelShader shader, bool isTransparent);
/// Whether the output may be translucent (set with ZelShader_setTransparent); false for NULL.
bool ZelShader_isTransparent(ZelShader shader);
/// Whether the shader is drawn with alpha-to-coverage (no maker sets it); false for NULL.
bool ZelShader_getAlphaToCoverage(ZelShader shader);
/// The share of its mesh the shader draws on: 1, or 0.5 for shaders that draw inside the middle
/// half of a quad; 1 for NULL.
float ZelShader_getObjectScale(ZelShader shader);
void ZelShader_setObjectScale(ZelShader shader, float objectScale);
/// The shader's name (owned by the shader); "" for NULL.
const char *ZelShader_getName(ZelShader shader);

/// True when no slot has a compiled fragment stage (also before anything was compiled).
bool ZelShader_isTransformFeedback(ZelShader shader);

// Compiling (inside a perform block, on its context).

/// Compiles the slot of `method` unless that was done; problems go to `issues` (may be NULL).
/// Answers whether the slot has a linked program for the images the uniforms now hold.
bool ZelShader_upload(ZelShader shader, ZelMesh_ElementAssemblyMethod method, ZelGlContext context,
                      ZelShaderIssues *issues);

/// Compiles as `ZelShader_upload` does, then gives the locations of the attributes "position",
/// "normal", "textureCoordinate" and "vertexColor" (-1 where the program lacks one) to the
/// out-pointers that are not NULL. False, and nothing written, when there is no program.
bool ZelShader_getAttributeLocations(ZelShader shader, ZelMesh_ElementAssemblyMethod method, ZelGlContext context,
                                     GLint *position, GLint *normal, GLint *textureCoordinate, GLint *vertexColor);

/// Whether everything the shader draws is opaque: not transparent, and no translucent colour, no
/// "alpha" real below 1 and no image with an alpha channel among its uniforms. True for NULL.
bool ZelShader_isOpaque(ZelShader shader);

// Image macros. Each stage's text is rewritten before it is compiled:
//   IMG_PIXEL(img, coord)       → VVSAMPLER_2DBYPIXEL(img, _img_imgRect, _img_imgSize, _img_flip, coord)
//   IMG_NORM_PIXEL(img, coord)  → VVSAMPLER_2DBYNORM(...)
//   IMG_THIS_PIXEL(img)         → texture2D(img, isf_FragNormCoord)
//   IMG_THIS_NORM_PIXEL(img)    → texture2D(img, isf_FragNormCoord)
//   IMG_SIZE(img)               → _img_imgSize
//   LIST_LENGTH(list)           → _list_length
//   //uniform ZelImage img;     → uniform sampler2D img;   (for images a macro uses)
// with the rectangle forms (VVSAMPLER_2DRECT..., texture2DRect, sampler2DRect) where the uniform
// holds a rectangle image.

/// Rewrites the macros of one stage's text in place and records, in the shader's image uniforms,
/// the texture targets compiled for. Problems go to `issues`, or to the log when it is NULL.
void ZelShader_replaceImageMacros(ZelShader shader, std::string &source, ZelShaderFile::Stage stage,
                                  ZelShaderIssues *issues);

// Uniforms. Setting a name that exists replaces its type and value.

void ZelShader_setUniform_ZelImage(ZelShader shader, const char *name, ZelImage image);
void ZelShader_setUniform_ZelBoolean(ZelShader shader, const char *name, ZelBoolean value);
void ZelShader_setUniform_ZelInteger(ZelShader shader, const char *name, ZelInteger value);
void ZelShader_setUniform_ZelReal(ZelShader shader, const char *name, ZelReal value);
void ZelShader_setUniform_ZelPoint2d(ZelShader shader, const char *name, ZelPoint2d value);
void ZelShader_setUniform_ZelPoint3d(ZelShader shader, const char *name, ZelPoint3d value);
void ZelShader_setUniform_ZelPoint4d(ZelShader shader, const char *name, ZelPoint4d value);
/// Stored premultiplied by alpha.
void ZelShader_setUniform_ZelColor(ZelShader shader, const char *name, ZelColor value);
void ZelShader_setUniform_ZelList_ZelBoolean(ZelShader shader, const char *name, ZelList_ZelBoolean value);
void ZelShader_setUniform_ZelList_ZelInteger(ZelShader shader, const char *name, ZelList_ZelInteger value);
void ZelShader_setUniform_ZelList_ZelReal(ZelShader shader, const char *name, ZelList_ZelReal value);
void ZelShader_setUniform_ZelList_ZelPoint2d(ZelShader shader, const char *name, ZelList_ZelPoint2d value);
void ZelShader_setUniform_ZelList_ZelPoint3d(ZelShader shader, const char *name, ZelList_ZelPoint3d value);
void ZelShader_setUniform_ZelList_ZelPoint4d(ZelShader shader, const char *name, ZelList_ZelPoint4d value);
/// Stores a premultiplied copy of the list.
void ZelShader_setUniform_ZelList_ZelColor(ZelShader shader, const char *name, ZelList_ZelColor value);
/// A heap-registered array of 4, 9 or 16 floats, column-major; retained.
void ZelShader_setUniform_mat2(ZelShader shader, const char *name, float *value);
void ZelShader_setUniform_mat3(ZelShader shader, const char *name, float *value);
void ZelShader_setUniform_mat4(ZelShader shader, const char *name, float *value);

/// The image stored under `name`, or NULL; not retained.
ZelImage ZelShader_getUniform_ZelImage(ZelShader shader, const char *name);
/// The first image among the image uniforms, or NULL; not retained.
ZelImage ZelShader_getFirstImage(ZelShader shader);

// Drawing.

/// Compiles if needed, makes the slot's program current on the context (skipping the switch when
/// it is already), sends every uniform, binds the images to texture units 0, 1, ... in table
/// order, and supplies the implicit uniforms the program declares ("perlinTexture",
/// "gradTexture", "colorBuffer", "depthBuffer", "TIMEDELTA", "DATE", "FRAMEINDEX"). On true the
/// program is written to `program` and the lock stays held until `ZelShader_deactivate`.
bool ZelShader_activate(ZelShader shader, ZelMesh_ElementAssemblyMethod method, ZelGlContext context,
                        ZelGlProgram *program);
/// What an activation for drawing tells its caller about the shader.
struct ZelShaderActivation
{
    ZelGlProgram program;
    /// Locations of the attributes "position", "normal", "textureCoordinate" and "vertexColor";
    /// -1 where the program lacks one.
    GLint position, normal, textureCoordinate, vertexColor;
    /// As ZelShader_isOpaque answers.
    bool isOpaque;
    /// As ZelShader_getFirstImage answers (not retained).
    ZelImage firstImage;
};

/// Activation for a caller that sets up what it draws into from what the shader tells about
/// itself, all in one hold of the lock: `prepare` is called with `isOpaque` and `firstImage`
/// filled in; then the slot is compiled if needed, the attribute locations are filled in, and
/// the shader is activated as ZelShader_activate does, with the program written. On true the
/// lock stays held until ZelShader_deactivate. False, with nothing held, for NULL, when
/// `prepare` answers false, or when the slot has no program (nothing logged: the caller says
/// what failed).
bool ZelShader_activateForDrawing(ZelShader shader, ZelMesh_ElementAssemblyMethod method, ZelGlContext context,
                                  const std::function<bool(const ZelShaderActivation &)> &prepare,
                                  ZelShaderActivation *activation);
/// Unbinds what the activation bound and lets go of the lock.
void ZelShader_deactivate(ZelShader shader, ZelMesh_ElementAssemblyMethod method, ZelGlContext context);
/// Makes no program current on the context (the current one): for callers that used a program
/// of their own on it. Activations bind their program again each time, so this is tidiness.
void ZelShader_resetContext(ZelGlContext context);

// Shared resources.

/// The shared noise textures (256 × 256, GL_TEXTURE_2D), made on the first call.
extern GLuint ZelShader_perlinTexture;
extern GLuint ZelShader_gradTexture;
void ZelShader_initPerlinTexture(ZelGlContext context);
void ZelShader_initGradTexture(ZelGlContext context);

/// The shared default shader ("Default Shader (Checkerboard)"), made on the first call and kept for
/// the process.
ZelShader ZelShader_makeDefaultShader(void);
/// A new checkerboard shader (what the default shader is made of).
ZelShader ZelShader_makeDefaultShaderInternal(void);
/// The shader itself, or the default shader for NULL.
ZelShader ZelShader_make_ZelShader(ZelShader shader);
/// True for a shader other than NULL and the default shader.
bool ZelShader_isPopulated(ZelShader shader);

// Value-type operations. The JSON form is {"pointer": address}, which holds one reference; any
// other JSON reads as the default shader.

ZelShader ZelShader_makeFromJson(struct json_object *js);
struct json_object *ZelShader_getJson(ZelShader shader);
struct json_object *ZelShader_getInterprocessJson(ZelShader shader);
char *ZelShader_getString(ZelShader shader);
char *ZelShader_getInterprocessString(ZelShader shader);
/// The shader's name, or "No shader" for NULL.
char *ZelShader_getSummary(ZelShader shader);
void ZelShader_retain(ZelShader shader);
void ZelShader_release(ZelShader shader);
void ZelShader_free(ZelShader shader);

// Coordinates.

/// A size in Zel units (-1 to 1 across) as a share of the sampler's 0 to 1.
ZelReal ZelShader_samplerSizeFromZelSize(ZelReal size);
/// Zel coordinates over the image (x from -1 to 1, y from -h/w to h/w) as 0 to 1 sampler coordinates.
ZelPoint2d ZelShader_samplerCoordinatesFromZelCoordinates(ZelPoint2d point, ZelImage image);
/// 0 to 1 coordinates as rectangle-texture pixel coordinates.
ZelPoint2d ZelShader_samplerRectCoordinatesFromNormalizedCoordinates(ZelPoint2d point, int64_t width, int64_t height);
