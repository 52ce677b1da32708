#pragma once
// Turns XInput 2 event records into what a graphics window reports: touches, pinch
// magnifications, swipes and pressure changes with their stages.
//
// - Touches: every touch of a device on a window, in the order they began, is reported on each
//   touch begin, update and end of that device (the ended touch one last time). Positions are
//   normalised over the device (0 to 1, y upward) from its multi-touch position axes, with
//   the device's size in its own units; a device without those axes is taken as covering the
//   window, and its size as the window's.
// - Pinches: the change of the gesture's scale since its previous event (a begin starts from
//   scale 1); a change of 0 and a cancelled gesture report nothing.
// - Swipes: one per gesture, at its end, when the fingers went further sideways than up or
//   down: deltaX 1 for a swipe to the left, -1 to the right. A cancelled gesture, or one
//   mostly vertical, reports nothing.
// - Pressure, from the raw events of a device with a pressure axis ("Abs Pressure"): while no
//   button (1 to 3) is held, stage 0 and pressure 0; while one is held, the axis normalised to
//   0...1 gives stage 1 below ZelXInput2_forceThreshold and stage 2 from it on, with the
//   pressure running from 0 to 1 within each stage. A change of stage or pressure is reported;
//   raw events of devices without a pressure axis report nothing.
//
// Pure: no X connection. Records come from the X input thread, the translator runs on the main
// thread.
#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

/// One axis of a device: its valuator number, range and resolution (units per metre; 0 when
/// unknown).
struct ZelXInput2Axis
{
    int number = -1;
    double min = 0, max = 0;
    double resolution = 0;
    bool isUsable() const { return number >= 0 && max > min; }
    /// `value` taken to 0...1 over the range.
    double normalize(double value) const;
};

/// What the translator needs to know of a device.
struct ZelXInput2Device
{
    ZelXInput2Axis pressure;
    ZelXInput2Axis touchX, touchY;
};

/// One valuator of a device as the server describes it, with its label's name.
struct ZelXInput2ValuatorInfo
{
    std::string label;
    int number = 0;
    double min = 0, max = 0;
    int resolution = 0;
};

/// The axes the translator uses, found by label: "Abs Pressure", "Abs MT Position X" and
/// "Abs MT Position Y".
ZelXInput2Device ZelXInput2_describeDevice(const std::vector<ZelXInput2ValuatorInfo> &valuators);

/// The share of a pressure axis from which a press counts as a force press (stage 2).
constexpr double ZelXInput2_forceThreshold = 0.5;

enum class ZelXInput2Kind
{
    touchBegin,
    touchUpdate,
    touchEnd,
    pinchBegin,
    pinchUpdate,
    pinchEnd,
    swipeBegin,
    swipeUpdate,
    swipeEnd,
    rawMotion,
    rawButtonPress,
    rawButtonRelease,
};

/// One XInput 2 event, as read from the server.
struct ZelXInput2Record
{
    ZelXInput2Kind kind = ZelXInput2Kind::rawMotion;
    int deviceId = 0;              ///< the physical device (the source)
    unsigned long window = 0;      ///< the event window; 0 for raw events
    uint32_t detail = 0;           ///< touch id, or button of a raw button event
    double x = 0, y = 0;           ///< position in the event window (touches)
    double deltaX = 0, deltaY = 0; ///< gesture motion since the previous event
    double scale = 1;              ///< pinch scale since the gesture began
    bool cancelled = false;        ///< a gesture's end that cancels it
    /// The valuators the event carries: number and value.
    std::vector<std::pair<int, double>> valuators;
    ZelXInput2Device device;
};

/// One touch as a window's content view takes it.
struct ZelXInput2Touch
{
    float normalizedX = 0, normalizedY = 0;
    float deviceWidth = 1, deviceHeight = 1;
    bool operator==(const ZelXInput2Touch &) const = default;
};

/// What a record gives.
struct ZelXInput2Output
{
    enum Kind
    {
        touches,
        magnify,
        swipe,
        pressure,
    } kind = touches;
    unsigned long window = 0;  ///< the window for touches, pinches and swipes
    int deviceId = 0;
    std::vector<ZelXInput2Touch> touchList;
    /// The magnification, the swipe's deltaX, or the pressure within its stage.
    double value = 0;
    int stage = 0;  ///< pressure stage
};

class ZelXInput2Translator
{
public:
    /// The outputs of one record (none or one). `windowWidth` and `windowHeight` are the event
    /// window's content size, used for touch devices without position axes.
    std::vector<ZelXInput2Output> translate(const ZelXInput2Record &record, double windowWidth = 1,
                                            double windowHeight = 1);
    /// Forgets what is known of a window's touches (the window is gone).
    void forgetWindow(unsigned long window);

private:
    struct TouchKey
    {
        unsigned long window;
        int deviceId;
        auto operator<=>(const TouchKey &) const = default;
    };
    struct Swipe
    {
        double x = 0, y = 0;
    };
    struct Pressure
    {
        double normalized = 0;
        unsigned buttons = 0;
        int stage = 0;
        double pressure = 0;
    };
    // Touches of a device on a window, by the order they began: touch id and position.
    std::map<TouchKey, std::vector<std::pair<uint32_t, ZelXInput2Touch>>> touches;
    std::map<int, double> pinchScales;
    std::map<int, Swipe> swipes;
    std::map<int, Pressure> pressures;
};
