/*
 * Implements scene-object records: makers for each kind, kind-guarded setters and getters, deep
 * copying of child lists, and freeing. Every maker starts from makeRecord, which zero-fills the
 * record, gives it the identity transform and registers ZelSceneObject_free as its destructor.
 * Held references change through replaceHeld, so the new value is retained before the old one is
 * released. The kind's members sit from childObjects to the record's end, so releaseKindMembers
 * can release and zero them in one step, both when the kind changes and when the object is freed.
 * Copy and free walk trees with explicit stacks rather than recursion.
 */
#include "type/ZelSceneObject.h"

#include <atomic>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "floor/ZelModule.h"
#include "type/ZelSceneObjectInternal.h"
#include "type/ZelShaderShaders.h"

// Declares the module with its JSON description and the modules it depends on.
ZEL_MODULE(ZelSceneObject,
           "{\"title\":\"Scene Object\",\"description\":\"A 3D Object: visible (mesh), or virtual (group, light, "
           "camera).\",\"keywords\":[],\"version\":\"1.0.0\",\"dependencies\":[\"csgjs\","
           "\"ZelBlendMode\",\"ZelBoolean\",\"ZelCubemap\",\"ZelFont\",\"ZelMesh\",\"ZelMeshUtility\",\"ZelPoint3d\","
           "\"ZelShader\",\"ZelText\",\"ZelTransform\",\"ZelList_ZelImage\",\"ZelList_ZelSceneObject\"]}")

