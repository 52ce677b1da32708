/*
 * Tests the solid-geometry operations on scene objects: module metadata, the quality-to-tolerance
 * mapping, splitting faces by a plane, building faces from indexed models, and union, intersection
 * and subtraction over cubes, grouped cubes, spheres, degenerate models, line meshes and meshes
 * that exist only on the GPU. Small helpers build translated cubes and spheres, keep a retained
 * list alive for a test's scope and compare points within a tolerance. Results are judged by
 * measured volume, surface area and bounds, not by exact vertex layout. The fixture tests run
 * under GlTest, and the last two also exercise reading GPU buffers back from several threads and
 * from inside a GL perform block.
 */
#include <json-c/json.h>

#include <cmath>
#include <string>
#include <thread>
#include <vector>

#include "ZelSceneTestSupport.h"
#include "floor/heap/ZelHeap.h"
#include "tests/framework/gl/GlTest.h"
#include "type/ZelSceneObject.h"
#include "type/ZelSolidGeometry.h"
#include "type/list/ZelList_ZelSceneObject.h"

using namespace ZelSolidGeometry;
using SolidGeometry = GlTest;

namespace {

// Passed to every operation below; the quality test shows 0.6 maps to a tolerance of 0.001.
constexpr float quality = 0.6f;

/// Holds a list of objects for the test.
class HeldList
{
public:
    // Retains on construction and releases on destruction, so the list stays valid for the whole
    // test scope; the conversion operator lets a HeldList be passed wherever a list is expected.
    explicit HeldList(ZelList_ZelSceneObject list) : list(list) { ZelList_ZelSceneObject_retain(list); }
    ~HeldList() { ZelList_ZelSceneObject_release(list); }
    operator ZelList_ZelSceneObject() const { return list; }

private:
    ZelList_ZelSceneObject list;
};

// A cube of edge 1 centred on the offset, with no shader of its own; the bounds checks below rely
// on its size of 1 and centre at the offset.
ZelSceneObject cubeAt(float x, float y = 0, float z = 0)
{
    return ZelSceneObject_makeCube1(translation(x, y, z), nullptr);
}

// A sphere mesh moved along x only; the union bounds of 3 by 2 by 2 for centres 0 and 1 show its
// radius is 1.
ZelSceneObject sphereAt(float x, int segments = 32, int rings = 16)
{
    return ZelSceneObject_makeMesh(makeSphereMesh(segments, rings), nullptr, translation(x, 0, 0));
}

ZelBox boundsOf(ZelSceneObject object)
{
    return ZelSceneObject_bounds(object);
}

void expectPoint(ZelPoint3d actual, ZelPoint3d expected, float tolerance = 1e-4f)
{
    EXPECT_NEAR(actual.x, expected.x, tolerance);
    EXPECT_NEAR(actual.y, expected.y, tolerance);
    EXPECT_NEAR(actual.z, expected.z, tolerance);
}

/// Whether a point lies inside the box shrunk by a margin.
bool strictlyInside(ZelPoint3d p, ZelPoint3d lo, ZelPoint3d hi, float margin = 1e-3f)
{
    // The margin keeps triangles on the box's own faces from counting; e.g. in the overlap union
    // spanning x −0.5 to 1, an inner face at x 0.5 has its centroid strictly inside and fails the
    // test.
    return p.x > lo.x + margin && p.x < hi.x - margin && p.y > lo.y + margin && p.y < hi.y - margin &&
           p.z > lo.z + margin && p.z < hi.z - margin;
}

// Only positions matter to these splits; the normal is fixed at +z and the third vector left
// default.
Vertex vertexAt(float x, float y, float z)
{
    return Vertex{Vector{x, y, z}, Vector{0, 0, 1}, Vector{}};
}

}  // namespace

// Each module exposes its details as a JSON string, parsed by the test below.
extern "C" const char *const csgjs__moduleDetails;
extern "C" const char *const ZelSceneObject__moduleDetails;

