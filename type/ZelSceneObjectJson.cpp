// Scene-object JSON, compact text, HTML summary and statistics.
#include <json-c/json.h>

#include <cctype>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>

#include "floor/ZelModule.h"
#include "type/ZelSceneObjectInternal.h"
#include "type/ZelTypeModule.h"
#include "type/list/ZelList_ZelText.h"

namespace {

// Adds the float under `key` as a JSON real. It is widened to double first, so ZelReal_getJson
// receives the float's exact value.
void addReal(json_object *js, const char *key, float value)
{
    json_object_object_add(js, key, ZelReal_getJson(double(value)));
}

/// The member's value when the key is present, else `absent`.
float readFloat(json_object *js, const char *key, float absent)
{
    json_object *member = nullptr;
    // The member is read as a real and narrowed back to float. A present member whose value is not
    // a number gets whatever ZelReal_makeFromJson returns for it, not `absent`.
    return json_object_object_get_ex(js, key, &member) ? float(ZelReal_makeFromJson(member)) : absent;
}

// True only when the key is present and its value reads as a nonzero boolean. A missing key reads
// as false, which is how flags left out of the JSON are taken.
bool readFlag(json_object *js, const char *key)
{
    json_object *member = nullptr;
    return json_object_object_get_ex(js, key, &member) && ZelBoolean_makeFromJson(member) != 0;
}

/// The member's JSON, or NULL when the key is absent.
json_object *member(json_object *js, const char *key)
{
    json_object *value = nullptr;
    return json_object_object_get_ex(js, key, &value) ? value : nullptr;
}

/// The id with all 64 bits, whether it was written signed or unsigned.
uint64_t readId(json_object *js)
{
    json_object *value = member(js, "id");
    if (!value)
        return 0;
    // ZelSceneObject_getJson writes the id as a signed 64-bit number, so an id with its top bit
    // set comes back negative. Casting that back to unsigned restores the same bits: 2^63+5 is
    // written as -9223372036854775803 and returns as 2^63+5. A non-negative value is re-read as
    // unsigned so that it keeps all 64 bits.
    int64_t id = json_object_get_int64(value);
    return id < 0 ? uint64_t(id) : json_object_get_uint64(value);
}

/// The kind's text with its first character upper-cased ("Camera-perspective").
std::string kindTitle(ZelSceneObjectSubType type)
{
    std::string title = ZelSceneObject_cStringForType(type);
    // The byte is cast to unsigned char before toupper, because toupper takes only unsigned-char
    // values (or EOF). Only the first byte changes.
    title[0] = char(toupper(static_cast<unsigned char>(title[0])));
    return title;
}

// Takes ownership of a heap C string returned by the summary helpers. It copies the string, then
// frees it, so callers can build HTML without tracking frees. NULL becomes an empty string.
std::string take(char *text)
{
    std::string s = text ? text : "";
    free(text);
    return s;
}

char *cameraSummary(ZelSceneObject o)
{
    std::string at = take(ZelPoint3d_getSummary(o->transform.translation));
    std::string direction;
    const char *directionLabel;
    // Euler transforms report their rotation, and other transform types report their target point.
    // Multiplying by -57.29578, the negative of 180/π, gives the rotation in degrees with its sign
    // flipped.
    if (o->transform.type == ZelTransformTypeEuler)
    {
        directionLabel = "Rotated";
        direction = take(ZelPoint3d_getSummary(ZelPoint3d_multiply(o->transform.eulerRotation, -57.29578f)));
    }
    else
    {
        directionLabel = "Target";
        direction = take(ZelPoint3d_getSummary(o->transform.target));
    }
    // Field of view is the default figure. Only the orthographic case replaces it with the width,
    // so an orthographic camera of width 4 prints "4 unit width" instead of an angle.
    double value = o->cameraFieldOfView;
    const char *unit;
    switch (o->type)
    {
    case ZelSceneObjectSubType_StereoCamera:
        unit = "° field of view (stereoscopic)";
        break;
    case ZelSceneObjectSubType_OrthographicCamera:
        value = o->cameraWidth;
        unit = " unit width";
        break;
    case ZelSceneObjectSubType_FisheyeCamera:
        unit = "° field of view (fisheye)";
        break;
    default:
        unit = "° field of view";
        break;
    }
    // A NULL name prints as empty quotes. The depth range is printed for every camera kind,
    // fisheye included.
    return ZelText_format("<div>%s named \"%s\"</div>\n<div>At (%s)</div>\n<div>%s (%s)</div>\n<div>%g%s</div>\n"
                          "<div>Shows objects between depth %g and %g</div>",
                          kindTitle(o->type).c_str(), o->name ? o->name : "", at.c_str(), directionLabel,
                          direction.c_str(), value, unit, double(o->cameraDistanceMin), double(o->cameraDistanceMax));
}

char *lightSummary(ZelSceneObject o)
{
    std::string color = take(ZelColor_getShortSummary(o->lightColor));
    std::string position, direction;
    // Ambient lights get only color and brightness. Point and spot lights add position, range and
    // sharpness.
    if (o->type != ZelSceneObjectSubType_AmbientLight)
    {
        std::string at = take(ZelPoint3d_getSummary(o->transform.translation));
        position = take(ZelText_format("\n<div>Position (%s)</div>\n<div>Range %g units (%g sharpness)</div>",
                                       at.c_str(), double(o->lightRange), double(o->lightSharpness)));
    }
    if (o->type == ZelSceneObjectSubType_SpotLight)
    {
        std::string towards = take(ZelPoint3d_getSummary(ZelTransform_getDirection(o->transform)));
        // The cone is stored in radians and shown in degrees, so a lightCone of 0.785398 prints as
        // 45°. The direction comes from the transform, not from a stored field.
        direction = take(ZelText_format("\n<div>Direction (%s)</div>\n<div>Cone %g°</div>", towards.c_str(),
                                        double(o->lightCone) * 180 / 3.141592653589793));
    }
    return ZelText_format("<div>%s</div>\n<div>Color %s</div>\n<div>Brightness %g</div>%s%s",
                          kindTitle(o->type).c_str(), color.c_str(), double(o->lightBrightness), position.c_str(),
                          direction.c_str());
}

// Serves groups, meshes and every kind that is not text, camera or light. The "Object named" line
// appears only when a name is set. The child count is taken only for groups, so meshes always show
// 0 children.
char *groupOrMeshSummary(ZelSceneObject o)
{
    std::string named = o->name ? take(ZelText_format("<div>Object named \"%s\"</div>\n", o->name)) : "";
    std::string transform = take(ZelTransform_getSummary(o->transform));
    long children = o->type == ZelSceneObjectSubType_Group ? long(ZelListGetCount_ZelSceneObject(o->childObjects)) : 0;
    std::string totals;
    if (children)
    {
        // The counters start at zero because ZelSceneObject_getStatistics adds to them rather than
        // setting them. The totals block is built only when the group has children.
        uint64_t descendants = 0, vertices = 0, elements = 0;
        ZelSceneObject_getStatistics(o, &descendants, &vertices, &elements);
        totals = take(ZelText_format("\n<div>%ld descendant%s</div>\n<div>Total, including descendants:</div>\n"
                                     "<div>%ld vertices, %ld elements</div>",
                                     long(descendants), descendants == 1 ? "" : "s", long(vertices), long(elements)));
    }
    std::string shaders;
    ZelList_ZelText names = ZelSceneObject_findShaderNames(o);
    // The list is retained while its texts are copied into the HTML and released afterwards.
    ZelList_ZelText_retain(names);
    uint64_t nameCount = ZelListGetCount_ZelText(names);
    if (nameCount)
    {
        shaders = "\n<div>Shaders:<ul>";
        // List positions are 1-based, so the loop runs from 1 up to and including the count.
        for (uint64_t i = 1; i <= nameCount; ++i)
            shaders += std::string("\n<li>") + ZelListGetValue_ZelText(names, i) + "</li>";
        shaders += "</ul></div>";
    }
    ZelList_ZelText_release(names);
    return ZelText_format("%s<div>%ld vertices, %ld elements</div>\n<div>%s</div>\n<div>ID %lld</div>\n"
                          "<div>%ld child object%s</div>%s%s",
                          named.c_str(), long(ZelSceneObject_getVertexCount(o)),
                          long(ZelSceneObject_getElementCount(o)), transform.c_str(), (long long)o->id, children,
                          children == 1 ? "" : "s", totals.c_str(), shaders.c_str());
}

}  // namespace