namespace {

// The index of each text is the numeric value of its ZelSceneObjectSubType, so entries must stay
// in enum order. Both lookups below rely on this.
const char *const typeTexts[] = {"empty",
                                 "group",
                                 "mesh",
                                 "camera-perspective",
                                 "camera-stereo",
                                 "camera-orthographic",
                                 "camera-fisheye",
                                 "light-ambient",
                                 "light-point",
                                 "light-spot",
                                 "text"};
// Derived from the array, so adding a text updates the count (11 now) that bounds both lookups.
constexpr int typeCount = sizeof(typeTexts) / sizeof(typeTexts[0]);

// Starts at 0 and is only advanced atomically, so the first id handed out is 1 and no two callers
// on any threads get the same id.
std::atomic<uint64_t> lastId{0};

// calloc leaves every member NULL, 0 or false, which is the state the makers promise for members
// they do not set. Only the transform needs an explicit value. ZelRegister ties the record to
// ZelSceneObject_free as its destructor.
ZelSceneObject makeRecord(ZelSceneObjectSubType type)
{
    auto object = static_cast<ZelSceneObject>(calloc(1, sizeof(_ZelSceneObject)));
    object->type = type;
    object->transform = ZelTransform_makeIdentity();
    ZelRegister(object, ZelSceneObject_free, "so");
    return object;
}

/// Retains the new value, then releases the old one, so that setting the held value is safe.
template <class T>
void replaceHeld(T &field, T value)
{
    // Retaining first matters when value is already held. If the field holds X with one reference,
    // releasing first would drop X to zero and free it before it could be retained again.
    ZelRetain(value);
    T old = field;
    field = value;
    ZelRelease(old);
}

/// Lets go of the members of the object's kind and clears them.
void releaseKindMembers(ZelSceneObject object)
{
    // Only groups and texts hold references among the kind members, so only they release anything
    // before the block is zeroed.
    if (object->type == ZelSceneObjectSubType_Group)
        ZelRelease(object->childObjects);
    else if (object->type == ZelSceneObjectSubType_Text)
    {
        ZelRelease(object->text);
        ZelFont_release(object->textFont);
    }
    // Zeroes every byte from childObjects to the end of the record. Kind members must therefore be
    // laid out after childObjects, and name, mesh, shader and transform before it, or they would
    // be wiped too.
    memset(&object->childObjects, 0, sizeof(_ZelSceneObject) - offsetof(_ZelSceneObject, childObjects));
}

/// A value in (0, 1) stays; 1 or more, and NaN, give 1; 0 or less gives 0.
float clampSharpness(float sharpness)
{
    if (sharpness > 0 && sharpness < 1)
        return sharpness;
    // A NaN fails both comparisons: it skips the first test and is not <= 0, so it lands on 1. For
    // example, -3 gives 0 and 1.5 gives 1.
    return sharpness <= 0 ? 0 : 1;
}

ZelPoint3d degreesToRadians(ZelPoint3d degrees)
{
    // The factor is π/180. For example, 90 degrees becomes 1.5707964 radians, which matches
    // quarterTurn below.
    const float factor = 0.017453292f;
    return ZelPoint3d{degrees.x * factor, degrees.y * factor, degrees.z * factor};
}

// The quad is a unit mesh, so width and height reach it through the transform's scale, with z
// scale 1. For example, width 2 and height 1 stretch it to 2 × 1 at center.
ZelSceneObject makeQuadOn(ZelMesh quad, ZelShader shader, ZelPoint3d center, ZelPoint3d rotation, ZelReal width,
                          ZelReal height)
{
    ZelTransform transform =
        ZelTransform_makeEuler(center, degreesToRadians(rotation), ZelPoint3d{float(width), float(height), 1});
    return ZelSceneObject_makeMesh(quad, shader, transform);
}

/// The image's quad size: `size` wide (orientation 0) or high, at the image's aspect ratio.
void imageQuadSize(ZelImage image, ZelReal size, int64_t orientation, ZelReal *width, ZelReal *height)
{
    // Computed in double to keep the ratio exact. For a 200 × 100 image of size 2, orientation 0
    // gives width 2 and height 2 × 100 / 200 = 1. Any other orientation gives height 2 and width 2
    // × 200 / 100 = 4.
    double wide = double(image->pixelsWide), high = double(image->pixelsHigh);
    if (orientation == 0)
    {
        *width = size;
        *height = size * high / wide;
    }
    else
    {
        *height = size;
        *width = size * wide / high;
    }
}

/// Six faces around the unit cube, in the order front, left, right, back, top, bottom; the meshes
/// are the front/back, left/right and top/bottom ones.
ZelSceneObject makeCubeGroup(ZelTransform transform, ZelMesh frontBack, ZelMesh leftRight, ZelMesh topBottom,
                             const ZelShader shaders[6])
{
    // The values are π and π/2 in radians, because ZelTransform_makeEuler here takes radians,
    // unlike the public quad makers, which take degrees.
    const float halfTurn = 3.1415927f, quarterTurn = 1.5707964f;
    struct Face
    {
        ZelPoint3d translation, rotation;
    };
    // Each face is pushed half a unit out along its axis and turned to face outward. The front
    // needs no turn, the back a half turn about y, left and right a quarter turn either way about
    // y, and top and bottom a quarter turn about x.
    const Face faces[6] = {
        {{0, 0, 0.5f}, {0, 0, 0}},           {{-0.5f, 0, 0}, {0, -quarterTurn, 0}},
        {{0.5f, 0, 0}, {0, quarterTurn, 0}}, {{0, 0, -0.5f}, {0, halfTurn, 0}},
        {{0, 0.5f, 0}, {-quarterTurn, 0, 0}}, {{0, -0.5f, 0}, {quarterTurn, 0, 0}},
    };
    // Indexed in step with faces and shaders, so opposite faces share one mesh.
    const ZelMesh meshes[6] = {frontBack, leftRight, leftRight, frontBack, topBottom, topBottom};
    ZelList_ZelSceneObject children = ZelListCreate_ZelSceneObject();
    // Each face goes through ZelSceneObject_makeMesh, so a NULL entry in shaders gets the default
    // shader, because the mesh is never NULL here.
    for (int i = 0; i < 6; ++i)
        ZelListAppendValue_ZelSceneObject(
            children, ZelSceneObject_makeMesh(meshes[i], shaders[i],
                                              ZelTransform_makeEuler(faces[i].translation, faces[i].rotation,
                                                                     ZelPoint3d{1, 1, 1})));
    return ZelSceneObject_makeGroup(children, transform);
}

// The name is held through setName. The given transform overwrites the identity that makeRecord
// set.
ZelSceneObject makeCamera(ZelSceneObjectSubType type, ZelText name, ZelTransform transform)
{
    ZelSceneObject camera = makeRecord(type);
    ZelSceneObject_setName(camera, name);
    camera->transform = transform;
    return camera;
}

// ZelText_make builds a new text from the C string, which setName then retains.
ZelSceneObject makeLight(ZelSceneObjectSubType type, const char *name, ZelColor color, float brightness)
{
    ZelSceneObject light = makeRecord(type);
    ZelSceneObject_setName(light, ZelText_make(name));
    light->lightColor = color;
    light->lightBrightness = brightness;
    return light;
}

// Tests for NULL first, so the kind-guarded setters and getters can be handed NULL and simply do
// nothing or answer 0.
bool isCamera(ZelSceneObject object)
{
    return object && ZelSceneObjectTree::isCamera(object->type);
}

bool isLight(ZelSceneObject object)
{
    return object && ZelSceneObjectTree::isLight(object->type);
}

bool isText(ZelSceneObject object)
{
    return object && object->type == ZelSceneObjectSubType_Text;
}

/// A copy of everything but the child list.
ZelSceneObject copyWithoutChildren(ZelSceneObject object)
{
    // The copy keeps the source's id rather than taking a new one. Name, mesh and shader are
    // shared and retained through the setters.
    ZelSceneObject copy = makeRecord(object->type);
    copy->id = object->id;
    ZelSceneObject_setName(copy, object->name);
    copy->transform = object->transform;
    ZelSceneObject_setMesh(copy, object->mesh);
    ZelSceneObject_setShader(copy, object->shader);
    copy->isRealSize = object->isRealSize;
    copy->preservePhysicalSize = object->preservePhysicalSize;
    copy->blendMode = object->blendMode;
    // Only the members of the source's kind are copied. The rest stay zero from makeRecord, just
    // as they are in any object of that kind made fresh.
    if (isCamera(object))
    {
        copy->cameraFieldOfView = object->cameraFieldOfView;
        copy->cameraWidth = object->cameraWidth;
        copy->cameraDistanceMin = object->cameraDistanceMin;
        copy->cameraDistanceMax = object->cameraDistanceMax;
        copy->cameraConfocalDistance = object->cameraConfocalDistance;
        copy->cameraIntraocularDistance = object->cameraIntraocularDistance;
        copy->cameraVignetteWidth = object->cameraVignetteWidth;
        copy->cameraVignetteSharpness = object->cameraVignetteSharpness;
    }
    else if (isLight(object))
    {
        copy->lightColor = object->lightColor;
        copy->lightBrightness = object->lightBrightness;
        copy->lightRange = object->lightRange;
        copy->lightCone = object->lightCone;
        copy->lightSharpness = object->lightSharpness;
    }
    else if (isText(object))
    {
        // These setters accept the copy because makeRecord already gave it the text kind.
        ZelSceneObject_setText(copy, object->text);
        ZelSceneObject_setTextFont(copy, object->textFont);
        copy->textScaleWithScene = object->textScaleWithScene;
        copy->textWrapWidth = object->textWrapWidth;
    }
    // The child list is left NULL; ZelSceneObject_copy fills it in for groups.
    return copy;
}

}  // namespace

