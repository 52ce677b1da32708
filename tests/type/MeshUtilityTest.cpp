/*
 * Checks the mesh utilities: averaged normals, choice of the best axis plane, cubic and spherical
 * texture coordinates, seam insertion, removal of unused vertices and bounds. Each test builds its
 * input with TestMesh, which fills CPU buffers from plain vectors and holds one reference, and
 * then calls a single utility on it. It then reads the buffers back through Arrays and compares
 * them, with expectPoint for vectors. Arrays is built after each call so it sees the buffers as
 * the utility left them. Rejected input is checked through ZelLogCapture, by the logged message
 * and by the buffer the call was expected not to make.
 */
#include <cmath>
#include <vector>

#include "ZelSceneTestSupport.h"
#include "tests/framework/gl/GlTest.h"
#include "type/ZelMeshUtility.h"

using MeshUtility = GlTest;

namespace {

/// A held mesh of the positions and elements given (individual triangles unless said).
class TestMesh
{
public:
    // Allocates CPU buffers sized from the vectors, copies the vectors in and builds the mesh with
    // the given assembly method. The extra retain is what the destructor's release balances. The
    // normals buffer is only requested when normals are given; otherwise n stays null, and copying
    // the empty vector into it writes nothing. Texture coordinates and colors are never allocated.
    TestMesh(std::vector<float> positions, std::vector<uint32_t> elements,
             ZelMesh_ElementAssemblyMethod method = ZelMesh_IndividualTriangles, std::vector<float> normals = {})
    {
        // Three floats per vertex, so 9 floats give 3 vertices; a trailing remainder of one or two
        // floats is dropped by the integer division.
        uint32_t vertexCount = uint32_t(positions.size() / 3);
        float *p, *n = nullptr;
        uint32_t *e;
        ZelMesh_allocateCPUBuffers(vertexCount, &p, normals.empty() ? nullptr : &n, nullptr, nullptr,
                                   uint32_t(elements.size()), &e);
        std::copy(positions.begin(), positions.end(), p);
        std::copy(normals.begin(), normals.end(), n);
        std::copy(elements.begin(), elements.end(), e);
        mesh = ZelMesh_makeFromCPUBuffers(vertexCount, p, n, nullptr, nullptr, uint32_t(elements.size()), e, method);
        ZelMesh_retain(mesh);
    }
    // Wraps a mesh made elsewhere and takes a reference of its own, so the destructor's release is
    // balanced here too.
    explicit TestMesh(ZelMesh made) : mesh(made) { ZelMesh_retain(mesh); }
    ~TestMesh() { ZelMesh_release(mesh); }
    // Lets a TestMesh be passed straight to the ZelMesh functions.
    operator ZelMesh() const { return mesh; }

private:
    ZelMesh mesh;
};

// Pointers into the mesh's CPU buffers as they stand at construction; a buffer the mesh lacks
// stays null, which the tests check directly. Positions and normals are read three floats per
// vertex, texture coordinates two.
struct Arrays
{
    uint32_t vertexCount = 0, elementCount = 0;
    float *positions = nullptr, *normals = nullptr, *coordinates = nullptr, *colors = nullptr;
    uint32_t *elements = nullptr;
    explicit Arrays(ZelMesh mesh)
    {
        ZelMesh_getCPUBuffers(mesh, &vertexCount, &positions, &normals, &coordinates, &colors, &elementCount, &elements);
    }
    ZelPoint3d normal(uint32_t v) const { return ZelPoint3d_makeFromArray(normals + v * 3); }
    ZelPoint3d position(uint32_t v) const { return ZelPoint3d_makeFromArray(positions + v * 3); }
    float u(uint32_t v) const { return coordinates[v * 2]; }
    float w(uint32_t v) const { return coordinates[v * 2 + 1]; }
};

// Reports both points in full on failure, since ZelPoint3d has no printer of its own here.
void expectPoint(ZelPoint3d actual, ZelPoint3d expected)
{
    EXPECT_TRUE(ZelPoint3d_areEqual(actual, expected))
        << actual.x << ", " << actual.y << ", " << actual.z << " instead of " << expected.x << ", " << expected.y
        << ", " << expected.z;
}

}  // namespace

