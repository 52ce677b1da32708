#pragma once
// ZelSceneObject: one node of a 3D scene tree. An object is of one kind (`ZelSceneObjectSubType`):
// empty, a group of child objects, a visible mesh drawn with a shader, one of four cameras, one of
// three lights, or a text. Every object has an id, a name, a transform relative to its parent, a
// mesh and a shader (meaningful for meshes and texts), two real-size flags and a blend mode; the
// members of its kind come on top (child list, camera, light or text members).
//
//     ZelList_ZelSceneObject children = ZelListCreate_ZelSceneObject();
//     ZelListAppendValue_ZelSceneObject(children, ZelSceneObject_makeCube1(ZelTransform_makeIdentity(), nullptr));
//     ZelSceneObject root = ZelSceneObject_makeGroup(children, ZelTransform_makeIdentity());
//     ZelSceneObject_retain(root);
//     ZelSceneObject_visit(root, [](ZelSceneObject object, const float *worldMatrix) { ...; return true; });
//     ZelSceneObject_release(root);
//
// Ownership: objects are reference-counted heap values. Makers answer a new object with no
// reference yet; its holder retains it. An object holds one reference on its name, mesh, shader,
// child list and text, and its font's name; setters retain the new value before releasing the old.
// Objects are shared and mutable: a setter changes the object for every holder. Objects take no
// lock: one that a setter is changing must not be read elsewhere at the same moment, and the tree
// operations read child lists in place, so a tree must not change while one of them runs.
// `ZelSceneObject_getNextId` alone may be called from any thread at any time.
//
// Kind members: the camera, light and text getters answer their kind's members only for objects
// of that kind, and the "no object" value (0, NULL, the default font) for others; their setters
// change objects of that kind only.
//
// Matrices are 16 floats, column-major (translation in elements 12 to 14). An object's world
// matrix is its parent's world matrix times its own, so its own transform applies first.
#include <cstdint>
#include <functional>

#include "type/ZelBlendMode.h"
#include "type/ZelBoolean.h"
#include "type/ZelColor.h"
#include "type/ZelCubemap.h"
#include "type/ZelFont.h"
#include "type/ZelImage.h"
#include "type/ZelMesh.h"
#include "type/ZelPoint3d.h"
#include "type/ZelReal.h"
#include "type/ZelShader.h"
#include "type/ZelText.h"
#include "type/ZelTransform.h"
#include "type/list/ZelList.h"

struct json_object;

/// The kinds of scene object, with their JSON texts.
enum ZelSceneObjectSubType : int32_t
{
    ZelSceneObjectSubType_Empty = 0,               ///< "empty"
    ZelSceneObjectSubType_Group = 1,               ///< "group"
    ZelSceneObjectSubType_Mesh = 2,                ///< "mesh"
    ZelSceneObjectSubType_PerspectiveCamera = 3,   ///< "camera-perspective"
    ZelSceneObjectSubType_StereoCamera = 4,        ///< "camera-stereo"
    ZelSceneObjectSubType_OrthographicCamera = 5,  ///< "camera-orthographic"
    ZelSceneObjectSubType_FisheyeCamera = 6,       ///< "camera-fisheye"
    ZelSceneObjectSubType_AmbientLight = 7,        ///< "light-ambient"
    ZelSceneObjectSubType_PointLight = 8,          ///< "light-point"
    ZelSceneObjectSubType_SpotLight = 9,           ///< "light-spot"
    ZelSceneObjectSubType_Text = 10,               ///< "text"
};

/// The record lives in type/ZelSceneObjectInternal.h; other modules use the functions below.
typedef struct _ZelSceneObject *ZelSceneObject;

ZEL_LIST_TYPE(ZelSceneObject)

/// The kind whose JSON text is exactly `text` (case counts); any other text (and NULL) is empty.
ZelSceneObjectSubType ZelSceneObject_typeFromCString(const char *text);
/// The JSON text of a kind; "empty" for values outside the table.
const char *ZelSceneObject_cStringForType(ZelSceneObjectSubType type);

/// A new process-unique id: 1 first, then 2, ...; safe from any thread. New objects have id 0:
/// callers that need identity (hit tests, layer lookups) take one from here.
uint64_t ZelSceneObject_getNextId(void);

// Makers. Each answers a new object (no reference yet) with id 0, the identity transform unless a
// transform is given, and every member not mentioned zero (NULL, false, 0, blend mode normal).

