// Solid operations on scene objects: each object's tree merged into a world-space triangle model,
// the models combined with partition trees, the result made into a mesh object.
#include <vector>

#include "floor/ZelModule.h"
#include "framework/gl/ZelGlContext.h"
#include "platform/dispatch/ZelDispatch.h"
#include "type/ZelSceneObjectInternal.h"
#include "type/ZelSolidGeometry.h"

using ZelSolidGeometry::Model;

// Converts scene-object trees to solid models and back, and runs union, intersection and
// subtraction on them. A tree becomes a model through `gather`, which merges its meshes into
// world-space triangles. A model becomes a new mesh object with an identity transform. `fold`
// builds every model first, in parallel unless the caller is inside a GL perform block, and then
// combines them from left to right. `subtract` builds its first model on a global queue while the
// calling thread builds the second.
ZelSolidGeometry::Model ZelSceneObject_getSolidModel(ZelSceneObject object)
{
    Model model;
    ZelSceneObjectTree::FlatGeometry geometry;
    // A null object, or a tree that `gather` rejects (no primitives, or counts past 32 bits),
    // gives the empty model.
    if (!object || !ZelSceneObjectTree::gather(object, geometry))
        return model;
    const auto &triangles = geometry.parts[ZelSceneObjectTree::FlatGeometry::triangles];
    // Only trees made purely of triangles become models: any line or point primitive also gives
    // the empty model, even alongside triangles.
    if (!triangles.primitiveCount || geometry.parts[ZelSceneObjectTree::FlatGeometry::lines].primitiveCount ||
        geometry.parts[ZelSceneObjectTree::FlatGeometry::points].primitiveCount)
        return model;
    model.vertices.resize(triangles.vertexCount);
    for (uint64_t i = 0; i < triangles.vertexCount; ++i)
    {
        const float *p = triangles.positions + i * 3, *n = triangles.normals + i * 3;
        ZelSolidGeometry::Vertex &v = model.vertices[i];
        v.position = {p[0], p[1], p[2]};
        v.normal = {n[0], n[1], n[2]};
        // The two coordinates go into x and y, and z is 0. When no mesh in the tree had
        // coordinates, `textureCoordinate` keeps its default.
        if (geometry.hasTextureCoordinates)
            v.textureCoordinate = {triangles.textureCoordinates[i * 2], triangles.textureCoordinates[i * 2 + 1], 0};
    }
    // `gather` has already made every triangle individual, so there are three indices per
    // primitive; for example, 4 triangles give 12 indices.
    model.indices.assign(triangles.elements, triangles.elements + triangles.primitiveCount * 3);
    return model;
}

ZelSceneObject ZelSceneObject_makeFromSolidModel(const ZelSolidGeometry::Model &model)
{
    // Counts are narrowed to 32 bits because the mesh buffers take 32-bit sizes.
    uint32_t vertexCount = uint32_t(model.vertices.size()), elementCount = uint32_t(model.indices.size());
    float *positions, *normals, *textureCoordinates;
    uint32_t *elements;
    ZelMesh_allocateCPUBuffers(vertexCount, &positions, &normals, &textureCoordinates, nullptr, elementCount,
                               &elements);
    for (uint32_t i = 0; i < vertexCount; ++i)
    {
        const ZelSolidGeometry::Vertex &v = model.vertices[i];
        float *p = positions + uint64_t(i) * 3, *n = normals + uint64_t(i) * 3, *t = textureCoordinates + uint64_t(i) * 2;
        p[0] = v.position.x, p[1] = v.position.y, p[2] = v.position.z;
        n[0] = v.normal.x, n[1] = v.normal.y, n[2] = v.normal.z;
        t[0] = v.textureCoordinate.x, t[1] = v.textureCoordinate.y;
    }
    for (uint32_t i = 0; i < elementCount; ++i)
        elements[i] = uint32_t(model.indices[i]);
    // The buffers are passed to the mesh and are not freed here.
    ZelMesh mesh = ZelMesh_makeFromCPUBuffers(vertexCount, positions, normals, textureCoordinates, nullptr,
                                              elementCount, elements, ZelMesh_IndividualTriangles);
    // Identity transform, because the model's positions are already in world space.
    return ZelSceneObject_makeMesh(mesh, nullptr, ZelTransform_makeIdentity());
}

