/*
 * Turns screen values to and from JSON, compares and summarises them, and realizes a screen rule
 * into one concrete display. Every realization goes through a single display source held in a
 * process-wide atomic pointer. ZelScreen_setDisplaySource installs the source and
 * ZelScreen_realize reads it. Results that carry a display's facts get their own new name text, so
 * the caller can retain or release them without touching the list they came from.
 */
#include "type/ZelScreen.h"

#include <json-c/json.h>

#include <atomic>
#include <cstring>

#include "type/ZelInteger.h"
#include "type/ZelTypeModule.h"
#include "type/list/ZelList_ZelScreen.h"

ZEL_MODULE(ZelScreen,
           "{\"title\":\"Screen\",\"description\":\"Information about a display screen.\",\"keywords\":[],"
           "\"version\":\"1.0.0\",\"dependencies\":[\"ZelBoolean\",\"ZelInteger\",\"ZelPoint2d\","
           "\"ZelScreenCommon\",\"ZelText\"]}")

namespace {

// Indexed by the enum value, so the order must follow ZelScreenType. ZelScreen_typeFromCString
// returns ZelScreenType(i); for example, "match-id" at index 3 gives ZelScreenType_MatchId.
constexpr const char *typeTexts[] = {"active", "primary", "secondary", "match-id", "match-name"};

// Atomic so that installing a source on one thread and reading it on another always sees a whole
// pointer. ZelScreen_realize loads it once and uses that source for the whole call.
std::atomic<ZelScreenDisplaySource *> displaySource{nullptr};

// The starting point for JSON reading: fields absent from the JSON keep id and mask at -1, and
// every field not set here is zero.
ZelScreen unsetScreen(void)
{
    ZelScreen screen{};
    screen.type = ZelScreenType_Active;
    screen.id = -1;
    screen.glDisplayMask = -1;
    return screen;
}

/// `screen` with its own new copy of the name (a missing name becomes the empty text).
ZelScreen withNameCopy(ZelScreen screen)
{
    screen.name = ZelText_make(screen.name);
    return screen;
}

}  // namespace

ZelScreenType ZelScreen_typeFromCString(const char *text)
{
    if (text)
        for (uint32_t i = 0; i < std::size(typeTexts); ++i)
            if (strcmp(text, typeTexts[i]) == 0)
                return ZelScreenType(i);
    return ZelScreenType_Active;
}

const char *ZelScreen_cStringForType(ZelScreenType type)
{
    // The cast makes any value past the table fall back to "active"; for example, type 7 gives
    // "active".
    return uint32_t(type) < std::size(typeTexts) ? typeTexts[type] : typeTexts[0];
}

ZelScreen ZelScreen_makeFromJson(struct json_object *js)
{
    ZelScreen screen = unsetScreen();
    json_object *member;
    // A "type" member that is not a string passes NULL, which ZelScreen_typeFromCString turns into
    // active.
    if (json_object_object_get_ex(js, "type", &member))
        screen.type = ZelScreen_typeFromCString(json_object_is_type(member, json_type_string)
                                                    ? json_object_get_string(member)
                                                    : nullptr);
    if (json_object_object_get_ex(js, "id", &member))
        screen.id = ZelInteger_makeFromJson(member);
    // Either branch leaves the screen with a name text of its own, so `name` is never NULL after
    // reading.
    if (json_object_object_get_ex(js, "name", &member))
        screen.name = ZelText_makeFromJson(member);
    else
        screen.name = ZelText_make("");
    return screen;
}

struct json_object *ZelScreen_getJson(ZelScreen screen)
{
    json_object *js = json_object_new_object();
    json_object_object_add(js, "type", json_object_new_string(ZelScreen_cStringForType(screen.type)));
    // Active, primary and secondary are written with "type" alone. A realized screen carries type
    // match-id, so it is written with its id.
    if (screen.type == ZelScreenType_MatchName)
        json_object_object_add(js, "name", ZelText_getJson(screen.name));
    else if (screen.type == ZelScreenType_MatchId)
        json_object_object_add(js, "id", ZelInteger_getJson(screen.id));
    return js;
}

char *ZelScreen_getString(ZelScreen screen)
{
    return ZEL_TYPE_GET_STRING(ZelScreen, screen);
}

