#pragma once
// ZelMesh: the vertex data of one drawable shape. Positions with optional normals, texture
// coordinates and colours, optional 32-bit element indices, how the elements assemble into
// primitives, the size of line and point primitives, and face culling.
//
// A mesh holds its data in two forms: CPU arrays (from the system allocator) and two pooled GL
// buffers, one combined array buffer with every attribute in consecutive planar blocks
// (positions, then normals, texture coordinates and colours when present) and one element
// buffer. A mesh made from CPU arrays is uploaded at once; a mesh without CPU arrays (made from
// GL buffers, or a shallow copy) reads them back the first time they are asked for.
//
//     float *positions, *textureCoordinates;
//     ZelMesh_allocateCPUBuffers(4, &positions, nullptr, &textureCoordinates, nullptr, 0, nullptr);
//     ... fill them ...
//     ZelMesh mesh = ZelMesh_makeFromCPUBuffers(4, positions, nullptr, textureCoordinates, nullptr, 0, nullptr,
//                                               ZelMesh_TriangleStrip);
//     ZelMesh_retain(mesh);
//
// A mesh takes no lock: a mesh whose CPU arrays are missing must not be read by two threads at
// once. GL work runs in `ZelGlContext_perform` blocks.
#include <cstdint>

#include "framework/gl/ZelGl.h"
#include "type/ZelColor.h"
#include "type/ZelPoint2d.h"
#include "type/ZelPoint3d.h"
#include "type/ZelReal.h"
#include "type/list/ZelList.h"

struct json_object;

/// How elements (or the vertices in order, without elements) form primitives.
enum ZelMesh_ElementAssemblyMethod : int32_t
{
    ZelMesh_IndividualTriangles = 0,
    ZelMesh_TriangleStrip = 1,
    ZelMesh_TriangleFan = 2,
    ZelMesh_IndividualLines = 3,
    ZelMesh_LineStrip = 4,
    ZelMesh_Points = 5,
};

/// Which faces a mesh culls.
enum ZelMesh_FaceCulling : int32_t
{
    ZelMesh_FaceCulling_None = 0,
    ZelMesh_FaceCulling_BackFaces = 1,
    ZelMesh_FaceCulling_FrontFaces = 2,
};

/// An axis-aligned box.
struct ZelBox
{
    ZelPoint3d center;
    ZelPoint3d size;
};

struct _ZelMesh
{
    uint32_t vertexCount;
    float *positions;           ///< vertexCount × 3 floats, or NULL when not held on the CPU
    float *normals;             ///< vertexCount × 3 floats, or NULL
    float *textureCoordinates;  ///< vertexCount × 2 floats, or NULL
    float *colors;              ///< vertexCount × 4 floats (r, g, b, a), or NULL

    uint32_t elementCount;
    uint32_t *elements;  ///< elementCount indices, or NULL

    ZelMesh_ElementAssemblyMethod elementAssemblyMethod;
    ZelReal primitiveSize;  ///< size of line and point primitives
    int32_t faceCulling;    ///< a ZelMesh_FaceCulling

    GLuint glUpload_combinedBuffer;  ///< 0 until uploaded
    uint32_t glUpload_combinedBufferSize;
    uint64_t glUpload_normalOffset;              ///< 0: no normal block
    uint64_t glUpload_textureCoordinateOffset;  ///< 0: no texture-coordinate block
    uint64_t glUpload_colorOffset;              ///< 0: no colour block
    GLuint glUpload_elementBuffer;
    uint32_t glUpload_elementBufferSize;
};
typedef struct _ZelMesh *ZelMesh;

// Making and copying.

/// Allocates, for each out-pointer that is not NULL, an uninitialised array for `vertexCount`
/// vertices (and `elementCount` elements; NULL for 0 elements).
void ZelMesh_allocateCPUBuffers(uint32_t vertexCount, float **positions, float **normals, float **textureCoordinates,
                                float **colors, uint32_t elementCount, uint32_t **elements);

/// A mesh that takes the arrays over (any but the positions may be NULL) and is uploaded at once.
ZelMesh ZelMesh_makeFromCPUBuffers(uint32_t vertexCount, float *positions, float *normals, float *textureCoordinates,
                                   float *colors, uint32_t elementCount, uint32_t *elements,
                                   ZelMesh_ElementAssemblyMethod elementAssemblyMethod);

/// A mesh over existing pool buffers: it takes the caller's pool reference on both over.
ZelMesh ZelMesh_makeFromGPUBuffers(uint32_t vertexCount, GLuint combinedBuffer, uint32_t combinedBufferSize,
                                   uint64_t normalOffset, uint64_t textureCoordinateOffset, uint64_t colorOffset,
                                   uint32_t elementCount, GLuint elementBuffer, uint32_t elementBufferSize,
                                   ZelMesh_ElementAssemblyMethod elementAssemblyMethod);

/// The shared shapes, made on the first call and kept for the process.
ZelMesh ZelMesh_makeQuad(void);
ZelMesh ZelMesh_makeQuadWithoutNormals(void);
ZelMesh ZelMesh_makeEquilateralTriangle(void);
ZelMesh ZelMesh_makeCube(void);

/// A plane of columns × rows vertices (both at least 2; callers clamp) from (-0.5, -0.5) to (0.5, 0.5).
ZelMesh ZelMesh_makePlane(int64_t columns, int64_t rows);

