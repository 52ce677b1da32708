/*
 * Stores a text-to-real mapping as two parallel lists, so position i of the keys pairs with
 * position i of the values, and every operation delegates to the list modules. Lookup is a linear
 * scan that returns the first match. Setting only appends, so a later set of an existing key is
 * shadowed by the earlier entry. JSON keeps the two lists under "keys" and "values", and the
 * summary renders an HTML table whose length is capped.
 */
#include "type/ZelDictionary_ZelText_ZelReal.h"

#include <json-c/json.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "type/ZelTypeModule.h"

ZEL_MODULE(ZelDictionary_ZelText_ZelReal,
           "{\"title\":\"Dictionary of Text keys and Real values\",\"version\":\"1.0.0\",\"dependencies\":["
           "\"ZelReal\",\"ZelText\",\"ZelList_ZelReal\",\"ZelList_ZelText\"]}")

ZelDictionary_ZelText_ZelReal ZelDictionaryCreate_ZelText_ZelReal(void)
{
    ZelList_ZelText keys = ZelListCreate_ZelText();
    ZelList_ZelReal values = ZelListCreate_ZelReal();
    return ZelDictionary_ZelText_ZelReal{keys, values};
}

ZelDictionary_ZelText_ZelReal ZelDictionaryCreateWithLists_ZelText_ZelReal(ZelList_ZelText keys, ZelList_ZelReal values)
{
    return ZelDictionary_ZelText_ZelReal{keys, values};
}

double ZelDictionaryGetValueForKey_ZelText_ZelReal(ZelDictionary_ZelText_ZelReal dictionary, ZelText key)
{
    if (!key)
        return 0;
    uint64_t count = ZelListGetCount_ZelText(dictionary.keys);
    // Keys are scanned through the raw array from index 0, while values are fetched at position i
    // + 1. The list getters here, as in the summary loop, are called with positions counted from
    // 1.
    ZelText *keys = ZelListGetData_ZelText(dictionary.keys);
    for (uint64_t i = 0; i < count; ++i)
        if (keys[i] && strcmp(keys[i], key) == 0)
            return ZelListGetValue_ZelReal(dictionary.values, i + 1);
    return 0;
}

void ZelDictionarySetKeyValue_ZelText_ZelReal(ZelDictionary_ZelText_ZelReal dictionary, ZelText key, double value)
{
    ZelListAppendValue_ZelText(dictionary.keys, key);
    ZelListAppendValue_ZelReal(dictionary.values, value);
}

ZelDictionary_ZelText_ZelReal ZelDictionary_ZelText_ZelReal_makeFromJson(struct json_object *js)
{
    json_object *keys = nullptr, *values = nullptr;
    // A missing or non-object js, or an absent member, passes NULL to the list readers, so each
    // list is whatever its reader makes of NULL.
    if (js && json_object_is_type(js, json_type_object))
    {
        json_object_object_get_ex(js, "keys", &keys);
        json_object_object_get_ex(js, "values", &values);
    }
    return ZelDictionary_ZelText_ZelReal{ZelList_ZelText_makeFromJson(keys), ZelList_ZelReal_makeFromJson(values)};
}

struct json_object *ZelDictionary_ZelText_ZelReal_getJson(ZelDictionary_ZelText_ZelReal dictionary)
{
    json_object *js = json_object_new_object();
    json_object_object_add(js, "keys", ZelList_ZelText_getJson(dictionary.keys));
    json_object_object_add(js, "values", ZelList_ZelReal_getJson(dictionary.values));
    return js;
}

char *ZelDictionary_ZelText_ZelReal_getString(ZelDictionary_ZelText_ZelReal dictionary)
{
    return ZEL_TYPE_GET_STRING(ZelDictionary_ZelText_ZelReal, dictionary);
}

char *ZelDictionary_ZelText_ZelReal_getSummary(ZelDictionary_ZelText_ZelReal dictionary)
{
    uint64_t n = ZelListGetCount_ZelText(dictionary.keys);
    if (n == 0)
        return strdup("Empty dictionary");

    std::string s = "Dictionary containing " + std::to_string(n) + " item" + (n == 1 ? "" : "s") + ": <table>";
    uint64_t k = 1;
    size_t used = 0;
    // Rows stop after 20 entries or once the counted characters pass 400. The test runs before
    // each row, so the entry that crosses 400 is still shown. With 25 short entries the table
    // holds 20 rows plus the ellipsis row.
    while (k <= n && k <= 20 && used <= 400)
    {
        ZelText key = ZelListGetValue_ZelText(dictionary.keys, k);
        char *keySummary = ZelText_getSummary(key);
        char *valueSummary = ZelReal_getSummary(ZelListGetValue_ZelReal(dictionary.values, k));
        s += "<tr><td>";
        s += keySummary;
        s += "</td><td> \u2192 ";
        s += valueSummary;
        s += "</td></tr>";
        // The raw key's length is counted, not its summary's, together with the value summary's
        // length; a NULL key counts as zero.
        used += (key ? strlen(key) : 0) + strlen(valueSummary);
        free(keySummary);
        free(valueSummary);
        ++k;
    }
    // k <= n means some entries were left out, which a spanning ellipsis row marks.
    if (k <= n)
        s += "<tr><td colspan=\"2\">\u2026</td></tr>";
    s += "</table>";
    return strdup(s.c_str());
}

void ZelDictionary_ZelText_ZelReal_retain(ZelDictionary_ZelText_ZelReal dictionary)
{
    ZelList_ZelText_retain(dictionary.keys);
    ZelList_ZelReal_retain(dictionary.values);
}

void ZelDictionary_ZelText_ZelReal_release(ZelDictionary_ZelText_ZelReal dictionary)
{
    ZelList_ZelText_release(dictionary.keys);
    ZelList_ZelReal_release(dictionary.values);
}
