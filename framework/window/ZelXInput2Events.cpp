/*
 * Pure translation of event records into window outputs, with no X connection.
 * `ZelXInput2_describeDevice` picks pressure and multi-touch axes out of a device's valuators by
 * label, and `translate` uses those axes on each record. The translator keeps state between calls:
 * touch lists per window and device, pinch scales, swipe sums and pressure states per device.
 * Records must therefore arrive in event order for each device.
 */
#include "framework/window/ZelXInput2Events.h"

#include <algorithm>
#include <cmath>

double ZelXInput2Axis::normalize(double value) const
{
    // An axis without a valuator number or with an empty range, and any non-finite value, gives 0.
    // Example: range 0…1000 maps 250 to 0.25 and clamps 1200 to 1.
    if (!isUsable() || !std::isfinite(value))
        return 0;
    return std::clamp((value - min) / (max - min), 0.0, 1.0);
}

ZelXInput2Device ZelXInput2_describeDevice(const std::vector<ZelXInput2ValuatorInfo> &valuators)
{
    ZelXInput2Device device;
    for (const ZelXInput2ValuatorInfo &v : valuators)
    {
        // A negative resolution is treated as 0, meaning unknown.
        ZelXInput2Axis axis{v.number, v.min, v.max, double(std::max(0, v.resolution))};
        // Axes with an empty range are skipped, so their label leaves the default unusable axis in
        // place. If a label repeats, the later usable axis wins.
        if (!axis.isUsable())
            continue;
        if (v.label == "Abs Pressure")
            device.pressure = axis;
        else if (v.label == "Abs MT Position X")
            device.touchX = axis;
        else if (v.label == "Abs MT Position Y")
            device.touchY = axis;
    }
    return device;
}

namespace {

// Returns false when the record does not carry the axis's valuator, so the caller keeps the
// touch's previous coordinate.
bool valueOf(const ZelXInput2Record &record, const ZelXInput2Axis &axis, double *value)
{
    if (!axis.isUsable())
        return false;
    for (const auto &[number, v] : record.valuators)
        if (number == axis.number)
        {
            *value = v;
            return true;
        }
    return false;
}

/// The axis's extent in the device's own units (millimetres where its resolution is known).
float extent(const ZelXInput2Axis &axis)
{
    double size = axis.max - axis.min;
    if (axis.resolution > 0)
        size = size / axis.resolution * 1000;
    return float(size);
}

}  // namespace

