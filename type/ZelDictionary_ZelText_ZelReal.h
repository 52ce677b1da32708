#pragma once
// ZelDictionary_ZelText_ZelReal: text keys and real values, two lists matched by position.
// Keys may repeat (the first equal key wins a lookup) and the lists may differ in length; the
// number of entries is the number of keys. The record is copied by value; its two lists are
// heap values that retain and release act on.
#include "type/list/ZelList_ZelReal.h"
#include "type/list/ZelList_ZelText.h"

struct json_object;

typedef struct
{
    ZelList_ZelText keys;
    ZelList_ZelReal values;
} ZelDictionary_ZelText_ZelReal;

/// New empty key and value lists, neither retained.
ZelDictionary_ZelText_ZelReal ZelDictionaryCreate_ZelText_ZelReal(void);
/// The two lists as they are: neither copied nor retained.
ZelDictionary_ZelText_ZelReal ZelDictionaryCreateWithLists_ZelText_ZelReal(ZelList_ZelText keys, ZelList_ZelReal values);
/// The value of the first key equal to `key` byte for byte; 0 when none is. A NULL key (asked
/// or listed) matches nothing.
double ZelDictionaryGetValueForKey_ZelText_ZelReal(ZelDictionary_ZelText_ZelReal dictionary, ZelText key);
/// Appends the key and the value, without looking for an equal key.
void ZelDictionarySetKeyValue_ZelText_ZelReal(ZelDictionary_ZelText_ZelReal dictionary, ZelText key, double value);

ZelDictionary_ZelText_ZelReal ZelDictionary_ZelText_ZelReal_makeFromJson(struct json_object *js);
struct json_object *ZelDictionary_ZelText_ZelReal_getJson(ZelDictionary_ZelText_ZelReal dictionary);
char *ZelDictionary_ZelText_ZelReal_getString(ZelDictionary_ZelText_ZelReal dictionary);
char *ZelDictionary_ZelText_ZelReal_getSummary(ZelDictionary_ZelText_ZelReal dictionary);
void ZelDictionary_ZelText_ZelReal_retain(ZelDictionary_ZelText_ZelReal dictionary);
void ZelDictionary_ZelText_ZelReal_release(ZelDictionary_ZelText_ZelReal dictionary);
