/*
 * Derives per-vertex data for meshes in place: averaged face normals, a bounding box, spherical
 * and box-projected texture coordinates, a seam of duplicated vertices, and compaction of
 * unreferenced vertices. Each operation reads the mesh's CPU arrays through `Arrays`, which may
 * read them back from the GL buffers, then builds its new arrays in vectors or malloc'd memory.
 * Each operation that changes the mesh hands those arrays to `ZelMesh_setCPUBuffers`, which
 * replaces the old ones and uploads anew. Spherical coordinates run `insertSeam` first on
 * individual-triangle meshes, so every vertex past the original count is a seam copy, and
 * afterwards run `removeUnusedVertices`. The cubic projections need normals, so a mesh without
 * them must go through `ZelMeshUtility_calculateNormals` first.
 */
#include "type/ZelMeshUtility.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "floor/ZelModule.h"

ZEL_MODULE(ZelMeshUtility,
           "{\"title\":\"ZelMeshUtility\",\"keywords\":[],\"version\":\"1.0.0\",\"dependencies\":["
           "\"ZelList_ZelPoint4d\",\"ZelList_ZelInteger\"]}")

namespace {

/// A mesh's CPU arrays as `ZelMesh_getCPUBuffers` lends them.
struct Arrays
{
    uint32_t vertexCount = 0, elementCount = 0;
    float *positions = nullptr, *normals = nullptr, *textureCoordinates = nullptr, *colors = nullptr;
    uint32_t *elements = nullptr;

    // The pointers stay the mesh's own, so each caller finishes reading them and builds its new
    // arrays before it calls `ZelMesh_setCPUBuffers`.
    explicit Arrays(ZelMesh mesh)
    {
        ZelMesh_getCPUBuffers(mesh, &vertexCount, &positions, &normals, &textureCoordinates, &colors, &elementCount,
                              &elements);
        if (!positions)
            vertexCount = 0;  // nothing could be read back
        if (!elements)
            elementCount = 0;
    }

