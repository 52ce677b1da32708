/*
 * Tests mesh values on a live GL context. It covers the shared quad, cube and triangle shapes;
 * meshes made from CPU arrays, GPU buffers or point lists; shallow and deep copies; primitive and
 * element counts per assembly method; bounds under a transform; method names; and the JSON round
 * trip. Vertex data sits in one combined GL buffer as separate blocks for positions, normals,
 * texture coordinates and colours. Positions start at 0, so an offset of 0 marks an absent block.
 * bufferBytes reads buffers back so tests compare what the GPU actually holds.
 */
#include <json-c/json.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "floor/heap/ZelHeap.h"
#include "tests/framework/gl/GlTest.h"
#include "type/ZelMesh.h"
#include "type/list/ZelList_ZelColor.h"
#include "type/list/ZelList_ZelPoint3d.h"

using Mesh = GlTest;

namespace {

// A null array reads as empty, so arrays that may be missing can still be compared.
std::vector<float> floats(const float *array, size_t count)
{
    return array ? std::vector<float>(array, array + count) : std::vector<float>();
}

/// The bytes of a GL buffer, read on the perform context.
std::vector<unsigned char> bufferBytes(GLenum target, GLuint buffer, size_t size)
{
    // Reads inside ZelGlContext_perform and rebinds whatever buffer was bound to the target
    // before, leaving the context's binding as it found it.
    std::vector<unsigned char> bytes(size);
    ZelGlContext_perform([&](ZelGlContext) {
        GLint previous = 0;
        glGetIntegerv(target == GL_ARRAY_BUFFER ? GL_ARRAY_BUFFER_BINDING : GL_ELEMENT_ARRAY_BUFFER_BINDING,
                      &previous);
        glBindBuffer(target, buffer);
        glGetBufferSubData(target, 0, GLsizeiptr(size), bytes.data());
        glBindBuffer(target, GLuint(previous));
    });
    return bytes;
}

float *copyOf(std::vector<float> values)
{
    // The malloc'd array is handed to the mesh; the test never frees it.
    auto *array = static_cast<float *>(malloc(values.size() * sizeof(float)));
    memcpy(array, values.data(), values.size() * sizeof(float));
    return array;
}

// Retains and passes the mesh through, so each create call is balanced by one ZelMesh_release.
ZelMesh retained(ZelMesh mesh)
{
    ZelMesh_retain(mesh);
    return mesh;
}

}  // namespace

TEST_F(Mesh, SharedQuadIsOneMeshWithPlanarBlocksInItsBuffers)
{
    ZelMesh quad = ZelMesh_makeQuad();
    ASSERT_NE(quad, nullptr);
    // The quad is shared: every call returns the same mesh.
    EXPECT_EQ(ZelMesh_makeQuad(), quad);

    uint32_t vertexCount = 0, elementCount = 0;
    GLuint combined = 0, elementBuffer = 0;
    // Offsets start at 1, so a 0 afterwards shows the call wrote it.
    uint64_t normalOffset = 1, textureOffset = 1, colorOffset = 1;
    ZelMesh_getGPUBuffers(quad, &vertexCount, &combined, &normalOffset, &textureOffset, &colorOffset, &elementCount,
                          &elementBuffer);
    EXPECT_EQ(vertexCount, 4u);
    // Four vertices of three floats take 48 bytes, so normals start at 48 and texture coordinates
    // at 96. Four float pairs add 32, for 128 in all. Six 32-bit elements take 24 bytes.
    EXPECT_EQ(normalOffset, 48u);
    EXPECT_EQ(textureOffset, 96u);
    EXPECT_EQ(colorOffset, 0u);
    EXPECT_EQ(quad->glUpload_combinedBufferSize, 128u);
    EXPECT_EQ(ZelMesh_getElementBufferSize(quad), 24u);

    // The GL buffer holds the blocks one after another, never interleaved.
    std::vector<unsigned char> bytes = bufferBytes(GL_ARRAY_BUFFER, combined, 128);
    std::vector<float> gpu(32);
    memcpy(gpu.data(), bytes.data(), 128);
    std::vector<float> expected = {-0.5f, -0.5f, 0, 0.5f, -0.5f, 0, -0.5f, 0.5f, 0, 0.5f, 0.5f, 0,  // positions
                                   0,     0,     1, 0,    0,     1, 0,     0,    1, 0,    0,    1,  // normals
                                   0,     0,     1, 0,    0,     1, 1,     1};                      // coordinates
    EXPECT_EQ(gpu, expected);
    std::vector<unsigned char> elementBytes = bufferBytes(GL_ELEMENT_ARRAY_BUFFER, elementBuffer, 24);
    std::vector<uint32_t> elements(6);
    memcpy(elements.data(), elementBytes.data(), 24);
    EXPECT_EQ(elements, (std::vector<uint32_t>{2, 0, 1, 1, 3, 2}));

    // Without normals, texture coordinates move up to 48, straight after the positions.
    ZelMesh bare = ZelMesh_makeQuadWithoutNormals();
    EXPECT_NE(bare, quad);
    EXPECT_EQ(bare->glUpload_normalOffset, 0u);
    EXPECT_EQ(bare->glUpload_textureCoordinateOffset, 48u);

    // Present attributes are marked with a check and absent ones with an empty box.
    EXPECT_EQ(ZelTest_take(ZelMesh_getSummary(quad)),
              "<div>4 vertices, 2 triangles</div><div>with first position (-0.5, -0.5, 0)</div><div>✓ "
              "positions</div><div>✓ normals</div><div>✓ texture coordinates</div><div>◻ vertex colors</div>");
}

