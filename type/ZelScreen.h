#pragma once
// ZelScreen: the value that names a display. Either a rule that picks one (the screen with
// the active window, the primary screen, a secondary screen, the display with an id, the
// first display whose name contains a text) or, once realized, the facts of one display:
// id, OpenGL display mask, name, position, size in points and resolution.
//
// The name is the only counted member: ZelScreen_retain and ZelScreen_release act on it.
#include <cstdint>

#include "type/ZelPoint2d.h"
#include "type/ZelText.h"
#include "type/list/ZelList.h"

struct json_object;

enum ZelScreenType : uint32_t
{
    ZelScreenType_Active,
    ZelScreenType_Primary,
    ZelScreenType_Secondary,
    ZelScreenType_MatchId,
    ZelScreenType_MatchName,
};

struct ZelScreen
{
    ZelScreenType type;     ///< the rule that picks the display
    int64_t id;             ///< the display's id; -1 when not set
    int64_t glDisplayMask;  ///< the display's OpenGL display mask; -1 when not set
    ZelText name;           ///< by name: the text sought; realized: the display's name
    bool isRealized;        ///< whether the fields below describe an actual display
    ZelPoint2d topLeft;     ///< in the global display space, points, y downward
    int64_t width;          ///< in points
    int64_t height;         ///< in points
    int64_t dpiHorizontal;
    int64_t dpiVertical;
};
ZEL_LIST_TYPE(ZelScreen)

/// Reads "type" (any text but the five gives active), "id" and "name" (a new empty text
/// when absent). A screen read from JSON is never realized. No JSON gives the unset screen:
/// active, id -1, mask -1, an empty name, all else zero.
ZelScreen ZelScreen_makeFromJson(struct json_object *js);
/// {"type": ...}, plus "name" for match-name and "id" for match-id. A realized screen is
/// written as its by-id description.
struct json_object *ZelScreen_getJson(ZelScreen screen);
char *ZelScreen_getString(ZelScreen screen);
/// A realized screen's name, size and resolution; otherwise its rule's sentence.
char *ZelScreen_getSummary(ZelScreen screen);
/// Equal id, name, realized flag, corner (within 0.00001), size and resolution; the type
/// and the OpenGL display mask take no part.
bool ZelScreen_areEqual(ZelScreen a, ZelScreen b);
/// By id alone (signed).
bool ZelScreen_isLessThan(ZelScreen a, ZelScreen b);
void ZelScreen_retain(ZelScreen screen);
void ZelScreen_release(ZelScreen screen);

/// The type of a JSON text (exact, case-sensitive); any other text, and NULL, gives active.
ZelScreenType ZelScreen_typeFromCString(const char *text);
/// The constant JSON text of a type ("active" for a number outside the table).
const char *ZelScreen_cStringForType(ZelScreenType type);

/// Where realizing asks about the displays. The display layer installs one; until then no
/// rule realizes. The answers follow the realized-screen form: type match-id, every field
/// filled, and a new name text that nobody has retained yet.
class ZelScreenDisplaySource
{
public:
    virtual ~ZelScreenDisplaySource() = default;
    /// The screen that holds the active window.
    virtual ZelScreen getActive() = 0;
    /// The main display, the one with the menu bar.
    virtual ZelScreen getPrimary() = 0;
    /// A new, unretained list of the screen of every online display, in the system's order
    /// (at most 256); NULL when the system can't list its displays (the source logs why).
    virtual ZelList_ZelScreen getList() = 0;
    /// The second listed display. With fewer than two, a screen that is not realized: type
    /// match-name, id -1, mask -1, no name, all else zero. When listing fails, the primary.
    virtual ZelScreen getSecondary();
};

/// Installs the display source (NULL: none) and hands back the previous one. The source is
/// not owned and must outlive its use.
ZelScreenDisplaySource *ZelScreen_setDisplaySource(ZelScreenDisplaySource *source);
/// The display source installed now, or NULL.
ZelScreenDisplaySource *ZelScreen_getDisplaySource(void);

/// Finds the display that `screen` describes and writes its realized screen to `*realized`
/// (a new name text, unretained): a realized screen is copied as it is; active, primary and
/// secondary ask the display source (secondary answers true also when there is no second
/// display, with the screen that is not realized); match-id and match-name walk the online
/// displays for the first with that id, or whose name contains the text (byte-wise,
/// case-sensitive; no text or the empty text matches the first display). Answers false and
/// leaves `*realized` alone when nothing matches or no display source is installed.
bool ZelScreen_realize(ZelScreen screen, ZelScreen *realized);