TEST(SolidGeometryModule, IsCsgjsAndTheSceneObjectsFirstDependency)
{
    json_object *library = json_tokener_parse(csgjs__moduleDetails);
    ASSERT_NE(library, nullptr);
    EXPECT_STREQ(json_object_get_string(json_object_object_get(library, "title")), "CSGJS");
    json_object_put(library);

    json_object *sceneObject = json_tokener_parse(ZelSceneObject__moduleDetails);
    ASSERT_NE(sceneObject, nullptr);
    // The dependency array is borrowed from the parsed object, so it must be read before that
    // object is put.
    json_object *dependencies = json_object_object_get(sceneObject, "dependencies");
    ASSERT_GT(json_object_array_length(dependencies), 0u);
    EXPECT_STREQ(json_object_get_string(json_object_array_get_idx(dependencies, 0)), "csgjs");
    json_object_put(sceneObject);
}

TEST(SolidGeometryQuality, MapsToAToleranceBetweenOneAndTenThousandth)
{
    struct Case
    {
        float quality, epsilon;
    };
    // Qualities above 1 clamp to 1e-5, and zero, negative and NaN qualities all give 1; every case
    // fits 10 to the power of −5·quality clamped to that range, e.g. 0.6 gives 0.001. The
    // tolerance is relative to each expected value.
    for (Case c : {Case{1, 0.00001f}, Case{0, 1}, Case{2, 0.00001f}, Case{-1, 1}, Case{NAN, 1}, Case{0.6f, 0.001f}})
        EXPECT_NEAR(convertQualityToEpsilon(c.quality), c.epsilon, c.epsilon * 1e-5) << c.quality;
}

TEST(SolidGeometryFaces, SplittingSortsByPlaneAndCutsWhatStraddlesIt)
{
    Plane ground = Plane::through(Vector{0, 0, 0}, Vector{1, 0, 0}, Vector{0, 1, 0});  // z = 0, facing +z
    ASSERT_TRUE(ground.isValid());
    std::vector<Face> coplanarFront, coplanarBack, front, back;
    // Clears all four outputs first so each size check counts only that one split; 0.001 is the
    // plane tolerance.
    auto split = [&](std::vector<Vertex> vertices) {
        coplanarFront.clear(), coplanarBack.clear(), front.clear(), back.clear();
        splitFace(ground, Face(std::move(vertices)), coplanarFront, coplanarBack, front, back, 0.001f);
    };

    // In the plane within the tolerance: sorted by the way it faces.
    split({vertexAt(0, 0, 0.0005f), vertexAt(1, 0, 0), vertexAt(0, 1, -0.0005f)});
    // The ±0.0005 offsets fall within the 0.001 tolerance, and the counter-clockwise winding seen
    // from +z gives a normal matching the plane's, hence front.
    EXPECT_EQ(coplanarFront.size(), 1u);
    // Same plane but reversed winding, so its normal points to −z and it sorts to the back.
    split({vertexAt(0, 0, 0), vertexAt(0, 1, 0), vertexAt(1, 0, 0)});
    EXPECT_EQ(coplanarBack.size(), 1u);
    // One corner on the plane and two above it: nothing is behind, so the whole face goes front.
    split({vertexAt(0, 0, 1), vertexAt(1, 0, 2), vertexAt(0, 1, 0)});
    EXPECT_EQ(front.size(), 1u) << "touching the plane is not crossing it";

    // Front, back and on the plane: two triangles sharing the vertex on the plane and a new one.
    split({vertexAt(0, 0, 1), vertexAt(0, 0, -1), vertexAt(1, 0, 0)});
    ASSERT_EQ(front.size(), 1u);
    ASSERT_EQ(back.size(), 1u);
    ASSERT_EQ(front[0].vertices.size(), 3u);
    ASSERT_EQ(back[0].vertices.size(), 3u);
    auto has = [](const Face &face, Vector p) {
        for (const Vertex &v : face.vertices)
            if (length(v.position - p) < 1e-6f)
                return true;
        return false;
    };
    for (const Face *piece : {&front[0], &back[0]})
    {
        EXPECT_TRUE(has(*piece, Vector{1, 0, 0}));
        EXPECT_TRUE(has(*piece, Vector{0, 0, 0})) << "the cut through the edge from z 1 to z -1";
        EXPECT_NEAR(dot(piece->plane.normal, Vector{0, 1, 0}), -1, 1e-6f) << "pieces keep the face's plane";
    }
}