// Kinds and ids.

ZelSceneObjectSubType ZelSceneObject_typeFromCString(const char *text)
{
    // A linear, case-sensitive search. The matching index is the kind, so "camera-stereo" at index
    // 4 gives ZelSceneObjectSubType_StereoCamera.
    if (text)
        for (int i = 0; i < typeCount; ++i)
            if (strcmp(text, typeTexts[i]) == 0)
                return ZelSceneObjectSubType(i);
    return ZelSceneObjectSubType_Empty;
}

const char *ZelSceneObject_cStringForType(ZelSceneObjectSubType type)
{
    // Negative values and values of 11 or more fall back to "empty", as does 0 itself.
    return type > 0 && type < typeCount ? typeTexts[type] : typeTexts[0];
}

uint64_t ZelSceneObject_getNextId(void)
{
    // fetch_add answers the value before the increment, so adding 1 makes the answer the id just
    // claimed: 0 becomes 1 on the first call.
    return lastId.fetch_add(1) + 1;
}

// Makers.

ZelSceneObject ZelSceneObject_makeEmpty(void)
{
    return makeRecord(ZelSceneObjectSubType_Empty);
}

ZelSceneObject ZelSceneObject_makeGroup(ZelList_ZelSceneObject childObjects, ZelTransform transform)
{
    // The list is set only after the record has the group kind, because setChildObjects ignores
    // other kinds.
    ZelSceneObject group = makeRecord(ZelSceneObjectSubType_Group);
    ZelSceneObject_setChildObjects(group, childObjects);
    group->transform = transform;
    return group;
}