namespace {

/// The models of the list's objects, built in parallel on a concurrent queue of the call's own.
/// A caller inside a GL perform block builds them itself: the blocks may need the GL context (to
/// read a mesh back), which that caller holds while it waits for them.
std::vector<Model> buildModels(ZelList_ZelSceneObject objects, const char *queueLabel)
{
    uint64_t n = ZelListGetCount_ZelSceneObject(objects);
    std::vector<Model> models(n);
    if (ZelGlContext_isPerforming())
    {
        for (uint64_t i = 0; i < n; ++i)
            models[i] = ZelSceneObject_getSolidModel(ZelListGetValue_ZelSceneObject(objects, i + 1));
        return models;
    }
    // Each call makes its own queue, labelled by the operation.
    zel_dispatch_queue_t queue = zel_dispatch_queue_create(queueLabel, ZEL_DISPATCH_QUEUE_CONCURRENT);
    for (uint64_t i = 0; i < n; ++i)
    {
        ZelSceneObject object = ZelListGetValue_ZelSceneObject(objects, i + 1);
        // The vector is sized before any block runs, so each slot pointer stays valid, and every
        // block writes only its own slot.
        Model *slot = &models[i];
        zel_dispatch_async(queue, [object, slot] { *slot = ZelSceneObject_getSolidModel(object); });
    }
    // The empty barrier block, run synchronously, returns only after every block submitted before
    // it has finished, so all slots are filled.
    zel_dispatch_barrier_sync(queue, [] {});
    zel_dispatch_release(queue);
    return models;
}

// Folds the list with `operation`. No objects gives null, and one object is returned itself, with
// no model built. Three objects A, B, C give (A op B) op C.
ZelSceneObject fold(ZelList_ZelSceneObject objects, float quality, const char *queueLabel,
                    Model (*operation)(const Model &, const Model &, float))
{
    uint64_t n = ZelListGetCount_ZelSceneObject(objects);
    if (n == 0)
        return nullptr;
    if (n == 1)
        return ZelListGetValue_ZelSceneObject(objects, 1);
    // The quality is converted once and the same epsilon is used at every step.
    float epsilon = ZelSolidGeometry::convertQualityToEpsilon(quality);
    std::vector<Model> models = buildModels(objects, queueLabel);
    // The first model is moved out because its slot is not read again.
    Model result = std::move(models[0]);
    for (uint64_t j = 1; j < n; ++j)
        result = operation(result, models[j], epsilon);
    return ZelSceneObject_makeFromSolidModel(result);
}

}  // namespace

ZelSceneObject ZelSceneObject_union(ZelList_ZelSceneObject objects, float quality)
{
    return fold(objects, quality, "org.zel.sceneobject.union", ZelSolidGeometry::unite);
}

ZelSceneObject ZelSceneObject_intersect(ZelList_ZelSceneObject objects, float quality)
{
    return fold(objects, quality, "org.zel.sceneobject.intersect", ZelSolidGeometry::intersect);
}

// Unlike `fold`, this takes no shortcuts: a null `a` or `b` becomes the empty model before
// subtracting.
ZelSceneObject ZelSceneObject_subtract(ZelSceneObject a, ZelSceneObject b, float quality)
{
    float epsilon = ZelSolidGeometry::convertQualityToEpsilon(quality);
    Model modelA, modelB;
    // The same rule as in `buildModels`: inside a GL perform block both models are built on this
    // thread.
    if (ZelGlContext_isPerforming())
    {
        modelA = ZelSceneObject_getSolidModel(a);
        modelB = ZelSceneObject_getSolidModel(b);
    }
    else
    {
        zel_dispatch_semaphore_t done = zel_dispatch_semaphore_create(0);
        // `modelA` is captured by reference. The semaphore wait below keeps this frame, and so
        // `modelA`, in place until the block has written it.
        zel_dispatch_async(zel_dispatch_get_global_queue(ZEL_DISPATCH_QUEUE_PRIORITY_DEFAULT, 0), [&modelA, a, done] {
            modelA = ZelSceneObject_getSolidModel(a);
            zel_dispatch_semaphore_signal(done);
        });
        // Meanwhile the calling thread builds the second model.
        modelB = ZelSceneObject_getSolidModel(b);
        zel_dispatch_semaphore_wait(done, ZEL_DISPATCH_TIME_FOREVER);
        zel_dispatch_release(done);
    }
    return ZelSceneObject_makeFromSolidModel(ZelSolidGeometry::subtract(modelA, modelB, epsilon));
}
