/*
 * Holds the vertex data of one drawable shape in two forms: CPU arrays and GL buffers from
 * ZelGlPool. The GL side is one combined vertex buffer of planar attribute blocks plus one element
 * buffer. ZelMesh_upload builds the buffers from the arrays, and ZelMesh_download reads missing
 * arrays back from the buffers, so getCPUBuffers and getGPUBuffers each work whichever side the
 * mesh was made with. Fixed shapes (quad, triangle, cube) are made once as permanent shared
 * meshes; planes and point meshes are made per call. Counts, GL modes and summaries come from the
 * element assembly method and the drawn count.
 */
#include "type/ZelMesh.h"

#include "type/ZelTypeModule.h"

#include <json-c/json.h>

#include <atomic>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>

#include "floor/ZelModule.h"
#include "framework/gl/ZelGlContext.h"
#include "framework/gl/ZelGlPool.h"
#include "platform/dispatch/ZelDispatch.h"
#include "type/ZelText.h"
#include "type/list/ZelList_ZelColor.h"
#include "type/list/ZelList_ZelPoint2d.h"
#include "type/list/ZelList_ZelPoint3d.h"

ZEL_MODULE(ZelMesh,
           "{\"title\":\"Mesh\",\"description\":\"The vertex data of one drawable shape.\",\"keywords\":[],"
           "\"version\":\"1.0.0\",\"dependencies\":[\"ZelColor\",\"ZelGlContext\",\"ZelGlPool\",\"ZelPoint2d\","
           "\"ZelPoint3d\"]}")

namespace {

// Bytes per vertex of each attribute (3, 3, 2 and 4 floats) and per element (one uint32_t); every
// array size and buffer offset below is a count times one of these.
constexpr uint32_t positionBytes = 12, normalBytes = 12, textureCoordinateBytes = 8, colorBytes = 16,
                   elementBytes = 4;

/// The count the primitive counts work on: the elements when there are any, else the vertices.
uint32_t drawnCount(ZelMesh mesh)
{
    // A quad with 4 vertices and 6 elements counts 6; a point mesh without elements counts its
    // vertices.
    return mesh->elementCount ? mesh->elementCount : mesh->vertexCount;
}

float *duplicate(const void *array, uint64_t bytes)
{
    // A NULL array stays NULL; a zero-byte copy still allocates one byte, so a present but empty
    // array stays non-NULL.
    if (!array)
        return nullptr;
    void *copy = malloc(bytes ? bytes : 1);
    memcpy(copy, array, bytes);
    return static_cast<float *>(copy);
}

void releaseBuffers(ZelMesh mesh)
{
    // Hands each GL buffer back to the pool under the kind and size it was taken with. The fields
    // are then zeroed so that ZelMesh_upload, which returns early while a combined buffer is set,
    // builds new buffers.
    if (mesh->glUpload_combinedBuffer)
        ZelGlPool_release(ZelGlBuffer_kindVertexArray, mesh->glUpload_combinedBufferSize,
                          mesh->glUpload_combinedBuffer);
    if (mesh->glUpload_elementBuffer)
        ZelGlPool_release(ZelGlBuffer_kindElement, mesh->glUpload_elementBufferSize, mesh->glUpload_elementBuffer);
    mesh->glUpload_combinedBuffer = 0;
    mesh->glUpload_combinedBufferSize = 0;
    mesh->glUpload_elementBuffer = 0;
    mesh->glUpload_elementBufferSize = 0;
}

/// A shared mesh from fixed arrays, made once and uploaded.
ZelMesh makeShared(uint32_t vertexCount, const float *positions, const float *normals,
                   const float *textureCoordinates, uint32_t elementCount, const uint32_t *elements,
                   ZelMesh_ElementAssemblyMethod method)
{
    // The shared mesh is made permanent and also retained, and it gets copies of the static
    // arrays, so ZelMesh_free would never touch the statics.
    ZelMesh mesh = ZelMesh_makeSingletonInternal();
    mesh->vertexCount = vertexCount;
    mesh->positions = duplicate(positions, uint64_t(vertexCount) * positionBytes);
    mesh->normals = duplicate(normals, uint64_t(vertexCount) * normalBytes);
    mesh->textureCoordinates = duplicate(textureCoordinates, uint64_t(vertexCount) * textureCoordinateBytes);
    mesh->elementCount = elementCount;
    mesh->elements = reinterpret_cast<uint32_t *>(duplicate(elements, uint64_t(elementCount) * elementBytes));
    mesh->elementAssemblyMethod = method;
    ZelMesh_retain(mesh);
    // Uploaded at once, so every user of the shared mesh finds the GL buffers ready.
    ZelMesh_upload(mesh);
    return mesh;
}

// A unit quad centred at the origin facing +z. Its corners (−0.5, −0.5), (0.5, −0.5), (−0.5, 0.5)
// and (0.5, 0.5) match the texture corners in the same order.
const float quadPositions[] = {-0.5f, -0.5f, 0, 0.5f, -0.5f, 0, -0.5f, 0.5f, 0, 0.5f, 0.5f, 0};
const float quadNormals[] = {0, 0, 1, 0, 0, 1, 0, 0, 1, 0, 0, 1};
const float quadTextureCoordinates[] = {0, 0, 1, 0, 0, 1, 1, 1};
// Two counter-clockwise triangles, 2-0-1 and 1-3-2, cover the quad, so its front faces +z and
// survives the default back-face culling; the cube reuses them per face.
const uint32_t quadElements[] = {2, 0, 1, 1, 3, 2};

template <class Point>
ZelMesh makeFromPoints(const Point *points, uint64_t pointCount, ZelList_ZelColor colors,
                       ZelMesh_ElementAssemblyMethod method, ZelReal primitiveSize)
{
    // Points that cannot finish a primitive are dropped: 7 points as individual triangles give 6
    // vertices, and 1 point as a line strip gives 0 and so NULL. Counts past UINT32_MAX also give
    // NULL, because the mesh counts are 32-bit.
    uint64_t count = ZelMesh_getCompleteElementCountInternal(pointCount, method);
    if (!count || count > UINT32_MAX)
        return nullptr;
    uint64_t colorCount = ZelListGetCount_ZelColor(colors);
    float *positions, *normals, *vertexColors = nullptr;
    // Colors are allocated only when the list has some. No texture coordinates or elements are
    // made, so the vertices are drawn in the order given.
    ZelMesh_allocateCPUBuffers(uint32_t(count), &positions, &normals, nullptr, colorCount ? &vertexColors : nullptr, 0,
                               nullptr);
    const ZelColor *colorData = ZelListGetData_ZelColor(colors);
    for (uint64_t i = 0; i < count; ++i)
    {
        positions[i * 3 + 0] = points[i].x;
        positions[i * 3 + 1] = points[i].y;
        if constexpr (requires(Point p) { p.z; })
            positions[i * 3 + 2] = points[i].z;
        else
            positions[i * 3 + 2] = 0;
        normals[i * 3 + 0] = 0;
        normals[i * 3 + 1] = 0;
        normals[i * 3 + 2] = 1;
        if (vertexColors)
        {
            // Colors are spread evenly over the vertices by rounding. With 6 vertices and 3
            // colors, vertex 0 takes color 0, vertex 2 takes color 1 (t 0.4, times 2 is 0.8,
            // rounds to 1), and vertex 5 takes color 2. A single vertex divides by 1 instead of 0.
            float t = float(i) / float(count > 1 ? count - 1 : 1);
            uint64_t index = uint64_t(std::lround(t * float(colorCount - 1)));
            if (index >= colorCount)
                index = colorCount - 1;
            ZelColor c = colorData[index];
            // Stored premultiplied: each channel is multiplied by alpha and alpha is kept, so (1,
            // 0.5, 0, 0.5) is stored as (0.5, 0.25, 0, 0.5).
            vertexColors[i * 4 + 0] = c.r * c.a;
            vertexColors[i * 4 + 1] = c.g * c.a;
            vertexColors[i * 4 + 2] = c.b * c.a;
            vertexColors[i * 4 + 3] = c.a;
        }
    }
    // The new arrays pass to the mesh, which frees them in ZelMesh_free.
    ZelMesh mesh = ZelMesh_makeFromCPUBuffers(uint32_t(count), positions, normals, nullptr, vertexColors, 0, nullptr,
                                              method);
    ZelMesh_setPrimitiveSize(mesh, primitiveSize);
    return mesh;
}

}  // namespace