ZelSceneObject ZelSceneObject_makeMesh(ZelMesh mesh, ZelShader shader, ZelTransform transform)
{
    ZelSceneObject object = makeRecord(ZelSceneObjectSubType_Mesh);
    ZelSceneObject_setMesh(object, mesh);
    // The default shader is chosen only when there is a mesh and no shader. With no mesh, whatever
    // shader was given, including NULL, is stored as it is.
    ZelSceneObject_setShader(object, mesh && !shader ? ZelShader_makeDefaultShader() : shader);
    object->transform = transform;
    return object;
}

ZelSceneObject ZelSceneObject_makeQuad(ZelShader shader, ZelPoint3d center, ZelPoint3d rotation, ZelReal width,
                                       ZelReal height)
{
    return makeQuadOn(ZelMesh_makeQuadWithoutNormals(), shader, center, rotation, width, height);
}

ZelSceneObject ZelSceneObject_makeQuadWithNormals(ZelShader shader, ZelPoint3d center, ZelPoint3d rotation,
                                                  ZelReal width, ZelReal height)
{
    return makeQuadOn(ZelMesh_makeQuad(), shader, center, rotation, width, height);
}

ZelSceneObject ZelSceneObject_makeImage(ZelImage image, ZelPoint3d center, ZelPoint3d rotation, ZelReal size,
                                        int64_t orientation, ZelReal alpha)
{
    // Checked before imageQuadSize reads the image's pixel counts.
    if (!image)
        return nullptr;
    ZelReal width, height;
    imageQuadSize(image, size, orientation, &width, &height);
    return ZelSceneObject_makeQuad(ZelShader_makeUnlitImageShader(image, alpha), center, rotation, width, height);
}

ZelSceneObject ZelSceneObject_makeLitImage(ZelImage image, ZelPoint3d center, ZelPoint3d rotation, ZelReal size,
                                           int64_t orientation, ZelReal alpha, ZelColor highlightColor,
                                           ZelReal shininess)
{
    if (!image)
        return nullptr;
    ZelReal width, height;
    imageQuadSize(image, size, orientation, &width, &height);
    return ZelSceneObject_makeQuadWithNormals(ZelShader_makeLitImageShader(image, alpha, highlightColor, shininess),
                                              center, rotation, width, height);
}

ZelSceneObject ZelSceneObject_makeCube(ZelTransform transform, ZelShader frontShader, ZelShader leftShader,
                                       ZelShader rightShader, ZelShader backShader, ZelShader topShader,
                                       ZelShader bottomShader)
{
    const ZelShader shaders[6] = {frontShader, leftShader, rightShader, backShader, topShader, bottomShader};
    // One quad serves all three mesh slots, so all six faces share it.
    ZelMesh quad = ZelMesh_makeQuad();
    return makeCubeGroup(transform, quad, quad, quad, shaders);
}

ZelSceneObject ZelSceneObject_makeCube1(ZelTransform transform, ZelShader shader)
{
    return ZelSceneObject_makeMesh(ZelMesh_makeCube(), shader, transform);
}

ZelSceneObject ZelSceneObject_makeCube_ZelShader(ZelTransform transform, ZelShader shader)
{
    return ZelSceneObject_makeCube1(transform, shader);
}

ZelSceneObject ZelSceneObject_makeCube_ZelImage(ZelTransform transform, ZelImage image)
{
    return ZelSceneObject_makeCube1(transform, ZelShader_make_ZelImage(image));
}

ZelSceneObject ZelSceneObject_makeCube_ZelColor(ZelTransform transform, ZelColor color)
{
    return ZelSceneObject_makeCube1(transform, ZelShader_make_ZelColor(color));
}

ZelSceneObject ZelSceneObject_makeCube_ZelCubemap(ZelTransform transform, ZelCubemap cubemap)
{
    // Counts of 2 in every direction make each face a 2 × 2 plane. Each cubemap side becomes its
    // own image shader.
    return ZelSceneObject_makeCubeMulti(
        transform, 2, 2, 2, ZelShader_make_ZelImage(ZelCubemap_getFront(cubemap)),
        ZelShader_make_ZelImage(ZelCubemap_getLeft(cubemap)), ZelShader_make_ZelImage(ZelCubemap_getRight(cubemap)),
        ZelShader_make_ZelImage(ZelCubemap_getBack(cubemap)), ZelShader_make_ZelImage(ZelCubemap_getTop(cubemap)),
        ZelShader_make_ZelImage(ZelCubemap_getBottom(cubemap)));
}

