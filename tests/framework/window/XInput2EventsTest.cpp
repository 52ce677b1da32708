// XInput 2 event records to touches, magnifications, swipes and pressure stages.
#include <gtest/gtest.h>

#include <optional>

#include "framework/window/ZelXInput2Events.h"

namespace {

using Kind = ZelXInput2Kind;

// Each valuator is given as label, axis number, minimum, maximum and resolution in units a metre.
// The touch axes are numbers 3 and 4, so the tests' valuator pairs use those numbers, and "Rel X"
// has no range, from -1 to -1.
ZelXInput2Device touchPad()
{
    // 1000 x 500 units at 10 units a millimetre: 100 mm x 50 mm.
    return ZelXInput2_describeDevice({{"Abs MT Position X", 3, 0, 1000, 10000},
                                      {"Abs MT Position Y", 4, 0, 500, 10000},
                                      {"Rel X", 0, -1, -1, 0}});
}

// Pressure is axis 2 with a range of 0 to 1000, and the stage arithmetic in the pressure test
// rests on that range.
ZelXInput2Device pen()
{
    return ZelXInput2_describeDevice({{"Abs X", 0, 0, 5000, 0}, {"Abs Pressure", 2, 0, 1000, 0}});
}

// The record's detail carries the touch id, and its valuators pair axis numbers with values;
// window 7 and the touch pad are the defaults.
ZelXInput2Record touch(Kind kind, uint32_t id, std::vector<std::pair<int, double>> valuators,
                       unsigned long window = 7, ZelXInput2Device device = touchPad())
{
    ZelXInput2Record r;
    r.kind = kind;
    r.deviceId = 11;
    r.window = window;
    r.detail = id;
    r.valuators = std::move(valuators);
    r.device = device;
    return r;
}

// Pinches and swipes carry only deltas, a scale and the cancelled mark, with no device or
// valuators.
ZelXInput2Record gesture(Kind kind, double dx, double dy, double scale = 1, bool cancelled = false)
{
    ZelXInput2Record r;
    r.kind = kind;
    r.deviceId = 12;
    r.window = 7;
    r.deltaX = dx;
    r.deltaY = dy;
    r.scale = scale;
    r.cancelled = cancelled;
    return r;
}

// The record's detail carries the button. Given a pressure, X (axis 0) is set to 100 and the
// pressure to axis 2; without one the record has no valuators at all.
ZelXInput2Record raw(Kind kind, uint32_t button, std::optional<double> pressure,
                     ZelXInput2Device device = pen())
{
    ZelXInput2Record r;
    r.kind = kind;
    r.deviceId = 13;
    r.detail = button;
    if (pressure)
        r.valuators = {{0, 100}, {2, *pressure}};
    r.device = device;
    return r;
}

}  // namespace

// Axes are found by their labels, and their numbers are taken from the description; the touch pad
// lists no pressure label, so its pressure axis is unusable.
TEST(XInput2Events, DevicesAreDescribedByTheirAxisLabels)
{
    ZelXInput2Device pad = touchPad();
    EXPECT_EQ(pad.touchX.number, 3);
    EXPECT_EQ(pad.touchY.number, 4);
    EXPECT_FALSE(pad.pressure.isUsable());
    EXPECT_EQ(pen().pressure.number, 2);
    // An axis without a range is of no use.
    EXPECT_FALSE(ZelXInput2_describeDevice({{"Abs Pressure", 2, 0, 0, 0}}).pressure.isUsable());
}

