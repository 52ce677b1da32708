/*
 * Turns successive pointer samples into a classified interaction record. ZelInteraction_update
 * works from a copy of the previous record. It first decides whether the sample moves or drags,
 * then, when the button state changed, whether it is a press, click, release or drag end. Press
 * times come from a clock in an atomic function pointer that ZelInteraction_setClock swaps. The
 * rest converts, summarizes and compares records.
 */
#include "type/ZelInteraction.h"

#include <json-c/json.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdlib>

#include "type/ZelInteger.h"
#include "type/ZelReal.h"
#include "type/ZelText.h"
#include "type/ZelTypeModule.h"
#include "type/list/ZelList_ZelInteraction.h"

ZEL_MODULE(ZelInteraction,
           "{\"title\":\"UI Interaction\",\"description\":\"Stores information about a UI device's input.\","
           "\"keywords\":[\"gui\"],\"version\":\"1.0.0\",\"dependencies\":[\"ZelBoolean\",\"ZelList_ZelInteraction\","
           "\"ZelReal\",\"ZelText\",\"ZelUuid\",\"ZelPoint2d\",\"ZelInteractionType\"]}")

namespace {

/// A release sooner than this after the press is a click (seconds).
constexpr double clickTime = 0.2;
/// Pressed this long, a small movement already starts a drag (seconds).
constexpr double slowDragTime = 0.2;
/// Distance from the origin that starts a drag after the slow-drag time.
constexpr double slowDragDistance = 0.001;
/// Distance from the origin that starts a drag at any time.
constexpr double dragDistance = 0.08;

double monotonicSeconds(void)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// Atomic so that ZelInteraction_setClock can swap the clock while updates on other threads load
// it.
std::atomic<ZelInteractionClock> currentClock{monotonicSeconds};

bool isDragging(ZelInteractionType type)
{
    return type == ZelInteractionType_DragStart || type == ZelInteractionType_Drag;
}

/// Whether the sample continues or starts a drag, judged against the record as it was.
bool isDrag(bool isPressed, ZelPoint2d position, const ZelInteraction &previous, double now)
{
    // A drag needs the button held in both the previous and the current sample, so a releasing
    // sample never drags.
    if (!isPressed || !previous.isPressed)
        return false;
    // Once dragging, every pressed sample continues the drag, even without movement.
    if (isDragging(previous.type))
        return true;
    double distance = ZelPoint2d_distance(position, previous.origin);
    // Take a press at time 0 at origin (0, 0) and a sample at (0.002, 0). At 0.3 s it drags, being
    // past 0.2 s and 0.001; at 0.1 s it would have to pass 0.08.
    if (now - previous.timestamp > slowDragTime && distance > slowDragDistance)
        return true;
    return distance > dragDistance;
}

/// A three-way comparison that orders every real: numbers by value, NaN after all of them
/// (and all NaNs alike), so that orders built on it stay strict weak orders.
int compareReals(double a, double b)
{
    bool aNaN = std::isnan(a), bNaN = std::isnan(b);
    if (aNaN || bNaN)
        return int(aNaN) - int(bNaN);
    return (a > b) - (a < b);
}

}  // namespace

ZelInteraction ZelInteraction_makeFromJson(struct json_object *js)
{
    ZelInteraction value = ZelInteraction_make();
    json_object *member;
    if (json_object_object_get_ex(js, "uuid", &member))
        value.uuid = ZelUuid_makeFromJson(member);
    if (json_object_object_get_ex(js, "position", &member))
        value.position = ZelPoint2d_makeFromJson(member);
    if (json_object_object_get_ex(js, "isPressed", &member))
        value.isPressed = json_object_get_boolean(member);
    if (json_object_object_get_ex(js, "type", &member))
        value.type = ZelInteractionType_makeFromJson(member);
    if (json_object_object_get_ex(js, "origin", &member))
        value.origin = ZelPoint2d_makeFromJson(member);
    if (json_object_object_get_ex(js, "timestamp", &member))
        value.timestamp = json_object_get_double(member);
    if (json_object_object_get_ex(js, "clickCount", &member))
        value.clickCount = ZelInteger_makeFromJson(member);
    return value;
}

struct json_object *ZelInteraction_getJson(ZelInteraction value)
{
    json_object *js = json_object_new_object();
    json_object_object_add(js, "uuid", ZelUuid_getJson(value.uuid));
    json_object_object_add(js, "position", ZelPoint2d_getJson(value.position));
    json_object_object_add(js, "isPressed", json_object_new_boolean(value.isPressed));
    json_object_object_add(js, "type", ZelInteractionType_getJson(value.type));
    json_object_object_add(js, "origin", ZelPoint2d_getJson(value.origin));
    json_object_object_add(js, "timestamp", json_object_new_double(value.timestamp));
    // Written through ZelInteger_getJson, so the largest count is written as infinity and read
    // back as the largest.
    json_object_object_add(js, "clickCount", ZelInteger_getJson(value.clickCount));
    return js;
}