TEST(SolidGeometryFaces, TrianglesWithoutAreaOrOutsideTheVerticesAreLeftOut)
{
    Model model;
    model.vertices = {vertexAt(0, 0, 0), vertexAt(1, 0, 0), vertexAt(2, 0, 0), vertexAt(0, 1, 0)};
    // Five full triangles: (0,1,2) collinear, (0,0,1) with a repeated corner, (0,1,3) valid,
    // (0,1,9) past the four vertices, (0,−1,3) negative; the trailing pair forms no triangle.
    model.indices = {0, 1, 2, 0, 0, 1, 0, 1, 3, 0, 1, 9, 0, -1, 3, 1, 2};
    std::vector<Face> faces = facesFromModel(model);
    ASSERT_EQ(faces.size(), 1u) << "collinear and repeated corners have no plane";
    EXPECT_TRUE(faces[0].plane.isValid());
    EXPECT_FALSE(Plane::through(Vector{0, 0, 0}, Vector{1, 1, 1}, Vector{2, 2, 2}).isValid());
    EXPECT_FALSE(Plane().isValid());
}

TEST_F(SolidGeometry, ListsOfNoneOrOneNeedNoWork)
{
    // An empty list, and likewise a null one, yields null rather than an empty mesh.
    HeldList none(ZelListCreate_ZelSceneObject());
    EXPECT_EQ(ZelSceneObject_union(none, quality), nullptr);
    EXPECT_EQ(ZelSceneObject_intersect(nullptr, quality), nullptr);
    ZelShader shader = ZelShader_make("own");
    ZelSceneObject cube = ZelSceneObject_makeCube1(translation(3, 0, 0), shader);
    HeldList one(listOf({cube}));
    // A one-element list returns that very object, untouched: it keeps its shader and translation
    // instead of being rebuilt as a mesh.
    EXPECT_EQ(ZelSceneObject_union(one, quality), cube);
    EXPECT_EQ(ZelSceneObject_getShader(cube), shader);
    EXPECT_TRUE(ZelPoint3d_areEqual(ZelSceneObject_getTranslation(cube), ZelPoint3d{3, 0, 0}));
}

TEST_F(SolidGeometry, DisjointCubes)
{
    // The second cube spans x 2.5 to 3.5 and y 0.5 to 1.5, so it never touches the first.
    HeldList cubes(listOf({cubeAt(0), cubeAt(3, 1, 0)}));
    HeldObject both(ZelSceneObject_union(cubes, quality));
    EXPECT_EQ(ZelSceneObject_getType(both), ZelSceneObjectSubType_Mesh);
    EXPECT_EQ(ZelSceneObject_getShader(both), ZelShader_makeDefaultShader());
    // Translations are baked into the result's vertices, leaving an identity transform; the union
    // spans x −0.5 to 3.5 and y −0.5 to 1.5, giving size 4 by 2 by 1, area 12 and volume 2.
    EXPECT_TRUE(ZelTransform_isIdentity(ZelSceneObject_getTransform(both)));
    EXPECT_NEAR(surfaceArea(ZelSceneObject_getMesh(both)), 12, 1e-4);
    EXPECT_NEAR(enclosedVolume(ZelSceneObject_getMesh(both)), 2, 1e-4);
    expectPoint(boundsOf(both).size, ZelPoint3d{4, 2, 1});

    HeldObject common(ZelSceneObject_intersect(cubes, quality));
    EXPECT_EQ(ZelSceneObject_getType(common), ZelSceneObjectSubType_Mesh);
    EXPECT_EQ(ZelSceneObject_getVertexCount(common), 0u);

    // List positions are 1 and 2 for the two cubes; subtracting a disjoint cube leaves the first
    // whole, area 6.
    HeldObject difference(ZelSceneObject_subtract(ZelListGetValue_ZelSceneObject(cubes, 1),
                                                  ZelListGetValue_ZelSceneObject(cubes, 2), quality));
    EXPECT_NEAR(surfaceArea(ZelSceneObject_getMesh(difference)), 6, 1e-4);
    expectPoint(boundsOf(difference).center, ZelPoint3d{0, 0, 0});
    expectPoint(boundsOf(difference).size, ZelPoint3d{1, 1, 1});
}