// Making and copying.

ZelMesh ZelMesh_makeInternal(void)
{
    // calloc leaves every count, array, buffer, offset and primitive size at zero; face culling is
    // the only field given a non-zero default. ZelMesh_free is registered as the mesh's free
    // function.
    ZelMesh mesh = static_cast<ZelMesh>(calloc(1, sizeof(_ZelMesh)));
    mesh->faceCulling = ZelMesh_FaceCulling_BackFaces;
    ZelRegister(mesh, ZelMesh_free, "m");
    return mesh;
}

ZelMesh ZelMesh_makeSingletonInternal(void)
{
    ZelMesh mesh = ZelMesh_makeInternal();
    // Permanent heap values back the shared fixed shapes.
    ZelHeap_makePermanent(mesh);
    return mesh;
}

void ZelMesh_allocateCPUBuffers(uint32_t vertexCount, float **positions, float **normals, float **textureCoordinates,
                                float **colors, uint32_t elementCount, uint32_t **elements)
{
    // One byte at least, so that an empty array is still an array.
    auto allocate = [](uint64_t bytes) { return malloc(bytes ? bytes : 1); };
    if (positions)
        *positions = static_cast<float *>(allocate(uint64_t(vertexCount) * positionBytes));
    if (normals)
        *normals = static_cast<float *>(allocate(uint64_t(vertexCount) * normalBytes));
    if (textureCoordinates)
        *textureCoordinates = static_cast<float *>(allocate(uint64_t(vertexCount) * textureCoordinateBytes));
    if (colors)
        *colors = static_cast<float *>(allocate(uint64_t(vertexCount) * colorBytes));
    // Elements are the only array left NULL for a zero count; ZelMesh_upload and ZelMesh_download
    // treat that as no element data.
    if (elements)
        *elements = elementCount ? static_cast<uint32_t *>(allocate(uint64_t(elementCount) * elementBytes)) : nullptr;
}

// Takes the arrays as given, without copying them, so they must come from malloc, for example from
// ZelMesh_allocateCPUBuffers: ZelMesh_free and ZelMesh_setCPUBuffers free them. Any array may be
// NULL. The GL buffers are made at once.
ZelMesh ZelMesh_makeFromCPUBuffers(uint32_t vertexCount, float *positions, float *normals, float *textureCoordinates,
                                   float *colors, uint32_t elementCount, uint32_t *elements,
                                   ZelMesh_ElementAssemblyMethod elementAssemblyMethod)
{
    ZelMesh mesh = ZelMesh_makeInternal();
    mesh->vertexCount = vertexCount;
    mesh->positions = positions;
    mesh->normals = normals;
    mesh->textureCoordinates = textureCoordinates;
    mesh->colors = colors;
    mesh->elementCount = elementCount;
    mesh->elements = elements;
    mesh->elementAssemblyMethod = elementAssemblyMethod;
    ZelMesh_upload(mesh);
    return mesh;
}

// Wraps existing pool buffers in a mesh with no CPU arrays. The offsets follow the upload layout,
// where 0 means the attribute is absent. The buffers are not retained here, but ZelMesh_free hands
// them back to the pool. Arrays are read back only when first asked for.
ZelMesh ZelMesh_makeFromGPUBuffers(uint32_t vertexCount, GLuint combinedBuffer, uint32_t combinedBufferSize,
                                   uint64_t normalOffset, uint64_t textureCoordinateOffset, uint64_t colorOffset,
                                   uint32_t elementCount, GLuint elementBuffer, uint32_t elementBufferSize,
                                   ZelMesh_ElementAssemblyMethod elementAssemblyMethod)
{
    ZelMesh mesh = ZelMesh_makeInternal();
    mesh->vertexCount = vertexCount;
    mesh->elementCount = elementCount;
    mesh->elementAssemblyMethod = elementAssemblyMethod;
    mesh->glUpload_combinedBuffer = combinedBuffer;
    mesh->glUpload_combinedBufferSize = combinedBufferSize;
    mesh->glUpload_normalOffset = normalOffset;
    mesh->glUpload_textureCoordinateOffset = textureCoordinateOffset;
    mesh->glUpload_colorOffset = colorOffset;
    mesh->glUpload_elementBuffer = elementBuffer;
    mesh->glUpload_elementBufferSize = elementBufferSize;
    return mesh;
}

