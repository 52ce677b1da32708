/*
 * Tests the shared GL contexts of ZelGlContext under the GlTest fixture. GL work goes through
 * blocks: ZelGlContext_perform runs a block with a context current, runs nested calls inline,
 * never overlaps blocks from different threads, and leaves no context current afterwards.
 * ZelGlContext_performSoon queues work to run when the perform block in progress ends.
 * ZelGlContext_performAside runs a block on a context set aside for it, which still waits for
 * perform blocks, or runs inline when already inside one. Objects made in any of these blocks are
 * visible to the others and, on X11, to windows that share with the root window.
 */
#include <EGL/egl.h>
#define GLFW_INCLUDE_NONE
#include <GLFW/glfw3.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <future>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "GlTest.h"
#include "floor/heap/ZelHeap.h"

using GlContext = GlTest;

TEST_F(GlContext, ObjectsMadeInOnePerformStayValidOnOtherThreads)
{
    GLuint vertexArray = 0, framebuffer = 0;
    // The objects are made on one thread and checked on another, so a pass shows that both
    // threads' perform blocks see the same objects.
    std::thread([&] {
        ZelGlContext_perform([&](ZelGlContext) {
            glGenVertexArrays(1, &vertexArray);
            glBindVertexArray(vertexArray);
            glBindVertexArray(0);
            glGenFramebuffers(1, &framebuffer);
            glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
            glBindFramebuffer(GL_FRAMEBUFFER, 0);
        });
    }).join();
    ASSERT_NE(vertexArray, 0u);
    bool valid = false;
    std::thread([&] {
        ZelGlContext_perform([&](ZelGlContext) {
            // Vertex arrays and framebuffers are not shared between GL contexts even within a
            // share group, so this holds only if the second block runs on the context the first
            // one used.
            valid = glIsVertexArray(vertexArray) && glIsFramebuffer(framebuffer);
            glDeleteVertexArrays(1, &vertexArray);
            glDeleteFramebuffers(1, &framebuffer);
        });
    }).join();
    EXPECT_TRUE(valid);
}

TEST_F(GlContext, NestedPerformRunsInlineAndBlocksOfThreadsNeverOverlap)
{
    std::atomic<int> inside{0};
    std::atomic<bool> overlapped{false};
    std::atomic<int> nestedRuns{0};
    auto work = [&] {
        for (int i = 0; i < 20; ++i)
            ZelGlContext_perform([&](ZelGlContext outer) {
                // fetch_add returns the old count, so a non-zero value means another thread's
                // block was still inside when this one began.
                if (inside.fetch_add(1) != 0)
                    overlapped = true;
                ZelGlContext_perform([&](ZelGlContext inner) {
                    // A nested perform must run inline on the outer context with the performing
                    // flag still set; 4 threads times 20 iterations give the 80 runs expected
                    // below.
                    if (inner == outer && ZelGlContext_isPerforming() && ZelGlContext_getCurrent() == outer)
                        ++nestedRuns;
                });
                inside.fetch_sub(1);
            });
    };
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back(work);
    for (auto &t : threads)
        t.join();
    EXPECT_FALSE(overlapped);
    EXPECT_EQ(nestedRuns, 80);
    EXPECT_FALSE(ZelGlContext_isPerforming());
    EXPECT_EQ(ZelGlContext_getCurrent(), nullptr);  // released again after the block
}

TEST_F(GlContext, DriverFactsComeFromTheContext)
{
    GLint samples = -1;
    ZelGlContext context = nullptr;
    ZelGlContext_perform([&](ZelGlContext c) {
        context = c;
        glGetIntegerv(GL_MAX_SAMPLES, &samples);
    });
    EXPECT_GT(samples, 0);
    EXPECT_EQ(ZelGlContext_getMaximumSupportedMultisampling(context), samples);
    EXPECT_FALSE(ZelGlContext_isOpenGL32Core(context));  // a compatibility context
    EXPECT_STRNE(ZelGlContext_getRendererName(context), "");
    EXPECT_EQ(ZelGlContext_getMaximumSupportedMultisampling(nullptr), 0);
}

TEST_F(GlContext, WorkAskedForWhileAnotherThreadPerformsRunsWhenItsBlockEnds)
{
    std::atomic<bool> ran{false};
    std::atomic<bool> ranWithContext{false};
    {
        // The holder keeps a perform block open while it is in scope, so the queued work cannot
        // run yet; it runs, with a context current, once the holder's block ends at the closing
        // brace.
        PerformHolder holder;
        ZelGlContext_performSoon([&] {
            ranWithContext = ZelGlContext_isPerforming();
            ran = true;
        });
        EXPECT_FALSE(ran);  // did not wait for the lock
    }
    EXPECT_TRUE(ran);
    EXPECT_TRUE(ranWithContext);
}