ZelSceneObject ZelSceneObject_makeCubeMulti(ZelTransform transform, int64_t columns, int64_t rows, int64_t slices,
                                            ZelShader frontShader, ZelShader leftShader, ZelShader rightShader,
                                            ZelShader backShader, ZelShader topShader, ZelShader bottomShader)
{
    // Keeps each count within 2 … 512. For example, 1 becomes 2, 1000 becomes 512 and 64 stays 64.
    auto clamp = [](int64_t count) -> int64_t { return count < 2 ? 2 : count > 512 ? 512 : count; };
    columns = clamp(columns);
    rows = clamp(rows);
    slices = clamp(slices);
    const ZelShader shaders[6] = {frontShader, leftShader, rightShader, backShader, topShader, bottomShader};
    // Each face's plane spans the two cube axes it lies across. Front and back use columns × rows,
    // left and right use slices × rows, and top and bottom use columns × slices.
    return makeCubeGroup(transform, ZelMesh_makePlane(columns, rows), ZelMesh_makePlane(slices, rows),
                         ZelMesh_makePlane(columns, slices), shaders);
}

ZelSceneObject ZelSceneObject_makeText(ZelText text, ZelFont font, ZelBoolean scaleWithScene, float wrapWidth)
{
    ZelSceneObject object = makeRecord(ZelSceneObjectSubType_Text);
    ZelSceneObject_setText(object, text);
    ZelSceneObject_setTextFont(object, font);
    // Any nonzero ZelBoolean is stored as true.
    object->textScaleWithScene = scaleWithScene != 0;
    object->textWrapWidth = wrapWidth;
    return object;
}

ZelSceneObject ZelSceneObject_makePerspectiveCamera(ZelText name, ZelTransform transform, float fieldOfView,
                                                    float distanceMin, float distanceMax)
{
    ZelSceneObject camera = makeCamera(ZelSceneObjectSubType_PerspectiveCamera, name, transform);
    camera->cameraFieldOfView = fieldOfView;
    camera->cameraDistanceMin = distanceMin;
    camera->cameraDistanceMax = distanceMax;
    return camera;
}

ZelSceneObject ZelSceneObject_makeStereoCamera(ZelText name, ZelTransform transform, ZelReal fieldOfView,
                                               ZelReal distanceMin, ZelReal distanceMax, ZelReal confocalDistance,
                                               ZelReal intraocularDistance)
{
    ZelSceneObject camera = makeCamera(ZelSceneObjectSubType_StereoCamera, name, transform);
    camera->cameraFieldOfView = float(fieldOfView);
    camera->cameraDistanceMin = float(distanceMin);
    camera->cameraDistanceMax = float(distanceMax);
    camera->cameraConfocalDistance = float(confocalDistance);
    camera->cameraIntraocularDistance = float(intraocularDistance);
    return camera;
}

ZelSceneObject ZelSceneObject_makeOrthographicCamera(ZelText name, ZelTransform transform, float width,
                                                     float distanceMin, float distanceMax)
{
    ZelSceneObject camera = makeCamera(ZelSceneObjectSubType_OrthographicCamera, name, transform);
    camera->cameraWidth = width;
    camera->cameraDistanceMin = distanceMin;
    camera->cameraDistanceMax = distanceMax;
    return camera;
}

ZelSceneObject ZelSceneObject_makeFisheyeCamera(ZelText name, ZelTransform transform, ZelReal fieldOfView,
                                                float distanceMin, float distanceMax, ZelReal vignetteWidth,
                                                ZelReal vignetteSharpness)
{
    ZelSceneObject camera = makeCamera(ZelSceneObjectSubType_FisheyeCamera, name, transform);
    camera->cameraFieldOfView = float(fieldOfView);
    camera->cameraDistanceMin = distanceMin;
    camera->cameraDistanceMax = distanceMax;
    camera->cameraVignetteWidth = float(vignetteWidth);
    camera->cameraVignetteSharpness = float(vignetteSharpness);
    return camera;
}