TEST_F(MeshUtility, NormalsAreTheMeanOfTheUnitNormalsAround)
{
    // One triangle in the z = 0 plane, one at right angles in the x = 0 plane sharing vertex 0, and
    // one without area sharing vertex 0 as well.
    TestMesh mesh({0, 0, 0, 2, 0, 0, 0, 3, 0, 0, 0, 5, 0, 0, 0, 0, 0, 0},
                  {0, 1, 2, 0, 3, 0, 0, 2, 3, 0, 4, 5});
    // The mean is not rescaled to unit length: vertex 2 gets (0,0,1) from the first triangle and
    // (1,0,0) from the third, so (0.5,0,0.5) with magnitude 0.7071. Vertex 0 sits in four
    // triangles, two of them without area. A magnitude of 0.7071 rather than 0.354 shows those two
    // are left out of the count as well as the sum.
    ZelMeshUtility_calculateNormals(mesh);
    Arrays a(mesh);
    ASSERT_NE(a.normals, nullptr);
    expectPoint(a.normal(1), ZelPoint3d{0, 0, 1});
    expectPoint(a.normal(3), ZelPoint3d{1, 0, 0});
    expectPoint(a.normal(2), ZelPoint3d{0.5f, 0, 0.5f});
    EXPECT_NEAR(ZelPoint3d_magnitude(a.normal(0)), 0.7071, 1e-4) << "a triangle without area has no normal to add";
    // Vertex 4 belongs only to a triangle without area, so nothing is added and its normal stays
    // zero.
    expectPoint(a.normal(4), ZelPoint3d{0, 0, 0});

    ZelLogCapture log;
    // A strip is rejected outright: the call logs the message below and the mesh gets no normals
    // buffer.
    TestMesh strip({0, 0, 0, 1, 0, 0, 0, 1, 0}, {}, ZelMesh_TriangleStrip);
    ZelMeshUtility_calculateNormals(strip);
    EXPECT_TRUE(log.contains("ZelMeshUtility_calculateNormals() requires element assembly method "
                             "ZelMesh_IndividualTriangles."));
    EXPECT_EQ(Arrays(strip).normals, nullptr);
}

// Needs no GL context, so it runs without the GlTest fixture.
TEST(MeshUtilityPlanes, ANormalPicksTheAxisItFacesMost)
{
    struct Case
    {
        ZelPoint3d normal;
        int plane;
    };
    // Planes 0 to 2 are the positive x, y and z axes, and 3 to 5 the negative ones. The largest
    // absolute component decides, so (-2,1,0) gives 3 and (0,-3,1) gives 4. For ties the table
    // fixes the result: (1,1,0) gives 2, (0,-1,-1) gives 5, and the zero vector gives 2.
    for (Case c : {Case{{1, 0, 0}, 0}, Case{{0, 1, 0}, 1}, Case{{0, 0, 1}, 2}, Case{{-2, 1, 0}, 3},
                   Case{{0, -3, 1}, 4}, Case{{0, 0, -1}, 5}, Case{{1, 1, 0}, 2}, Case{{0, -1, -1}, 5},
                   Case{{0, 0, 0}, 2}})
        EXPECT_EQ(ZelMeshUtility_calculateBestPlane(c.normal), c.plane) << c.normal.x << ", " << c.normal.y << ", "
                                                                        << c.normal.z;
}

TEST_F(MeshUtility, CubicCoordinatesProjectEachFaceOntoItsAxisPlane)
{
    // A cube of 24 vertices, four per face, so each vertex carries the normal of one face.
    TestMesh cube(ZelMesh_copy(ZelMesh_makeCube()));
    for (auto calculate : {ZelMeshUtility_calculateCubicUVs, ZelMeshUtility_calculateCubicUVsPerTriangle})
    {
        calculate(cube);
        Arrays a(cube);
        ASSERT_EQ(a.vertexCount, 24u);
        for (uint32_t v = 0; v < a.vertexCount; ++v)
        {
            ZelPoint3d n = a.normal(v), p = a.position(v);
            ZelPoint3d r{p.x + 0.5f, p.y + 0.5f, p.z + 0.5f};
            // The expected projection shifts the position by 0.5 and drops the axis the face looks
            // along. For example, a +x vertex at (0.5,-0.5,0.5) gives r = (1,0,1), so u = r.z = 1
            // and w = r.y = 0.
            float u = n.x != 0 ? r.z : r.x, w = n.y != 0 ? r.z : r.y;
            EXPECT_FLOAT_EQ(a.u(v), u) << v;
            EXPECT_FLOAT_EQ(a.w(v), w) << v;
        }
    }
    TestMesh noNormals({0, 0, 0, 1, 0, 0, 0, 1, 0}, {0, 1, 2});
    // Without normals there is no face direction to project along, so no coordinates buffer is
    // made.
    ZelMeshUtility_calculateCubicUVs(noNormals);
    EXPECT_EQ(Arrays(noNormals).coordinates, nullptr) << "nothing without normals";
}