// NULL gives NULL. Each kind writes only its own members, so readers must supply defaults for the
// rest; ZelSceneObject_makeFromJson does this. The id is written as a signed 64-bit integer, so
// ids above the signed range appear negative.
struct json_object *ZelSceneObject_getJson(ZelSceneObject o)
{
    if (!o)
        return nullptr;
    json_object *js = json_object_new_object();
    json_object_object_add(js, "id", json_object_new_int64(int64_t(o->id)));
    json_object_object_add(js, "type", json_object_new_string(ZelSceneObject_cStringForType(o->type)));
    ZelSceneObjectSubType type = o->type;
    switch (type)
    {
    case ZelSceneObjectSubType_Group:
        // A group whose child list is NULL writes no childObjects key, and reading it back passes
        // a NULL list to ZelSceneObject_makeGroup.
        if (o->childObjects)
            json_object_object_add(js, "childObjects", ZelList_ZelSceneObject_getJson(o->childObjects));
        break;
    case ZelSceneObjectSubType_Mesh:
        if (o->mesh)
            json_object_object_add(js, "mesh", ZelMesh_getJson(o->mesh));
        if (o->shader)
            json_object_object_add(js, "shader", ZelShader_getJson(o->shader));
        json_object_object_add(js, "isRealSize", ZelBoolean_getJson(o->isRealSize));
        json_object_object_add(js, "preservePhysicalSize", ZelBoolean_getJson(o->preservePhysicalSize));
        // A zero blend mode is left out. On reading, an absent blendMode becomes
        // ZelBlendMode_Normal.
        if (o->blendMode)
            json_object_object_add(js, "blendMode", ZelBlendMode_getJson(o->blendMode));
        break;
    case ZelSceneObjectSubType_PerspectiveCamera:
    case ZelSceneObjectSubType_StereoCamera:
    case ZelSceneObjectSubType_OrthographicCamera:
    case ZelSceneObjectSubType_FisheyeCamera:
        // The members are chosen per camera kind. Fisheye cameras skip the distance pair,
        // orthographic cameras skip field of view and write width instead, stereo cameras add
        // confocal and intraocular distances, and fisheye cameras add the vignette pair.
        if (type != ZelSceneObjectSubType_FisheyeCamera)
        {
            addReal(js, "cameraDistanceMin", o->cameraDistanceMin);
            addReal(js, "cameraDistanceMax", o->cameraDistanceMax);
        }
        if (type != ZelSceneObjectSubType_OrthographicCamera)
            addReal(js, "cameraFieldOfView", o->cameraFieldOfView);
        if (type == ZelSceneObjectSubType_StereoCamera)
        {
            addReal(js, "cameraConfocalDistance", o->cameraConfocalDistance);
            addReal(js, "cameraIntraocularDistance", o->cameraIntraocularDistance);
        }
        if (type == ZelSceneObjectSubType_OrthographicCamera)
            addReal(js, "cameraWidth", o->cameraWidth);
        if (type == ZelSceneObjectSubType_FisheyeCamera)
        {
            addReal(js, "cameraVignetteWidth", o->cameraVignetteWidth);
            addReal(js, "cameraVignetteSharpness", o->cameraVignetteSharpness);
        }
        break;
    case ZelSceneObjectSubType_AmbientLight:
    case ZelSceneObjectSubType_PointLight:
    case ZelSceneObjectSubType_SpotLight:
        json_object_object_add(js, "lightColor", ZelColor_getJson(o->lightColor));
        addReal(js, "lightBrightness", o->lightBrightness);
        if (type != ZelSceneObjectSubType_AmbientLight)
        {
            addReal(js, "lightRange", o->lightRange);
            addReal(js, "lightSharpness", o->lightSharpness);
        }
        if (type == ZelSceneObjectSubType_SpotLight)
            addReal(js, "lightCone", o->lightCone);
        break;
    case ZelSceneObjectSubType_Text:
        if (o->text)
            json_object_object_add(js, "text", ZelText_getJson(o->text));
        // The font is written even when it is NULL. The text and mesh are written only when set.
        json_object_object_add(js, "textFont", ZelFont_getJson(o->textFont));
        if (o->mesh)
            json_object_object_add(js, "mesh", ZelMesh_getJson(o->mesh));
        json_object_object_add(js, "textScaleWithScene", ZelBoolean_getJson(o->textScaleWithScene));
        addReal(js, "textWrapWidth", o->textWrapWidth);
        break;
    default:
        break;
    }
    if (o->name)
        json_object_object_add(js, "name", ZelText_getJson(o->name));
    // Ambient lights carry no transform in the JSON. Every other kind writes one, even if its
    // transform is the default.
    if (type != ZelSceneObjectSubType_AmbientLight)
        json_object_object_add(js, "transform", ZelTransform_getJson(o->transform));
    return js;
}