ZelMesh ZelMesh_makeQuad(void)
{
    static zel_dispatch_once_t once = 0;
    static ZelMesh quad;
    // zel_dispatch_once builds the quad only once, even when several threads ask first at the same
    // time; every caller then gets the same mesh.
    zel_dispatch_once(&once, [] {
        quad = makeShared(4, quadPositions, quadNormals, quadTextureCoordinates, 6, quadElements,
                          ZelMesh_IndividualTriangles);
    });
    return quad;
}

ZelMesh ZelMesh_makeQuadWithoutNormals(void)
{
    static zel_dispatch_once_t once = 0;
    static ZelMesh quad;
    zel_dispatch_once(&once, [] {
        // The same arrays with normals left NULL, so the combined buffer holds only positions and
        // texture coordinates, the texture coordinates at offset 48 (4 vertices × 12 bytes).
        quad = makeShared(4, quadPositions, nullptr, quadTextureCoordinates, 6, quadElements,
                          ZelMesh_IndividualTriangles);
    });
    return quad;
}

ZelMesh ZelMesh_makeEquilateralTriangle(void)
{
    static zel_dispatch_once_t once = 0;
    static ZelMesh triangle;
    zel_dispatch_once(&once, [] {
        float positions[9], normals[9];
        for (int i = 0; i < 3; ++i)
        {
            // The corners lie at 90°, 210° and 330° on a circle of radius 1/√3 centred at the
            // origin, which makes each side 1 long; the first is the top corner, at about (0,
            // 0.577).
            float angle = float(M_PI / 2 + 2 * M_PI * i / 3);
            positions[i * 3 + 0] = float(cos(double(angle)) / sqrt(3.));
            positions[i * 3 + 1] = float(sin(double(angle)) / sqrt(3.));
            positions[i * 3 + 2] = 0;
            normals[i * 3 + 0] = 0;
            normals[i * 3 + 1] = 0;
            normals[i * 3 + 2] = 1;
        }
        const float textureCoordinates[] = {0.5f, 1, 0, 0, 1, 0};
        const uint32_t elements[] = {0, 1, 2};
        // Three elements drawn as a triangle strip still make exactly one triangle.
        triangle = makeShared(3, positions, normals, textureCoordinates, 3, elements, ZelMesh_TriangleStrip);
    });
    return triangle;
}

ZelMesh ZelMesh_makeCube(void)
{
    static zel_dispatch_once_t once = 0;
    static ZelMesh cube;
    zel_dispatch_once(&once, [] {
        struct Face
        {
            float normal[3];
            float corners[4][3];
        };
        // Each face lists its corners in the quad's order, so the quad's elements wind every
        // triangle toward the face normal; on the +x face, triangle 2-0-1 has normal +x.
        const Face faces[6] = {
            {{0, 0, 1}, {{-0.5f, -0.5f, 0.5f}, {0.5f, -0.5f, 0.5f}, {-0.5f, 0.5f, 0.5f}, {0.5f, 0.5f, 0.5f}}},
            {{1, 0, 0}, {{0.5f, -0.5f, 0.5f}, {0.5f, -0.5f, -0.5f}, {0.5f, 0.5f, 0.5f}, {0.5f, 0.5f, -0.5f}}},
            {{0, -1, 0}, {{-0.5f, -0.5f, -0.5f}, {0.5f, -0.5f, -0.5f}, {-0.5f, -0.5f, 0.5f}, {0.5f, -0.5f, 0.5f}}},
            {{-1, 0, 0}, {{-0.5f, -0.5f, -0.5f}, {-0.5f, -0.5f, 0.5f}, {-0.5f, 0.5f, -0.5f}, {-0.5f, 0.5f, 0.5f}}},
            {{0, 1, 0}, {{-0.5f, 0.5f, 0.5f}, {0.5f, 0.5f, 0.5f}, {-0.5f, 0.5f, -0.5f}, {0.5f, 0.5f, -0.5f}}},
            {{0, 0, -1}, {{0.5f, -0.5f, -0.5f}, {-0.5f, -0.5f, -0.5f}, {0.5f, 0.5f, -0.5f}, {-0.5f, 0.5f, -0.5f}}},
        };
        // 24 vertices rather than 8, so that each face carries its own normal and texture
        // coordinates; each corner position repeats on three faces.
        float positions[24 * 3], normals[24 * 3], textureCoordinates[24 * 2];
        uint32_t elements[36];
        for (uint32_t k = 0; k < 6; ++k)
        {
            for (uint32_t v = 0; v < 4; ++v)
            {
                uint32_t vertex = 4 * k + v;
                for (int c = 0; c < 3; ++c)
                {
                    positions[vertex * 3 + c] = faces[k].corners[v][c];
                    normals[vertex * 3 + c] = faces[k].normal[c];
                }
                textureCoordinates[vertex * 2 + 0] = quadTextureCoordinates[v * 2 + 0];
                textureCoordinates[vertex * 2 + 1] = quadTextureCoordinates[v * 2 + 1];
            }
            for (uint32_t e = 0; e < 6; ++e)
                elements[6 * k + e] = 4 * k + quadElements[e];
        }
        cube = makeShared(24, positions, normals, textureCoordinates, 36, elements, ZelMesh_IndividualTriangles);
    });
    return cube;
}