    ZelPoint3d position(uint32_t i) const { return ZelPoint3d_makeFromArray(positions + uint64_t(i) * 3); }
    ZelPoint3d normal(uint32_t i) const { return ZelPoint3d_makeFromArray(normals + uint64_t(i) * 3); }
};

/// A copy of an array in the system allocator (the mesh takes it over); NULL for NULL.
template <class T>
T *duplicate(const T *array, uint64_t count)
{
    if (!array)
        return nullptr;
    // A zero count still gets one byte, so only a NULL source gives NULL.
    auto *copy = static_cast<T *>(malloc(count ? count * sizeof(T) : 1));
    if (count)
        memcpy(copy, array, count * sizeof(T));
    return copy;
}

template <class T>
T *fromVector(const std::vector<T> &values)
{
    return duplicate(values.data(), values.size());
}

ZelPoint3d middle(ZelPoint3d minimum, ZelPoint3d maximum)
{
    return ZelPoint3d{(minimum.x + maximum.x) / 2, (minimum.y + maximum.y) / 2, (minimum.z + maximum.z) / 2};
}

/// (p − minimum) / extent per axis; an axis of no extent gives 0.
ZelPoint3d relative(ZelPoint3d p, ZelPoint3d minimum, ZelPoint3d extent)
{
    auto part = [](float v, float lo, float size) { return size != 0 ? (v - lo) / size : 0.f; };
    return ZelPoint3d{part(p.x, minimum.x, extent.x), part(p.y, minimum.y, extent.y), part(p.z, minimum.z, extent.z)};
}

/// The texture coordinate of the box projection onto `plane`.
void cubicCoordinate(int plane, ZelPoint3d r, float *out)
{
    // The negative faces (3 to 5 from `ZelMeshUtility_calculateBestPlane`) fold onto the positive
    // ones, so plane 4 (normal along −y) uses the same (x, z) pair as plane 1.
    switch (plane % 3)
    {
    case 0:  // x faces
        out[0] = r.z, out[1] = r.y;
        break;
    case 1:  // y faces
        out[0] = r.x, out[1] = r.z;
        break;
    default:  // z faces
        out[0] = r.x, out[1] = r.y;
        break;
    }
}

/// The new texture coordinates: the old ones where the mesh had them, else zeros.
std::vector<float> startingCoordinates(const Arrays &a)
{
    std::vector<float> coordinates(uint64_t(a.vertexCount) * 2, 0.f);
    if (a.textureCoordinates)
        std::copy(a.textureCoordinates, a.textureCoordinates + coordinates.size(), coordinates.begin());
    return coordinates;
}

/// Hands new texture coordinates to the mesh, keeping its other arrays.
void setTextureCoordinates(ZelMesh mesh, const Arrays &a, const std::vector<float> &coordinates)
{
    // The mesh's own arrays go back unchanged, so only the texture coordinates are replaced.
    ZelMesh_setCPUBuffers(mesh, a.vertexCount, a.positions, a.normals, fromVector(coordinates), a.colors,
                          a.elementCount, a.elements);
}

/// Inserts the seam; answers whether vertices were added.
bool insertSeam(ZelMesh mesh)
{
    // Only individual triangles are handled, because each group of three elements is read as one
    // triangle and its entries are rewritten one by one.
    if (!mesh || mesh->elementAssemblyMethod != ZelMesh_IndividualTriangles)
        return false;
    Arrays a(mesh);
    if (!a.vertexCount || !a.elementCount)
        return false;
    ZelPoint3d minimum, maximum;
    ZelMeshUtility_bounds(mesh, &minimum, &maximum);
    ZelPoint3d center = middle(minimum, maximum);

    std::vector<float> positions(a.positions, a.positions + uint64_t(a.vertexCount) * 3);
    std::vector<float> normals, coordinates;
    if (a.normals)
        normals.assign(a.normals, a.normals + uint64_t(a.vertexCount) * 3);
    if (a.textureCoordinates)
        coordinates.assign(a.textureCoordinates, a.textureCoordinates + uint64_t(a.vertexCount) * 2);
    std::vector<uint32_t> elements(a.elements, a.elements + a.elementCount);

    // Appends a copy of vertex `v` (position, normal and texture coordinate where present) and
    // answers its new index; the copies always sit past the original vertex count.
    auto duplicateVertex = [&](uint32_t v) {
        uint32_t copy = uint32_t(positions.size() / 3);
        for (int c = 0; c < 3; ++c)
            positions.push_back(a.positions[uint64_t(v) * 3 + c]);
        if (a.normals)
            for (int c = 0; c < 3; ++c)
                normals.push_back(a.normals[uint64_t(v) * 3 + c]);
        if (a.textureCoordinates)
            for (int c = 0; c < 2; ++c)
                coordinates.push_back(a.textureCoordinates[uint64_t(v) * 2 + c]);
        return copy;
    };
    // Directions from the box centre decide the seam; a direction exactly up or down has no
    // defined angle around the y axis.
    const ZelPoint3d up{0, 1, 0}, down{0, -1, 0};
    for (uint32_t d = 0; d + 3 <= a.elementCount; d += 3)
    {
        const uint32_t *t = a.elements + d;
        if (t[0] >= a.vertexCount || t[1] >= a.vertexCount || t[2] >= a.vertexCount)
        {
            ZelLogHere("Triangle indices are referencing out of bounds vertices. (%u, %u, %u)  Vertex Count: %u", t[0],
                       t[1], t[2], a.vertexCount);
            continue;
        }
        for (uint32_t h = 0; h < 3; ++h)
        {
            uint32_t next = (h + 1) % 3;
            ZelPoint3d da = ZelPoint3d_normalize(ZelPoint3d_subtract(a.position(t[h]), center));
            ZelPoint3d db = ZelPoint3d_normalize(ZelPoint3d_subtract(a.position(t[next]), center));
            if (ZelPoint3d_areEqual(da, up) || ZelPoint3d_areEqual(da, down) || ZelPoint3d_areEqual(db, up) ||
                ZelPoint3d_areEqual(db, down))
                continue;  // an edge at a pole
            // An edge crosses the seam when one end lies in the x < 0, z < 0 quarter and the other
            // has z ≥ 0, since atan2(z, x) jumps from about −π to about π across the negative x
            // axis. The end in the z < 0 quarter is replaced by a copy. A vertex whose two edges
            // both cross is copied twice, and the earlier copy is left with no element.
            if (da.x < 0 && da.z < 0 && db.z >= 0)
                elements[d + h] = duplicateVertex(t[h]);
            if (db.x < 0 && db.z < 0 && da.z >= 0)
                elements[d + next] = duplicateVertex(t[next]);
        }
    }
    // `added` compares vertex counts, but the arrays are replaced even when nothing was added.
    uint32_t vertexCount = uint32_t(positions.size() / 3);
    bool added = vertexCount != a.vertexCount;
    ZelMesh_setCPUBuffers(mesh, vertexCount, fromVector(positions), a.normals ? fromVector(normals) : nullptr,
                          a.textureCoordinates ? fromVector(coordinates) : nullptr, nullptr, a.elementCount,
                          fromVector(elements));
    return added;
}

}  // namespace