char *ZelScreen_getSummary(ZelScreen screen)
{
    // A realized screen reports the display's facts whatever its type. For example, a 1920 x 1080
    // display at 144 DPI yields two lines with those numbers under its quoted name.
    if (screen.isRealized)
        return ZelText_format("<div>Screen \"%s\"</div>\n<div>%lld x %lld points</div>\n<div>%lld x %lld DPI</div>",
                              screen.name ? screen.name : "", (long long)screen.width, (long long)screen.height,
                              (long long)screen.dpiHorizontal, (long long)screen.dpiVertical);
    switch (screen.type)
    {
        case ZelScreenType_Active: return strdup("The screen with the active window.");
        case ZelScreenType_Primary: return strdup("The primary screen (with the menu bar).");
        case ZelScreenType_Secondary: return strdup("A secondary screen.");
        case ZelScreenType_MatchId: return ZelText_format("Screen #%lld", (long long)screen.id);
        case ZelScreenType_MatchName:
            return ZelText_format("The first screen whose name contains \"%s\"", screen.name ? screen.name : "");
    }
    // Reached only for a type value outside the five enumerators.
    return strdup("Unknown");
}

bool ZelScreen_areEqual(ZelScreen a, ZelScreen b)
{
    // Neither type nor glDisplayMask is compared, so two screens with different rules can still be
    // equal.
    return a.id == b.id && ZelText_areEqual(a.name, b.name) && a.isRealized == b.isRealized &&
           ZelPoint2d_areEqual(a.topLeft, b.topLeft) && a.width == b.width && a.height == b.height &&
           a.dpiHorizontal == b.dpiHorizontal && a.dpiVertical == b.dpiVertical;
}

bool ZelScreen_isLessThan(ZelScreen a, ZelScreen b)
{
    return a.id < b.id;
}

void ZelScreen_retain(ZelScreen screen)
{
    ZelRetain(screen.name);
}

void ZelScreen_release(ZelScreen screen)
{
    ZelRelease(screen.name);
}

ZelScreen ZelScreenDisplaySource::getSecondary()
{
    ZelList_ZelScreen displays = getList();
    if (!displays)
        return getPrimary();
    // Retained while the entry is read and its name copied, then released; the copied name keeps
    // the result independent of the list.
    ZelList_ZelScreen_retain(displays);
    ZelScreen secondary{};
    // Takes position 2, the second entry; positions start at 1, as in ZelScreen_realize's walk.
    if (ZelListGetCount_ZelScreen(displays) >= 2)
        secondary = withNameCopy(ZelListGetValue_ZelScreen(displays, 2));
    else
    {
        secondary.type = ZelScreenType_MatchName;
        secondary.id = -1;
        secondary.glDisplayMask = -1;
    }
    ZelList_ZelScreen_release(displays);
    return secondary;
}

ZelScreenDisplaySource *ZelScreen_setDisplaySource(ZelScreenDisplaySource *source)
{
    return displaySource.exchange(source);
}

ZelScreenDisplaySource *ZelScreen_getDisplaySource(void)
{
    return displaySource.load();
}

bool ZelScreen_realize(ZelScreen screen, ZelScreen *realized)
{
    if (!realized)
        return false;
    // A realized screen needs no display source, so this case answers even when none is installed.
    if (screen.isRealized)
    {
        *realized = withNameCopy(screen);
        return true;
    }
    ZelScreenDisplaySource *source = displaySource.load();
    if (!source)
        return false;
    switch (screen.type)
    {
        case ZelScreenType_Active: *realized = source->getActive(); return true;
        case ZelScreenType_Primary: *realized = source->getPrimary(); return true;
        case ZelScreenType_Secondary: *realized = source->getSecondary(); return true;
        case ZelScreenType_MatchId:
        case ZelScreenType_MatchName: break;
        // Any value outside the enum fails without writing `*realized`.
        default: return false;
    }

    ZelList_ZelScreen displays = source->getList();
    ZelList_ZelScreen_retain(displays);
    // strstr finds the empty text at the start of any name, so a missing or empty sought name
    // matches the first listed display.
    const char *sought = screen.name ? screen.name : "";
    bool found = false;
    // The `!found` test stops the walk at the first match. For example, seeking "Dell" among
    // "Built-in" and "Dell U2720" stops at position 2.
    for (uint64_t i = 1; i <= ZelListGetCount_ZelScreen(displays) && !found; ++i)
    {
        ZelScreen display = ZelListGetValue_ZelScreen(displays, i);
        if (screen.type == ZelScreenType_MatchName)
            found = strstr(display.name ? display.name : "", sought) != nullptr;
        else
            found = display.id == screen.id;
        if (found)
        {
            *realized = withNameCopy(display);
            // Marking the result as match-id means writing it to JSON and reading it back finds
            // the same display by id.
            realized->type = ZelScreenType_MatchId;
        }
    }
    ZelList_ZelScreen_release(displays);
    return found;
}