TEST_F(Mesh, ColourBlockFollowsPositionsWhenNothingElseIsThere)
{
    const uint32_t n = 3;
    float *positions = copyOf({0, 0, 0, 1, 0, 0, 0, 1, 0});
    float *colors = copyOf({1, 0, 0, 1, 0, 1, 0, 1, 0, 0, 1, 1});
    ZelMesh mesh = retained(
        ZelMesh_makeFromCPUBuffers(n, positions, nullptr, nullptr, colors, 0, nullptr, ZelMesh_IndividualTriangles));
    // Positions fill 3 × 12 = 36 bytes, so colours start at 36 and add 3 × 16 = 48, for 84 bytes.
    EXPECT_EQ(mesh->glUpload_colorOffset, n * 12);
    EXPECT_EQ(mesh->glUpload_normalOffset, 0u);
    EXPECT_EQ(mesh->glUpload_textureCoordinateOffset, 0u);
    EXPECT_EQ(mesh->glUpload_combinedBufferSize, n * 12 + n * 16);
    ZelMesh_release(mesh);
}

TEST_F(Mesh, CopiesWithoutCpuArraysReadThemBackOnceAndKeepTheBuffersAlive)
{
    ZelMesh source = retained(ZelMesh_makePlane(3, 2));
    std::vector<float> positions = floats(source->positions, 6 * 3);
    std::vector<float> coordinates = floats(source->textureCoordinates, 6 * 2);
    std::vector<uint32_t> elements(source->elements, source->elements + source->elementCount);

    // The shallow copy has no CPU arrays but shares the GL buffers, which stay alive after the
    // source is released.
    ZelMesh copy = retained(ZelMesh_copyShallow(source));
    EXPECT_EQ(copy->positions, nullptr);
    EXPECT_EQ(copy->glUpload_combinedBuffer, source->glUpload_combinedBuffer);
    ZelMesh_release(source);  // the copy still holds the buffers

    uint32_t vertexCount = 0, elementCount = 0;
    // c starts as a non-null marker, so the check below shows the call wrote null for the missing
    // colours.
    float *p = nullptr, *n = nullptr, *t = nullptr, *c = reinterpret_cast<float *>(1);
    uint32_t *e = nullptr;
    // The arrays are read back from the GPU buffers; a 3 by 2 plane has 6 vertices.
    ZelMesh_getCPUBuffers(copy, &vertexCount, &p, &n, &t, &c, &elementCount, &e);
    EXPECT_EQ(vertexCount, 6u);
    EXPECT_EQ(floats(p, 6 * 3), positions);
    EXPECT_EQ(floats(t, 6 * 2), coordinates);
    EXPECT_NE(n, nullptr);
    EXPECT_EQ(c, nullptr);  // the plane has no colours
    ASSERT_EQ(elementCount, elements.size());
    EXPECT_EQ(std::vector<uint32_t>(e, e + elementCount), elements);

    float *again = nullptr;
    // A second call returns the same positions array, so the read-back happens once and is kept on
    // the copy.
    ZelMesh_getCPUBuffers(copy, nullptr, &again, nullptr, nullptr, nullptr, nullptr, nullptr);
    EXPECT_EQ(again, p);  // kept, not read again
    ZelMesh_release(copy);
}