TEST_F(MeshUtility, SphericalCoordinatesGetASeamAndFillTheTexture)
{
    TestMesh sphere(makeSphereMesh(16, 8));
    ZelMeshUtility_calculateSphericalUVs(sphere);
    Arrays a(sphere);
    // The extremes start inverted so the first vertex sets them.
    float uMin = 1, uMax = 0, vMin = 1, vMax = 0;
    std::vector<bool> used(a.vertexCount, false);
    for (uint32_t v = 0; v < a.vertexCount; ++v)
    {
        uMin = std::fmin(uMin, a.u(v)), uMax = std::fmax(uMax, a.u(v));
        vMin = std::fmin(vMin, a.w(v)), vMax = std::fmax(vMax, a.w(v));
    }
    EXPECT_FLOAT_EQ(uMin, 0);
    EXPECT_FLOAT_EQ(uMax, 1);
    EXPECT_FLOAT_EQ(vMin, 0);
    EXPECT_FLOAT_EQ(vMax, 1);
    for (uint32_t d = 0; d + 3 <= a.elementCount; d += 3)
    {
        float lo = 2, hi = -1;
        for (int k = 0; k < 3; ++k)
        {
            used[a.elements[d + k]] = true;
            lo = std::fmin(lo, a.u(a.elements[d + k])), hi = std::fmax(hi, a.u(a.elements[d + k]));
        }
        // Triangles touching a pole (|y| above 0.999) are left out of the span check.
        bool atPole = std::fabs(a.position(a.elements[d]).y) > 0.999f ||
                      std::fabs(a.position(a.elements[d + 1]).y) > 0.999f ||
                      std::fabs(a.position(a.elements[d + 2]).y) > 0.999f;
        if (!atPole)
        {
            // A span of half the texture or more would mean the triangle's u values run across the
            // seam.
            EXPECT_LT(hi - lo, 0.5f) << "triangle " << d / 3 << " wraps round the texture";
        }
    }
    // Every vertex, including seam copies, must be referenced by some triangle.
    for (uint32_t v = 0; v < a.vertexCount; ++v)
        EXPECT_TRUE(used[v]) << "vertex " << v << " is left unused";
}

TEST_F(MeshUtility, TheSeamDuplicatesTheVertexOnTheFarSideButNotAtAPole)
{
    // Around the middle (0, 0, 0): vertex 0 lies behind the seam (x < 0, z < 0), vertex 1 in front
    // of it (z > 0), vertex 2 on the top pole, vertex 3 on the bottom one.
    TestMesh mesh({-1, 0, -0.1f, -1, 0, 0.1f, 0, 1, 0, 0, -1, 0, 1, 0, 0}, {0, 1, 2, 3, 0, 2, 0, 1, 4});
    ZelMeshUtility_insertSeam(mesh);
    Arrays a(mesh);
    // The first triangle's edge 0-1 crosses the seam: 0 gets a copy (5); its edges to the pole are
    // left. The second triangle has only edges to a pole. The third crosses with two edges, 0-1 and
    // 4-0: vertex 0 is copied for each (6, then 7), and the later copy takes the slot.
    ASSERT_EQ(a.elementCount, 9u);
    EXPECT_EQ(std::vector<uint32_t>(a.elements, a.elements + 9), (std::vector<uint32_t>{5, 1, 2, 3, 0, 2, 7, 1, 4}));
    ASSERT_EQ(a.vertexCount, 8u);
    // All copies keep vertex 0's position. Copy 6 stays in the buffer even though no element
    // refers to it after 7 replaced it.
    for (uint32_t copy : {5u, 6u, 7u})
        expectPoint(a.position(copy), ZelPoint3d{-1, 0, -0.1f});

    ZelLogCapture log;
    // Index 3 is past the three vertices: the call logs the triangle and the count and adds no
    // vertex.
    TestMesh outside({0, 0, 0, 1, 0, 0, 0, 1, 0}, {0, 1, 3});
    ZelMeshUtility_insertSeam(outside);
    EXPECT_TRUE(log.contains("Triangle indices are referencing out of bounds vertices. (0, 1, 3)  Vertex Count: 3"));
    EXPECT_EQ(Arrays(outside).vertexCount, 3u);
}

TEST_F(MeshUtility, UnusedVerticesGoAndElementsAreRenumbered)
{
    TestMesh mesh({0, 0, 0, 1, 1, 1, 2, 2, 2, 3, 3, 3, 4, 4, 4}, {0, 2, 3, 5});
    ZelMeshUtility_removeUnusedVertices(mesh);
    Arrays a(mesh);
    // Vertex 1 is gone; vertex 4, past the highest used one, stays; the entry 5 points past the
    // vertices and is dropped.
    ASSERT_EQ(a.vertexCount, 4u);
    // Old vertices 0, 2 and 3 become 0, 1 and 2, keeping their order.
    EXPECT_EQ(std::vector<uint32_t>(a.elements, a.elements + a.elementCount), (std::vector<uint32_t>{0, 1, 2}));
    expectPoint(a.position(1), ZelPoint3d{2, 2, 2});
    expectPoint(a.position(3), ZelPoint3d{4, 4, 4});

    ZelPoint3d lo, hi;
    // Bounds cover every vertex in the buffer, including vertex 4, which no element uses, so hi is
    // (4,4,4); a null mesh gives false.
    ASSERT_TRUE(ZelMeshUtility_bounds(mesh, &lo, &hi));
    expectPoint(lo, ZelPoint3d{0, 0, 0});
    expectPoint(hi, ZelPoint3d{4, 4, 4});
    EXPECT_FALSE(ZelMeshUtility_bounds(nullptr, &lo, &hi));
}
