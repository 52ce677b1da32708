#pragma once
// GL tests run on the surfaceless EGL platform, so they need no X server (a test process that
// already made its contexts on X11 keeps them; the tests work on either).
#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>
#include <thread>

#include "ZelTestSupport.h"
#include "framework/gl/ZelGlContext.h"
#include "framework/gl/ZelGlPool.h"

class GlTest : public testing::Test
{
protected:
    void SetUp() override
    {
        ZelGlContext_setPlatform(ZelGlContext_PlatformSurfaceless);
        if (ZelGlContext_getPlatform() == ZelGlContext_PlatformAutomatic)
            GTEST_SKIP() << "no OpenGL context could be made";
    }
};

/// Holds the perform lock on a thread of its own until released.
class PerformHolder
{
public:
    PerformHolder()
        : thread([this] {
              ZelGlContext_perform([&](ZelGlContext) {
                  std::unique_lock<std::mutex> lock(mutex);
                  holding = true;
                  changed.notify_all();
                  changed.wait(lock, [&] { return released; });
              });
          })
    {
        std::unique_lock<std::mutex> lock(mutex);
        changed.wait(lock, [&] { return holding; });
    }
    ~PerformHolder()
    {
        {
            std::lock_guard<std::mutex> lock(mutex);
            released = true;
            changed.notify_all();
        }
        thread.join();
    }

private:
    std::mutex mutex;
    std::condition_variable changed;
    bool holding = false, released = false;
    std::thread thread;
};