/// A mesh of the points (no elements), coloured along the colour list; NULL when the points
/// make no complete primitive.
ZelMesh ZelMesh_make_ZelPoint2d(ZelList_ZelPoint2d positions, ZelList_ZelColor colors,
                                ZelMesh_ElementAssemblyMethod elementAssemblyMethod, ZelReal primitiveSize);
ZelMesh ZelMesh_make_ZelPoint3d(ZelList_ZelPoint3d positions, ZelList_ZelColor colors,
                                ZelMesh_ElementAssemblyMethod elementAssemblyMethod, ZelReal primitiveSize);

/// A deep copy that shares the source's GL buffers.
ZelMesh ZelMesh_copy(ZelMesh mesh);
/// A copy that shares the GL buffers and holds no CPU arrays.
ZelMesh ZelMesh_copyShallow(ZelMesh mesh);

// Reading and changing. A NULL mesh answers 0 or NULL, and setters do nothing.

/// Reads back what is missing from the GL buffers, then fills each out-pointer that is not NULL;
/// the arrays stay the mesh's.
void ZelMesh_getCPUBuffers(ZelMesh mesh, uint32_t *vertexCount, float **positions, float **normals,
                           float **textureCoordinates, float **colors, uint32_t *elementCount, uint32_t **elements);
/// Uploads first when needed, then fills each out-pointer that is not NULL.
void ZelMesh_getGPUBuffers(ZelMesh mesh, uint32_t *vertexCount, GLuint *combinedBuffer, uint64_t *normalOffset,
                           uint64_t *textureCoordinateOffset, uint64_t *colorOffset, uint32_t *elementCount,
                           GLuint *elementBuffer);
/// Replaces the arrays (freeing each replaced one) and uploads anew.
void ZelMesh_setCPUBuffers(ZelMesh mesh, uint32_t vertexCount, float *positions, float *normals,
                           float *textureCoordinates, float *colors, uint32_t elementCount, uint32_t *elements);
void ZelMesh_removeTextureCoordinates(ZelMesh mesh);

ZelMesh_ElementAssemblyMethod ZelMesh_getElementAssemblyMethod(ZelMesh mesh);
int32_t ZelMesh_getFaceCulling(ZelMesh mesh);
void ZelMesh_setFaceCulling(ZelMesh mesh, int32_t faceCulling);
ZelReal ZelMesh_getPrimitiveSize(ZelMesh mesh);
void ZelMesh_setPrimitiveSize(ZelMesh mesh, ZelReal primitiveSize);
uint32_t ZelMesh_getElementBufferSize(ZelMesh mesh);

/// The GL primitive mode of the mesh's method (GL_TRIANGLES for an unknown one; 0 for NULL).
GLenum ZelMesh_getGlMode(ZelMesh mesh);
/// GL_BACK, GL_FRONT or 0.
GLenum ZelMesh_getFaceCullingGL(ZelMesh mesh);
bool ZelMesh_isPopulated(ZelMesh mesh);

/// The primitives the mesh's elements (or vertices) make, and the vertices they need drawn apart.
/// Strips and fans too short for one primitive count 0.
uint32_t ZelMesh_getSplitPrimitiveCount(ZelMesh mesh);
uint32_t ZelMesh_getSplitVertexCount(ZelMesh mesh);
/// The elements that make whole primitives.
uint64_t ZelMesh_getCompleteElementCount(ZelMesh mesh);
uint64_t ZelMesh_getCompleteElementCountInternal(uint64_t count, ZelMesh_ElementAssemblyMethod method);

/// The primitive kind that serves a method: individualTriangles for the triangle methods,
/// individualLines for the line methods, points for points and anything else.
ZelMesh_ElementAssemblyMethod ZelMesh_getExpandedPrimitiveMode(ZelMesh_ElementAssemblyMethod method);

/// The method of that exact text ("individualTriangles" ... "points"); 0 for any other text.
ZelMesh_ElementAssemblyMethod ZelMesh_elementAssemblyMethodFromCString(const char *text);
/// The text of a method, or NULL outside 0 to 5.
const char *ZelMesh_cStringForElementAssemblyMethod(ZelMesh_ElementAssemblyMethod method);

/// The box around the positions transformed by `matrix` (16 floats, column-major).
ZelBox ZelMesh_bounds(ZelMesh mesh, const float matrix[16]);

// Value-type operations. The JSON form is {"pointer": address}, which holds one reference.

ZelMesh ZelMesh_makeFromJson(struct json_object *js);
struct json_object *ZelMesh_getJson(ZelMesh mesh);
struct json_object *ZelMesh_getInterprocessJson(ZelMesh mesh);
char *ZelMesh_getString(ZelMesh mesh);
char *ZelMesh_getInterprocessString(ZelMesh mesh);
char *ZelMesh_getSummary(ZelMesh mesh);
void ZelMesh_retain(ZelMesh mesh);
void ZelMesh_release(ZelMesh mesh);

// Inside the module and its tests.

ZelMesh ZelMesh_makeInternal(void);
ZelMesh ZelMesh_makeSingletonInternal(void);
void ZelMesh_upload(ZelMesh mesh);
void ZelMesh_download(ZelMesh mesh);
void ZelMesh_free(ZelMesh mesh);