TEST_F(SolidGeometry, OverlappingCubesMeetWithoutInnerFaces)
{
    // The cube's transform lives in a parent group: flattening applies it.
    HeldList cubes(listOf({cubeAt(0), groupOf({cubeAt(0)}, translation(0.5f, 0, 0))}));
    // Union and intersection share one signature, so both run through the same checks.
    struct Case
    {
        const char *what;
        ZelSceneObject (*operation)(ZelList_ZelSceneObject, float);
        float volume;
        ZelPoint3d center, size;
    };
    // Union covers x −0.5 to 1, width 1.5 and centre 0.25; intersection covers x 0 to 0.5, width
    // 0.5, same centre.
    const Case cases[] = {
        {"union", ZelSceneObject_union, 1.5f, {0.25f, 0, 0}, {1.5f, 1, 1}},
        {"intersection", ZelSceneObject_intersect, 0.5f, {0.25f, 0, 0}, {0.5f, 1, 1}},
    };
    for (const Case &c : cases)
    {
        SCOPED_TRACE(c.what);
        HeldObject result(c.operation(cubes, quality));
        ZelMesh mesh = ZelSceneObject_getMesh(result);
        EXPECT_NEAR(enclosedVolume(mesh), c.volume, 1e-4);
        ZelBox box = boundsOf(result);
        expectPoint(box.center, c.center);
        expectPoint(box.size, c.size);
        for (const Triangle &t : trianglesOf(mesh))
        {
            ZelPoint3d centroid{(t.p[0].x + t.p[1].x + t.p[2].x) / 3, (t.p[0].y + t.p[1].y + t.p[2].y) / 3,
                                (t.p[0].z + t.p[1].z + t.p[2].z) / 3};
            ZelPoint3d half = ZelPoint3d_multiply(box.size, 0.5f);
            // hi is centre plus half, written as centre minus half times −1.
            ZelPoint3d lo = ZelPoint3d_subtract(box.center, half), hi = ZelPoint3d_subtract(box.center, ZelPoint3d_multiply(half, -1));
            EXPECT_FALSE(strictlyInside(centroid, lo, hi))
                << "a triangle inside the solid at " << centroid.x << ", " << centroid.y << ", " << centroid.z;
        }
    }
    // The first cube minus the shifted one leaves x −0.5 to 0: volume 0.5, centre −0.25.
    HeldObject rest(ZelSceneObject_subtract(ZelListGetValue_ZelSceneObject(cubes, 1),
                                            ZelListGetValue_ZelSceneObject(cubes, 2), quality));
    EXPECT_NEAR(enclosedVolume(ZelSceneObject_getMesh(rest)), 0.5, 1e-4);
    expectPoint(boundsOf(rest).center, ZelPoint3d{-0.25f, 0, 0});
}