ZelSceneObject ZelSceneObject_makeDefaultCamera(void)
{
    // Uses position (0, 0, 1) with no rotation and unit scale, a 90-degree field of view, and
    // distances from 0.1 to 10.
    return ZelSceneObject_makePerspectiveCamera(
        ZelText_make("default camera"),
        ZelTransform_makeEuler(ZelPoint3d{0, 0, 1}, ZelPoint3d{0, 0, 0}, ZelPoint3d{1, 1, 1}), 90, 0.1f, 10);
}

ZelSceneObject ZelSceneObject_makeAmbientLight(ZelColor color, float brightness)
{
    return makeLight(ZelSceneObjectSubType_AmbientLight, "Ambient Light", color, brightness);
}

ZelSceneObject ZelSceneObject_makePointLight(ZelColor color, float brightness, ZelPoint3d position, float range,
                                             float sharpness)
{
    ZelSceneObject light = makeLight(ZelSceneObjectSubType_PointLight, "Point Light", color, brightness);
    // A point light has no direction to keep, so only its position is taken into a transform with
    // zero rotation and unit scale.
    light->transform = ZelTransform_makeEuler(position, ZelPoint3d{0, 0, 0}, ZelPoint3d{1, 1, 1});
    light->lightRange = range;
    // Clamping happens only in these makers. The getters answer the stored value as it is.
    light->lightSharpness = clampSharpness(sharpness);
    return light;
}

ZelSceneObject ZelSceneObject_makeSpotlight(ZelColor color, float brightness, ZelTransform transform, float cone,
                                            float range, float sharpness)
{
    ZelSceneObject light = makeLight(ZelSceneObjectSubType_SpotLight, "Spot Light", color, brightness);
    light->transform = transform;
    light->lightCone = cone;
    light->lightRange = range;
    light->lightSharpness = clampSharpness(sharpness);
    return light;
}

// Setters.

void ZelSceneObject_setName(ZelSceneObject object, ZelText name)
{
    if (object)
        replaceHeld(object->name, name);
}

void ZelSceneObject_setMesh(ZelSceneObject object, ZelMesh mesh)
{
    if (object)
        replaceHeld(object->mesh, mesh);
}

void ZelSceneObject_setShader(ZelSceneObject object, ZelShader shader)
{
    if (object)
        replaceHeld(object->shader, shader);
}

void ZelSceneObject_setChildObjects(ZelSceneObject object, ZelList_ZelSceneObject childObjects)
{
    // Any other kind is left unchanged, and its childObjects stays zero.
    if (object && object->type == ZelSceneObjectSubType_Group)
        replaceHeld(object->childObjects, childObjects);
}

void ZelSceneObject_setTransform(ZelSceneObject object, ZelTransform transform)
{
    if (object)
        object->transform = transform;
}

void ZelSceneObject_setTranslation(ZelSceneObject object, ZelPoint3d translation)
{
    // Only the stored translation changes; rotation and scale are left as they are.
    if (object)
        object->transform.translation = translation;
}

void ZelSceneObject_setScale(ZelSceneObject object, ZelPoint3d scale)
{
    if (object)
        object->transform.scale = scale;
}

void ZelSceneObject_setType(ZelSceneObject object, ZelSceneObjectSubType type)
{
    // Setting the kind an object already has keeps its members. A real change releases them first,
    // so a group turned into a text loses its list and starts with no text or font.
    if (!object || object->type == type)
        return;
    releaseKindMembers(object);
    object->type = type;
}

void ZelSceneObject_setId(ZelSceneObject object, uint64_t id)
{
    if (object)
        object->id = id;
}

void ZelSceneObject_setRealSize(ZelSceneObject object, ZelBoolean isRealSize)
{
    // Only the lowest bit is kept, so a value of 3 stores true and a value of 2 stores false.
    if (object)
        object->isRealSize = isRealSize & 1;
}

void ZelSceneObject_setPreservePhysicalSize(ZelSceneObject object, ZelBoolean preservePhysicalSize)
{
    if (object)
        object->preservePhysicalSize = preservePhysicalSize & 1;
}

void ZelSceneObject_setText(ZelSceneObject object, ZelText text)
{
    // The type test includes the NULL test, so text setters and getters accept NULL.
    if (isText(object))
        replaceHeld(object->text, text);
}

void ZelSceneObject_setTextFont(ZelSceneObject object, ZelFont font)
{
    if (!isText(object))
        return;
    // Same retain-before-release order as replaceHeld, through the font's own retain and release.
    ZelFont_retain(font);
    ZelFont_release(object->textFont);
    object->textFont = font;
}