// A touch is x over the X range and y flipped over the Y range, with the pad's size in
// millimetres: the begin at (250, 0) gives (0.25, 1), and the one at (750, 500) gives (0.75, 0),
// both 100 by 50. Each record yields one output that lists every live touch of its window, and an
// axis missing from an update keeps its last value.
TEST(XInput2Events, TouchesAreReportedTogetherFromBeginToEnd)
{
    using T = ZelXInput2Touch;
    struct Step
    {
        ZelXInput2Record record;
        std::vector<T> expected;
    } steps[] = {
        {touch(Kind::touchBegin, 1, {{3, 250}, {4, 0}}), {T{0.25f, 1, 100, 50}}},
        {touch(Kind::touchBegin, 2, {{3, 750}, {4, 500}}), {T{0.25f, 1, 100, 50}, T{0.75f, 0, 100, 50}}},
        // An update carries only the axes that changed.
        {touch(Kind::touchUpdate, 1, {{3, 500}}), {T{0.5f, 1, 100, 50}, T{0.75f, 0, 100, 50}}},
        // The ended touch is there one last time, then gone.
        {touch(Kind::touchEnd, 2, {{4, 250}}), {T{0.5f, 1, 100, 50}, T{0.75f, 0.5f, 100, 50}}},
        {touch(Kind::touchUpdate, 1, {{4, 500}}), {T{0.5f, 0, 100, 50}}},
        // Another window's touches are its own.
        {touch(Kind::touchBegin, 1, {{3, 0}, {4, 0}}, 8), {T{0, 1, 100, 50}}},
        {touch(Kind::touchEnd, 1, {}), {T{0.5f, 0, 100, 50}}},
        {touch(Kind::touchBegin, 3, {{3, 1000}, {4, 0}}), {T{1, 1, 100, 50}}},
    };
    // One translator for all steps, since later steps rely on touches begun earlier.
    ZelXInput2Translator translator;
    int i = 0;
    for (const Step &step : steps)
    {
        std::vector<ZelXInput2Output> out = translator.translate(step.record);
        ASSERT_EQ(out.size(), 1u) << "step " << i;
        EXPECT_EQ(out[0].kind, ZelXInput2Output::touches) << "step " << i;
        EXPECT_EQ(out[0].window, step.record.window) << "step " << i;
        EXPECT_EQ(out[0].touchList, step.expected) << "step " << i;
        ++i;
    }
}

// With no position axes, the record's own x and y are taken against the size passed to translate:
// (50, 25) in 200 by 100 gives 0.25 and 1 − 0.25 = 0.75, and that size is reported too.
TEST(XInput2Events, TouchesOfADeviceWithoutPositionAxesCoverTheWindow)
{
    ZelXInput2Translator translator;
    ZelXInput2Record r = touch(Kind::touchBegin, 1, {}, 7, ZelXInput2Device{});
    r.x = 50;
    r.y = 25;
    std::vector<ZelXInput2Output> out = translator.translate(r, 200, 100);
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(out[0].touchList, (std::vector<ZelXInput2Touch>{{0.25f, 0.75f, 200, 100}}));
}

TEST(XInput2Events, PinchesReportTheChangeOfScale)
{
    struct Step
    {
        ZelXInput2Record record;
        std::optional<double> magnification;
    } steps[] = {
        {gesture(Kind::pinchBegin, 0, 0, 1), std::nullopt},
        {gesture(Kind::pinchUpdate, 0, 0, 1.25), 0.25},
        {gesture(Kind::pinchUpdate, 0, 0, 1.5), 0.25},
        {gesture(Kind::pinchUpdate, 0, 0, 1.375), -0.125},
        {gesture(Kind::pinchEnd, 0, 0, 1.375), std::nullopt},
        // A new pinch starts from 1 again; a cancelled end reports nothing.
        {gesture(Kind::pinchBegin, 0, 0, 1), std::nullopt},
        {gesture(Kind::pinchUpdate, 0, 0, 0.5), -0.5},
        {gesture(Kind::pinchEnd, 0, 0, 0.25, true), std::nullopt},
    };
    ZelXInput2Translator translator;
    int i = 0;
    for (const Step &step : steps)
    {
        std::vector<ZelXInput2Output> out = translator.translate(step.record);
        ASSERT_EQ(out.size(), step.magnification ? 1u : 0u) << "step " << i;
        if (step.magnification)
        {
            EXPECT_EQ(out[0].kind, ZelXInput2Output::magnify);
            EXPECT_DOUBLE_EQ(out[0].value, *step.magnification) << "step " << i;
            EXPECT_EQ(out[0].window, 7u);
        }
        ++i;
    }
}

