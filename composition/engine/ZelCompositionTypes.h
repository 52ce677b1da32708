#pragma once
// The data types that composition graphs name in their type tables, each with what the engine
// does to a port's value slot: make a value from JSON into it, retain and release the value it
// holds, and summarise it or write it as text. One table for every composition.
#include <cstddef>

struct json_object;

struct ZelCompositionType
{
    const char *name;
    size_t slotSize;
    /// Writes the value made from `js` (NULL for no JSON) into the slot, not retained.
    void (*makeFromJson)(void *slot, json_object *js);
    void (*retain)(const void *slot);
    void (*release)(const void *slot);
    /// New texts; the caller frees them.
    char *(*getSummary)(const void *slot);
    char *(*getString)(const void *slot);
    /// NULL for a type that has no interprocess form.
    char *(*getInterprocessString)(const void *slot);
};

/// The type of that name, or NULL.
const ZelCompositionType *ZelCompositionType_find(const char *name);