std::vector<ZelXInput2Output> ZelXInput2Translator::translate(const ZelXInput2Record &record, double windowWidth,
                                                              double windowHeight)
{
    std::vector<ZelXInput2Output> outputs;
    ZelXInput2Output out;
    out.window = record.window;
    out.deviceId = record.deviceId;
    switch (record.kind)
    {
    case ZelXInput2Kind::touchBegin:
    case ZelXInput2Kind::touchUpdate:
    case ZelXInput2Kind::touchEnd: {
        // Created empty on first use; touches are kept apart per window and device.
        auto &list = touches[{record.window, record.deviceId}];
        auto it = std::find_if(list.begin(), list.end(), [&](const auto &t) { return t.first == record.detail; });
        // A new touch id starts at zero, while a known one keeps its last position for any
        // coordinate this record lacks.
        ZelXInput2Touch touch = it != list.end() ? it->second : ZelXInput2Touch{};
        const ZelXInput2Device &d = record.device;
        if (d.touchX.isUsable() && d.touchY.isUsable())
        {
            double x = 0, y = 0;
            if (valueOf(record, d.touchX, &x))
                touch.normalizedX = float(d.touchX.normalize(x));
            if (valueOf(record, d.touchY, &y))
                touch.normalizedY = float(1 - d.touchY.normalize(y));
            touch.deviceWidth = extent(d.touchX);
            touch.deviceHeight = extent(d.touchY);
        }
        else
        {
            // A non-positive size is taken as 1. Example: an 800×600 window with the touch at
            // (200, 150) gives 0.25 and 0.75.
            double width = windowWidth > 0 ? windowWidth : 1, height = windowHeight > 0 ? windowHeight : 1;
            touch.normalizedX = float(record.x / width);
            touch.normalizedY = float(1 - record.y / height);
            touch.deviceWidth = float(width);
            touch.deviceHeight = float(height);
        }
        if (it != list.end())
            it->second = touch;
        else
            list.emplace_back(record.detail, touch);
        out.kind = ZelXInput2Output::touches;
        // The ending touch is included here, then erased below.
        for (const auto &t : list)
            out.touchList.push_back(t.second);
        if (record.kind == ZelXInput2Kind::touchEnd)
        {
            std::erase_if(list, [&](const auto &t) { return t.first == record.detail; });
            if (list.empty())
                touches.erase({record.window, record.deviceId});
        }
        outputs.push_back(std::move(out));
        break;
    }
    case ZelXInput2Kind::pinchBegin:
    case ZelXInput2Kind::pinchUpdate:
    case ZelXInput2Kind::pinchEnd: {
        // Example: begin at scale 1.0 gives change 0 and no output; an update at 1.2 gives 0.2; a
        // following 1.1 gives −0.1.
        double previous = record.kind == ZelXInput2Kind::pinchBegin || !pinchScales.count(record.deviceId)
                              ? 1
                              : pinchScales[record.deviceId];
        // The end clears the device's scale even when it then reports nothing.
        if (record.kind == ZelXInput2Kind::pinchEnd)
            pinchScales.erase(record.deviceId);
        else
            pinchScales[record.deviceId] = record.scale;
        double change = record.scale - previous;
        if (record.cancelled || change == 0 || !std::isfinite(change))
            break;
        out.kind = ZelXInput2Output::magnify;
        out.value = change;
        outputs.push_back(std::move(out));
        break;
    }
    case ZelXInput2Kind::swipeBegin:
    case ZelXInput2Kind::swipeUpdate:
    case ZelXInput2Kind::swipeEnd: {
        // A begin resets the sum; an update arriving without a begin accumulates into a fresh
        // entry.
        Swipe &s = swipes[record.deviceId];
        if (record.kind == ZelXInput2Kind::swipeBegin)
            s = {};
        s.x += record.deltaX;
        s.y += record.deltaY;
        if (record.kind != ZelXInput2Kind::swipeEnd)
            break;
        Swipe total = s;
        swipes.erase(record.deviceId);
        // The negated comparison also rejects ties and NaN sums. Example: totals x −120, y 30 give
        // value 1, a swipe to the left.
        if (record.cancelled || !(std::fabs(total.x) > std::fabs(total.y)))
            break;
        out.kind = ZelXInput2Output::swipe;
        out.value = total.x < 0 ? 1 : -1;
        outputs.push_back(std::move(out));
        break;
    }
    case ZelXInput2Kind::rawMotion:
    case ZelXInput2Kind::rawButtonPress:
    case ZelXInput2Kind::rawButtonRelease: {
        const ZelXInput2Axis &axis = record.device.pressure;
        if (!axis.isUsable())
            break;
        Pressure &p = pressures[record.deviceId];
        double value = 0;
        if (valueOf(record, axis, &value))
            p.normalized = axis.normalize(value);
        // Only buttons 1 to 3 are tracked, as bits 0 to 2.
        if (record.detail >= 1 && record.detail <= 3)
        {
            unsigned bit = 1u << (record.detail - 1);
            if (record.kind == ZelXInput2Kind::rawButtonPress)
                p.buttons |= bit;
            else if (record.kind == ZelXInput2Kind::rawButtonRelease)
                p.buttons &= ~bit;
        }
        int stage = 0;
        double pressure = 0;
        if (p.buttons)
        {
            constexpr double t = ZelXInput2_forceThreshold;
            stage = p.normalized < t ? 1 : 2;
            // With t = 0.5, normalised 0.3 gives stage 1 and pressure 0.6; normalised 0.8 gives
            // stage 2 and (0.8 − 0.5) / 0.5 = 0.6.
            pressure = stage == 1 ? p.normalized / t : (p.normalized - t) / (1 - t);
        }
        // Motion that changes neither stage nor pressure reports nothing; a release reports stage
        // 0 once.
        if (stage == p.stage && pressure == p.pressure)
            break;
        p.stage = stage;
        p.pressure = pressure;
        out.kind = ZelXInput2Output::pressure;
        out.value = pressure;
        out.stage = stage;
        outputs.push_back(std::move(out));
        break;
    }
    }
    return outputs;
}

void ZelXInput2Translator::forgetWindow(unsigned long window)
{
    // Pinch, swipe and pressure state is kept per device, not per window, so it is left as is.
    std::erase_if(touches, [&](const auto &entry) { return entry.first.window == window; });
}
