#pragma once
// What the window-property classes share (private to them).
#include "type/ZelWindowDescription.h"

/// A blank property (kind none, unit points, every value zero) of the kind, for the caller to
/// fill in.
inline ZelWindowProperty ZelWindowPropertyNode_make(ZelWindowPropertyType type)
{
    ZelWindowProperty property = ZelWindowProperty_makeFromJson(nullptr);
    property.type = type;
    return property;
}

/// A copy of the description (a new empty one for NULL) with the property appended.
inline void ZelWindowPropertyNode_append(ZelWindowDescription windowDescription, ZelWindowProperty property,
                                         ZelWindowDescription *changedWindowDescription)
{
    ZelWindowDescription changed = ZelWindowDescription_copy(windowDescription);
    ZelWindowDescription_setProperty(changed, property);
    *changedWindowDescription = changed;
}