char *ZelInteraction_getSummary(ZelInteraction value)
{
    char *type = ZelInteractionType_getSummary(value.type);
    char *summary = ZelText_format(
        "<div>Type: %s</div><div>Position: %.2f, %.2f</div><div>Is Pressed: %s</div><div>Click Count: %lli</div>", type,
        double(value.position.x), double(value.position.y), value.isPressed ? "Yes" : "No",
        (long long)value.clickCount);
    free(type);
    return summary;
}

char *ZelInteraction_getString(ZelInteraction value)
{
    return ZEL_TYPE_GET_STRING(ZelInteraction, value);
}

bool ZelInteraction_areEqual(ZelInteraction a, ZelInteraction b)
{
    return ZelPoint2d_areEqual(a.position, b.position) && a.isPressed == b.isPressed && a.type == b.type &&
           ZelPoint2d_areEqual(a.origin, b.origin) && ZelReal_areEqual(a.timestamp, b.timestamp);
}

bool ZelInteraction_isLessThan(ZelInteraction a, ZelInteraction b)
{
    int c;
    // Each assignment keeps the first nonzero comparison, so later keys decide only ties.
    if ((c = compareReals(a.position.x, b.position.x)) || (c = compareReals(a.position.y, b.position.y)))
        return c < 0;
    // A released pointer sorts first.
    if (a.isPressed != b.isPressed)
        return !a.isPressed;
    if (a.type != b.type)
        return uint32_t(a.type) < uint32_t(b.type);
    if ((c = compareReals(a.origin.x, b.origin.x)) || (c = compareReals(a.origin.y, b.origin.y)) ||
        (c = compareReals(a.timestamp, b.timestamp)))
        return c < 0;
    return false;
}

bool ZelInteraction_update(ZelPoint2d position, ZelBoolean isPressed, ZelInteraction *interaction)
{
    if (!interaction)
        return false;
    // Fields of *interaction are overwritten below, so every decision reads this copy.
    const ZelInteraction previous = *interaction;
    const bool pressed = isPressed != 0;
    // Read once, so the drag test and the press timestamp use the same time.
    const double now = currentClock.load()();

    bool report = false;
    // A sample that changes nothing leaves type none and is not reported.
    interaction->type = ZelInteractionType_None;

    bool drag = isDrag(pressed, position, previous, now);
    if (drag || !ZelPoint2d_areEqual(position, previous.position))
    {
        report = true;
        if (drag)
            interaction->type = isDragging(previous.type) ? ZelInteractionType_Drag : ZelInteractionType_DragStart;
        else
            interaction->type = ZelInteractionType_Move;
        interaction->position = position;
        // A move or drag breaks the click sequence.
        interaction->clickCount = 0;
    }

    // Without a change of the button, only the movement decides the report.
    if (pressed == previous.isPressed)
        return report;

    report = true;
    if (pressed)
    {
        interaction->type = ZelInteractionType_Press;
        interaction->origin = position;
        interaction->timestamp = now;
        interaction->clickCount = previous.clickCount;  // a count read as the largest stays there
        // With the 0.5 s interval, count 1 and a last press 0.3 s ago gives 2, while 0.7 s ago
        // gives 1. A count of 0, after a move, gives 1 either way.
        if (previous.clickCount >= 1 && now - previous.timestamp >= ZelMouseUtility_getDoubleClickInterval())
            interaction->clickCount = 1;
        else if (previous.clickCount < INT64_MAX)
            interaction->clickCount = previous.clickCount + 1;
    }
    else if (isDragging(previous.type))
    {
        interaction->clickCount = 0;
        interaction->type = ZelInteractionType_DragFinish;
    }
    else
    {
        // Takes the count from the previous record, so a release that also moved keeps the press's
        // count.
        interaction->clickCount = previous.clickCount;
        // timestamp still holds the press time here: after a press at 10.0, a release at 10.15 is
        // a click and one at 10.3 a release.
        interaction->type = now - interaction->timestamp < clickTime ? ZelInteractionType_Click : ZelInteractionType_Release;
    }
    interaction->isPressed = pressed;
    return report;
}

double ZelMouseUtility_getDoubleClickInterval(void)
{
    return 0.5;
}

ZelInteractionClock ZelInteraction_setClock(ZelInteractionClock clock)
{
    // NULL falls back to the monotonic clock; the previous clock is returned so the caller can
    // restore it.
    return currentClock.exchange(clock ? clock : monotonicSeconds);
}
