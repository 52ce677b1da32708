#pragma once
// Helpers for the scene-object, solid-geometry and mesh-utility tests and benchmarks: holding
// objects, building small trees, a sphere mesh, and measures of triangle meshes.
#include <cmath>
#include <cstdlib>
#include <initializer_list>
#include <vector>

#include "type/ZelMesh.h"
#include "type/ZelSceneObject.h"
#include "type/list/ZelList_ZelSceneObject.h"

/// Holds one reference on a scene object for its lifetime.
class HeldObject
{
public:
    explicit HeldObject(ZelSceneObject object = nullptr) : object(object) { ZelSceneObject_retain(object); }
    HeldObject(const HeldObject &) = delete;
    HeldObject &operator=(const HeldObject &) = delete;
    ~HeldObject() { ZelSceneObject_release(object); }
    operator ZelSceneObject() const { return object; }
    ZelSceneObject get() const { return object; }

private:
    ZelSceneObject object;
};

inline ZelTransform translation(float x, float y, float z)
{
    return ZelTransform_makeEuler(ZelPoint3d{x, y, z}, ZelPoint3d{0, 0, 0}, ZelPoint3d{1, 1, 1});
}

inline ZelSceneObject named(ZelSceneObject object, const char *name)
{
    ZelSceneObject_setName(object, ZelText_make(name));
    return object;
}

/// A group of the children (NULL entries kept).
inline ZelSceneObject groupOf(std::initializer_list<ZelSceneObject> children,
                              ZelTransform transform = ZelTransform_makeIdentity())
{
    ZelList_ZelSceneObject list = ZelListCreate_ZelSceneObject();
    for (ZelSceneObject child : children)
        ZelListAppendValue_ZelSceneObject(list, child);
    return ZelSceneObject_makeGroup(list, transform);
}

/// A new list of the objects (not retained).
inline ZelList_ZelSceneObject listOf(std::initializer_list<ZelSceneObject> objects)
{
    ZelList_ZelSceneObject list = ZelListCreate_ZelSceneObject();
    for (ZelSceneObject object : objects)
        ZelListAppendValue_ZelSceneObject(list, object);
    return list;
}

/// A closed sphere of individual triangles with elements, facing outward: (rings + 1) rows of
/// (segments + 1) vertices from the top pole down (the first and last columns meet at the seam,
/// and each pole row is one point, so the pole triangles of one winding have no area).
inline ZelMesh makeSphereMesh(int segments, int rings, float radius = 1)
{
    uint32_t columns = uint32_t(segments) + 1, vertexCount = columns * (uint32_t(rings) + 1);
    uint32_t elementCount = uint32_t(segments * rings * 6);
    float *positions, *normals, *coordinates;
    uint32_t *elements;
    ZelMesh_allocateCPUBuffers(vertexCount, &positions, &normals, &coordinates, nullptr, elementCount, &elements);
    for (int r = 0; r <= rings; ++r)
        for (int s = 0; s <= segments; ++s)
        {
            double theta = M_PI * r / rings, phi = 2 * M_PI * s / segments;
            uint32_t v = uint32_t(r) * columns + uint32_t(s);
            float n[3] = {float(sin(theta) * cos(phi)), float(cos(theta)), float(sin(theta) * sin(phi))};
            for (int c = 0; c < 3; ++c)
            {
                normals[v * 3 + c] = n[c];
                positions[v * 3 + c] = n[c] * radius;
            }
            coordinates[v * 2] = float(s) / float(segments);
            coordinates[v * 2 + 1] = 1 - float(r) / float(rings);
        }
    uint32_t e = 0;
    for (uint32_t r = 0; r < uint32_t(rings); ++r)
        for (uint32_t s = 0; s < uint32_t(segments); ++s)
        {
            uint32_t a = r * columns + s, b = a + columns, c = b + 1, d = a + 1;
            for (uint32_t index : {a, d, b, d, c, b})
                elements[e++] = index;
        }
    return ZelMesh_makeFromCPUBuffers(vertexCount, positions, normals, coordinates, nullptr, elementCount, elements,
                                      ZelMesh_IndividualTriangles);
}

/// The triangles of an individual-triangles mesh as position triples.
struct Triangle
{
    ZelPoint3d p[3];
};

inline std::vector<Triangle> trianglesOf(ZelMesh mesh)
{
    std::vector<Triangle> triangles;
    uint32_t vertexCount = 0, elementCount = 0;
    float *positions = nullptr;
    uint32_t *elements = nullptr;
    ZelMesh_getCPUBuffers(mesh, &vertexCount, &positions, nullptr, nullptr, nullptr, &elementCount, &elements);
    uint32_t n = elementCount ? elementCount : vertexCount;
    for (uint32_t i = 0; i + 3 <= n; i += 3)
    {
        Triangle t;
        for (int k = 0; k < 3; ++k)
            t.p[k] = ZelPoint3d_makeFromArray(positions + uint64_t(elementCount ? elements[i + k] : i + k) * 3);
        triangles.push_back(t);
    }
    return triangles;
}

/// The volume a closed, outward-facing triangle mesh encloses (the divergence theorem).
inline double enclosedVolume(ZelMesh mesh)
{
    double volume = 0;
    for (const Triangle &t : trianglesOf(mesh))
        volume += double(ZelPoint3d_dotProduct(t.p[0], ZelPoint3d_crossProduct(t.p[1], t.p[2]))) / 6;
    return volume;
}

inline double surfaceArea(ZelMesh mesh)
{
    double area = 0;
    for (const Triangle &t : trianglesOf(mesh))
        area += double(ZelPoint3d_magnitude(
                    ZelPoint3d_crossProduct(ZelPoint3d_subtract(t.p[1], t.p[0]), ZelPoint3d_subtract(t.p[2], t.p[0])))) /
                2;
    return area;
}