ZelMesh ZelMesh_makePlane(int64_t columns, int64_t rows)
{
    // Fewer than two columns or rows would leave no cell, so both are raised to 2, a single quad.
    if (columns < 2)
        columns = 2;
    if (rows < 2)
        rows = 2;
    // For example, 3 columns × 2 rows give 6 vertices and (2 × 1) cells × 6 = 12 elements.
    uint32_t vertexCount = uint32_t(columns * rows);
    uint32_t elementCount = uint32_t((columns - 1) * (rows - 1) * 6);
    float *positions, *normals, *textureCoordinates;
    uint32_t *elements;
    ZelMesh_allocateCPUBuffers(vertexCount, &positions, &normals, &textureCoordinates, nullptr, elementCount,
                               &elements);
    uint32_t v = 0, e = 0;
    for (int64_t j = 0; j < rows; ++j)
        for (int64_t k = 0; k < columns; ++k, ++v)
        {
            // Vertices spread evenly over −0.5 … 0.5: with 3 columns, x is −0.5, 0 and 0.5. The
            // texture coordinates shift the same values into 0 … 1.
            float x = float(double(float(k) / float(columns - 1)) - 0.5);
            float y = float(double(float(j) / float(rows - 1)) - 0.5);
            positions[v * 3 + 0] = x;
            positions[v * 3 + 1] = y;
            positions[v * 3 + 2] = 0;
            normals[v * 3 + 0] = 0;
            normals[v * 3 + 1] = 0;
            normals[v * 3 + 2] = 1;
            textureCoordinates[v * 2 + 0] = x + 0.5f;
            textureCoordinates[v * 2 + 1] = y + 0.5f;
            // Only a vertex with a neighbour to the right and one above starts a cell. Each cell
            // adds two triangles over v, v+1, v+c and v+c+1, wound like the quad's; with 3
            // columns, vertex 0 adds 3, 0, 1, 1, 4, 3.
            if (k < columns - 1 && j < rows - 1)
            {
                uint32_t c = uint32_t(columns);
                for (uint32_t index : {v + c, v, v + 1, v + 1, v + c + 1, v + c})
                    elements[e++] = index;
            }
        }
    return ZelMesh_makeFromCPUBuffers(vertexCount, positions, normals, textureCoordinates, nullptr, elementCount,
                                      elements, ZelMesh_IndividualTriangles);
}

ZelMesh ZelMesh_make_ZelPoint2d(ZelList_ZelPoint2d positions, ZelList_ZelColor colors,
                                ZelMesh_ElementAssemblyMethod elementAssemblyMethod, ZelReal primitiveSize)
{
    // Both point kinds share makeFromPoints; 2D points get z 0.
    return makeFromPoints(ZelListGetData_ZelPoint2d(positions), ZelListGetCount_ZelPoint2d(positions), colors,
                          elementAssemblyMethod, primitiveSize);
}

ZelMesh ZelMesh_make_ZelPoint3d(ZelList_ZelPoint3d positions, ZelList_ZelColor colors,
                                ZelMesh_ElementAssemblyMethod elementAssemblyMethod, ZelReal primitiveSize)
{
    return makeFromPoints(ZelListGetData_ZelPoint3d(positions), ZelListGetCount_ZelPoint3d(positions), colors,
                          elementAssemblyMethod, primitiveSize);
}

namespace {

ZelMesh copyRecord(ZelMesh mesh)
{
    // Copies the counts, settings and GL buffer fields, and takes one more pool reference on each
    // buffer, because each mesh returns its buffers when freed. The CPU arrays stay NULL for the
    // caller to fill or for a later read-back.
    ZelMesh copy = ZelMesh_makeInternal();
    copy->vertexCount = mesh->vertexCount;
    copy->elementCount = mesh->elementCount;
    copy->elementAssemblyMethod = mesh->elementAssemblyMethod;
    copy->primitiveSize = mesh->primitiveSize;
    copy->faceCulling = mesh->faceCulling;
    copy->glUpload_combinedBuffer = mesh->glUpload_combinedBuffer;
    copy->glUpload_combinedBufferSize = mesh->glUpload_combinedBufferSize;
    copy->glUpload_normalOffset = mesh->glUpload_normalOffset;
    copy->glUpload_textureCoordinateOffset = mesh->glUpload_textureCoordinateOffset;
    copy->glUpload_colorOffset = mesh->glUpload_colorOffset;
    copy->glUpload_elementBuffer = mesh->glUpload_elementBuffer;
    copy->glUpload_elementBufferSize = mesh->glUpload_elementBufferSize;
    if (copy->glUpload_combinedBuffer)
        ZelGlPool_retain(copy->glUpload_combinedBuffer);
    if (copy->glUpload_elementBuffer)
        ZelGlPool_retain(copy->glUpload_elementBuffer);
    return copy;
}

}  // namespace

ZelMesh ZelMesh_copy(ZelMesh mesh)
{
    if (!mesh)
        return nullptr;
    // A deep copy shares the GL buffers, each under its own reference, and duplicates every CPU
    // array, so either mesh may free or replace its arrays.
    ZelMesh copy = copyRecord(mesh);
    uint64_t n = mesh->vertexCount;
    copy->positions = duplicate(mesh->positions, n * positionBytes);
    copy->normals = duplicate(mesh->normals, n * normalBytes);
    copy->textureCoordinates = duplicate(mesh->textureCoordinates, n * textureCoordinateBytes);
    copy->colors = duplicate(mesh->colors, n * colorBytes);
    copy->elements = reinterpret_cast<uint32_t *>(duplicate(mesh->elements, uint64_t(mesh->elementCount) * elementBytes));
    return copy;
}

ZelMesh ZelMesh_copyShallow(ZelMesh mesh)
{
    // A shallow copy has no CPU arrays; ZelMesh_download fills them from the shared buffers when
    // first needed.
    return mesh ? copyRecord(mesh) : nullptr;
}

// GL buffers.