// Each vertex gets the mean of the unit normals of the triangles that use it. Without elements,
// consecutive vertex triples form the triangles. The normal follows the right-hand rule on the
// order p0, p1, p2.
void ZelMeshUtility_calculateNormals(ZelMesh mesh)
{
    if (!mesh)
        return;
    if (mesh->elementAssemblyMethod != ZelMesh_IndividualTriangles)
    {
        ZelLogHere("ZelMeshUtility_calculateNormals() requires element assembly method ZelMesh_IndividualTriangles.");
        return;
    }
    Arrays a(mesh);
    if (!a.vertexCount)
        return;
    std::vector<ZelPoint3d> sums(a.vertexCount, ZelPoint3d{0, 0, 0});
    std::vector<uint32_t> counts(a.vertexCount, 0);
    uint32_t n = a.elementCount ? a.elementCount : a.vertexCount;
    for (uint32_t d = 0; d + 3 <= n; d += 3)
    {
        uint32_t t[3];
        for (int k = 0; k < 3; ++k)
            t[k] = a.elementCount ? a.elements[d + k] : d + k;
        if (t[0] >= a.vertexCount || t[1] >= a.vertexCount || t[2] >= a.vertexCount)
            continue;
        ZelPoint3d p0 = a.position(t[0]);
        ZelPoint3d edgeNormal = ZelPoint3d_crossProduct(ZelPoint3d_subtract(a.position(t[1]), p0),
                                                        ZelPoint3d_subtract(a.position(t[2]), p0));
        float length = ZelPoint3d_magnitude(edgeNormal);
        // Zero-area or non-finite triangles add nothing, which keeps a degenerate triangle from
        // putting NaN into its vertices.
        if (!(length > 0) || !std::isfinite(length))
            continue;  // no area, no normal
        ZelPoint3d unit = ZelPoint3d_multiply(edgeNormal, 1 / length);
        for (uint32_t v : t)
        {
            sums[v] = ZelPoint3d{sums[v].x + unit.x, sums[v].y + unit.y, sums[v].z + unit.z};
            ++counts[v];
        }
    }
    auto *normals = static_cast<float *>(malloc(uint64_t(a.vertexCount) * 3 * sizeof(float)));
    for (uint32_t v = 0; v < a.vertexCount; ++v)
    {
        // The mean is not normalised again: faces with normals (0, 0, 1) and (1, 0, 0) give (0.5,
        // 0, 0.5), of length about 0.707. A vertex that no valid triangle touches keeps its old
        // normal, or gets zero.
        ZelPoint3d normal = counts[v] ? ZelPoint3d_multiply(sums[v], 1.f / float(counts[v]))
                            : a.normals ? a.normal(v)
                                        : ZelPoint3d{0, 0, 0};
        ZelPoint3d_setArray(normals + uint64_t(v) * 3, normal);
    }
    ZelMesh_setCPUBuffers(mesh, a.vertexCount, a.positions, normals, a.textureCoordinates, a.colors, a.elementCount,
                          a.elements);
}

// Answers false, leaving the outputs untouched, for a NULL mesh or one with no positions.
bool ZelMeshUtility_bounds(ZelMesh mesh, ZelPoint3d *minimum, ZelPoint3d *maximum)
{
    if (!mesh)
        return false;
    Arrays a(mesh);
    if (!a.vertexCount)
        return false;
    ZelPoint3d lo = a.position(0), hi = lo;
    for (uint32_t i = 1; i < a.vertexCount; ++i)
    {
        ZelPoint3d p = a.position(i);
        lo = ZelPoint3d{std::fmin(lo.x, p.x), std::fmin(lo.y, p.y), std::fmin(lo.z, p.z)};
        hi = ZelPoint3d{std::fmax(hi.x, p.x), std::fmax(hi.y, p.y), std::fmax(hi.z, p.z)};
    }
    *minimum = lo;
    *maximum = hi;
    return true;
}

void ZelMeshUtility_insertSeam(ZelMesh mesh)
{
    insertSeam(mesh);
}