// Deltas add up from begin to end, and only the end reports. Left sums to x −45, y 11 and gives 1;
// right sums to x 40, y −20 and gives −1, the sign opposite to the sideways motion. Up, with y −70
// against x 15, gives nothing, and a second begin discards what the first had summed.
TEST(XInput2Events, ASwipeIsReportedOnceAtItsEndBySideways)
{
    struct Case
    {
        const char *what;
        std::vector<ZelXInput2Record> records;
        std::optional<double> deltaX;
    } cases[] = {
        {"left",
         {gesture(Kind::swipeBegin, -5, 1), gesture(Kind::swipeUpdate, -40, 10), gesture(Kind::swipeEnd, 0, 0)},
         1},
        {"right", {gesture(Kind::swipeBegin, 5, 0), gesture(Kind::swipeUpdate, 30, -20), gesture(Kind::swipeEnd, 5, 0)},
         -1},
        {"up", {gesture(Kind::swipeBegin, 5, -10), gesture(Kind::swipeUpdate, 10, -60), gesture(Kind::swipeEnd, 0, 0)},
         std::nullopt},
        {"cancelled",
         {gesture(Kind::swipeBegin, -5, 0), gesture(Kind::swipeUpdate, -40, 0), gesture(Kind::swipeEnd, 0, 0, 1, true)},
         std::nullopt},
        // What a previous gesture moved does not count for the next.
        {"after another",
         {gesture(Kind::swipeBegin, -100, 0), gesture(Kind::swipeBegin, 10, 0), gesture(Kind::swipeEnd, 5, 0)},
         -1},
    };
    for (const Case &c : cases)
    {
        // A fresh translator for each case, so no case inherits another's sums.
        ZelXInput2Translator translator;
        std::vector<ZelXInput2Output> all;
        for (const ZelXInput2Record &r : c.records)
            for (const ZelXInput2Output &o : translator.translate(r))
                all.push_back(o);
        ASSERT_EQ(all.size(), c.deltaX ? 1u : 0u) << c.what;
        if (c.deltaX)
        {
            EXPECT_EQ(all[0].kind, ZelXInput2Output::swipe) << c.what;
            EXPECT_EQ(all[0].value, *c.deltaX) << c.what;
        }
    }
}

// While a button is held, pressure over 0 to 1000 runs through stage 1 up to 500 and stage 2
// beyond it: 200 gives 0.4, 400 gives 0.8, 600 gives stage 2 at 0.2, and 5000 stops at stage 2
// with 1.0. The last release, at 0, reports stage 0 with 0.
TEST(XInput2Events, PressureGoesThroughTheStagesWhileAButtonIsHeld)
{
    struct Step
    {
        const char *what;
        ZelXInput2Record record;
        std::optional<std::pair<int, double>> stageAndPressure;
    } steps[] = {
        {"hovering", raw(Kind::rawMotion, 0, 300), std::nullopt},
        {"press", raw(Kind::rawButtonPress, 1, 200), {{1, 0.4}}},
        {"harder", raw(Kind::rawMotion, 0, 400), {{1, 0.8}}},
        {"force", raw(Kind::rawMotion, 0, 600), {{2, 0.2}}},
        {"unchanged", raw(Kind::rawMotion, 0, 600), std::nullopt},
        {"no pressure axis in the event", raw(Kind::rawMotion, 0, std::nullopt), std::nullopt},
        {"beyond the range", raw(Kind::rawMotion, 0, 5000), {{2, 1.0}}},
        {"wheel", raw(Kind::rawButtonPress, 4, std::nullopt), std::nullopt},
        {"second button", raw(Kind::rawButtonPress, 3, 250), {{1, 0.5}}},
        {"first released", raw(Kind::rawButtonRelease, 1, std::nullopt), std::nullopt},
        {"all released", raw(Kind::rawButtonRelease, 3, 0), {{0, 0.0}}},
        {"without a pressure axis", raw(Kind::rawButtonPress, 1, 500, ZelXInput2Device{}), std::nullopt},
    };
    // One translator throughout: held buttons and the last reported pressure carry from step to
    // step, and both "unchanged" and "first released" depend on them.
    ZelXInput2Translator translator;
    for (const Step &step : steps)
    {
        std::vector<ZelXInput2Output> out = translator.translate(step.record);
        ASSERT_EQ(out.size(), step.stageAndPressure ? 1u : 0u) << step.what;
        if (step.stageAndPressure)
        {
            EXPECT_EQ(out[0].kind, ZelXInput2Output::pressure) << step.what;
            EXPECT_EQ(out[0].stage, step.stageAndPressure->first) << step.what;
            EXPECT_DOUBLE_EQ(out[0].value, step.stageAndPressure->second) << step.what;
        }
    }
}
