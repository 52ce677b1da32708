#pragma once
// What every enumeration type shares: a table of codes with their JSON keys and display
// labels, and a default value. Reading a key compares whole texts, byte for byte; anything
// that is not one of the keys (and JSON that is not a string) reads as the default. A code
// outside the table writes the default's key and label, or, for the tables that say so, the
// empty text.
//
// An enumeration module defines its table and then its five value-type functions with
// ZEL_ENUMERATION_DEFINE (or the single-function macros below for the ones it writes itself):
//
//     constexpr ZelEnumerationEntry entries[] = {{ZelWrapMode_Wrap, "wrap", "Wrap"}, ...};
//     constexpr ZelEnumeration table(entries, ZelWrapMode_Wrap);
//     ZEL_ENUMERATION_DEFINE(ZelWrapMode, table)
#include <json-c/json.h>

#include <cstdint>
#include <cstring>
#include <span>

#include "type/ZelTypeModule.h"

struct ZelEnumerationEntry
{
    uint32_t code;
    const char *key;
    const char *label;
};

/// What a code outside the table writes: the default's key or label, or the empty text.
enum class ZelEnumerationOutside
{
    writesDefault,
    writesEmpty,
};

class ZelEnumeration
{
public:
    constexpr ZelEnumeration(std::span<const ZelEnumerationEntry> entries, uint32_t defaultCode,
                             ZelEnumerationOutside keys = ZelEnumerationOutside::writesDefault,
                             ZelEnumerationOutside labels = ZelEnumerationOutside::writesDefault)
        : entries(entries), defaultCode(defaultCode), outsideKeys(keys), outsideLabels(labels)
    {
    }

    /// Every entry, in table order.
    constexpr std::span<const ZelEnumerationEntry> all() const { return entries; }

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

    json_object *getJson(uint32_t code) const
    {
        const ZelEnumerationEntry *e = find(code);
        if (!e && outsideKeys == ZelEnumerationOutside::writesEmpty)
            return json_object_new_string("");
        return json_object_new_string(e ? e->key : key(code));
    }

    /// A new plain copy of the label; the caller frees it.
    char *getSummary(uint32_t code) const
    {
        const ZelEnumerationEntry *e = find(code);
        if (!e && outsideLabels == ZelEnumerationOutside::writesEmpty)
            return strdup("");
        return strdup(e ? e->label : entry(code).label);
    }

private:
    std::span<const ZelEnumerationEntry> entries;
    uint32_t defaultCode;
    ZelEnumerationOutside outsideKeys;
    ZelEnumerationOutside outsideLabels;
};

// The value-type functions of an enumeration type T over its table.

#define ZEL_ENUMERATION_DEFINE_MAKE_FROM_JSON(T, table) \
    T T##_makeFromJson(struct json_object *js) { return T(table.fromJson(js)); }

#define ZEL_ENUMERATION_DEFINE_GET_JSON(T, table) \
    struct json_object *T##_getJson(T value) { return table.getJson(uint32_t(value)); }

#define ZEL_ENUMERATION_DEFINE_GET_SUMMARY(T, table) \
    char *T##_getSummary(T value) { return table.getSummary(uint32_t(value)); }

#define ZEL_ENUMERATION_DEFINE_GET_STRING(T) \
    char *T##_getString(T value) { return ZEL_TYPE_GET_STRING(T, value); }

/// Every code of the table, in table order.
#define ZEL_ENUMERATION_DEFINE_GET_ALLOWED_VALUES(T, table)     \
    ZelList_##T T##_getAllowedValues(void)                      \
    {                                                           \
        ZelList_##T list = ZelListCreate_##T();                 \
        for (const ZelEnumerationEntry &e : table.all())        \
            ZelListAppendValue_##T(list, T(e.code));            \
        return list;                                            \
    }

#define ZEL_ENUMERATION_DEFINE(T, table)              \
    ZEL_ENUMERATION_DEFINE_MAKE_FROM_JSON(T, table)   \
    ZEL_ENUMERATION_DEFINE_GET_JSON(T, table)         \
    ZEL_ENUMERATION_DEFINE_GET_SUMMARY(T, table)      \
    ZEL_ENUMERATION_DEFINE_GET_STRING(T)              \
    ZEL_ENUMERATION_DEFINE_GET_ALLOWED_VALUES(T, table)