void ZelMeshUtility_calculateSphericalUVs(ZelMesh mesh)
{
    if (!mesh)
        return;
    // Taken before `insertSeam` runs, so any index at or past it is a seam copy.
    uint32_t originalCount = mesh->vertexCount;
    bool triangles = mesh->elementAssemblyMethod == ZelMesh_IndividualTriangles;
    bool seamAdded = triangles && insertSeam(mesh);
    Arrays a(mesh);
    if (!a.vertexCount)
        return;
    ZelPoint3d minimum, maximum;
    ZelMeshUtility_bounds(mesh, &minimum, &maximum);
    ZelPoint3d center = middle(minimum, maximum);
    std::vector<float> coordinates(uint64_t(a.vertexCount) * 2);
    float uMin = INFINITY, uMax = -INFINITY, vMin = INFINITY, vMax = -INFINITY;
    for (uint32_t i = 0; i < a.vertexCount; ++i)
    {
        ZelPoint3d d = ZelPoint3d_normalize(ZelPoint3d_subtract(a.position(i), center));
        // u runs 1 − (angle / 2π + 0.5): direction (1, 0, 0) gives 0.5, and (0, 0, 1) gives 0.25.
        // Near the negative x axis, u jumps from about 1 (z < 0) to about 0 (z ≥ 0).
        float u = 1 - (std::atan2(d.z, d.x) / 6.2831855f + 0.5f);
        // v is 0.5 + asin(y) / π: y = 1 gives 1, y = 0 gives 0.5 and y = −1 gives 0.
        float v = 1 - (std::asin(d.y) / -3.1415927f + 0.5f);
        // A copy's original lay on the z < 0 side with u near 1. Shifting it by one places it just
        // below its neighbours' u near 0, so the triangle does not stretch across the whole
        // texture.
        if (i >= originalCount)
            u -= 1;  // a seam copy: the same point, one turn back
        coordinates[uint64_t(i) * 2] = u;
        coordinates[uint64_t(i) * 2 + 1] = v;
        uMin = std::fmin(uMin, u), uMax = std::fmax(uMax, u);
        vMin = std::fmin(vMin, v), vMax = std::fmax(vMax, v);
    }
    // Stretched to fill 0 to 1; a mesh with no spread along one of them gets 0 there.
    auto stretch = [](float x, float lo, float hi) { return hi > lo ? (x - lo) / (hi - lo) : 0.f; };
    for (uint32_t i = 0; i < a.vertexCount; ++i)
    {
        float &u = coordinates[uint64_t(i) * 2], &v = coordinates[uint64_t(i) * 2 + 1];
        u = stretch(u, uMin, uMax);
        v = stretch(v, vMin, vMax);
    }
    setTextureCoordinates(mesh, a, coordinates);
    // The seam pass can leave copies with no element, and this call compacts them.
    if (seamAdded)
        ZelMeshUtility_removeUnusedVertices(mesh);
}

void ZelMeshUtility_removeUnusedVertices(ZelMesh mesh)
{
    if (!mesh)
        return;
    Arrays a(mesh);
    if (!a.vertexCount || !a.elementCount)
        return;
    // Entries past the vertices are dropped; `used` marks the vertices the rest refer to.
    std::vector<uint32_t> elements;
    elements.reserve(a.elementCount);
    std::vector<bool> used(a.vertexCount, false);
    // With elements {0, 2, 3} over 4 vertices, `highest` is 3 and only vertex 1 is removed.
    uint32_t highest = 0;
    for (uint32_t i = 0; i < a.elementCount; ++i)
    {
        uint32_t e = a.elements[i];
        if (e >= a.vertexCount)
            continue;
        elements.push_back(e);
        used[e] = true;
        highest = std::max(highest, e);
    }
    // Vertices above the highest used one stay; so, with no element left, do all of them.
    uint32_t lastRemovable = elements.empty() ? 0 : highest;
    // `removedBelow[v]` counts the removed vertices with index below v. In the example it is [0,
    // 0, 1, 1, 1], so elements {0, 2, 3} become {0, 1, 2} and 3 vertices are kept.
    std::vector<uint32_t> removedBelow(a.vertexCount + 1, 0);
    for (uint32_t v = 0; v < a.vertexCount; ++v)
        removedBelow[v + 1] = removedBelow[v] + (v < lastRemovable && !used[v] ? 1 : 0);
    for (uint32_t &e : elements)
        e -= removedBelow[e];
    uint32_t kept = a.vertexCount - removedBelow[a.vertexCount];

    // The extra byte keeps the size non-zero when no vertex is kept.
    auto *positions = static_cast<float *>(malloc(uint64_t(kept) * 3 * sizeof(float) + 1));
    float *normals = a.normals ? static_cast<float *>(malloc(uint64_t(kept) * 3 * sizeof(float) + 1)) : nullptr;
    float *coordinates =
        a.textureCoordinates ? static_cast<float *>(malloc(uint64_t(kept) * 2 * sizeof(float) + 1)) : nullptr;
    uint32_t w = 0;
    for (uint32_t v = 0; v < a.vertexCount; ++v)
    {
        // A step in the prefix count at v means v itself was removed.
        if (removedBelow[v + 1] != removedBelow[v])
            continue;
        memcpy(positions + uint64_t(w) * 3, a.positions + uint64_t(v) * 3, 3 * sizeof(float));
        if (normals)
            memcpy(normals + uint64_t(w) * 3, a.normals + uint64_t(v) * 3, 3 * sizeof(float));
        if (coordinates)
            memcpy(coordinates + uint64_t(w) * 2, a.textureCoordinates + uint64_t(v) * 2, 2 * sizeof(float));
        ++w;
    }
    // When every element pointed past the vertices, the mesh is left with no elements.
    ZelMesh_setCPUBuffers(mesh, kept, positions, normals, coordinates, nullptr, uint32_t(elements.size()),
                          elements.empty() ? nullptr : fromVector(elements));
}

