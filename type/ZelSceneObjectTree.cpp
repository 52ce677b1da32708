// Scene-object tree operations: walks, searches, lights, bounds, changes throughout a subtree,
// merging into world-space meshes, shader names, printing.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "floor/ZelModule.h"
#include "type/ZelSceneObjectInternal.h"
#include "type/list/ZelList_ZelColor.h"
#include "type/list/ZelList_ZelText.h"

ZEL_MODULE_LOG_NAME()

using namespace ZelSceneObjectTree;

// Column-major, like the world matrices walked in this file, which keep the translation at 12, 13
// and 14.
const float ZelSceneObjectTree::identityMatrix[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

// Walks.

void ZelSceneObject_visit(ZelSceneObject root, const ZelSceneObject_VisitBlock &block)
{
    // A null block does nothing.
    if (block)
        ZelSceneObjectTree::visit(root, block);
}

void ZelSceneObject_apply(ZelSceneObject object, const ZelSceneObject_VisitBlock &block)
{
    if (block)
        ZelSceneObjectTree::apply(object, block);
}

// Searches.

namespace {

/// Depth first, pre-order, keeping `ancestors` in step with the groups entered.
template <class Match>
bool search(ZelSceneObject object, Match match, ZelList_ZelSceneObject ancestors, ZelSceneObject *found)
{
    // The root is tested before it is added to `ancestors`, so a matching root leaves `ancestors`
    // unchanged.
    if (!object)
        return false;
    if (match(object))
    {
        *found = object;
        return true;
    }
    if (object->type != ZelSceneObjectSubType_Group)
        return false;
    // An explicit stack of groups replaces recursion, so deep trees do not grow the call stack.
    struct Frame
    {
        ZelSceneObject group;
        uint64_t count;  ///< read once, on entering the group
        uint64_t next;   ///< 1-based
    };
    std::vector<Frame> frames;
    auto enter = [&](ZelSceneObject group) {
        ZelListAppendValue_ZelSceneObject(ancestors, group);
        frames.push_back(Frame{group, ZelListGetCount_ZelSceneObject(group->childObjects), 1});
    };
    enter(object);
    while (!frames.empty())
    {
        Frame &top = frames.back();
        // When a group is exhausted it is dropped from both the stack and `ancestors`, so a failed
        // search leaves `ancestors` as it was.
        if (top.next > top.count)
        {
            ZelListRemoveLastValue_ZelSceneObject(ancestors);
            frames.pop_back();
            continue;
        }
        ZelSceneObject child = ZelListGetValue_ZelSceneObject(top.group->childObjects, top.next++);
        // Null children are passed over.
        if (!child)
            continue;
        // At a match, `ancestors` holds the groups from the root down to the child's parent, in
        // that order.
        if (match(child))
        {
            *found = child;
            return true;
        }
        if (child->type == ZelSceneObjectSubType_Group)
            enter(child);
    }
    return false;
}

/// A copy of the object whose transform is the world matrix's.
ZelSceneObject copyInWorld(ZelSceneObject object, const float *worldMatrix)
{
    // The world matrix replaces the copy's own transform, so the copy sits in the same place
    // without its ancestors.
    ZelSceneObject copy = ZelSceneObject_copy(object);
    copy->transform = ZelTransform_makeFromMatrix4x4(worldMatrix);
    return copy;
}

}  // namespace

bool ZelSceneObject_find(ZelSceneObject object, ZelText name, ZelList_ZelSceneObject ancestors,
                         ZelSceneObject *foundObject)
{
    return search(
        object, [name](ZelSceneObject o) { return ZelText_areEqual(o->name, name); }, ancestors, foundObject);
}

bool ZelSceneObject_findById(ZelSceneObject object, uint64_t id, ZelList_ZelSceneObject ancestors,
                             ZelSceneObject *foundObject)
{
    return search(
        object, [id](ZelSceneObject o) { return o->id == id; }, ancestors, foundObject);
}

bool ZelSceneObject_findWithType(ZelSceneObject object, ZelSceneObjectSubType type, ZelList_ZelSceneObject ancestors,
                                 ZelSceneObject *foundObject)
{
    return search(
        object, [type](ZelSceneObject o) { return o->type == type; }, ancestors, foundObject);
}

// Returns a world-space copy of the first camera reached by `visit`. With a null `name`, any
// camera qualifies.
bool ZelSceneObject_findCamera(ZelSceneObject root, ZelText name, ZelSceneObject *camera)
{
    ZelSceneObject found = nullptr;
    ZelSceneObjectTree::visit(root, [&](ZelSceneObject object, const float *worldMatrix) {
        // The name test is a substring match, so "cam" matches "main camera". Unnamed cameras fail
        // it whenever a name is given. A camera that fails makes the block return true and is
        // passed over.
        if (!isCamera(object->type) || (name && (!object->name || !strstr(object->name, name))))
            return true;
        found = copyInWorld(object, worldMatrix);
        return false;
    });
    if (!found)
        return false;
    *camera = found;
    return true;
}

void ZelSceneObject_findLights(ZelSceneObject root, ZelColor *ambientColor, float *ambientBrightness,
                               ZelList_ZelSceneObject *pointLights, ZelList_ZelSceneObject *spotLights)
{
    float brightness = 0;
    ZelList_ZelSceneObject points = ZelListCreate_ZelSceneObject();
    ZelList_ZelSceneObject spots = ZelListCreate_ZelSceneObject();
    ZelList_ZelColor ambientColors = ZelListCreate_ZelColor();
    // Retained for the walk and released once its average has been taken.
    ZelList_ZelColor_retain(ambientColors);
    ZelSceneObjectTree::visit(root, [&](ZelSceneObject object, const float *worldMatrix) {
        if (object->type == ZelSceneObjectSubType_AmbientLight)
        {
            ZelListAppendValue_ZelColor(ambientColors, object->lightColor);
            // Ambient brightnesses add up while their colors are averaged. For example, ambients
            // of brightness 0.3 and 0.2 give 0.5.
            brightness += object->lightBrightness;
        }
        else if (object->type == ZelSceneObjectSubType_PointLight)
            ZelListAppendValue_ZelSceneObject(points, copyInWorld(object, worldMatrix));
        else if (object->type == ZelSceneObjectSubType_SpotLight)
            ZelListAppendValue_ZelSceneObject(spots, copyInWorld(object, worldMatrix));
        return true;
    });

    ZelColor color;
    // The default rig is used only when the tree holds no ambient, point or spot light. A single
    // spot light is enough to suppress it.
    if (ZelListGetCount_ZelColor(ambientColors) || ZelListGetCount_ZelSceneObject(points) ||
        ZelListGetCount_ZelSceneObject(spots))
        color = ZelColor_average(ambientColors);
    else
    {
        // The default rig: a little white ambient light, a key light at the upper left and two
        // weaker fill lights.
        const ZelColor white{1, 1, 1, 1};
        color = white;
        brightness = 0.05f;
        struct Light
        {
            ZelPoint3d position;
            float brightness, sharpness;
        };
        // Each entry gives a position, a brightness and a sharpness, all in white.
        const Light rig[] = {{{-1, 1, 1}, 0.7f, 0.5f}, {{0.5f, 0, 1}, 0.2f, 0}, {{1, 0.75f, -0.5f}, 0.15f, 0}};
        for (const Light &light : rig)
            ZelListAppendValue_ZelSceneObject(
                points, ZelSceneObject_makePointLight(white, light.brightness, light.position, 5, light.sharpness));
    }
    // The point and spot lists are new on every call and are handed to the caller.
    ZelList_ZelColor_release(ambientColors);
    *ambientColor = color;
    *ambientBrightness = brightness;
    *pointLights = points;
    *spotLights = spots;
}

// Measures.

uint64_t ZelSceneObject_getVertexCount(ZelSceneObject object)
{
    // The count is the record's: reading the arrays back from the GL buffers would not change it.
    return object && object->mesh ? object->mesh->vertexCount : 0;
}

// Zero for a null object or one without a mesh.
uint64_t ZelSceneObject_getElementCount(ZelSceneObject object)
{
    return object && object->mesh ? object->mesh->elementCount : 0;
}

// Returns false when there are no vertices. Real-size and text objects get a zero-size box at the
// world matrix's translation. Other meshes get their world-space box, scaled by the shader's
// object scale.
bool ZelSceneObject_meshBounds(ZelSceneObject object, ZelBox *box, const float *worldMatrix)
{
    if (!ZelSceneObject_getVertexCount(object))
        return false;
    if (object->isRealSize || object->type == ZelSceneObjectSubType_Text)
    {
        box->center = ZelPoint3d{worldMatrix[12], worldMatrix[13], worldMatrix[14]};
        box->size = ZelPoint3d{0, 0, 0};
        return true;
    }
    *box = ZelMesh_bounds(object->mesh, worldMatrix);
    if (object->shader)
    {
        float scale = ZelShader_getObjectScale(object->shader);
        // The scale acts about the box center: a size of 2 with scale 1.5 becomes 3, and the
        // center does not move.
        box->size = ZelPoint3d{box->size.x * scale, box->size.y * scale, box->size.z * scale};
    }
    return true;
}

// The union of every mesh box in the subtree. A subtree without vertices gives the zero box.
ZelBox ZelSceneObject_bounds(ZelSceneObject object)
{
    ZelBox bounds{};
    bool haveBounds = false;
    ZelSceneObjectTree::visit(object, [&](ZelSceneObject o, const float *worldMatrix) {
        ZelBox box;
        if (ZelSceneObject_meshBounds(o, &box, worldMatrix))
        {
            // The first box is taken as it is, and later ones grow it.
            bounds = haveBounds ? ZelBox_encapsulate(bounds, box) : box;
            haveBounds = true;
        }
        return true;
    });
    return haveBounds ? bounds : ZelBox{};
}

// Takes the lowest and highest edge on each axis. For example, x from −1 to 1 and x from 2 to 4
// give center 1.5 and size 5.
ZelBox ZelBox_encapsulate(ZelBox a, ZelBox b)
{
    const float ac[3] = {a.center.x, a.center.y, a.center.z}, as[3] = {a.size.x, a.size.y, a.size.z};
    const float bc[3] = {b.center.x, b.center.y, b.center.z}, bs[3] = {b.size.x, b.size.y, b.size.z};
    float lo[3], hi[3];
    for (int i = 0; i < 3; ++i)
    {
        float aLo = ac[i] - as[i] * 0.5f, aHi = ac[i] + as[i] * 0.5f;
        float bLo = bc[i] - bs[i] * 0.5f, bHi = bc[i] + bs[i] * 0.5f;
        // A NaN edge in `a` gives way to `b`'s edge. A NaN in `b` fails the comparison and keeps
        // `a`'s, so NaN survives only when both edges are NaN.
        lo[i] = std::isnan(aLo) || bLo < aLo ? bLo : aLo;
        hi[i] = std::isnan(aHi) || bHi > aHi ? bHi : aHi;
    }
    return ZelBox_makeWithPoints(lo[0], hi[0], lo[1], hi[1], lo[2], hi[2]);
}

// The center is the midpoint and the size is the extent; reversed bounds give negative sizes.
ZelBox ZelBox_makeWithPoints(float minX, float maxX, float minY, float maxY, float minZ, float maxZ)
{
    return ZelBox{ZelPoint3d{(minX + maxX) / 2, (minY + maxY) / 2, (minZ + maxZ) / 2},
                  ZelPoint3d{maxX - minX, maxY - minY, maxZ - minZ}};
}

// Changes.

void ZelSceneObject_center(ZelSceneObject object)
{
    if (!object)
        return;
    // Subtracts the bounds' center from the translation. An empty tree has a zero center, so
    // nothing moves.
    ZelPoint3d center = ZelSceneObject_bounds(object).center;
    ZelPoint3d &t = object->transform.translation;
    t = ZelPoint3d{t.x - center.x, t.y - center.y, t.z - center.z};
}

void ZelSceneObject_normalize(ZelSceneObject object)
{
    if (!object)
        return;
    ZelPoint3d size = ZelSceneObject_bounds(object).size;
    float largest = size.x;
    // A NaN x size gives way to y, and then a NaN gives way to z.
    if (std::isnan(largest) || size.y > largest)
        largest = size.y;
    if (std::isnan(largest) || size.z > largest)
        largest = size.z;
    // Written so that not-a-number bounds change nothing either.
    if (!(std::fabs(largest) >= 0.00001f))
        return;
    // Computed in double precision. With a largest size of 4, f is 0.25.
    float f = float(1. / double(largest));
    ZelPoint3d &s = object->transform.scale, &t = object->transform.translation;
    s = ZelPoint3d{s.x * f, s.y * f, s.z * f};
    // Translation is scaled with scale, so the whole transform shrinks uniformly about the origin.
    t = ZelPoint3d{t.x * f, t.y * f, t.z * f};
}

void ZelSceneObject_transform(ZelSceneObject object, ZelTransform transform)
{
    if (object)
        object->transform = ZelTransform_composite(object->transform, transform);
}

void ZelSceneObject_translate(ZelSceneObject object, ZelPoint3d translation)
{
    if (!object)
        return;
    ZelPoint3d &t = object->transform.translation;
    t = ZelPoint3d{t.x + translation.x, t.y + translation.y, t.z + translation.z};
}

void ZelSceneObject_scale(ZelSceneObject object, ZelPoint3d scale)
{
    if (!object)
        return;
    ZelPoint3d &s = object->transform.scale;
    s = ZelPoint3d{s.x * scale.x, s.y * scale.y, s.z * scale.z};
}

void ZelSceneObject_setBlendMode(ZelSceneObject object, ZelBlendMode blendMode)
{
    // Sets the mode on every object of the subtree, including those without meshes.
    ZelSceneObjectTree::apply(object, [blendMode](ZelSceneObject o, const float *) {
        o->blendMode = blendMode;
        return true;
    });
}

void ZelSceneObject_setFaceCulling(ZelSceneObject object, int32_t faceCulling)
{
    ZelSceneObjectTree::apply(object, [faceCulling](ZelSceneObject o, const float *) {
        if (o->mesh)
        {
            // The object's mesh is replaced by a shallow copy that carries the new culling, so the
            // original mesh object keeps its own setting.
            ZelMesh copy = ZelMesh_copyShallow(o->mesh);
            ZelMesh_setFaceCulling(copy, faceCulling);
            ZelSceneObject_setMesh(o, copy);
        }
        return true;
    });
}

// Merging.

namespace {

/// The part of the merged geometry that a mesh's primitives go to; -1 for none.
int partOf(ZelMesh_ElementAssemblyMethod method)
{
    switch (method)
    {
    case ZelMesh_IndividualTriangles:
    case ZelMesh_TriangleStrip:
    case ZelMesh_TriangleFan:
        return FlatGeometry::triangles;
    case ZelMesh_IndividualLines:
    case ZelMesh_LineStrip:
        return FlatGeometry::lines;
    case ZelMesh_Points:
        return FlatGeometry::points;
    default:
        return -1;
    }
}

// Indices per primitive, indexed by part in the same order as `partOf`'s parts: triangles, lines,
// points.
constexpr uint64_t verticesPerPrimitive[3] = {3, 2, 1};

/// Appends a mesh's primitives as individual ones: `index(p)` is the vertex of drawn position p.
template <class Index>
uint32_t *appendPrimitives(ZelMesh_ElementAssemblyMethod method, uint32_t n, Index index, uint32_t base,
                           uint32_t *out)
{
    // `base` moves each index past the vertices of meshes already appended to the part.
    auto put = [&](uint32_t p) { *out++ = base + index(p); };
    switch (method)
    {
    case ZelMesh_IndividualTriangles:
        // An incomplete last triangle is dropped: 7 indices give 6.
        for (uint32_t p = 0; p < n / 3 * 3; ++p)
            put(p);
        break;
    case ZelMesh_TriangleStrip:
        // Every other triangle is turned round so that all keep the strip's winding.
        for (uint32_t i = 2; i < n; ++i)
        {
            // For 5 strip vertices: (0,1,2), (2,1,3), (2,3,4).
            if (i % 2 == 0)
                put(i - 2), put(i - 1), put(i);
            else
                put(i - 1), put(i - 2), put(i);
        }
        break;
    case ZelMesh_TriangleFan:
        // For 5 fan vertices: (0,1,2), (0,2,3), (0,3,4).
        for (uint32_t i = 2; i < n; ++i)
            put(0), put(i - 1), put(i);
        break;
    case ZelMesh_IndividualLines:
        for (uint32_t p = 0; p < n / 2 * 2; ++p)
            put(p);
        break;
    case ZelMesh_LineStrip:
        // For 4 strip vertices: (0,1), (1,2), (2,3).
        for (uint32_t i = 1; i < n; ++i)
            put(i - 1), put(i);
        break;
    case ZelMesh_Points:
        for (uint32_t p = 0; p < n; ++p)
            put(p);
        break;
    }
    return out;
}

}  // namespace

// Frees every buffer of every part. Code that hands a buffer to a mesh must null its pointer
// first, or it would be freed twice.
FlatGeometry::~FlatGeometry()
{
    for (Part &part : parts)
    {
        free(part.positions);
        free(part.normals);
        free(part.textureCoordinates);
        free(part.elements);
    }
}

bool ZelSceneObjectTree::gather(ZelSceneObject object, FlatGeometry &geometry)
{
    // Counting walk: the size of each part, and the settings its mesh takes from the tree.
    bool hasTriangleMesh = false;
    // This walk and the gathering walk below visit the same tree in the same order, so the offsets
    // they compute agree.
    ZelSceneObjectTree::visit(object, [&](ZelSceneObject o, const float *) {
        ZelMesh mesh = o->mesh;
        int part = mesh ? partOf(mesh->elementAssemblyMethod) : -1;
        if (part < 0)
            return true;
        geometry.parts[part].vertexCount += mesh->vertexCount;
        geometry.parts[part].primitiveCount += ZelMesh_getSplitPrimitiveCount(mesh);
        if (part == FlatGeometry::triangles)
        {
            // When several meshes share a part, the last one visited sets its culling or primitive
            // size.
            geometry.faceCulling = mesh->faceCulling;
            hasTriangleMesh = true;
        }
        else if (part == FlatGeometry::lines)
            geometry.lineSize = mesh->primitiveSize;
        else
            geometry.pointSize = mesh->primitiveSize;
        return true;
    });
    // A tree without triangle meshes keeps back-face culling.
    if (!hasTriangleMesh)
        geometry.faceCulling = ZelMesh_FaceCulling_BackFaces;

    bool any = false;
    for (int part = 0; part < 3; ++part)
    {
        FlatGeometry::Part &p = geometry.parts[part];
        if (!p.primitiveCount)
            continue;
        // Every count must fit the 32-bit mesh sizes. For example, 2 billion triangles need 6
        // billion indices, which is too many.
        if (p.vertexCount > UINT32_MAX || p.primitiveCount * verticesPerPrimitive[part] > UINT32_MAX)
        {
            ZelLogHere("Error: the tree has more vertices or elements than one mesh can hold.");
            return false;
        }
        any = true;
    }
    // A tree with no primitive in any part is rejected.
    if (!any)
        return false;
    for (int part = 0; part < 3; ++part)
    {
        FlatGeometry::Part &p = geometry.parts[part];
        if (p.primitiveCount)
            ZelMesh_allocateCPUBuffers(uint32_t(p.vertexCount), &p.positions, &p.normals, &p.textureCoordinates,
                                       nullptr, uint32_t(p.primitiveCount * verticesPerPrimitive[part]),
                                       &p.elements);
    }

    // Gathering walk, in the same order: vertices in world space, primitives made individual.
    uint32_t vertexCursor[3] = {0, 0, 0};
    uint32_t *elementCursor[3] = {geometry.parts[0].elements, geometry.parts[1].elements, geometry.parts[2].elements};
    ZelSceneObjectTree::visit(object, [&](ZelSceneObject o, const float *m) {
        ZelMesh mesh = o->mesh;
        int part = mesh ? partOf(mesh->elementAssemblyMethod) : -1;
        // A part with no primitives has no buffers, so its meshes are passed over.
        if (part < 0 || !geometry.parts[part].primitiveCount)
            return true;
        FlatGeometry::Part &p = geometry.parts[part];
        uint32_t vertexCount = 0, elementCount = 0;
        float *positions = nullptr, *normals = nullptr, *textureCoordinates = nullptr;
        uint32_t *elements = nullptr;
        ZelMesh_getCPUBuffers(mesh, &vertexCount, &positions, &normals, &textureCoordinates, nullptr, &elementCount,
                              &elements);
        // A single mesh with coordinates marks the whole geometry as having them.
        if (textureCoordinates)
            geometry.hasTextureCoordinates = true;
        uint32_t base = vertexCursor[part];
        for (uint32_t v = 0; v < vertexCount; ++v)
        {
            uint32_t w = base + v;
            float *position = p.positions + uint64_t(w) * 3, *normal = p.normals + uint64_t(w) * 3;
            float *coordinate = p.textureCoordinates + uint64_t(w) * 2;
            if (positions)
            {
                const float *s = positions + uint64_t(v) * 3;
                // Column-major: the position is M × (x, y, z, 1).
                position[0] = m[0] * s[0] + m[4] * s[1] + m[8] * s[2] + m[12];
                position[1] = m[1] * s[0] + m[5] * s[1] + m[9] * s[2] + m[13];
                position[2] = m[2] * s[0] + m[6] * s[1] + m[10] * s[2] + m[14];
            }
            else
                position[0] = position[1] = position[2] = 0;
            // Vertices whose mesh lacks normals or texture coordinates get zeros.
            if (normals)
            {
                const float *s = normals + uint64_t(v) * 3;
                // Normals use only the upper 3×3 and are not renormalized, so a scaled object's
                // normals come out scaled.
                normal[0] = m[0] * s[0] + m[4] * s[1] + m[8] * s[2];
                normal[1] = m[1] * s[0] + m[5] * s[1] + m[9] * s[2];
                normal[2] = m[2] * s[0] + m[6] * s[1] + m[10] * s[2];
            }
            else
                normal[0] = normal[1] = normal[2] = 0;
            coordinate[0] = textureCoordinates ? textureCoordinates[uint64_t(v) * 2] : 0;
            coordinate[1] = textureCoordinates ? textureCoordinates[uint64_t(v) * 2 + 1] : 0;
        }
        vertexCursor[part] += vertexCount;
        ZelMesh_ElementAssemblyMethod method = mesh->elementAssemblyMethod;
        // With an element array, its indices are used. With no elements counted, vertices are
        // taken in drawing order. With elements counted but no array read back, nothing is
        // appended.
        if (elementCount && elements)
            elementCursor[part] = appendPrimitives(
                method, elementCount, [elements](uint32_t q) { return elements[q]; }, base, elementCursor[part]);
        else
            elementCursor[part] = appendPrimitives(
                method, elementCount ? 0 : vertexCount, [](uint32_t q) { return q; }, base, elementCursor[part]);
        return true;
    });
    // A mesh whose element array could not be read back gave fewer indices than it counted.
    for (int part = 0; part < 3; ++part)
    {
        FlatGeometry::Part &p = geometry.parts[part];
        if (p.primitiveCount)
            std::fill(elementCursor[part], p.elements + p.primitiveCount * verticesPerPrimitive[part], 0u);
    }
    return true;
}

// Makes one mesh object for each non-empty part. A single mesh is returned on its own, and two or
// three are wrapped in a group. Returns null for a null object or a tree that `gather` rejects.
ZelSceneObject ZelSceneObject_flatten(ZelSceneObject object)
{
    FlatGeometry geometry;
    if (!object || !gather(object, geometry))
        return nullptr;
    const ZelMesh_ElementAssemblyMethod methods[3] = {ZelMesh_IndividualTriangles, ZelMesh_IndividualLines,
                                                      ZelMesh_Points};
    ZelSceneObject meshObjects[3] = {};
    int made = 0;
    for (int part = 0; part < 3; ++part)
    {
        FlatGeometry::Part &p = geometry.parts[part];
        if (!p.primitiveCount)
            continue;
        // The coordinate buffer is dropped when no source mesh had coordinates.
        if (!geometry.hasTextureCoordinates)
        {
            free(p.textureCoordinates);
            p.textureCoordinates = nullptr;
        }
        ZelMesh mesh = ZelMesh_makeFromCPUBuffers(uint32_t(p.vertexCount), p.positions, p.normals,
                                                  p.textureCoordinates, nullptr,
                                                  uint32_t(p.primitiveCount * verticesPerPrimitive[part]),
                                                  p.elements, methods[part]);
        // The buffers now belong to the mesh. Nulling them keeps the destructor from freeing them.
        p.positions = p.normals = p.textureCoordinates = nullptr;
        p.elements = nullptr;
        if (part == FlatGeometry::triangles)
            ZelMesh_setFaceCulling(mesh, geometry.faceCulling);
        else
            ZelMesh_setPrimitiveSize(mesh, part == FlatGeometry::lines ? geometry.lineSize : geometry.pointSize);
        meshObjects[made++] = ZelSceneObject_makeMesh(mesh, nullptr, ZelTransform_makeIdentity());
    }
    if (made == 1)
        return meshObjects[0];
    ZelList_ZelSceneObject children = ZelListCreate_ZelSceneObject();
    for (int i = 0; i < made; ++i)
        ZelListAppendValue_ZelSceneObject(children, meshObjects[i]);
    return ZelSceneObject_makeGroup(children, ZelTransform_makeIdentity());
}

// Each non-empty shader name appears once, in the order first reached. Duplicates are found by a
// linear scan of the names so far.
ZelList_ZelText ZelSceneObject_findShaderNames(ZelSceneObject object)
{
    if (!object)
        return nullptr;
    ZelList_ZelText names = ZelListCreate_ZelText();
    ZelSceneObjectTree::visit(object, [&](ZelSceneObject o, const float *) {
        const char *name = o->shader ? ZelShader_getName(o->shader) : nullptr;
        if (ZelText_isEmpty(name))
            return true;
        uint64_t count = ZelListGetCount_ZelText(names);
        for (uint64_t i = 1; i <= count; ++i)
            if (ZelText_areEqual(ZelListGetValue_ZelText(names, i), name))
                return true;
        ZelListAppendValue_ZelText(names, name);
        return true;
    });
    return names;
}

// Prints the tree to stderr depth first, with one tab per nesting level.
void ZelSceneObject_dump(ZelSceneObject object)
{
    // (object, nesting level) pairs still to print, the next one last.
    std::vector<std::pair<ZelSceneObject, unsigned>> pending{{object, 0}};
    while (!pending.empty())
    {
        auto [o, level] = pending.back();
        pending.pop_back();
        for (unsigned i = 0; i < level; ++i)
            fputc('\t', stderr);
        if (!o)
        {
            fputs("no object\n", stderr);
            continue;
        }
        char *transform = ZelTransform_getSummary(o->transform);
        fprintf(stderr, "%s \"%s\" (%s) ", ZelSceneObject_cStringForType(o->type), o->name ? o->name : "(no name)",
                transform);
        free(transform);
        if (o->type == ZelSceneObjectSubType_Mesh)
            fprintf(stderr, "%lu vertices, %lu elements, shader '%s' (%p)",
                    (unsigned long)ZelSceneObject_getVertexCount(o), (unsigned long)ZelSceneObject_getElementCount(o),
                    o->shader && ZelShader_getName(o->shader) ? ZelShader_getName(o->shader) : "", static_cast<void *>(o->shader));
        fputc('\n', stderr);
        if (o->type == ZelSceneObjectSubType_Group && o->childObjects)
        {
            uint64_t count = ZelListGetCount_ZelSceneObject(o->childObjects);
            const ZelSceneObject *children = ZelListGetData_ZelSceneObject(o->childObjects);
            // Children are pushed in reverse so that the first child is popped, and printed,
            // first.
            for (uint64_t i = count; i > 0; --i)
                pending.emplace_back(children[i - 1], level + 1);
        }
    }
}