ZelSceneObject ZelSceneObject_makeEmpty(void);
/// A group holding `childObjects` (may be NULL).
ZelSceneObject ZelSceneObject_makeGroup(ZelList_ZelSceneObject childObjects, ZelTransform transform);
/// A mesh object. A mesh without a shader is drawn with the default shader; no mesh keeps no shader.
ZelSceneObject ZelSceneObject_makeMesh(ZelMesh mesh, ZelShader shader, ZelTransform transform);
/// A mesh object on the shared unit quad (without normals), centred at `center`, turned by
/// `rotation` (degrees about x, y and z) and scaled to width × height.
ZelSceneObject ZelSceneObject_makeQuad(ZelShader shader, ZelPoint3d center, ZelPoint3d rotation, ZelReal width,
                                       ZelReal height);
/// The same on the shared unit quad with normals.
ZelSceneObject ZelSceneObject_makeQuadWithNormals(ZelShader shader, ZelPoint3d center, ZelPoint3d rotation,
                                                  ZelReal width, ZelReal height);
/// A quad showing the image unlit, `size` wide (orientation 0) or high (any other orientation),
/// keeping the image's aspect ratio. NULL for a NULL image.
ZelSceneObject ZelSceneObject_makeImage(ZelImage image, ZelPoint3d center, ZelPoint3d rotation, ZelReal size,
                                        int64_t orientation, ZelReal alpha);
/// The same sizing on the shared unit quad with normals, the image lit by the scene's lights with
/// highlights of `highlightColor` (ZelShader_makeLitImageShader). NULL for a NULL image.
ZelSceneObject ZelSceneObject_makeLitImage(ZelImage image, ZelPoint3d center, ZelPoint3d rotation, ZelReal size,
                                           int64_t orientation, ZelReal alpha, ZelColor highlightColor,
                                           ZelReal shininess);
/// A group of six quads (front, left, right, back, top, bottom) around the unit cube; a NULL face
/// shader gives that face the default shader.
ZelSceneObject ZelSceneObject_makeCube(ZelTransform transform, ZelShader frontShader, ZelShader leftShader,
                                       ZelShader rightShader, ZelShader backShader, ZelShader topShader,
                                       ZelShader bottomShader);
/// One mesh object on the shared unit cube.
ZelSceneObject ZelSceneObject_makeCube1(ZelTransform transform, ZelShader shader);
ZelSceneObject ZelSceneObject_makeCube_ZelShader(ZelTransform transform, ZelShader shader);
/// One mesh object on the shared unit cube, lit, showing the image on every face
/// (ZelShader_make_ZelImage; a NULL image gives the default shader).
ZelSceneObject ZelSceneObject_makeCube_ZelImage(ZelTransform transform, ZelImage image);
/// One mesh object on the shared unit cube in a lit colour (ZelShader_make_ZelColor).
ZelSceneObject ZelSceneObject_makeCube_ZelColor(ZelTransform transform, ZelColor color);
/// A cube of six 2 × 2 planes, each face lit showing its side of the cubemap (a NULL side, or a
/// NULL cubemap, gives the default shader).
ZelSceneObject ZelSceneObject_makeCube_ZelCubemap(ZelTransform transform, ZelCubemap cubemap);
/// As `ZelSceneObject_makeCube`, each face a plane of vertices: front and back columns × rows,
/// left and right slices × rows, top and bottom columns × slices; counts are clamped to 2 … 512.
ZelSceneObject ZelSceneObject_makeCubeMulti(ZelTransform transform, int64_t columns, int64_t rows, int64_t slices,
                                            ZelShader frontShader, ZelShader leftShader, ZelShader rightShader,
                                            ZelShader backShader, ZelShader topShader, ZelShader bottomShader);
/// A text object (no mesh yet: the scene-text maker adds its quad). The font is retained.
ZelSceneObject ZelSceneObject_makeText(ZelText text, ZelFont font, ZelBoolean scaleWithScene, float wrapWidth);

/// Cameras: the name is held; members not given stay 0. Field of view in degrees.
ZelSceneObject ZelSceneObject_makePerspectiveCamera(ZelText name, ZelTransform transform, float fieldOfView,
                                                    float distanceMin, float distanceMax);
ZelSceneObject ZelSceneObject_makeStereoCamera(ZelText name, ZelTransform transform, ZelReal fieldOfView,
                                               ZelReal distanceMin, ZelReal distanceMax, ZelReal confocalDistance,
                                               ZelReal intraocularDistance);