// Answers 0, 1 or 2 for the dominant +x, +y or +z axis, and 3, 4 or 5 for the negative ones. On a
// tie between the two largest components, neither strict test holds, so z wins: (1, 1, 0) gives 2.
int ZelMeshUtility_calculateBestPlane(ZelPoint3d normal)
{
    float ax = std::fabs(normal.x), ay = std::fabs(normal.y), az = std::fabs(normal.z);
    if (ax > ay && ax > az)
        return normal.x < 0 ? 3 : 0;
    if (ay > ax && ay > az)
        return normal.y < 0 ? 4 : 1;
    return normal.z < 0 ? 5 : 2;
}

void ZelMeshUtility_calculateCubicUVs(ZelMesh mesh)
{
    if (!mesh)
        return;
    Arrays a(mesh);
    // Without normals no face can be chosen, and the mesh is left unchanged.
    if (!a.vertexCount || !a.normals)
        return;
    ZelPoint3d minimum, maximum;
    ZelMeshUtility_bounds(mesh, &minimum, &maximum);
    ZelPoint3d extent = ZelPoint3d_subtract(maximum, minimum);
    std::vector<float> coordinates(uint64_t(a.vertexCount) * 2);
    // Each vertex is projected by its own normal onto its position within the bounding box (0 to 1
    // per axis). A vertex with normal (0, −1, 0) therefore takes its relative (x, z).
    for (uint32_t v = 0; v < a.vertexCount; ++v)
        cubicCoordinate(ZelMeshUtility_calculateBestPlane(a.normal(v)), relative(a.position(v), minimum, extent),
                        coordinates.data() + uint64_t(v) * 2);
    setTextureCoordinates(mesh, a, coordinates);
}

void ZelMeshUtility_calculateCubicUVsPerTriangle(ZelMesh mesh)
{
    if (!mesh)
        return;
    Arrays a(mesh);
    if (!a.vertexCount || !a.normals || !a.elementCount)
        return;
    ZelPoint3d minimum, maximum;
    ZelMeshUtility_bounds(mesh, &minimum, &maximum);
    ZelPoint3d extent = ZelPoint3d_subtract(maximum, minimum);
    // A vertex that no triangle uses keeps its texture coordinate (or 0 without one).
    std::vector<float> coordinates = startingCoordinates(a);
    for (uint32_t d = 0; d + 3 <= a.elementCount; d += 3)
    {
        const uint32_t *t = a.elements + d;
        if (t[0] >= a.vertexCount || t[1] >= a.vertexCount || t[2] >= a.vertexCount)
            continue;
        ZelPoint3d n0 = a.normal(t[0]), n1 = a.normal(t[1]), n2 = a.normal(t[2]);
        // The mean of the three normals picks one plane for the whole triangle, so its three
        // corners share one projection.
        ZelPoint3d mean{(n0.x + n1.x + n2.x) / 3, (n0.y + n1.y + n2.y) / 3, (n0.z + n1.z + n2.z) / 3};
        int plane = ZelMeshUtility_calculateBestPlane(mean);
        // A vertex shared by several triangles ends with the coordinate from the last valid
        // triangle that uses it, since later triangles overwrite earlier ones.
        for (int k = 0; k < 3; ++k)
            cubicCoordinate(plane, relative(a.position(t[k]), minimum, extent), coordinates.data() + uint64_t(t[k]) * 2);
    }
    setTextureCoordinates(mesh, a, coordinates);
}
