#pragma once
// ZelInteraction: what one pointer is doing in a window: where it is, whether its button is
// down, what its last change was, where and when it was last pressed and how many clicks in
// a row it has made. ZelInteraction_update is the state machine that tells clicks from holds
// and drags from jitter. A plain value holding no heap references.
#include <cstdint>

#include "type/ZelBoolean.h"
#include "type/ZelInteractionType.h"
#include "type/ZelPoint2d.h"
#include "type/ZelUuid.h"
#include "type/list/ZelList.h"

struct json_object;

struct ZelInteraction
{
    ZelUuid uuid;              ///< identifies the pointer
    ZelPoint2d position;       ///< current position, in the caller's units
    bool isPressed;            ///< whether the button is down
    ZelInteractionType type;   ///< what the last update did
    ZelPoint2d origin;         ///< position of the last press
    double timestamp;          ///< time of the last press on the interaction clock; -1 before any
    int64_t clickCount;        ///< clicks in a row; 0 after a move or a drag
};
ZEL_LIST_TYPE(ZelInteraction)

/// A pointer at rest: a new uuid, at (0, 0), released, type none, timestamp -1, no clicks.
inline ZelInteraction ZelInteraction_make(void)
{
    ZelInteraction i{};
    i.uuid = ZelUuid_make();
    i.timestamp = -1;
    return i;
}

/// Starts from ZelInteraction_make() and replaces each field whose key the object has.
ZelInteraction ZelInteraction_makeFromJson(struct json_object *js);
/// A new object with every field: "uuid", "position", "isPressed", "type", "origin",
/// "timestamp" and "clickCount".
struct json_object *ZelInteraction_getJson(ZelInteraction value);
char *ZelInteraction_getSummary(ZelInteraction value);
char *ZelInteraction_getString(ZelInteraction value);
/// Equal positions and origins (within 0.00001 per coordinate), pressed states, types and
/// timestamps; the uuid and the click count take no part.
bool ZelInteraction_areEqual(ZelInteraction a, ZelInteraction b);
/// Orders by position, pressed state, type, origin and timestamp, in that order. A strict
/// weak order for every value: NaN coordinates and timestamps sort after all numbers.
bool ZelInteraction_isLessThan(ZelInteraction a, ZelInteraction b);
inline void ZelInteraction_retain(ZelInteraction) {}
inline void ZelInteraction_release(ZelInteraction) {}

/// Feeds one pointer sample (position and pressed state) into the interaction, changing it
/// in place; answers whether the caller should report the interaction. The caller keeps the
/// updates of one interaction from overlapping.
bool ZelInteraction_update(ZelPoint2d position, ZelBoolean isPressed, ZelInteraction *interaction);

/// A press this long after the previous one starts a new click count, in seconds.
double ZelMouseUtility_getDoubleClickInterval(void);

/// The clock that times presses, in seconds; only differences of two readings count.
typedef double (*ZelInteractionClock)(void);
/// Installs the clock that ZelInteraction_update reads (NULL restores the default monotonic
/// clock) and hands back the previous one.
ZelInteractionClock ZelInteraction_setClock(ZelInteractionClock clock);
