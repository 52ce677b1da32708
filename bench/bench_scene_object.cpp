// Scene objects: the union of two 2,000-triangle spheres, and flattening a 10,000-node tree.
//
// Union: the whole scene-object operation (models gathered in parallel, the partition trees,
// the result uploaded as a mesh), the partition-tree work alone on ready models, and as the bare
// baseline a plain concatenation of the two models' triangles (what any union must at least read
// and write).
//
// Flatten: the whole operation (walk, gather, upload of the merged mesh), the gathering alone
// (walks and world-space arrays, no GL), and as the bare baseline a plain loop over the same
// arrays: the same 10,000 world matrices multiplied out and the same vertices transformed into
// preallocated arrays, without a tree.
#include <benchmark/benchmark.h>

#include <vector>

#include "bench/ZelBenchGl.h"
#include "framework/gl/ZelGlContext.h"
#include "tests/support/ZelSceneTestSupport.h"
#include "type/ZelSceneObject.h"
#include "type/ZelSceneObjectInternal.h"
#include "type/ZelSolidGeometry.h"
#include "type/list/ZelList_ZelSceneObject.h"

namespace {

using ZelBench::haveContext;

// Two spheres of 32 × 32 quads, 2,048 triangles each, overlapping by half a radius.
struct Spheres
{
    // Holds the two sphere objects. It is retained once in the constructor and released once in
    // the destructor, so the list lives exactly as long as the fixture.
    ZelList_ZelSceneObject list;
    // Solid models of the two spheres, taken once here so the partition-tree and concatenation
    // benchmarks time only their own work.
    ZelSolidGeometry::Model a, b;
    Spheres()
    {
        // Both spheres come from the same 32 × 32 mesh. The second is translated by (0.5, 0.3,
        // 0.2), so the union has intersecting surfaces to split.
        list = listOf({ZelSceneObject_makeMesh(makeSphereMesh(32, 32), nullptr, translation(0, 0, 0)),
                       ZelSceneObject_makeMesh(makeSphereMesh(32, 32), nullptr, translation(0.5f, 0.3f, 0.2f))});
        ZelList_ZelSceneObject_retain(list);
        // Positions 1 and 2 read the list's only two elements, so indexing here starts at 1.
        a = ZelSceneObject_getSolidModel(ZelListGetValue_ZelSceneObject(list, 1));
        b = ZelSceneObject_getSolidModel(ZelListGetValue_ZelSceneObject(list, 2));
    }
    ~Spheres() { ZelList_ZelSceneObject_release(list); }
};

// Passed as is to the scene-object union and converted to an epsilon for the bare unite, so both
// union benchmarks use the same tolerance.
constexpr float quality = 0.6f;

// Times the full operation. Each iteration retains and releases its own result, so results don't
// pile up across iterations.
void BM_Union_SceneObjects(benchmark::State &state)
{
    if (!haveContext())
        return state.SkipWithError("no OpenGL context");
    Spheres spheres;
    for (auto _ : state)
    {
        ZelSceneObject result = ZelSceneObject_union(spheres.list, quality);
        // Retaining before the release gives the result one owner that the release then drops,
        // freeing the union within the same iteration.
        ZelSceneObject_retain(result);
        benchmark::DoNotOptimize(result);
        ZelSceneObject_release(result);
    }
    // Index count over three is the triangle count. The counter adds both inputs' triangles, for
    // comparison with "triangles out" of the partition-tree benchmark.
    state.counters["triangles in"] = double(spheres.a.indices.size() + spheres.b.indices.size()) / 3;
}
BENCHMARK(BM_Union_SceneObjects)->Unit(benchmark::kMillisecond);

void BM_Union_PartitionTrees(benchmark::State &state)
{
    if (!haveContext())
        return state.SkipWithError("no OpenGL context");
    Spheres spheres;
    // Kept outside the loop so the counter reports the last iteration's output size.
    size_t triangles = 0;
    // Converted once before timing, so the conversion cost is not part of the measurement.
    float epsilon = ZelSolidGeometry::convertQualityToEpsilon(quality);
    for (auto _ : state)
    {
        ZelSolidGeometry::Model result = ZelSolidGeometry::unite(spheres.a, spheres.b, epsilon);
        triangles = result.indices.size() / 3;
        benchmark::DoNotOptimize(result);
    }
    state.counters["triangles out"] = double(triangles);
}
BENCHMARK(BM_Union_PartitionTrees)->Unit(benchmark::kMillisecond);

// Lower bound for any union: read every triangle of both models and write it out, with no
// splitting or classification.
void BM_Union_BarePlainConcatenation(benchmark::State &state)
{
    if (!haveContext())
        return state.SkipWithError("no OpenGL context");
    Spheres spheres;
    for (auto _ : state)
    {
        ZelSolidGeometry::Model result;
        // One output vertex per input index, because every index gets its own copy of its vertex.
        // Reserving once keeps reallocation out of the timing.
        result.vertices.reserve(spheres.a.indices.size() + spheres.b.indices.size());
        result.indices.reserve(result.vertices.capacity());
        for (const ZelSolidGeometry::Model *m : {&spheres.a, &spheres.b})
            for (int32_t index : m->indices)
            {
                // The new index is the vertex count before the push. Output index k therefore
                // always names output vertex k; for example, the third index written becomes 2.
                result.indices.push_back(int32_t(result.vertices.size()));
                result.vertices.push_back(m->vertices[size_t(index)]);
            }
        benchmark::DoNotOptimize(result);
    }
}
BENCHMARK(BM_Union_BarePlainConcatenation)->Unit(benchmark::kMillisecond);

// A root of 100 groups of 100 cubes: 10,101 nodes, 10,000 meshes of 24 vertices and 36 elements.
constexpr int groups = 100, perGroup = 100;

// A three-level tree whose transforms the bare loop below rebuilds value for value. Changing the
// Euler triples here without changing them there makes the two flatten baselines measure different
// work.
struct Tree
{
    ZelSceneObject root;
    Tree()
    {
        ZelList_ZelSceneObject children = ZelListCreate_ZelSceneObject();
        for (int g = 0; g < groups; ++g)
        {
            ZelList_ZelSceneObject cubes = ZelListCreate_ZelSceneObject();
            // Cube c gets the triples (c, 0, 0), (0, 0.01·c, 0) and (1, 1, 1). They do not depend
            // on the group, so only 100 distinct cube matrices exist.
            for (int c = 0; c < perGroup; ++c)
                ZelListAppendValue_ZelSceneObject(
                    cubes, ZelSceneObject_makeCube1(ZelTransform_makeEuler(ZelPoint3d{float(c), 0, 0},
                                                                           ZelPoint3d{0, 0.01f * float(c), 0},
                                                                           ZelPoint3d{1, 1, 1}),
                                                    nullptr));
            // Group g gets the triples (0, g, 0), (0.01·g, 0, 0) and (1, 1, 1) and owns its 100
            // cubes.
            ZelListAppendValue_ZelSceneObject(
                children, ZelSceneObject_makeGroup(cubes, ZelTransform_makeEuler(ZelPoint3d{0, float(g), 0},
                                                                                 ZelPoint3d{0.01f * float(g), 0, 0},
                                                                                 ZelPoint3d{1, 1, 1})));
        }
        // The root's transform is the identity, which lets the bare loop leave it out of each
        // world matrix without changing any result.
        root = ZelSceneObject_makeGroup(children, ZelTransform_makeIdentity());
        // Released in the destructor. Children are reached only through this root.
        ZelSceneObject_retain(root);
    }
    ~Tree() { ZelSceneObject_release(root); }
};

void BM_Flatten_SceneObject(benchmark::State &state)
{
    if (!haveContext())
        return state.SkipWithError("no OpenGL context");
    Tree tree;
    for (auto _ : state)
    {
        // As in the union benchmark, the flattened object is retained and released in the same
        // iteration, so each result is freed before the next.
        ZelSceneObject flat = ZelSceneObject_flatten(tree.root);
        ZelSceneObject_retain(flat);
        benchmark::DoNotOptimize(flat);
        ZelSceneObject_release(flat);
    }
}
BENCHMARK(BM_Flatten_SceneObject)->Unit(benchmark::kMillisecond);

void BM_Flatten_GatherOnly(benchmark::State &state)
{
    if (!haveContext())
        return state.SkipWithError("no OpenGL context");
    Tree tree;
    for (auto _ : state)
    {
        // A fresh geometry per iteration, so gather always starts from empty arrays rather than
        // appending to the last run's.
        ZelSceneObjectTree::FlatGeometry geometry;
        benchmark::DoNotOptimize(ZelSceneObjectTree::gather(tree.root, geometry));
        // Hands the gathered positions to the optimizer as well, so the array writes cannot be
        // dropped.
        benchmark::DoNotOptimize(geometry.parts[0].positions);
    }
}
BENCHMARK(BM_Flatten_GatherOnly)->Unit(benchmark::kMillisecond);

void BM_Flatten_BarePlainLoop(benchmark::State &state)
{
    if (!haveContext())
        return state.SkipWithError("no OpenGL context");
    // The same arrays: the cube's, and each node's own matrix, laid out flat beforehand.
    uint32_t vertexCount = 0, elementCount = 0;
    float *positions, *normals, *coordinates;
    uint32_t *elements;
    // Fills the cube's vertex and element arrays. The null argument skips an output the loop does
    // not need.
    ZelMesh_getCPUBuffers(ZelMesh_makeCube(), &vertexCount, &positions, &normals, &coordinates, nullptr, &elementCount,
                          &elements);
    // Sixteen floats per 4 × 4 matrix: 100 group matrices and 100 cube matrices, computed before
    // timing.
    std::vector<float> groupMatrices(groups * 16), cubeMatrices(perGroup * 16);
    for (int g = 0; g < groups; ++g)
        ZelTransform_getMatrix(ZelTransform_makeEuler(ZelPoint3d{0, float(g), 0}, ZelPoint3d{0.01f * float(g), 0, 0},
                                                      ZelPoint3d{1, 1, 1}),
                               &groupMatrices[size_t(g) * 16]);
    for (int c = 0; c < perGroup; ++c)
        ZelTransform_getMatrix(ZelTransform_makeEuler(ZelPoint3d{float(c), 0, 0}, ZelPoint3d{0, 0.01f * float(c), 0},
                                                      ZelPoint3d{1, 1, 1}),
                               &cubeMatrices[size_t(c) * 16]);
    // 100 × 100 = 10,000 cube instances, one per leaf of the tree.
    size_t meshes = size_t(groups) * perGroup;
    for (auto _ : state)
    {
        // Sized up front from the cube's counts: with 24 vertices that is 10,000 × 24 × 3 =
        // 720,000 floats for positions. Allocated inside the loop, so allocation is timed as in
        // the gather.
        std::vector<float> outPositions(meshes * vertexCount * 3), outNormals(meshes * vertexCount * 3),
            outCoordinates(meshes * vertexCount * 2);
        std::vector<uint32_t> outElements(meshes * elementCount);
        // Index of the current cube's first output vertex; it also offsets that cube's elements.
        uint32_t base = 0;
        size_t e = 0;
        for (int g = 0; g < groups; ++g)
            for (int c = 0; c < perGroup; ++c)
            {
                float m[16];
                // World matrix of cube c in group g, made from its own matrix and its group's. The
                // identity root is omitted.
                ZelSceneObjectTree::multiply(&cubeMatrices[size_t(c) * 16], &groupMatrices[size_t(g) * 16], m);
                for (uint32_t v = 0; v < vertexCount; ++v)
                {
                    const float *s = positions + v * 3, *n = normals + v * 3;
                    float *p = &outPositions[(size_t(base) + v) * 3], *q = &outNormals[(size_t(base) + v) * 3];
                    // Column-major layout: the translation sits in m[12], m[13] and m[14], and
                    // positions take it as w = 1.
                    p[0] = m[0] * s[0] + m[4] * s[1] + m[8] * s[2] + m[12];
                    p[1] = m[1] * s[0] + m[5] * s[1] + m[9] * s[2] + m[13];
                    p[2] = m[2] * s[0] + m[6] * s[1] + m[10] * s[2] + m[14];
                    // Normals go through the same upper 3 × 3 with no translation, as w = 0.
                    q[0] = m[0] * n[0] + m[4] * n[1] + m[8] * n[2];
                    q[1] = m[1] * n[0] + m[5] * n[1] + m[9] * n[2];
                    q[2] = m[2] * n[0] + m[6] * n[1] + m[10] * n[2];
                    // Texture coordinates pass through unchanged.
                    outCoordinates[(size_t(base) + v) * 2] = coordinates[v * 2];
                    outCoordinates[(size_t(base) + v) * 2 + 1] = coordinates[v * 2 + 1];
                }
                for (uint32_t i = 0; i < elementCount; ++i)
                    outElements[e++] = base + elements[i];
                base += vertexCount;
            }
        benchmark::DoNotOptimize(outPositions.data());
        benchmark::DoNotOptimize(outElements.data());
    }
}
BENCHMARK(BM_Flatten_BarePlainLoop)->Unit(benchmark::kMillisecond);

}  // namespace
