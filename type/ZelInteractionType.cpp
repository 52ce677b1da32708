/*
 * Registers the interaction type and lists its nine values in one table handed to
 * ZEL_ENUMERATION_DEFINE, with none as the fallback.
 */
#include "type/ZelInteractionType.h"

#include "type/ZelEnumeration.h"
#include "type/ZelTypeModule.h"
#include "type/list/ZelList_ZelInteractionType.h"

ZEL_MODULE(ZelInteractionType,
           "{\"title\":\"Interaction Type\",\"version\":\"1.0.0\","
           "\"dependencies\":[\"ZelList_ZelInteractionType\"]}")

namespace {

// JSON texts are lower camel case and display names capitalized: "dragStart" against "DragStart".
constexpr ZelEnumerationEntry entries[] = {
    {ZelInteractionType_None, "none", "None"},
    {ZelInteractionType_Move, "move", "Move"},
    {ZelInteractionType_Press, "press", "Press"},
    {ZelInteractionType_Release, "release", "Release"},
    {ZelInteractionType_Click, "click", "Click"},
    {ZelInteractionType_DragStart, "dragStart", "DragStart"},
    {ZelInteractionType_Drag, "drag", "Drag"},
    {ZelInteractionType_DragFinish, "dragFinish", "DragFinish"},
    {ZelInteractionType_Canceled, "canceled", "Canceled"},
};
// The first outside argument governs JSON and the second the summary, which is why a number
// outside the table writes none as JSON but an empty summary.
constexpr ZelEnumeration table(entries, ZelInteractionType_None, ZelEnumerationOutside::writesDefault,
                               ZelEnumerationOutside::writesEmpty);

}  // namespace

ZEL_ENUMERATION_DEFINE(ZelInteractionType, table)

bool ZelInteractionType_areEqual(ZelInteractionType a, ZelInteractionType b)
{
    return a == b;
}