/// `width` in scene units.
ZelSceneObject ZelSceneObject_makeOrthographicCamera(ZelText name, ZelTransform transform, float width,
                                                     float distanceMin, float distanceMax);
ZelSceneObject ZelSceneObject_makeFisheyeCamera(ZelText name, ZelTransform transform, ZelReal fieldOfView,
                                                float distanceMin, float distanceMax, ZelReal vignetteWidth,
                                                ZelReal vignetteSharpness);
/// "default camera": perspective at (0, 0, 1), 90°, from 0.1 to 10.
ZelSceneObject ZelSceneObject_makeDefaultCamera(void);

/// Lights, named "Ambient Light", "Point Light" and "Spot Light". Sharpness is clamped to 0 … 1
/// (NaN gives 1); the cone is in radians; the range in scene units.
ZelSceneObject ZelSceneObject_makeAmbientLight(ZelColor color, float brightness);
ZelSceneObject ZelSceneObject_makePointLight(ZelColor color, float brightness, ZelPoint3d position, float range,
                                             float sharpness);
ZelSceneObject ZelSceneObject_makeSpotlight(ZelColor color, float brightness, ZelTransform transform, float cone,
                                            float range, float sharpness);

// Setters: each does nothing for a NULL object.

void ZelSceneObject_setName(ZelSceneObject object, ZelText name);
void ZelSceneObject_setMesh(ZelSceneObject object, ZelMesh mesh);
void ZelSceneObject_setShader(ZelSceneObject object, ZelShader shader);
/// Groups only; other kinds are left unchanged.
void ZelSceneObject_setChildObjects(ZelSceneObject object, ZelList_ZelSceneObject childObjects);
void ZelSceneObject_setTransform(ZelSceneObject object, ZelTransform transform);
/// Only the transform's stored translation (or scale) changes.
void ZelSceneObject_setTranslation(ZelSceneObject object, ZelPoint3d translation);
void ZelSceneObject_setScale(ZelSceneObject object, ZelPoint3d scale);
/// Changing the kind lets go of the old kind's members (a group's list, a text's text and font).
void ZelSceneObject_setType(ZelSceneObject object, ZelSceneObjectSubType type);
void ZelSceneObject_setId(ZelSceneObject object, uint64_t id);
void ZelSceneObject_setRealSize(ZelSceneObject object, ZelBoolean isRealSize);
void ZelSceneObject_setPreservePhysicalSize(ZelSceneObject object, ZelBoolean preservePhysicalSize);
/// Text objects only.
void ZelSceneObject_setText(ZelSceneObject object, ZelText text);
void ZelSceneObject_setTextFont(ZelSceneObject object, ZelFont font);
/// Cameras only.
void ZelSceneObject_setCameraFieldOfView(ZelSceneObject object, float fieldOfView);
void ZelSceneObject_setCameraDistanceMin(ZelSceneObject object, float distanceMin);
void ZelSceneObject_setCameraDistanceMax(ZelSceneObject object, float distanceMax);

// Getters: the value in brackets is answered for NULL (and, for kind members, for other kinds).
// Held values are lent, not retained.

ZelSceneObjectSubType ZelSceneObject_getType(ZelSceneObject object);  // (empty)
uint64_t ZelSceneObject_getId(ZelSceneObject object);                 // (0)
ZelText ZelSceneObject_getName(ZelSceneObject object);                // (NULL)
ZelMesh ZelSceneObject_getMesh(ZelSceneObject object);                // (NULL)
ZelShader ZelSceneObject_getShader(ZelSceneObject object);            // (NULL)
ZelBlendMode ZelSceneObject_getBlendMode(ZelSceneObject object);      // (normal)
bool ZelSceneObject_isRealSize(ZelSceneObject object);                // (false)
bool ZelSceneObject_shouldPreservePhysicalSize(ZelSceneObject object);  // (false)
ZelList_ZelSceneObject ZelSceneObject_getChildObjects(ZelSceneObject object);  // (NULL; groups only)
ZelTransform ZelSceneObject_getTransform(ZelSceneObject object);      // (identity)
ZelPoint3d ZelSceneObject_getTranslation(ZelSceneObject object);      // ((0, 0, 0))
/// True for an object that is not NULL and not of the empty kind.
bool ZelSceneObject_isPopulated(ZelSceneObject object);

ZelText ZelSceneObject_getText(ZelSceneObject object);                // (NULL)
ZelFont ZelSceneObject_getTextFont(ZelSceneObject object);            // (the default font)
bool ZelSceneObject_shouldTextScaleWithScene(ZelSceneObject object);  // (false)
float ZelSceneObject_getTextWrapWidth(ZelSceneObject object);         // (0)

