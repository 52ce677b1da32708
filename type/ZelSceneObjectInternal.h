#pragma once
// The scene-object record and the walk that the scene-object modules share. Only the modules of
// type/ZelSceneObject* include this; everything else goes through type/ZelSceneObject.h.
#include <vector>

#include "type/ZelSceneObject.h"
#include "type/list/ZelList_ZelSceneObject.h"

struct _ZelSceneObject
{
    ZelSceneObjectSubType type;
    uint64_t id;
    ZelText name;  ///< held; may be NULL
    ZelTransform transform;
    ZelMesh mesh;      ///< held; may be NULL
    ZelShader shader;  ///< held; may be NULL
    bool isRealSize;
    bool preservePhysicalSize;
    ZelBlendMode blendMode;

    // The members of the object's kind: the storage is shared, and only the kind's own members
    // mean anything.
    union
    {
        struct  // group
        {
            ZelList_ZelSceneObject childObjects;  ///< held; may be NULL
        };
        struct  // the four cameras
        {
            float cameraFieldOfView;  ///< degrees
            float cameraWidth;        ///< orthographic, scene units
            float cameraDistanceMin;
            float cameraDistanceMax;
            float cameraConfocalDistance;     ///< stereo
            float cameraIntraocularDistance;  ///< stereo
            float cameraVignetteWidth;        ///< fisheye
            float cameraVignetteSharpness;    ///< fisheye
        };
        struct  // the three lights
        {
            ZelColor lightColor;
            float lightBrightness;
            float lightRange;      ///< point and spot
            float lightCone;       ///< spot, radians
            float lightSharpness;  ///< point and spot, 0 to 1
        };
        struct  // text
        {
            ZelText text;         ///< held
            ZelFont textFont;     ///< held through ZelFont_retain
            bool textScaleWithScene;
            float textWrapWidth;
        };
    };
};

namespace ZelSceneObjectTree {

inline bool isCamera(ZelSceneObjectSubType type)
{
    return type >= ZelSceneObjectSubType_PerspectiveCamera && type <= ZelSceneObjectSubType_FisheyeCamera;
}

inline bool isLight(ZelSceneObjectSubType type)
{
    return type >= ZelSceneObjectSubType_AmbientLight && type <= ZelSceneObjectSubType_SpotLight;
}

extern const float identityMatrix[16];

/// world = parent × own, on the column-major arrays (own applies first).
inline void multiply(const float *own, const float *parent, float *world)
{
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
            world[4 * i + j] = own[4 * i + 0] * parent[0 + j] + own[4 * i + 1] * parent[4 + j] +
                               own[4 * i + 2] * parent[8 + j] + own[4 * i + 3] * parent[12 + j];
}

/// The walk of `ZelSceneObject_visit`, for any callable `bool block(ZelSceneObject, const float *)`.
/// Pending child lists wait on a stack; each points into its list's storage.
template <class Block>
void visit(ZelSceneObject root, Block &&block)
{
    if (!root)
        return;
    struct Level
    {
        uint64_t count;
        const ZelSceneObject *objects;
        float parentMatrix[16];
    };
    std::vector<Level> pending;
    pending.push_back(Level{1, &root, {}});
    std::copy(identityMatrix, identityMatrix + 16, pending.back().parentMatrix);
    float own[16], world[16];
    while (!pending.empty())
    {
        Level level = pending.back();
        pending.pop_back();
        for (uint64_t i = 0; i < level.count; ++i)
        {
            ZelSceneObject object = level.objects[i];
            if (!object)
                continue;
            ZelTransform_getMatrix(object->transform, own);
            multiply(own, level.parentMatrix, world);
            if (!block(object, static_cast<const float *>(world)))
                return;
            if (object->type == ZelSceneObjectSubType_Group)
            {
                uint64_t count = ZelListGetCount_ZelSceneObject(object->childObjects);
                if (count)
                {
                    pending.push_back(Level{count, ZelListGetData_ZelSceneObject(object->childObjects), {}});
                    std::copy(world, world + 16, pending.back().parentMatrix);
                }
            }
        }
    }
}

/// The walk of `ZelSceneObject_apply`: the object, then each child in list order, depth first,
/// on a stack of its own rather than the thread's.
template <class Block>
void apply(ZelSceneObject object, Block &&block)
{
    if (!object)
        return;
    struct Frame
    {
        ZelSceneObject group;
        uint64_t next;  ///< 1-based index of the next child
        float matrix[16];
    };
    std::vector<Frame> frames;
    float own[16];
    auto enter = [&](ZelSceneObject o, const float *parent) {
        Frame frame{o, 1, {}};
        ZelTransform_getMatrix(o->transform, own);
        multiply(own, parent, frame.matrix);
        block(o, static_cast<const float *>(frame.matrix));
        if (o->type == ZelSceneObjectSubType_Group && ZelListGetCount_ZelSceneObject(o->childObjects))
            frames.push_back(frame);
    };
    enter(object, identityMatrix);
    while (!frames.empty())
    {
        Frame &top = frames.back();
        if (top.next > ZelListGetCount_ZelSceneObject(top.group->childObjects))
        {
            frames.pop_back();
            continue;
        }
        ZelSceneObject child = ZelListGetValue_ZelSceneObject(top.group->childObjects, top.next++);
        float parent[16];
        std::copy(top.matrix, top.matrix + 16, parent);
        if (child)
            enter(child, parent);
    }
}

/// The merged geometry of a tree, one part per primitive kind, in the CPU arrays that a mesh takes
/// over. Arrays still held when it goes are freed.
struct FlatGeometry
{
    struct Part
    {
        uint64_t vertexCount = 0;
        uint64_t primitiveCount = 0;
        float *positions = nullptr;
        float *normals = nullptr;
        float *textureCoordinates = nullptr;
        uint32_t *elements = nullptr;  ///< primitiveCount × 3, 2 or 1 indices
    };
    enum
    {
        triangles,
        lines,
        points
    };
    Part parts[3];
    bool hasTextureCoordinates = false;
    int32_t faceCulling = ZelMesh_FaceCulling_BackFaces;
    ZelReal lineSize = 0, pointSize = 0;

    FlatGeometry() = default;
    FlatGeometry(const FlatGeometry &) = delete;
    FlatGeometry &operator=(const FlatGeometry &) = delete;
    ~FlatGeometry();
};

/// Gathers the tree's geometry in world space; false (and nothing gathered) when the tree has no
/// complete primitive or more vertices or elements than a mesh can hold.
bool gather(ZelSceneObject object, FlatGeometry &geometry);

}  // namespace ZelSceneObjectTree