void ZelSceneObject_setCameraFieldOfView(ZelSceneObject object, float fieldOfView)
{
    if (isCamera(object))
        object->cameraFieldOfView = fieldOfView;
}

void ZelSceneObject_setCameraDistanceMin(ZelSceneObject object, float distanceMin)
{
    if (isCamera(object))
        object->cameraDistanceMin = distanceMin;
}

void ZelSceneObject_setCameraDistanceMax(ZelSceneObject object, float distanceMax)
{
    if (isCamera(object))
        object->cameraDistanceMax = distanceMax;
}

// Getters.

ZelSceneObjectSubType ZelSceneObject_getType(ZelSceneObject object)
{
    return object ? object->type : ZelSceneObjectSubType_Empty;
}

uint64_t ZelSceneObject_getId(ZelSceneObject object)
{
    return object ? object->id : 0;
}

ZelText ZelSceneObject_getName(ZelSceneObject object)
{
    return object ? object->name : nullptr;
}

ZelMesh ZelSceneObject_getMesh(ZelSceneObject object)
{
    return object ? object->mesh : nullptr;
}

ZelShader ZelSceneObject_getShader(ZelSceneObject object)
{
    return object ? object->shader : nullptr;
}

ZelBlendMode ZelSceneObject_getBlendMode(ZelSceneObject object)
{
    return object ? object->blendMode : ZelBlendMode_Normal;
}

bool ZelSceneObject_isRealSize(ZelSceneObject object)
{
    return object && object->isRealSize;
}

bool ZelSceneObject_shouldPreservePhysicalSize(ZelSceneObject object)
{
    return object && object->preservePhysicalSize;
}

ZelList_ZelSceneObject ZelSceneObject_getChildObjects(ZelSceneObject object)
{
    // Reads the list only for groups, matching setChildObjects.
    return object && object->type == ZelSceneObjectSubType_Group ? object->childObjects : nullptr;
}

ZelTransform ZelSceneObject_getTransform(ZelSceneObject object)
{
    return object ? object->transform : ZelTransform_makeIdentity();
}

ZelPoint3d ZelSceneObject_getTranslation(ZelSceneObject object)
{
    return object ? object->transform.translation : ZelPoint3d{0, 0, 0};
}

bool ZelSceneObject_isPopulated(ZelSceneObject object)
{
    return object && object->type != ZelSceneObjectSubType_Empty;
}

ZelText ZelSceneObject_getText(ZelSceneObject object)
{
    return isText(object) ? object->text : nullptr;
}

ZelFont ZelSceneObject_getTextFont(ZelSceneObject object)
{
    // Other kinds and NULL get a new default font rather than NULL, so callers always get a font
    // to lay text out with.
    return isText(object) ? object->textFont : ZelFont_makeDefault();
}

bool ZelSceneObject_shouldTextScaleWithScene(ZelSceneObject object)
{
    return isText(object) && object->textScaleWithScene;
}

float ZelSceneObject_getTextWrapWidth(ZelSceneObject object)
{
    return isText(object) ? object->textWrapWidth : 0;
}

// Defines one float getter per member. It answers the member when the kind test passes and 0
// otherwise, NULL objects included.
#define ZEL_SCENE_OBJECT_MEMBER_GETTER(Name, member, test) \
    float ZelSceneObject_get##Name(ZelSceneObject object) { return test(object) ? object->member : 0; }

ZEL_SCENE_OBJECT_MEMBER_GETTER(CameraFieldOfView, cameraFieldOfView, isCamera)
ZEL_SCENE_OBJECT_MEMBER_GETTER(CameraWidth, cameraWidth, isCamera)
ZEL_SCENE_OBJECT_MEMBER_GETTER(CameraDistanceMin, cameraDistanceMin, isCamera)
ZEL_SCENE_OBJECT_MEMBER_GETTER(CameraDistanceMax, cameraDistanceMax, isCamera)
ZEL_SCENE_OBJECT_MEMBER_GETTER(CameraConfocalDistance, cameraConfocalDistance, isCamera)
ZEL_SCENE_OBJECT_MEMBER_GETTER(CameraIntraocularDistance, cameraIntraocularDistance, isCamera)
ZEL_SCENE_OBJECT_MEMBER_GETTER(CameraVignetteWidth, cameraVignetteWidth, isCamera)
ZEL_SCENE_OBJECT_MEMBER_GETTER(CameraVignetteSharpness, cameraVignetteSharpness, isCamera)
ZEL_SCENE_OBJECT_MEMBER_GETTER(LightBrightness, lightBrightness, isLight)
ZEL_SCENE_OBJECT_MEMBER_GETTER(LightRange, lightRange, isLight)
ZEL_SCENE_OBJECT_MEMBER_GETTER(LightCone, lightCone, isLight)
ZEL_SCENE_OBJECT_MEMBER_GETTER(LightSharpness, lightSharpness, isLight)

