#pragma once
// What every enumeration type shares: a table of codes with their JSON keys and display
// labels, and a default value. Reading a key compares whole texts, byte for byte; anything
// that is not one of the keys (and JSON that is not a string) reads as the default. A code
// outside the table writes the default's key and label.
#include <json-c/json.h>

#include <cstdint>
#include <cstring>
#include <span>

struct ZelEnumerationEntry
{
    uint32_t code;
    const char *key;
    const char *label;
};

class ZelEnumeration
{
public:
    constexpr ZelEnumeration(std::span<const ZelEnumerationEntry> entries, uint32_t defaultCode)
        : entries(entries), defaultCode(defaultCode)
    {
    }

    /// The code whose key equals `key` (NULL reads as the empty text), else the default.
    uint32_t fromKey(const char *key) const
    {
        if (!key)
            key = "";
        for (const ZelEnumerationEntry &e : entries)
            if (strcmp(e.key, key) == 0)
                return e.code;
        return defaultCode;
    }

    uint32_t fromJson(json_object *js) const
    {
        return fromKey(js && json_object_is_type(js, json_type_string) ? json_object_get_string(js) : "");
    }

    /// The table entry of `code`, or NULL for a code outside the table.
    const ZelEnumerationEntry *find(uint32_t code) const
    {
        for (const ZelEnumerationEntry &e : entries)
            if (e.code == code)
                return &e;
        return nullptr;
    }

    /// The table entry of `code`, or the default's entry for a code outside the table.
    const ZelEnumerationEntry &entry(uint32_t code) const
    {
        for (const ZelEnumerationEntry &e : entries)
            if (e.code == code)
                return e;
        for (const ZelEnumerationEntry &e : entries)
            if (e.code == defaultCode)
                return e;
        return entries.front();
    }

    const char *key(uint32_t code) const { return entry(code).key; }
    json_object *getJson(uint32_t code) const { return json_object_new_string(key(code)); }
    /// A new plain copy of the label; the caller frees it.
    char *getSummary(uint32_t code) const { return strdup(entry(code).label); }

private:
    std::span<const ZelEnumerationEntry> entries;
    uint32_t defaultCode;
};