float ZelSceneObject_getCameraFieldOfView(ZelSceneObject object);  // degrees (0)
float ZelSceneObject_getCameraWidth(ZelSceneObject object);        // orthographic (0)
float ZelSceneObject_getCameraDistanceMin(ZelSceneObject object);  // near (0)
float ZelSceneObject_getCameraDistanceMax(ZelSceneObject object);  // far (0)
float ZelSceneObject_getCameraConfocalDistance(ZelSceneObject object);     // stereo (0)
float ZelSceneObject_getCameraIntraocularDistance(ZelSceneObject object);  // stereo (0)
float ZelSceneObject_getCameraVignetteWidth(ZelSceneObject object);        // fisheye (0)
float ZelSceneObject_getCameraVignetteSharpness(ZelSceneObject object);    // fisheye (0)

ZelColor ZelSceneObject_getLightColor(ZelSceneObject object);  // ((0, 0, 0, 0))
float ZelSceneObject_getLightBrightness(ZelSceneObject object);  // (0)
float ZelSceneObject_getLightRange(ZelSceneObject object);       // point and spot (0)
float ZelSceneObject_getLightCone(ZelSceneObject object);        // spot, radians (0)
float ZelSceneObject_getLightSharpness(ZelSceneObject object);   // point and spot, 0 … 1 (0)

// Copy and reference counting.

/// A new object like this one; deep through child lists only (every child is copied, recursively),
/// sharing names, meshes, shaders and texts. NULL for NULL.
ZelSceneObject ZelSceneObject_copy(ZelSceneObject object);
/// The heap's destructor.
void ZelSceneObject_free(ZelSceneObject object);
void ZelSceneObject_retain(ZelSceneObject object);
void ZelSceneObject_release(ZelSceneObject object);

// Tree operations. ---------------------------------------------------------------------------

/// Called with an object and its world matrix (valid during the call); answer false to stop.
typedef std::function<bool(ZelSceneObject object, const float *worldMatrix)> ZelSceneObject_VisitBlock;

/// Calls the block for every object of the tree until it answers false. Order: the root, then
/// level by level: all objects of one child list before any of their descendants, and the
/// pending lists taken most recently found first. For R { A { a1, a2 }, B, C { c1 } }: R, A, B, C,
/// c1, a1, a2. NULL entries are skipped.
void ZelSceneObject_visit(ZelSceneObject root, const ZelSceneObject_VisitBlock &block);
/// Calls the block for the object, then for each child in list order, depth first; the block's
/// answer is not used.
void ZelSceneObject_apply(ZelSceneObject object, const ZelSceneObject_VisitBlock &block);

/// Depth-first, pre-order searches by name (as texts), id or kind. `ancestors` (may be NULL) is
/// extended with the groups on the way down and shortened on the way back: after a find it holds
/// the groups from `object` down to the found object's parent; after a miss it is as it was.
bool ZelSceneObject_find(ZelSceneObject object, ZelText name, ZelList_ZelSceneObject ancestors,
                         ZelSceneObject *foundObject);
bool ZelSceneObject_findById(ZelSceneObject object, uint64_t id, ZelList_ZelSceneObject ancestors,
                             ZelSceneObject *foundObject);
bool ZelSceneObject_findWithType(ZelSceneObject object, ZelSceneObjectSubType type, ZelList_ZelSceneObject ancestors,
                                 ZelSceneObject *foundObject);
/// The first camera in walk order whose name contains `name` (any camera for NULL; "" matches every
/// named camera): a new copy of it (not retained) whose transform is its world transform.
bool ZelSceneObject_findCamera(ZelSceneObject root, ZelText name, ZelSceneObject *camera);
/// The tree's lights with their world transforms: the alpha-weighted average colour of the ambient
/// lights and the sum of their brightness, and new lists (not retained) of copies of the point and
/// spot lights. A tree without lights gets the default rig: white ambient light of 0.05 and three
/// white point lights.
void ZelSceneObject_findLights(ZelSceneObject root, ZelColor *ambientColor, float *ambientBrightness,
                               ZelList_ZelSceneObject *pointLights, ZelList_ZelSceneObject *spotLights);

/// The vertex and element counts of the object's own mesh (0 without one).
uint64_t ZelSceneObject_getVertexCount(ZelSceneObject object);
uint64_t ZelSceneObject_getElementCount(ZelSceneObject object);