TEST_F(SolidGeometry, AZeroAreaTriangleFirstInAModelLetsNothingThrough)
{
    // A cube whose element list begins with a triangle of three collinear corners: its plane
    // would be not-a-number, and a tree rooted on it would keep every face of the other solid.
    uint32_t vertexCount = 0, elementCount = 0;
    float *cubePositions;
    uint32_t *cubeElements;
    ZelMesh_getCPUBuffers(ZelMesh_makeCube(), &vertexCount, &cubePositions, nullptr, nullptr, nullptr, &elementCount,
                          &cubeElements);
    float *positions;
    uint32_t *elements;
    ZelMesh_allocateCPUBuffers(vertexCount + 1, &positions, nullptr, nullptr, nullptr, elementCount + 3, &elements);
    // Three floats per position, and the new vertex goes after all the cube's.
    std::copy(cubePositions, cubePositions + vertexCount * 3, positions);
    positions[vertexCount * 3] = 0, positions[vertexCount * 3 + 1] = -0.5f, positions[vertexCount * 3 + 2] = 0.5f;
    elements[0] = 0, elements[1] = vertexCount, elements[2] = 1;  // three points on the cube's front bottom edge
    // The cube's elements follow the sliver so the degenerate triangle is the first one read.
    std::copy(cubeElements, cubeElements + elementCount, elements + 3);
    ZelMesh withSliver = ZelMesh_makeFromCPUBuffers(vertexCount + 1, positions, nullptr, nullptr, nullptr,
                                                    elementCount + 3, elements, ZelMesh_IndividualTriangles);
    HeldList cubes(listOf({ZelSceneObject_makeMesh(withSliver, nullptr, ZelTransform_makeIdentity()), cubeAt(0.5f)}));
    HeldObject both(ZelSceneObject_union(cubes, quality));
    EXPECT_NEAR(enclosedVolume(ZelSceneObject_getMesh(both)), 1.5, 1e-4);
    // The union is a 1.5 by 1 by 1 box, area 2·(1.5 + 1.5 + 1) = 8; any face kept inside would add
    // to it.
    EXPECT_NEAR(surfaceArea(ZelSceneObject_getMesh(both)), 8, 1e-4) << "no face of either cube inside the other";
}

TEST_F(SolidGeometry, SphereVolumesMatchTheAnalyticOnes)
{
    // Two unit spheres whose centres are 1 apart: the union is two balls less the lens they share,
    // whose volume is π (4r + d)(2r − d)² / 12.
    HeldList spheres(listOf({sphereAt(0), sphereAt(1)}));
    ZelMesh sphere = makeSphereMesh(32, 16);
    ZelMesh_retain(sphere);
    double ball = enclosedVolume(sphere);
    ZelMesh_release(sphere);
    // With r 1 and d 1 the lens is π·5·1/12; the union is two ideal balls of 4π/3 less it.
    double lens = M_PI * 5 / 12, unionVolume = 2 * 4 * M_PI / 3 - lens;
    HeldObject both(ZelSceneObject_union(spheres, quality));
    HeldObject common(ZelSceneObject_intersect(spheres, quality));
    double measuredUnion = enclosedVolume(ZelSceneObject_getMesh(both));
    double measuredCommon = enclosedVolume(ZelSceneObject_getMesh(common));
    // Faceted spheres hold a little less than round ones.
    EXPECT_NEAR(measuredUnion, unionVolume, unionVolume * 0.03);
    EXPECT_NEAR(measuredCommon, lens, lens * 0.05);
    // And the two results are consistent to the facet: A ∪ B + A ∩ B = A + B.
    EXPECT_NEAR(measuredUnion + measuredCommon, 2 * ball, 2 * ball * 0.001);
    expectPoint(boundsOf(both).size, ZelPoint3d{3, 2, 2}, 0.01f);
}

TEST_F(SolidGeometry, TreesOfLinesOrMixedPrimitivesCountAsEmpty)
{
    float *positions;
    ZelMesh_allocateCPUBuffers(2, &positions, nullptr, nullptr, nullptr, 0, nullptr);
    positions[0] = positions[1] = positions[2] = 0, positions[3] = positions[4] = positions[5] = 1;
    ZelMesh line = ZelMesh_makeFromCPUBuffers(2, positions, nullptr, nullptr, nullptr, 0, nullptr, ZelMesh_LineStrip);
    // Retained here and released at the end, bracketing its use by both scene objects.
    ZelMesh_retain(line);
    HeldObject lines(ZelSceneObject_makeMesh(line, nullptr, ZelTransform_makeIdentity()));
    HeldObject mixed(groupOf({cubeAt(0), ZelSceneObject_makeMesh(line, nullptr, ZelTransform_makeIdentity())}));
    EXPECT_TRUE(ZelSceneObject_getSolidModel(lines).indices.empty());
    EXPECT_TRUE(ZelSceneObject_getSolidModel(mixed).indices.empty());
    EXPECT_TRUE(ZelSceneObject_getSolidModel(nullptr).indices.empty());
    HeldObject cube(cubeAt(0));
    // Twelve triangles of three indices each.
    EXPECT_EQ(ZelSceneObject_getSolidModel(cube).indices.size(), 36u);
    // So a minus the mixed tree is all of a.
    HeldObject rest(ZelSceneObject_subtract(cube, mixed, quality));
    EXPECT_NEAR(enclosedVolume(ZelSceneObject_getMesh(rest)), 1, 1e-4);
    ZelMesh_release(line);
}