void ZelMesh_upload(ZelMesh mesh)
{
    // A mesh that is already uploaded keeps its buffers; ZelMesh_setCPUBuffers releases them
    // first, so that new arrays are uploaded.
    if (!mesh || mesh->glUpload_combinedBuffer)
        return;
    ZelGlContext_perform([mesh](ZelGlContext context) {
        GLint previousVertexArray = 0;
        // A fresh vertex array is bound while the buffers are made, because binding
        // GL_ELEMENT_ARRAY_BUFFER changes the state of the bound vertex array. The caller's
        // binding is restored and the temporary array deleted at the end.
        glGetIntegerv(GL_VERTEX_ARRAY_BINDING, &previousVertexArray);
        GLuint vertexArray = 0;
        glGenVertexArrays(1, &vertexArray);
        glBindVertexArray(vertexArray);

        uint64_t n = mesh->vertexCount;
        uint64_t size = n * positionBytes;
        // Lays out the planar blocks: positions at 0, then each present attribute at the running
        // size; absent attributes keep offset 0. A quad with normals and texture coordinates gets
        // normals at 48, texture coordinates at 96 and size 128.
        auto place = [&](const float *array, uint64_t bytesPerVertex, uint64_t &offset) {
            offset = array ? size : 0;
            if (array)
                size += n * bytesPerVertex;
        };
        place(mesh->normals, normalBytes, mesh->glUpload_normalOffset);
        place(mesh->textureCoordinates, textureCoordinateBytes, mesh->glUpload_textureCoordinateOffset);
        place(mesh->colors, colorBytes, mesh->glUpload_colorOffset);
        mesh->glUpload_combinedBufferSize = uint32_t(size);

        // Planar blocks: each attribute array goes in whole.
        auto *staging = static_cast<unsigned char *>(malloc(size ? size : 1));
        if (mesh->positions)
            memcpy(staging, mesh->positions, n * positionBytes);
        if (mesh->normals)
            memcpy(staging + mesh->glUpload_normalOffset, mesh->normals, n * normalBytes);
        if (mesh->textureCoordinates)
            memcpy(staging + mesh->glUpload_textureCoordinateOffset, mesh->textureCoordinates,
                   n * textureCoordinateBytes);
        if (mesh->colors)
            memcpy(staging + mesh->glUpload_colorOffset, mesh->colors, n * colorBytes);

        // The pool supplies a buffer of this kind and size; the retain is the reference that
        // releaseBuffers later gives back.
        mesh->glUpload_combinedBuffer = ZelGlPool_use(context, ZelGlBuffer_kindVertexArray, size);
        ZelGlPool_retain(mesh->glUpload_combinedBuffer);
        glBindBuffer(GL_ARRAY_BUFFER, mesh->glUpload_combinedBuffer);
        if (size)
            glBufferSubData(GL_ARRAY_BUFFER, 0, GLsizeiptr(size), staging);
        free(staging);

        uint64_t elementSize = uint64_t(mesh->elementCount) * elementBytes;
        mesh->glUpload_elementBufferSize = uint32_t(elementSize);
        // An element buffer is taken even for zero elements, so every uploaded mesh has one; only
        // the data copy is skipped.
        mesh->glUpload_elementBuffer = ZelGlPool_use(context, ZelGlBuffer_kindElement, elementSize);
        ZelGlPool_retain(mesh->glUpload_elementBuffer);
        glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, mesh->glUpload_elementBuffer);
        if (elementSize && mesh->elements)
            glBufferSubData(GL_ELEMENT_ARRAY_BUFFER, 0, GLsizeiptr(elementSize), mesh->elements);

        glBindBuffer(GL_ARRAY_BUFFER, 0);
        glBindVertexArray(GLuint(previousVertexArray));
        glDeleteVertexArrays(1, &vertexArray);
        // Flushes the queued commands to GL before the block ends.
        glFlush();
    });
}

namespace {

// Several threads may read one mesh at once (solid geometry builds its models in parallel, and
// meshes are shared). The arrays a read-back fills are published with release stores and tested
// with acquire loads: a reader that finds an array also finds its contents. The read-back itself
// runs under the GL context's lock and fills only what is still missing, so each array is read
// back once, whoever asks first.
template <class T>
T *loadArray(T *&field)
{
    return std::atomic_ref<T *>(field).load(std::memory_order_acquire);
}

template <class T>
void publishArray(T *&field, T *value)
{
    std::atomic_ref<T *>(field).store(value, std::memory_order_release);
}

}  // namespace