// ZelMesh_copy makes new CPU arrays with equal values but shares the GL element buffer, which
// still reads back correctly after the source is released.
TEST_F(Mesh, DeepCopySharesBuffersAndOwnsItsArrays)
{
    ZelMesh source = retained(ZelMesh_makePlane(2, 2));
    ZelMesh copy = retained(ZelMesh_copy(source));
    EXPECT_NE(copy->positions, source->positions);
    EXPECT_EQ(floats(copy->positions, 12), floats(source->positions, 12));
    EXPECT_EQ(copy->glUpload_elementBuffer, source->glUpload_elementBuffer);
    ZelMesh_release(source);
    std::vector<unsigned char> bytes = bufferBytes(GL_ELEMENT_ARRAY_BUFFER, copy->glUpload_elementBuffer, 24);
    std::vector<uint32_t> elements(6);
    memcpy(elements.data(), bytes.data(), 24);
    EXPECT_EQ(elements, (std::vector<uint32_t>{2, 0, 1, 1, 3, 2}));
    EXPECT_EQ(floats(copy->positions, 12), (std::vector<float>{-0.5f, -0.5f, 0, 0.5f, -0.5f, 0, -0.5f, 0.5f, 0,
                                                                0.5f, 0.5f, 0}));
    ZelMesh_release(copy);
}

// Each case gives the split primitive count, the vertex count after splitting, and the count of
// elements forming whole primitives. A strip of 5 makes 3 triangles and 9 split vertices, while a
// strip of 2 or 1 makes none rather than wrapping below zero. Seven individual triangles keep 6
// whole elements.
TEST_F(Mesh, PrimitiveCountsNeverWrapForShortStrips)
{
    struct Case
    {
        ZelMesh_ElementAssemblyMethod method;
        uint32_t count;
        uint32_t primitives, splitVertices;
        uint64_t complete;
    };
    const Case cases[] = {
        {ZelMesh_IndividualTriangles, 7, 2, 7, 6}, {ZelMesh_TriangleStrip, 5, 3, 9, 5},
        {ZelMesh_TriangleStrip, 2, 0, 0, 0},       {ZelMesh_TriangleStrip, 1, 0, 0, 0},
        {ZelMesh_TriangleFan, 0, 0, 0, 0},         {ZelMesh_TriangleFan, 4, 2, 6, 4},
        {ZelMesh_IndividualLines, 7, 3, 7, 6},     {ZelMesh_LineStrip, 4, 3, 6, 4},
        {ZelMesh_LineStrip, 1, 0, 0, 0},           {ZelMesh_LineStrip, 0, 0, 0, 0},
        {ZelMesh_Points, 5, 5, 5, 5},
    };
    for (const Case &c : cases)
    {
        SCOPED_TRACE(std::string(ZelMesh_cStringForElementAssemblyMethod(c.method)) + " " + std::to_string(c.count));
        // Only the count and method are given; buffers and offsets are all zero.
        ZelMesh mesh = retained(ZelMesh_makeFromGPUBuffers(c.count, 0, 0, 0, 0, 0, 0, 0, 0, c.method));
        EXPECT_EQ(ZelMesh_getSplitPrimitiveCount(mesh), c.primitives);
        EXPECT_EQ(ZelMesh_getSplitVertexCount(mesh), c.splitVertices);
        EXPECT_EQ(ZelMesh_getCompleteElementCount(mesh), c.complete);
        ZelMesh_release(mesh);
    }

    ZelLogCapture log;
    // An unknown method counts 0 whole elements and logs an error; a null mesh has 0 primitives.
    EXPECT_EQ(ZelMesh_getCompleteElementCountInternal(9, ZelMesh_ElementAssemblyMethod(7)), 0u);
    EXPECT_TRUE(log.contains("Error: Unknown submesh element assembly method: 7"));
    EXPECT_EQ(ZelMesh_getSplitPrimitiveCount(nullptr), 0u);
}