TEST_F(SolidGeometry, ObjectsSharingAMeshThatLivesOnlyOnTheGpuAreReadBackOnce)
{
    // A shallow copy holds only GL buffers: the parallel model building reads it back, and every
    // block must find the same arrays.
    ZelMesh gpuOnly = ZelMesh_copyShallow(ZelMesh_makeCube());
    ZelMesh_retain(gpuOnly);
    // Four cubes 0.5 apart span x −0.5 to 2, so the union holds 2.5.
    HeldList cubes(listOf({ZelSceneObject_makeMesh(gpuOnly, nullptr, translation(0, 0, 0)),
                           ZelSceneObject_makeMesh(gpuOnly, nullptr, translation(0.5f, 0, 0)),
                           ZelSceneObject_makeMesh(gpuOnly, nullptr, translation(1, 0, 0)),
                           ZelSceneObject_makeMesh(gpuOnly, nullptr, translation(1.5f, 0, 0))}));
    HeldObject all(ZelSceneObject_union(cubes, quality));
    EXPECT_NEAR(enclosedVolume(ZelSceneObject_getMesh(all)), 2.5, 1e-4);

    ZelMesh another = ZelMesh_copyShallow(ZelMesh_makeCube());
    ZelMesh_retain(another);
    // Sized before any thread starts, so each reader writes only its own slot and the vector never
    // reallocates.
    std::vector<float *> seen(8, nullptr);
    std::vector<std::thread> readers;
    for (size_t i = 0; i < seen.size(); ++i)
        readers.emplace_back([&seen, another, i] {
            ZelMesh_getCPUBuffers(another, nullptr, &seen[i], nullptr, nullptr, nullptr, nullptr, nullptr);
        });
    for (std::thread &reader : readers)
        reader.join();
    for (float *positions : seen)
        EXPECT_EQ(positions, seen[0]);
    ASSERT_NE(seen[0], nullptr);
    // Checks the readback holds real data, not just a shared pointer: the first coordinate matches
    // a corner of the unit cube.
    EXPECT_EQ(seen[0][0], -0.5f);
    ZelMesh_release(another);
    ZelMesh_release(gpuOnly);
}

TEST_F(SolidGeometry, CallersInsideAGlPerformBlockBuildTheModelsThemselves)
{
    // Blocks on other threads would wait for the GL context that this caller holds while it waits
    // for them.
    ZelMesh gpuOnly = ZelMesh_copyShallow(ZelMesh_makeCube());
    ZelMesh_retain(gpuOnly);
    HeldList cubes(listOf({ZelSceneObject_makeMesh(gpuOnly, nullptr, translation(0, 0, 0)),
                           ZelSceneObject_makeMesh(gpuOnly, nullptr, translation(0.5f, 0, 0))}));
    ZelSceneObject both = nullptr, rest = nullptr;
    // The results are stored inside the block and only held and measured after it returns.
    ZelGlContext_perform([&](ZelGlContext) {
        both = ZelSceneObject_union(cubes, quality);
        rest = ZelSceneObject_subtract(ZelListGetValue_ZelSceneObject(cubes, 1), ZelListGetValue_ZelSceneObject(cubes, 2),
                                       quality);
    });
    HeldObject heldBoth(both), heldRest(rest);
    EXPECT_NEAR(enclosedVolume(ZelSceneObject_getMesh(both)), 1.5, 1e-4);
    // Same overlap as before: union 1.5 and remainder 0.5.
    EXPECT_NEAR(enclosedVolume(ZelSceneObject_getMesh(rest)), 0.5, 1e-4);
    ZelMesh_release(gpuOnly);
}