void ZelMesh_download(ZelMesh mesh)
{
    // A mesh that was never uploaded has nothing to read back.
    if (!mesh->glUpload_combinedBuffer)
        return;
    // An attribute is complete when its array exists or was never stored (offset 0). Elements are
    // complete when they exist or there is no element buffer. When everything is complete, no GL
    // work is done.
    auto complete = [](const void *array, uint64_t offset) { return array || offset == 0; };
    if (loadArray(mesh->positions) && complete(loadArray(mesh->normals), mesh->glUpload_normalOffset) &&
        complete(loadArray(mesh->textureCoordinates), mesh->glUpload_textureCoordinateOffset) &&
        complete(loadArray(mesh->colors), mesh->glUpload_colorOffset) &&
        (loadArray(mesh->elements) || !mesh->glUpload_elementBuffer))
        return;
    ZelGlContext_perform([mesh](ZelGlContext) {
        uint64_t n = mesh->vertexCount;
        uint64_t size = mesh->glUpload_combinedBufferSize;
        // The whole combined buffer is read once into one block, and each missing attribute is
        // copied out of it.
        auto *block = static_cast<unsigned char *>(malloc(size ? size : 1));
        glBindBuffer(GL_ARRAY_BUFFER, mesh->glUpload_combinedBuffer);
        if (size)
            glGetBufferSubData(GL_ARRAY_BUFFER, 0, GLsizeiptr(size), block);
        glBindBuffer(GL_ARRAY_BUFFER, 0);

        // Only blocks that lie inside the buffer are read: a record whose sizes disagree with its
        // buffer gets no array rather than bytes from beyond it.
        auto take = [&](float *&array, uint64_t offset, uint64_t bytesPerVertex, bool present) {
            uint64_t bytes = n * bytesPerVertex;
            if (array || !present || offset + bytes > size)
                return;
            auto *copy = static_cast<float *>(malloc(bytes ? bytes : 1));
            memcpy(copy, block + offset, bytes);
            publishArray(array, copy);
        };
        // Positions are always read, from 0. The other attributes are read only when their offset
        // is non-zero: a 4-vertex quad with normals at 48 copies 48 bytes from 48.
        take(mesh->positions, 0, positionBytes, true);
        take(mesh->normals, mesh->glUpload_normalOffset, normalBytes, mesh->glUpload_normalOffset != 0);
        take(mesh->textureCoordinates, mesh->glUpload_textureCoordinateOffset, textureCoordinateBytes,
             mesh->glUpload_textureCoordinateOffset != 0);
        take(mesh->colors, mesh->glUpload_colorOffset, colorBytes, mesh->glUpload_colorOffset != 0);
        free(block);

        // Elements are read back only when they are missing and an element buffer exists; a
        // zero-size buffer still yields a one-byte array, so elements become non-NULL.
        if (!mesh->elements && mesh->glUpload_elementBuffer)
        {
            uint64_t elementSize = mesh->glUpload_elementBufferSize;
            auto *elements = static_cast<uint32_t *>(malloc(elementSize ? elementSize : 1));
            // The element binding belongs to the bound vertex array: keep that one's as it was.
            GLint previous = 0;
            glGetIntegerv(GL_ELEMENT_ARRAY_BUFFER_BINDING, &previous);
            glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, mesh->glUpload_elementBuffer);
            if (elementSize)
                glGetBufferSubData(GL_ELEMENT_ARRAY_BUFFER, 0, GLsizeiptr(elementSize), elements);
            glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, GLuint(previous));
            publishArray(mesh->elements, elements);
        }
    });
}

void ZelMesh_free(ZelMesh mesh)
{
    if (!mesh)
        return;
    // Frees the arrays this mesh owns and returns its GL buffers to the pool. A copy made through
    // copyRecord holds its own pool references, so buffers it shares are not lost with this mesh.
    free(mesh->positions);
    free(mesh->normals);
    free(mesh->textureCoordinates);
    free(mesh->colors);
    free(mesh->elements);
    releaseBuffers(mesh);
    free(mesh);
}

// Reading and changing.

void ZelMesh_getCPUBuffers(ZelMesh mesh, uint32_t *vertexCount, float **positions, float **normals,
                           float **textureCoordinates, float **colors, uint32_t *elementCount, uint32_t **elements)
{
    if (!mesh)
        return;
    // Downloads first, so a mesh known only on the GPU still answers with arrays; the pointers
    // stay owned by the mesh.
    ZelMesh_download(mesh);
    if (vertexCount)
        *vertexCount = mesh->vertexCount;
    if (positions)
        *positions = mesh->positions;
    if (normals)
        *normals = mesh->normals;
    if (textureCoordinates)
        *textureCoordinates = mesh->textureCoordinates;
    if (colors)
        *colors = mesh->colors;
    if (elementCount)
        *elementCount = mesh->elementCount;
    if (elements)
        *elements = mesh->elements;
}

void ZelMesh_getGPUBuffers(ZelMesh mesh, uint32_t *vertexCount, GLuint *combinedBuffer, uint64_t *normalOffset,
                           uint64_t *textureCoordinateOffset, uint64_t *colorOffset, uint32_t *elementCount,
                           GLuint *elementBuffer)
{
    if (!mesh)
        return;
    // Uploads first, so a mesh known only on the CPU still answers with buffers.
    ZelMesh_upload(mesh);
    if (vertexCount)
        *vertexCount = mesh->vertexCount;
    if (combinedBuffer)
        *combinedBuffer = mesh->glUpload_combinedBuffer;
    if (normalOffset)
        *normalOffset = mesh->glUpload_normalOffset;
    if (textureCoordinateOffset)
        *textureCoordinateOffset = mesh->glUpload_textureCoordinateOffset;
    if (colorOffset)
        *colorOffset = mesh->glUpload_colorOffset;
    if (elementCount)
        *elementCount = mesh->elementCount;
    if (elementBuffer)
        *elementBuffer = mesh->glUpload_elementBuffer;
}

void ZelMesh_setCPUBuffers(ZelMesh mesh, uint32_t vertexCount, float *positions, float *normals,
                           float *textureCoordinates, float *colors, uint32_t elementCount, uint32_t *elements)
{
    if (!mesh)
        return;
    // The old array is freed unless it is the one passed back in, so arrays taken from
    // getCPUBuffers can be edited in place and set again.
    auto replace = [](auto *&field, auto *replacement) {
        if (field != replacement)
            free(field);
        field = replacement;
    };
    mesh->vertexCount = vertexCount;
    replace(mesh->positions, positions);
    replace(mesh->normals, normals);
    replace(mesh->textureCoordinates, textureCoordinates);
    replace(mesh->colors, colors);
    mesh->elementCount = elementCount;
    replace(mesh->elements, elements);
    // Dropping the buffers makes the upload below rebuild them from the new arrays instead of
    // returning early.
    releaseBuffers(mesh);
    ZelMesh_upload(mesh);
}

void ZelMesh_removeTextureCoordinates(ZelMesh mesh)
{
    if (!mesh)
        return;
    free(mesh->textureCoordinates);
    mesh->textureCoordinates = nullptr;
    // The texture coordinates stay in the GL buffer, but offset 0 marks them absent to download,
    // getGPUBuffers and the summary.
    if (mesh->glUpload_combinedBuffer)
        mesh->glUpload_textureCoordinateOffset = 0;
}

ZelMesh_ElementAssemblyMethod ZelMesh_getElementAssemblyMethod(ZelMesh mesh)
{
    // A NULL mesh reports individual triangles.
    return mesh ? mesh->elementAssemblyMethod : ZelMesh_IndividualTriangles;
}

int32_t ZelMesh_getFaceCulling(ZelMesh mesh)
{
    // 0 for NULL, which ZelMesh_getFaceCullingGL also maps to 0.
    return mesh ? mesh->faceCulling : 0;
}

