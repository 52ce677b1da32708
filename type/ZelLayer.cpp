#include "type/ZelLayer.h"

#include "type/ZelTypeModule.h"

ZEL_MODULE(ZelLayer,
           "{\"title\":\"Layer\",\"description\":\"A 2D object: an image or a shape, or a group of layers.\","
           "\"keywords\":[],\"version\":\"1.0.0\",\"dependencies\":[\"ZelSceneObject\"]}")

ZelLayer ZelLayer_makeFromJson(struct json_object *js)
{
    return ZelSceneObject_makeFromJson(js);
}

struct json_object *ZelLayer_getJson(ZelLayer layer)
{
    return ZelSceneObject_getJson(layer);
}

char *ZelLayer_getSummary(ZelLayer layer)
{
    return ZelSceneObject_getSummary(layer);
}

char *ZelLayer_getString(ZelLayer layer)
{
    return ZelSceneObject_getString(layer);
}

void ZelLayer_retain(ZelLayer layer)
{
    ZelSceneObject_retain(layer);
}

void ZelLayer_release(ZelLayer layer)
{
    ZelSceneObject_release(layer);
}

uint64_t ZelLayer_getId(ZelLayer layer)
{
    return ZelSceneObject_getId(layer);
}

void ZelLayer_setId(ZelLayer layer, uint64_t id)
{
    ZelSceneObject_setId(layer, id);
}