// A value that is not a JSON object gives NULL. A missing or null "type" becomes
// ZelSceneObjectSubType_Empty, which has no case below and so also gives NULL.
ZelSceneObject ZelSceneObject_makeFromJson(struct json_object *js)
{
    if (!json_object_is_type(js, json_type_object))
        return nullptr;
    json_object *typeJs = member(js, "type");
    ZelSceneObjectSubType type =
        typeJs && !json_object_is_type(typeJs, json_type_null)
            ? ZelSceneObject_typeFromCString(json_object_get_string(typeJs))
            : ZelSceneObjectSubType_Empty;
    // The pointer forms are always read: reading them hands the reference their JSON holds to the
    // JSON object, which lets go of it when it is freed. The other heap values are read only for
    // the kinds that keep them, so that nothing is made that nobody holds.
    ZelMesh mesh = member(js, "mesh") ? ZelMesh_makeFromJson(member(js, "mesh")) : nullptr;
    ZelShader shader = member(js, "shader") ? ZelShader_makeFromJson(member(js, "shader")) : nullptr;
    // The transform is read for every kind, because most constructors take it. Point lights use
    // only its translation.
    ZelTransform transform = ZelTransform_makeFromJson(member(js, "transform"));
    // This is a lambda so that the name text is made only in the cases that call it, namely meshes
    // and cameras.
    auto name = [&] { return ZelText_makeFromJson(member(js, "name")); };
    // Not every kind writes every member: a fisheye camera's JSON has no distances, and these
    // stand in for them.
    auto camera = [&](const char *key) {
        // Every other camera member that is missing reads as 0. For example, a perspective camera
        // with no cameraFieldOfView gets a 0° field of view, and a stereo camera with no confocal
        // distance gets 0.
        float absent = strcmp(key, "cameraDistanceMin") == 0 ? 0.1f : strcmp(key, "cameraDistanceMax") == 0 ? 10 : 0;
        return readFloat(js, key, absent);
    };
    auto lightColor = [&] {
        json_object *color = member(js, "lightColor");
        // A missing color becomes opaque white, {1, 1, 1, 1}.
        return color ? ZelColor_makeFromJson(color) : ZelColor{1, 1, 1, 1};
    };

    ZelSceneObject o = nullptr;
    switch (type)
    {
    case ZelSceneObjectSubType_Group:
        o = ZelSceneObject_makeGroup(
            member(js, "childObjects") ? ZelList_ZelSceneObject_makeFromJson(member(js, "childObjects")) : nullptr,
            transform);
        break;
    case ZelSceneObjectSubType_Mesh:
        o = ZelSceneObject_makeMesh(mesh, shader, transform);
        // The flags and blend mode are set after construction because ZelSceneObject_makeMesh does
        // not take them. Flags that are absent read as false.
        o->isRealSize = readFlag(js, "isRealSize");
        o->preservePhysicalSize = readFlag(js, "preservePhysicalSize");
        o->blendMode = member(js, "blendMode") ? ZelBlendMode_makeFromJson(member(js, "blendMode")) : ZelBlendMode_Normal;
        ZelSceneObject_setName(o, name());
        break;
    case ZelSceneObjectSubType_PerspectiveCamera:
        o = ZelSceneObject_makePerspectiveCamera(name(), transform, camera("cameraFieldOfView"),
                                                 camera("cameraDistanceMin"), camera("cameraDistanceMax"));
        break;
    case ZelSceneObjectSubType_StereoCamera:
        o = ZelSceneObject_makeStereoCamera(name(), transform, camera("cameraFieldOfView"),
                                            camera("cameraDistanceMin"), camera("cameraDistanceMax"),
                                            camera("cameraConfocalDistance"), camera("cameraIntraocularDistance"));
        break;
    case ZelSceneObjectSubType_OrthographicCamera:
        o = ZelSceneObject_makeOrthographicCamera(name(), transform, camera("cameraWidth"),
                                                  camera("cameraDistanceMin"), camera("cameraDistanceMax"));
        break;
    case ZelSceneObjectSubType_FisheyeCamera:
        o = ZelSceneObject_makeFisheyeCamera(name(), transform, camera("cameraFieldOfView"),
                                             camera("cameraDistanceMin"), camera("cameraDistanceMax"),
                                             camera("cameraVignetteWidth"), camera("cameraVignetteSharpness"));
        break;
    case ZelSceneObjectSubType_AmbientLight:
        // Brightness, range, sharpness and cone all default to 0 when absent, so a light missing
        // lightBrightness is read back with brightness 0.
        o = ZelSceneObject_makeAmbientLight(lightColor(), readFloat(js, "lightBrightness", 0));
        break;
    case ZelSceneObjectSubType_PointLight:
        o = ZelSceneObject_makePointLight(lightColor(), readFloat(js, "lightBrightness", 0), transform.translation,
                                          readFloat(js, "lightRange", 0), readFloat(js, "lightSharpness", 0));
        break;
    case ZelSceneObjectSubType_SpotLight:
        o = ZelSceneObject_makeSpotlight(lightColor(), readFloat(js, "lightBrightness", 0), transform,
                                         readFloat(js, "lightCone", 0), readFloat(js, "lightRange", 0),
                                         readFloat(js, "lightSharpness", 0));
        break;
    case ZelSceneObjectSubType_Text:
    {
        json_object *font = member(js, "textFont");
        // An absent font gives the default font. An absent wrap width gives INFINITY, and an
        // absent textScaleWithScene gives false.
        o = ZelSceneObject_makeText(ZelText_makeFromJson(member(js, "text")),
                                    font ? ZelFont_makeFromJson(font) : ZelFont_makeDefault(),
                                    readFlag(js, "textScaleWithScene"), readFloat(js, "textWrapWidth", INFINITY));
        // ZelSceneObject_makeText takes no transform or mesh, so both are attached afterwards. The
        // mesh read above is used here.
        o->transform = transform;
        ZelSceneObject_setMesh(o, mesh);
        break;
    }
    default:
        // Empty and any kind without a case return here, before an id is set.
        return nullptr;
    }
    // The id is set last, for every kind that was built. An absent id becomes 0.
    o->id = readId(js);
    return o;
}