void ZelMesh_setFaceCulling(ZelMesh mesh, int32_t faceCulling)
{
    if (mesh)
        mesh->faceCulling = faceCulling;
}

ZelReal ZelMesh_getPrimitiveSize(ZelMesh mesh)
{
    return mesh ? mesh->primitiveSize : 0;
}

void ZelMesh_setPrimitiveSize(ZelMesh mesh, ZelReal primitiveSize)
{
    if (mesh)
        mesh->primitiveSize = primitiveSize;
}

uint32_t ZelMesh_getElementBufferSize(ZelMesh mesh)
{
    // Set by the upload or by makeFromGPUBuffers, so it is 0 for a mesh with no buffers yet.
    return mesh ? mesh->glUpload_elementBufferSize : 0;
}

GLenum ZelMesh_getGlMode(ZelMesh mesh)
{
    if (!mesh)
        return 0;
    // Individual triangles and any unknown method both draw as GL_TRIANGLES.
    switch (mesh->elementAssemblyMethod)
    {
    case ZelMesh_TriangleStrip:
        return GL_TRIANGLE_STRIP;
    case ZelMesh_TriangleFan:
        return GL_TRIANGLE_FAN;
    case ZelMesh_IndividualLines:
        return GL_LINES;
    case ZelMesh_LineStrip:
        return GL_LINE_STRIP;
    case ZelMesh_Points:
        return GL_POINTS;
    default:
        return GL_TRIANGLES;
    }
}

GLenum ZelMesh_getFaceCullingGL(ZelMesh mesh)
{
    // Only back and front culling map to a GL face; any other value gives 0.
    switch (ZelMesh_getFaceCulling(mesh))
    {
    case ZelMesh_FaceCulling_BackFaces:
        return GL_BACK;
    case ZelMesh_FaceCulling_FrontFaces:
        return GL_FRONT;
    default:
        return 0;
    }
}

bool ZelMesh_isPopulated(ZelMesh mesh)
{
    // A mesh counts as populated once it has a vertex, whatever arrays or buffers it holds.
    return mesh && mesh->vertexCount;
}

// Counts.

uint32_t ZelMesh_getSplitPrimitiveCount(ZelMesh mesh)
{
    if (!mesh)
        return 0;
    // A strip or fan of 5 gives 3 triangles. 7 individual-triangle elements give 2, ignoring the
    // spare one. A line strip of 4 gives 3 lines.
    uint32_t n = drawnCount(mesh);
    switch (mesh->elementAssemblyMethod)
    {
    case ZelMesh_IndividualTriangles:
        return n / 3;
    case ZelMesh_TriangleStrip:
    case ZelMesh_TriangleFan:
        return n >= 3 ? n - 2 : 0;
    case ZelMesh_IndividualLines:
        return n / 2;
    case ZelMesh_LineStrip:
        return n >= 2 ? n - 1 : 0;
    case ZelMesh_Points:
        return n;
    default:
        return 0;
    }
}

uint32_t ZelMesh_getSplitVertexCount(ZelMesh mesh)
{
    if (!mesh)
        return 0;
    // Vertices after splitting into independent primitives: a triangle strip of 5 becomes 3
    // triangles with 9 vertices, and a line strip of 4 becomes 3 lines with 6 vertices.
    uint32_t n = drawnCount(mesh);
    switch (mesh->elementAssemblyMethod)
    {
    case ZelMesh_IndividualTriangles:
    case ZelMesh_IndividualLines:
    case ZelMesh_Points:
        return n;
    case ZelMesh_TriangleStrip:
    case ZelMesh_TriangleFan:
        return n >= 3 ? (n - 2) * 3 : 0;
    case ZelMesh_LineStrip:
        return n >= 2 ? (n - 1) * 2 : 0;
    default:
        return 0;
    }
}

uint64_t ZelMesh_getCompleteElementCountInternal(uint64_t count, ZelMesh_ElementAssemblyMethod method)
{
    // Trims a count to whole primitives: 8 as individual triangles gives 6, 5 as individual lines
    // gives 4, and 2 as a strip or fan gives 0.
    switch (method)
    {
    case ZelMesh_IndividualTriangles:
        return count / 3 * 3;
    case ZelMesh_TriangleStrip:
    case ZelMesh_TriangleFan:
        return count >= 3 ? count : 0;
    case ZelMesh_IndividualLines:
        return count / 2 * 2;
    case ZelMesh_LineStrip:
        return count >= 2 ? count : 0;
    case ZelMesh_Points:
        return count;
    default:
        ZelLogHere("Error: Unknown submesh element assembly method: %d", int(method));
        return 0;
    }
}

uint64_t ZelMesh_getCompleteElementCount(ZelMesh mesh)
{
    if (!mesh)
        return 0;
    return ZelMesh_getCompleteElementCountInternal(drawnCount(mesh), mesh->elementAssemblyMethod);
}

// Texts of the methods.

namespace {

// Indexed by the method's value, so this order must match the enum's; both conversions below rely
// on it.
const char *const methodTexts[] = {"individualTriangles", "triangleStrip", "triangleFan",
                                   "individualLines",     "lineStrip",     "points"};

}  // namespace

ZelMesh_ElementAssemblyMethod ZelMesh_getExpandedPrimitiveMode(ZelMesh_ElementAssemblyMethod method)
{
    // Strips and fans expand into the independent form of their kind; points and unknown methods
    // give points.
    switch (method)
    {
    case ZelMesh_IndividualTriangles:
    case ZelMesh_TriangleStrip:
    case ZelMesh_TriangleFan:
        return ZelMesh_IndividualTriangles;
    case ZelMesh_IndividualLines:
    case ZelMesh_LineStrip:
        return ZelMesh_IndividualLines;
    default:
        return ZelMesh_Points;
    }
}