ZelColor ZelSceneObject_getLightColor(ZelSceneObject object)
{
    // Other kinds and NULL get transparent black.
    return isLight(object) ? object->lightColor : ZelColor{0, 0, 0, 0};
}

// Copy and reference counting.

ZelSceneObject ZelSceneObject_copy(ZelSceneObject object)
{
    if (!object)
        return nullptr;
    // The root is copied here, so a non-group root is finished after the loop's first pass.
    ZelSceneObject root = copyWithoutChildren(object);
    // Groups whose children are still to be copied, as (source, copy) pairs; a stack rather than
    // recursion, so that deep trees do not exhaust the thread's stack.
    std::vector<std::pair<ZelSceneObject, ZelSceneObject>> groups;
    groups.emplace_back(object, root);
    while (!groups.empty())
    {
        // The order in which pairs are popped does not change the result. Each copy's list is
        // filled in source order before its children are pushed.
        auto [source, copy] = groups.back();
        groups.pop_back();
        // A group without a list yields a copy without one, not an empty list.
        if (source->type != ZelSceneObjectSubType_Group || !source->childObjects)
            continue;
        ZelList_ZelSceneObject children = ZelListCreate_ZelSceneObject();
        // The new list is attached before it is filled; setChildObjects accepts it because the
        // copy already has the group kind.
        ZelSceneObject_setChildObjects(copy, children);
        uint64_t count = ZelListGetCount_ZelSceneObject(source->childObjects);
        const ZelSceneObject *sourceChildren = ZelListGetData_ZelSceneObject(source->childObjects);
        for (uint64_t i = 0; i < count; ++i)
        {
            ZelSceneObject child = sourceChildren[i];
            // NULL entries stay NULL in the copy, in the same place, and are not pushed.
            ZelSceneObject childCopy = child ? copyWithoutChildren(child) : nullptr;
            ZelListAppendValue_ZelSceneObject(children, childCopy);
            if (child)
                groups.emplace_back(child, childCopy);
        }
    }
    return root;
}

namespace {

/// The objects waiting to be freed by the free already running on this thread, or NULL when none
/// runs.
thread_local std::vector<ZelSceneObject> *pendingFrees = nullptr;

void freeOne(ZelSceneObject object)
{
    // Name, mesh and shader are released first. releaseKindMembers then handles the group list or
    // the text and font, and the record itself goes last.
    ZelRelease(object->name);
    ZelRelease(object->mesh);
    ZelRelease(object->shader);
    releaseKindMembers(object);
    free(object);
}

}  // namespace

void ZelSceneObject_free(ZelSceneObject object)
{
    // pendingFrees records the queue of the outermost free on this thread. Any free reached while
    // freeOne runs lands on that queue instead of going deeper into the stack.
    if (!object)
        return;
    // Letting go of a group's children can free them, and their children in turn: a free met
    // while one runs is queued for it instead, so that however deep the tree, the stack is not.
    if (pendingFrees)
    {
        // The object is freed later by the outer call's loop, not here.
        pendingFrees->push_back(object);
        return;
    }
    // The queue lives on this frame. It is published before the first freeOne, so every nested
    // free sees it.
    std::vector<ZelSceneObject> pending{object};
    pendingFrees = &pending;
    // Last in, first out: if releasing R's list frees A and then B, both are queued and the loop
    // frees B before A.
    while (!pending.empty())
    {
        ZelSceneObject next = pending.back();
        pending.pop_back();
        freeOne(next);
    }
    // Cleared only after the queue is empty, so the next free on this thread starts a new outer
    // loop.
    pendingFrees = nullptr;
}

void ZelSceneObject_retain(ZelSceneObject object)
{
    ZelRetain(object);
}

void ZelSceneObject_release(ZelSceneObject object)
{
    ZelRelease(object);
}