/// The box of one object's own mesh under `worldMatrix`: a real-size or text object is a point at
/// the matrix's translation; a shader's object scale shrinks the box. False without vertices.
bool ZelSceneObject_meshBounds(ZelSceneObject object, ZelBox *box, const float *worldMatrix);
/// The box around every mesh of the tree, in the object's parent space; the zero box when none.
ZelBox ZelSceneObject_bounds(ZelSceneObject object);
/// The smallest box holding both (a NaN side of `a` gives way to `b`).
ZelBox ZelBox_encapsulate(ZelBox a, ZelBox b);
ZelBox ZelBox_makeWithPoints(float minX, float maxX, float minY, float maxY, float minZ, float maxZ);

/// Moves the object so that its bounds are centred on its parent's origin.
void ZelSceneObject_center(ZelSceneObject object);
/// Scales the object (scale and translation) so that the largest side of its bounds is 1.
void ZelSceneObject_normalize(ZelSceneObject object);
/// Applies `transform` after the object's own.
void ZelSceneObject_transform(ZelSceneObject object, ZelTransform transform);
void ZelSceneObject_translate(ZelSceneObject object, ZelPoint3d translation);
/// Multiplies the stored scale component by component.
void ZelSceneObject_scale(ZelSceneObject object, ZelPoint3d scale);
/// Sets the blend mode of the object and every descendant.
void ZelSceneObject_setBlendMode(ZelSceneObject object, ZelBlendMode blendMode);
/// Gives the object and every descendant with a mesh a shallow copy of its mesh with that face
/// culling (a ZelMesh_FaceCulling); shared meshes are left as they are.
void ZelSceneObject_setFaceCulling(ZelSceneObject object, int32_t faceCulling);

/// The whole tree's geometry in world space, merged by primitive kind into individual triangles,
/// lines and points (strips and fans split): one mesh object for one kind, else a group of one
/// mesh object per kind (triangles, lines, points). NULL when the tree has no complete primitive.
/// Names, shaders and flags are not carried over.
ZelSceneObject ZelSceneObject_flatten(ZelSceneObject object);
/// The distinct names of the tree's shaders in walk order (unnamed shaders skipped); a new list
/// (not retained), NULL for NULL.
ZelList_ZelText ZelSceneObject_findShaderNames(ZelSceneObject object);
/// Prints the tree to standard error, one object per line, indented by depth.
void ZelSceneObject_dump(ZelSceneObject object);

// JSON and summary. ----------------------------------------------------------------------------
// Meshes and shaders appear in their in-process pointer form: the JSON of an object with a mesh or
// shader means something only inside the process that wrote it.

/// A new object from its JSON; NULL for no JSON, JSON that is not an object, or a type that is
/// absent, unknown or "empty". Only the keys of the object's kind are used.
ZelSceneObject ZelSceneObject_makeFromJson(struct json_object *js);
/// A new JSON object with "id", "type", the keys of the object's kind, "name" when named and
/// "transform" (not for ambient lights); NULL for NULL.
struct json_object *ZelSceneObject_getJson(ZelSceneObject object);
/// The compact JSON text ("null" for NULL); the caller frees it.
char *ZelSceneObject_getString(ZelSceneObject object);
/// An HTML description; "No object" for NULL or an empty object. The caller frees it.
char *ZelSceneObject_getSummary(ZelSceneObject object);
/// Adds the object's child count, vertex count and element count to the three counters, and then
/// each descendant's.
void ZelSceneObject_getStatistics(ZelSceneObject object, uint64_t *descendantCount, uint64_t *totalVertexCount,
                                  uint64_t *totalElementCount);

// Solid geometry (type/ZelSolidGeometry.h holds the partition trees it works with). ------------
// Each object is merged into one world-space triangle mesh first (a tree that holds lines or
// points as well, or no triangles, counts as empty). `quality` from 0 to 1 sets how closely points
// must lie to count as on a plane (10^(−5 × quality)). The answer is a new mesh object with the
// default shader and identity transform. The objects' models are built in parallel on the
// dispatch pool, or on the calling thread when it is inside a GL perform block.

/// NULL for an empty list, the only element itself for a list of one.
ZelSceneObject ZelSceneObject_union(ZelList_ZelSceneObject objects, float quality);
ZelSceneObject ZelSceneObject_intersect(ZelList_ZelSceneObject objects, float quality);
/// a minus b.
ZelSceneObject ZelSceneObject_subtract(ZelSceneObject a, ZelSceneObject b, float quality);