namespace {

/// A 1 x 1 RGBA texture of one colour, drawn by clearing it through a framebuffer of the
/// current context (flushed, not finished).
GLuint clearedTexture(GLfloat r, GLfloat g, GLfloat b)
{
    // The framebuffer serves only to clear the texture and is deleted at once; the texture keeps
    // the colour.
    GLuint texture = 0, framebuffer = 0;
    glGenTextures(1, &texture);
    glBindTexture(GL_TEXTURE_2D, texture);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 1, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    glBindTexture(GL_TEXTURE_2D, 0);
    glGenFramebuffers(1, &framebuffer);
    glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, texture, 0);
    glViewport(0, 0, 1, 1);
    glClearColor(r, g, b, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    glDeleteFramebuffers(1, &framebuffer);
    glFlush();
    return texture;
}

uint32_t texel(GLuint texture)
{
    uint32_t value = 0;
    glBindTexture(GL_TEXTURE_2D, texture);
    // Reads the single texel as four unsigned bytes into one 32-bit value, so on a little-endian
    // machine red lands in the lowest byte.
    glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, &value);
    glBindTexture(GL_TEXTURE_2D, 0);
    return value;
}

}  // namespace

TEST_F(GlContext, AsideBlocksWaitForPerformBlocksAndSeeWhatTheyMade)
{
    GLuint red = 0;
    ZelGlContext_perform([&](ZelGlContext) { red = clearedTexture(1, 0, 0); });

    // What the aside block saw; shared, so that a block that never ends harms nothing.
    struct Seen
    {
        std::atomic<bool> inside{false};
        bool aside = false, compatible = false, nestedInline = false;
        uint32_t red = 0;
        GLuint green = 0;
        std::promise<void> done;
    };
    // Held by a shared pointer and captured by value in the worker, so that if the worker is
    // detached after a timeout, its writes still land in live memory.
    auto seen = std::make_shared<Seen>();
    std::future<void> done = seen->done.get_future();
    std::thread worker;
    {
        PerformHolder holder;
        // A thread that never performed: its context must still be desktop OpenGL.
        worker = std::thread([seen, red] {
            ZelGlContext_performAside([&](ZelGlContext context) {
                seen->inside = true;
                seen->aside = ZelGlContext_isAside(context) && ZelGlContext_getCurrent() == context;
                const char *version = reinterpret_cast<const char *>(glGetString(GL_VERSION));
                seen->compatible =
                    version && strncmp(version, "OpenGL ES", 9) != 0 && !ZelGlContext_isOpenGL32Core(context);
                // A perform inside an aside block runs inline on the aside context instead of
                // waiting for perform blocks.
                ZelGlContext_perform([&](ZelGlContext inner) { seen->nestedInline = inner == context; });
                // Reading red, made by an earlier perform block, and clearing green, read later by
                // another perform block, show that the aside context shares objects in both
                // directions.
                seen->red = texel(red);
                seen->green = clearedTexture(0, 1, 0);
            });
            seen->done.set_value();
        });
        // No two contexts issue GL at once: the aside block waits for the perform block.
        EXPECT_EQ(done.wait_for(std::chrono::milliseconds(300)), std::future_status::timeout);
        EXPECT_FALSE(seen->inside.load());
    }
    if (done.wait_for(std::chrono::seconds(20)) != std::future_status::ready)
    {
        worker.detach();
        FAIL() << "the aside block never ran";
    }
    worker.join();
    EXPECT_TRUE(seen->aside) << "no context could be set aside";
    EXPECT_TRUE(seen->compatible);
    EXPECT_TRUE(seen->nestedInline);
    EXPECT_EQ(seen->red, 0xff0000ffu);  // little-endian RGBA: red, opaque
    uint32_t after = 0;
    GLuint green = seen->green;
    ZelGlContext_perform([&](ZelGlContext) {
        after = texel(green);
        glDeleteTextures(1, &red);
        glDeleteTextures(1, &green);
    });
    EXPECT_EQ(after, 0xff00ff00u);
}

TEST_F(GlContext, AsideInsideAPerformBlockRunsInlineOnItsContext)
{
    bool inlineOnPerform = false;
    ZelGlContext_perform([&](ZelGlContext outer) {
        ZelGlContext_performAside(
            [&](ZelGlContext inner) { inlineOnPerform = inner == outer && !ZelGlContext_isAside(inner); });
    });
    EXPECT_TRUE(inlineOnPerform);
    EXPECT_FALSE(ZelGlContext_isAside(nullptr));
}

