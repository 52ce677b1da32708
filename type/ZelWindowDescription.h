#pragma once
// ZelWindowDescription: the settings requested for one window, an ordered list of window
// properties. A window applies them first to last, so a later property of a kind overrides
// an earlier one. NULL is a description without properties.
//
// A description is changed only by its maker, between ZelWindowDescription_copy and handing
// it on; after that it is shared, read-only, by reference counting.
#include "type/ZelWindowProperty.h"
#include "type/list/ZelList_ZelWindowProperty.h"

typedef ZelList_ZelWindowProperty ZelWindowDescription;

/// No JSON gives NULL; JSON that is not an array an empty description; an array one
/// property per entry, in order.
ZelWindowDescription ZelWindowDescription_makeFromJson(struct json_object *js);
struct json_object *ZelWindowDescription_getJson(ZelWindowDescription description);
char *ZelWindowDescription_getString(ZelWindowDescription description);
char *ZelWindowDescription_getSummary(ZelWindowDescription description);
/// A new list holding the same properties (each retained once more); NULL gives a new
/// empty list.
ZelWindowDescription ZelWindowDescription_copy(ZelWindowDescription description);
/// Appends the property (retaining its counted member); NULL ignores the call.
void ZelWindowDescription_setProperty(ZelWindowDescription description, ZelWindowProperty property);
/// The description itself, not retained: the properties to apply, first to last.
ZelList_ZelWindowProperty ZelWindowDescription_getWindowProperties(ZelWindowDescription description);
void ZelWindowDescription_retain(ZelWindowDescription description);
void ZelWindowDescription_release(ZelWindowDescription description);