ZelMesh_ElementAssemblyMethod ZelMesh_elementAssemblyMethodFromCString(const char *text)
{
    // An exact, case-sensitive match; NULL or unknown text gives individual triangles.
    if (text)
        for (int i = 0; i < 6; ++i)
            if (strcmp(text, methodTexts[i]) == 0)
                return ZelMesh_ElementAssemblyMethod(i);
    return ZelMesh_IndividualTriangles;
}

const char *ZelMesh_cStringForElementAssemblyMethod(ZelMesh_ElementAssemblyMethod method)
{
    // NULL for any value outside the six known methods.
    return method >= 0 && method < 6 ? methodTexts[method] : nullptr;
}

// Bounds.

ZelBox ZelMesh_bounds(ZelMesh mesh, const float matrix[16])
{
    ZelBox box{};
    // NULL meshes, meshes without vertices and meshes without positions all give the zero box.
    if (!mesh || !mesh->vertexCount)
        return box;
    uint32_t n = mesh->vertexCount;
    // Downloads first, in case the mesh lives only on the GPU.
    ZelMesh_download(mesh);
    if (!mesh->positions)
        return box;
    const float *m = matrix;
    float lo[3] = {0, 0, 0}, hi[3] = {0, 0, 0};
    for (uint32_t i = 0; i < n; ++i)
    {
        const float *p = mesh->positions + i * 3;
        // The matrix is read column-major, with the translation in elements 12 to 14. The w row is
        // ignored, so there is no projective divide.
        float t[3] = {m[0] * p[0] + m[4] * p[1] + m[8] * p[2] + m[12],
                      m[1] * p[0] + m[5] * p[1] + m[9] * p[2] + m[13],
                      m[2] * p[0] + m[6] * p[1] + m[10] * p[2] + m[14]};
        for (int c = 0; c < 3; ++c)
        {
            // The first vertex seeds both corners, so no sentinel values are needed: the unit quad
            // under the identity gives center (0, 0, 0) and size (1, 1, 0).
            if (i == 0 || t[c] < lo[c])
                lo[c] = t[c];
            if (i == 0 || t[c] > hi[c])
                hi[c] = t[c];
        }
    }
    box.center = ZelPoint3d{(lo[0] + hi[0]) / 2, (lo[1] + hi[1]) / 2, (lo[2] + hi[2]) / 2};
    box.size = ZelPoint3d{hi[0] - lo[0], hi[1] - lo[1], hi[2] - lo[2]};
    return box;
}

// Value-type operations.

ZelMesh ZelMesh_makeFromJson(struct json_object *js)
{
    // The mesh goes through ZelTypeModule's pointer JSON rather than being written out as vertex
    // data.
    return static_cast<ZelMesh>(ZelTypeModule_readPointerJson(js));
}

struct json_object *ZelMesh_getJson(ZelMesh mesh)
{
    return ZelTypeModule_getPointerJson(mesh);
}

struct json_object *ZelMesh_getInterprocessJson(ZelMesh mesh)
{
    // The interprocess forms are the same as the ordinary ones.
    return ZelMesh_getJson(mesh);
}

char *ZelMesh_getString(ZelMesh mesh)
{
    return ZEL_TYPE_GET_STRING(ZelMesh, mesh);
}

char *ZelMesh_getInterprocessString(ZelMesh mesh)
{
    return ZelMesh_getString(mesh);
}

char *ZelMesh_getSummary(ZelMesh mesh)
{
    if (!mesh)
        return strdup("Empty mesh");
    if (!mesh->vertexCount)
        return strdup("Mesh without any vertices");

    const char *connector, *noun;
    // The connector and the noun are chosen separately from the method: a quad reads "4 vertices,
    // 2 triangles", and a strip of 5 reads "5 vertices in a strip of 3 triangles".
    switch (mesh->elementAssemblyMethod)
    {
    case ZelMesh_IndividualTriangles:
    case ZelMesh_IndividualLines:
    case ZelMesh_Points:
        connector = ", ";
        break;
    case ZelMesh_TriangleStrip:
    case ZelMesh_LineStrip:
        connector = " in a strip of ";
        break;
    case ZelMesh_TriangleFan:
        connector = " in a fan of ";
        break;
    default:
        connector = " (unknown element assembly method)";
        break;
    }
    switch (mesh->elementAssemblyMethod)
    {
    case ZelMesh_IndividualTriangles:
    case ZelMesh_TriangleStrip:
    case ZelMesh_TriangleFan:
        noun = "triangle";
        break;
    case ZelMesh_IndividualLines:
    case ZelMesh_LineStrip:
        noun = "line";
        break;
    case ZelMesh_Points:
        noun = "point";
        break;
    default:
        noun = "";
        break;
    }
    uint32_t primitives = ZelMesh_getSplitPrimitiveCount(mesh);

    std::string firstPosition;
    // The first position is shown only when positions are already on the CPU; the summary does not
    // download.
    if (mesh->positions)
    {
        char *point = ZelPoint3d_getSummary(ZelPoint3d{mesh->positions[0], mesh->positions[1], mesh->positions[2]});
        firstPosition = std::string("<div>with first position (") + point + ")</div>";
        free(point);
    }
    // An attribute counts as present when its array exists or its GL offset is set; positions
    // count whenever a combined buffer exists.
    auto mark = [](bool present) { return present ? "✓" : "◻"; };
    return ZelText_format(
        "<div>%u %s%s%lu %s%s</div>%s<div>%s positions</div><div>%s normals</div><div>%s texture "
        "coordinates</div><div>%s vertex colors</div>",
        mesh->vertexCount, mesh->vertexCount == 1 ? "vertex" : "vertices", connector, (unsigned long)primitives, noun,
        primitives == 1 ? "" : "s", firstPosition.c_str(), mark(mesh->positions || mesh->glUpload_combinedBuffer),
        mark(mesh->normals || mesh->glUpload_normalOffset),
        mark(mesh->textureCoordinates || mesh->glUpload_textureCoordinateOffset),
        mark(mesh->colors || mesh->glUpload_colorOffset));
}

void ZelMesh_retain(ZelMesh mesh)
{
    ZelRetain(mesh);
}

void ZelMesh_release(ZelMesh mesh)
{
    ZelRelease(mesh);
}
