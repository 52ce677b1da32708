/*
 * Registers the ZelTextCase type module, whose metadata names ZelList_ZelTextCase as a dependency.
 * It defines the enumeration's functions from a table that pairs each case value with a key and a
 * description.
 */
#include "type/ZelTextCase.h"

#include "type/ZelEnumeration.h"
#include "type/ZelTypeModule.h"
#include "type/list/ZelList_ZelTextCase.h"

ZEL_MODULE(ZelTextCase,
           "{\"title\":\"Text Case\",\"description\":\"Describes text casing styles.\",\"keywords\":[],"
           "\"version\":\"1.0.0\",\"dependencies\":[\"ZelList_ZelTextCase\"]}")

namespace {

constexpr ZelEnumerationEntry entries[] = {
    {ZelTextCase_Lower, "lower", "Lowercase all"},
    {ZelTextCase_Upper, "upper", "Uppercase all"},
    {ZelTextCase_Word, "word", "Uppercase first letter of each word"},
    {ZelTextCase_Sentence, "sentence", "Uppercase first letter of each sentence"},
};
constexpr ZelEnumeration table(entries, ZelTextCase_Sentence);

}  // namespace

ZEL_ENUMERATION_DEFINE(ZelTextCase, table)