TEST_F(Mesh, PointListsMakeWholePrimitivesColouredAlongTheList)
{
    ZelTestHeld<ZelList_ZelPoint3d> points(ZelListCreate_ZelPoint3d());
    for (int i = 0; i < 7; ++i)
        ZelListAppendValue_ZelPoint3d(points, ZelPoint3d{float(i), float(-i), 1});
    ZelTestHeld<ZelList_ZelColor> noColors(ZelListCreate_ZelColor());

    // Seven points as individual lines keep six vertices, three whole lines, and the last argument
    // is stored as primitiveSize. An empty colour list makes no colour array. Vertex 6 starts at
    // float 15 and holds point 5.
    ZelMesh lines = retained(ZelMesh_make_ZelPoint3d(points, noColors, ZelMesh_IndividualLines, 3));
    ASSERT_NE(lines, nullptr);
    EXPECT_EQ(lines->vertexCount, 6u);
    EXPECT_EQ(lines->colors, nullptr);
    EXPECT_EQ(lines->primitiveSize, 3);
    EXPECT_EQ(floats(lines->positions + 15, 3), (std::vector<float>{5, -5, 1}));
    ZelMesh_release(lines);

    ZelTestHeld<ZelList_ZelPoint3d> two(ZelListSubset_ZelPoint3d(points, 1, 2));
    // Two points make no whole triangle, so no mesh is made.
    EXPECT_EQ(ZelMesh_make_ZelPoint3d(two, noColors, ZelMesh_TriangleStrip, 1), nullptr);

    // Five points over three colours take colours 0, 1, 1, 2, 2 (t × 2 rounded half away from zero),
    // stored premultiplied.
    ZelTestHeld<ZelList_ZelColor> colors(ZelListCreate_ZelColor());
    // Green, with alpha 0.5, is stored premultiplied as {0, 0.5, 0, 0.5}.
    ZelListAppendValue_ZelColor(colors, ZelColor{1, 0, 0, 1});
    ZelListAppendValue_ZelColor(colors, ZelColor{0, 1, 0, 0.5f});
    ZelListAppendValue_ZelColor(colors, ZelColor{0, 0, 1, 1});
    ZelTestHeld<ZelList_ZelPoint3d> five(ZelListSubset_ZelPoint3d(points, 1, 5));
    // Point i of five has t = i / 4, so t × 2 runs 0, 0.5, 1, 1.5, 2.
    ZelMesh dots = retained(ZelMesh_make_ZelPoint3d(five, colors, ZelMesh_Points, 1));
    ASSERT_NE(dots->colors, nullptr);
    std::vector<float> green = {0, 0.5f, 0, 0.5f}, red = {1, 0, 0, 1}, blue = {0, 0, 1, 1};
    EXPECT_EQ(floats(dots->colors, 4), red);
    EXPECT_EQ(floats(dots->colors + 4, 4), green);
    EXPECT_EQ(floats(dots->colors + 8, 4), green);
    EXPECT_EQ(floats(dots->colors + 12, 4), blue);
    EXPECT_EQ(floats(dots->colors + 16, 4), blue);
    ZelMesh_release(dots);
}

