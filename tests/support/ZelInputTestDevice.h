#pragma once
// Drives one device of the X server's test input driver (inputtest, of the X server package),
// which the test server has beside its XTEST devices (tools/xserver.sh): what is sent goes
// through the server's own input path, as a real device's events do.
//
// The driver's protocol (version 1.1, as the server's development files declare it): fixed
// records over the device's Unix socket, each beginning with its length and type; a client
// first says its version and reads the driver's, and a sync waits until the server has handled
// every event sent before it.
#include <fcntl.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <map>
#include <memory>
#include <string>
#include <utility>

namespace ZelInputTest {

enum EventType : int32_t
{
    clientVersion,
    waitForSync,
    motion,
    proximity,
    button,
    key,
    touch,
    gesturePinch,
    gestureSwipe,
};

enum ResponseType : int32_t
{
    serverVersion,
    syncFinished,
};

constexpr int maxValuators = 64;

struct Header
{
    uint32_t length;
    int32_t type;
};

struct ValuatorData
{
    uint32_t hasUnaccelerated;
    uint8_t mask[(maxValuators + 7) / 8];
    double valuators[maxValuators];
    double unaccelerated[maxValuators];
};

struct VersionEvent
{
    Header header;
    uint16_t major, minor;
};

struct MotionEvent
{
    Header header;
    uint32_t isAbsolute;
    ValuatorData valuators;
};

struct ButtonEvent
{
    Header header;
    int32_t isAbsolute;
    int32_t button;
    uint32_t isPress;
    ValuatorData valuators;
};

struct TouchEvent
{
    Header header;
    uint32_t touchId;
    uint32_t touchType;  ///< XI_TouchBegin, XI_TouchUpdate or XI_TouchEnd
    ValuatorData valuators;
};

struct PinchEvent
{
    Header header;
    uint16_t gestureType;  ///< XI_GesturePinchBegin, ...Update or ...End
    uint16_t touchCount;
    uint32_t flags;
    double deltaX, deltaY, deltaUnacceleratedX, deltaUnacceleratedY;
    double scale, deltaAngle;
};

struct SwipeEvent
{
    Header header;
    uint16_t gestureType;  ///< XI_GestureSwipeBegin, ...Update or ...End
    uint16_t touchCount;
    uint32_t flags;
    double deltaX, deltaY, deltaUnacceleratedX, deltaUnacceleratedY;
};

struct VersionResponse
{
    Header header;
    uint16_t major, minor;
};

}  // namespace ZelInputTest

/// One of the test server's driven devices, by name: "touch" (a touch screen, positions 0 to
/// 65535 over the whole root window), "gesture" (a pointer with gestures) or "pen" (an
/// absolute pointer, 0 to 65535 over the root window, with pressure 0 to 1000 on valuator 4).
/// The driver takes one connection per device in the server's life: get() keeps it for the
/// process.
class ZelInputTestDevice
{
public:
    /// The process's connection to the device; closed (isOpen() false) when the server has no
    /// driven devices.
    static ZelInputTestDevice &get(const std::string &name)
    {
        static std::map<std::string, std::unique_ptr<ZelInputTestDevice>> devices;
        if (!claim())
            return closed();
        std::unique_ptr<ZelInputTestDevice> &device = devices[name];
        if (!device)
            device = std::make_unique<ZelInputTestDevice>(name.c_str());
        return *device;
    }

    /// Whether this process drives the server's devices: the first process to ask does, for
    /// the server's life; any other would wait forever on a device's second connection.
    static bool claim()
    {
        static const bool claimed = [] {
            const char *folder = getenv("ZEL_TEST_INPUT_DEVICES");
            if (!folder)
                return false;
            std::string path = std::string(folder) + "/claimed";
            int marker = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
            if (marker < 0)
                return false;
            close(marker);
            return true;
        }();
        return claimed;
    }