TEST_F(GlContext, PixelFormatsDescribeTheirAttributes)
{
    // Each describe call takes a format, a second argument, an attribute code and an out value; an
    // unknown code gives badAttribute, a second argument of 1 gives badValue and a null format
    // gives badPixelFormat.
    ZelGlPixelFormat plain = ZelGlContext_makePlatformPixelFormat(false, false, -1);
    ZelGlPixelFormat deep = ZelGlContext_makePlatformPixelFormat(true, true, 1);
    int value = -1;
    EXPECT_EQ(ZelGlPixelFormat_describe(plain, 0, 12, &value), ZelGlError_none);
    EXPECT_EQ(value, 0);
    EXPECT_EQ(ZelGlPixelFormat_describe(deep, 0, 12, &value), ZelGlError_none);
    EXPECT_EQ(value, 24);
    EXPECT_EQ(ZelGlPixelFormat_describe(plain, 0, 84, &value), ZelGlError_none);
    EXPECT_EQ(value, -1);
    EXPECT_EQ(ZelGlPixelFormat_describe(plain, 0, 3, &value), ZelGlError_none);  // known, not set
    EXPECT_EQ(value, 0);
    EXPECT_EQ(ZelGlPixelFormat_describe(plain, 0, 2, &value), ZelGlError_badAttribute);
    EXPECT_EQ(ZelGlPixelFormat_describe(plain, 1, 12, &value), ZelGlError_badValue);
    EXPECT_EQ(ZelGlPixelFormat_describe(nullptr, 0, 12, &value), ZelGlError_badPixelFormat);
    EXPECT_STREQ(ZelGl_errorString(ZelGlError_badAttribute), "invalid pixel format attribute");
    ZelRelease(plain);
    ZelRelease(deep);
}

// With an X server, the share root is a hidden GLFW window, and a window made to share with it
// sees what perform blocks make.
TEST(GlContextX11, WindowsShareObjectsWithPerformBlocks)
{
    if (!getenv("DISPLAY"))
        GTEST_SKIP() << "no X display";
    // The GL platform is process-wide, so once contexts were initialised on another platform this
    // test cannot switch and is skipped.
    if (ZelGlContext_isInitialized() && ZelGlContext_getPlatform() != ZelGlContext_PlatformX11)
        GTEST_SKIP() << "this process already uses another GL platform";
    ASSERT_TRUE(ZelGlContext_setPlatform(ZelGlContext_PlatformX11));
    ASSERT_EQ(ZelGlContext_getPlatform(), ZelGlContext_PlatformX11);
    ASSERT_NE(ZelGlContext_getShareRootWindow(), nullptr);

    GLuint texture = 0;
    ZelGlContext_perform([&](ZelGlContext context) {
        // The texture comes from the pool inside a perform block and is flushed, so its creation
        // is submitted before the window's context uses it.
        texture = ZelGlTexturePool_use(context, ZelGlTexture_kindAllocated, GL_TEXTURE_2D, GL_RGBA, 4, 4, GL_BGRA,
                                       nullptr);
        glFlush();
    });
    ASSERT_NE(texture, 0u);

    glfwDefaultWindowHints();
    glfwWindowHint(GLFW_VISIBLE, GLFW_FALSE);
    ZelGlPixelFormat pixelFormat = ZelGlContext_makePlatformPixelFormat(false, false, -1);
    // The window hints come from the platform pixel format, which is released once they are
    // applied.
    ZelGlContext_applyWindowHints(pixelFormat);
    ZelRelease(pixelFormat);
    GLFWwindow *window =
        glfwCreateWindow(32, 32, "test", nullptr, static_cast<GLFWwindow *>(ZelGlContext_getShareRootWindow()));
    ASSERT_NE(window, nullptr);
    glfwMakeContextCurrent(window);
    EXPECT_TRUE(glIsTexture(texture));
    ZelGlContext windowContext = ZelGlContext_getCurrent();
    // A perform block from a thread with a window context current gives that context back.
    ZelGlContext_perform([&](ZelGlContext context) { EXPECT_NE(context, windowContext); });
    // After the perform block, the thread's window context is current again, both for ZelGlContext
    // and for GLFW.
    EXPECT_EQ(ZelGlContext_getCurrent(), windowContext);
    EXPECT_EQ(glfwGetCurrentContext(), window);
    glfwMakeContextCurrent(nullptr);
    glfwDestroyWindow(window);
    ZelGlContext_perform([&](ZelGlContext) {
        // The texture is retained and then released back to the pool with the same kind, target,
        // format and size it was requested with.
        ZelGlTexture_retain(texture, nullptr, nullptr);
        ZelGlTexture_release(ZelGlTexture_kindAllocated, GL_TEXTURE_2D, GL_RGBA, 4, 4, texture);
    });
}