TEST_F(Mesh, SharedShapesAndBounds)
{
    // Matrices are 16 floats with the translation in entries 12 to 14, as the moved matrix below
    // shows.
    const float identity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    ZelBox cube = ZelMesh_bounds(ZelMesh_makeCube(), identity);
    EXPECT_EQ(floats(&cube.center.x, 3), (std::vector<float>{0, 0, 0}));
    EXPECT_EQ(floats(&cube.size.x, 3), (std::vector<float>{1, 1, 1}));
    EXPECT_EQ(ZelMesh_makeCube()->elementCount, 36u);

    // Scaled by 2 along x and moved by (1, 2, 3).
    const float moved[16] = {2, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 1, 2, 3, 1};
    // The quad spans 1 × 1 × 0 around the origin, so doubling x gives size (2, 1, 0), centred on
    // the translation.
    ZelBox box = ZelMesh_bounds(ZelMesh_makeQuad(), moved);
    EXPECT_EQ(floats(&box.center.x, 3), (std::vector<float>{1, 2, 3}));
    EXPECT_EQ(floats(&box.size.x, 3), (std::vector<float>{2, 1, 0}));

    ZelMesh triangle = ZelMesh_makeEquilateralTriangle();
    EXPECT_NEAR(triangle->positions[0], 0, 1e-7);  // cos of the angle rounded to a float
    EXPECT_NEAR(triangle->positions[1], 0.57735, 1e-5);
    EXPECT_EQ(triangle->elementAssemblyMethod, ZelMesh_TriangleStrip);

    // A null mesh gives a zero-sized box.
    ZelBox none = ZelMesh_bounds(nullptr, identity);
    EXPECT_EQ(floats(&none.size.x, 3), (std::vector<float>{0, 0, 0}));
}

TEST_F(Mesh, MethodTextsMatchExactly)
{
    // Names must match exactly, with case, trailing spaces and prefixes all failing. An unmatched,
    // empty or null text falls back to individual triangles.
    EXPECT_EQ(ZelMesh_elementAssemblyMethodFromCString("lineStrip"), ZelMesh_LineStrip);
    EXPECT_EQ(ZelMesh_elementAssemblyMethodFromCString("points"), ZelMesh_Points);
    for (const char *text : {"LineStrip", "lineStrip ", "point", "", (const char *)nullptr})
        EXPECT_EQ(ZelMesh_elementAssemblyMethodFromCString(text), ZelMesh_IndividualTriangles);
    // Method 6 has no name. Expanding a fan gives individual triangles, a line strip gives
    // individual lines, and an unknown method gives points.
    EXPECT_EQ(ZelMesh_cStringForElementAssemblyMethod(ZelMesh_ElementAssemblyMethod(6)), nullptr);
    EXPECT_EQ(ZelMesh_getExpandedPrimitiveMode(ZelMesh_TriangleFan), ZelMesh_IndividualTriangles);
    EXPECT_EQ(ZelMesh_getExpandedPrimitiveMode(ZelMesh_LineStrip), ZelMesh_IndividualLines);
    EXPECT_EQ(ZelMesh_getExpandedPrimitiveMode(ZelMesh_ElementAssemblyMethod(9)), ZelMesh_Points);
}

TEST_F(Mesh, JsonCarriesOneReference)
{
    ZelMesh mesh = retained(ZelMesh_makePlane(2, 2));
    // Making the JSON adds one reference to the mesh, carried by the JSON.
    struct json_object *js = ZelMesh_getJson(mesh);
    EXPECT_EQ(ZelHeap_getReferenceCount(mesh), 2);
    struct json_object *parsed = json_tokener_parse(json_object_to_json_string(js));
    json_object_put(js);
    // Reading the JSON returns the same mesh without adding a reference, however often it is read.
    // Putting the parsed object then gives the carried reference back.
    EXPECT_EQ(ZelMesh_makeFromJson(parsed), mesh);
    EXPECT_EQ(ZelMesh_makeFromJson(parsed), mesh);  // read again: still one release to come
    EXPECT_EQ(ZelHeap_getReferenceCount(mesh), 2);
    json_object_put(parsed);  // gives up the reference the JSON carried
    EXPECT_EQ(ZelHeap_getReferenceCount(mesh), 1);
    ZelMesh_release(mesh);

    // A null mesh gives null JSON and the summary "Empty mesh".
    EXPECT_EQ(ZelMesh_getJson(nullptr), nullptr);
    EXPECT_EQ(ZelTest_take(ZelMesh_getSummary(nullptr)), "Empty mesh");
}