char *ZelSceneObject_getString(ZelSceneObject object)
{
    return ZEL_TYPE_GET_STRING(ZelSceneObject, object);
}

// An object that is not populated gives "No object". Text objects show their quoted text, font
// summary and only the x and y of the translation. Cameras and lights go to their own helpers, and
// all remaining kinds share the group and mesh summary.
char *ZelSceneObject_getSummary(ZelSceneObject o)
{
    if (!ZelSceneObject_isPopulated(o))
        return ZelText_format("No object");
    if (o->type == ZelSceneObjectSubType_Text)
    {
        std::string font = take(ZelFont_getSummary(o->textFont));
        return ZelText_format("<div>\"%s\"</div><div>%sat (%g,%g)</div><div>ID %llu</div>", o->text ? o->text : "",
                              font.c_str(), double(o->transform.translation.x), double(o->transform.translation.y),
                              (unsigned long long)o->id);
    }
    if (ZelSceneObjectTree::isCamera(o->type))
        return cameraSummary(o);
    if (ZelSceneObjectTree::isLight(o->type))
        return lightSummary(o);
    return groupOrMeshSummary(o);
}

// The counts are added to what the pointers already hold, so callers must zero them first. The
// descendant count sums every group's list count across the tree. For a group holding a mesh and a
// group of three meshes, that is 2 + 3 = 5. The vertex and element totals include the root itself.
void ZelSceneObject_getStatistics(ZelSceneObject object, uint64_t *descendantCount, uint64_t *totalVertexCount,
                                  uint64_t *totalElementCount)
{
    // The sums do not depend on the order, so any walk over every object will do.
    ZelSceneObjectTree::apply(object, [&](ZelSceneObject o, const float *) {
        // The list count includes any NULL entries, while the walk skips NULL children. So NULL
        // entries add to the descendant count but contribute no vertices or elements.
        if (o->type == ZelSceneObjectSubType_Group)
            *descendantCount += ZelListGetCount_ZelSceneObject(o->childObjects);
        *totalVertexCount += ZelSceneObject_getVertexCount(o);
        *totalElementCount += ZelSceneObject_getElementCount(o);
        return true;
    });
}