    explicit ZelInputTestDevice(const char *name)
    {
        const char *folder = getenv("ZEL_TEST_INPUT_DEVICES");
        if (!folder)
            return;
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::string path = std::string(folder) + "/" + name + ".sock";
        if (path.size() >= sizeof address.sun_path)
            return;
        memcpy(address.sun_path, path.c_str(), path.size() + 1);
        descriptor = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (descriptor < 0)
            return;
        // A server that stops answering fails the test instead of holding it.
        timeval limit{5, 0};
        setsockopt(descriptor, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
        setsockopt(descriptor, SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof limit);
        ZelInputTest::VersionEvent version{{sizeof version, ZelInputTest::clientVersion}, 1, 1};
        ZelInputTest::VersionResponse response{};
        if (connect(descriptor, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0 || !send(version) ||
            !receive(&response, sizeof response) || response.header.type != ZelInputTest::serverVersion)
        {
            close(descriptor);
            descriptor = -1;
        }
    }
    ~ZelInputTestDevice()
    {
        if (descriptor >= 0)
            close(descriptor);
    }
    ZelInputTestDevice(const ZelInputTestDevice &) = delete;
    ZelInputTestDevice &operator=(const ZelInputTestDevice &) = delete;

    bool isOpen() const { return descriptor >= 0; }

    using Valuators = std::initializer_list<std::pair<int, double>>;

    bool moveTo(Valuators valuators)
    {
        ZelInputTest::MotionEvent event{};
        event.header = {sizeof event, ZelInputTest::motion};
        event.isAbsolute = 1;
        fill(&event.valuators, valuators);
        return send(event);
    }
    bool button(int number, bool press, Valuators valuators)
    {
        ZelInputTest::ButtonEvent event{};
        event.header = {sizeof event, ZelInputTest::button};
        event.isAbsolute = 1;
        event.button = number;
        event.isPress = press;
        fill(&event.valuators, valuators);
        return send(event);
    }
    bool touch(uint32_t id, int type, double x, double y)
    {
        ZelInputTest::TouchEvent event{};
        event.header = {sizeof event, ZelInputTest::touch};
        event.touchId = id;
        event.touchType = uint32_t(type);
        fill(&event.valuators, {{0, x}, {1, y}});
        return send(event);
    }
    bool pinch(int type, double scale, uint16_t touchCount = 2)
    {
        ZelInputTest::PinchEvent event{};
        event.header = {sizeof event, ZelInputTest::gesturePinch};
        event.gestureType = uint16_t(type);
        event.touchCount = touchCount;
        event.scale = scale;
        return send(event);
    }
    bool swipe(int type, double deltaX, double deltaY, uint16_t touchCount = 3)
    {
        ZelInputTest::SwipeEvent event{};
        event.header = {sizeof event, ZelInputTest::gestureSwipe};
        event.gestureType = uint16_t(type);
        event.touchCount = touchCount;
        event.deltaX = event.deltaUnacceleratedX = deltaX;
        event.deltaY = event.deltaUnacceleratedY = deltaY;
        return send(event);
    }
    /// Waits until the server has handled every event sent so far.
    bool sync()
    {
        // The driver answers no sync before the device's first event.
        if (!sentEvent)
            return isOpen();
        ZelInputTest::Header request{sizeof request, ZelInputTest::waitForSync}, response{};
        return send(request) && receive(&response, sizeof response) && response.type == ZelInputTest::syncFinished;
    }

private:
    ZelInputTestDevice() = default;
    static ZelInputTestDevice &closed()
    {
        static ZelInputTestDevice device;
        return device;
    }
    static void fill(ZelInputTest::ValuatorData *data, Valuators valuators)
    {
        for (const auto &[number, value] : valuators)
        {
            data->mask[number / 8] |= uint8_t(1u << (number % 8));
            data->valuators[number] = value;
        }
    }
    template <class Event>
    bool send(const Event &event)
    {
        if (descriptor < 0)
            return false;
        const char *bytes = reinterpret_cast<const char *>(&event);
        size_t sent = 0;
        while (sent < sizeof event)
        {
            ssize_t n = ::send(descriptor, bytes + sent, sizeof event - sent, MSG_NOSIGNAL);
            if (n <= 0)
                return false;
            sent += size_t(n);
        }
        int32_t type = reinterpret_cast<const ZelInputTest::Header *>(&event)->type;
        sentEvent = sentEvent || type > ZelInputTest::waitForSync;
        return true;
    }
    bool receive(void *into, size_t size)
    {
        size_t got = 0;
        while (got < size)
        {
            ssize_t n = recv(descriptor, static_cast<char *>(into) + got, size - got, 0);
            if (n <= 0)
                return false;
            got += size_t(n);
        }
        return true;
    }

    int descriptor = -1;
    bool sentEvent = false;
};
