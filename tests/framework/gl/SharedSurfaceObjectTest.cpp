// Shared surfaces as other processes see them: the shared-memory object behind a surface, what a
// lookup accepts of an object it did not make, and a receiver's signal through the object.
#include <fcntl.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "GlTest.h"
#include "framework/gl/ZelIoSurfacePool.h"

using SharedSurfaceObject = GlTest;

namespace {

/// The object's header as the pool writes it.
struct Header
{
    uint32_t magic = 0x5a535246, version = 2, width = 0, height = 0, format = GL_BGRA, bytesPerRow = 0;
    int32_t creatorPid = 0;
    uint32_t reserved = 0;
    uint64_t reserved2 = 0, generation = 1;
    uint32_t signalled = 0;
};
constexpr size_t headerBytes = 64;

std::string objectName(uint32_t id)
{
    char hex[16];
    snprintf(hex, sizeof hex, "%08x", id);
    return "/zel-surface-" + std::to_string(geteuid()) + "-" + hex;
}

/// The descriptors that hold the objects made below, as their makers would, by id.
std::map<uint32_t, int> holders;

/// Removes the object of surface `id`, and lets go of it.
void removeObject(uint32_t id)
{
    shm_unlink(objectName(id).c_str());
    if (holders.contains(id))
        close(holders[id]);
    holders.erase(id);
}

/// An object under the name of surface `id`, as another process that is still running would
/// have made it (holding it); its pixels are `fill` bytes.
void makeObject(uint32_t id, const Header &h, size_t bytes, mode_t mode, uint8_t fill)
{
    removeObject(id);
    int fd = shm_open(objectName(id).c_str(), O_RDWR | O_CREAT | O_EXCL, 0600);
    ASSERT_GE(fd, 0);
    holders[id] = fd;
    ASSERT_EQ(flock(fd, LOCK_EX | LOCK_NB), 0);
    ASSERT_EQ(ftruncate(fd, off_t(bytes)), 0);
    std::vector<uint8_t> content(bytes, fill);
    memcpy(content.data(), &h, std::min(sizeof h, bytes));
    ASSERT_EQ(pwrite(fd, content.data(), bytes, 0), ssize_t(bytes));
    fchmod(fd, mode);
}

/// The surface's texture as RGBA bytes, read on the perform context.
std::vector<uint8_t> pixelsOf(ZelIoSurfaceRef surface)
{
    std::vector<uint8_t> pixels(size_t(ZelIoSurface_getWidth(surface)) * ZelIoSurface_getHeight(surface) * 4);
    ZelGlContext_perform([&](ZelGlContext) {
        GLuint texture = ZelIoSurface_getTexture(surface);
        glGetTextureImage(texture, 0, GL_BGRA, GL_UNSIGNED_BYTE, GLsizei(pixels.size()), pixels.data());
    });
    return pixels;
}

}  // namespace

TEST_F(SharedSurfaceObject, LookupAcceptsOnlyAnObjectOfThisUserWhoseHeaderMatchesItsSize)
{
    const uint32_t id = 0x7ffffff0;  // not one the pool makes in this test
    Header good;
    good.width = 3;
    good.height = 2;
    good.bytesPerRow = 12;
    good.creatorPid = int32_t(getppid());
    const size_t size = headerBytes + 24;

    struct Case
    {
        const char *what;
        Header header;
        size_t bytes;
        mode_t mode;
        bool found;
    };
    Header wrongMagic = good, noPixelsYet = good, wrongRow = good, wrongFormat = good;
    wrongMagic.magic = 1;
    noPixelsYet.generation = 0;
    wrongRow.bytesPerRow = 16;
    wrongFormat.format = GL_RGBA;
    const Case cases[] = {
        {"a good object", good, size, 0600, true},
        {"shorter than its header says", good, size - 4, 0600, false},
        {"longer than its header says", good, size + 4096, 0600, false},
        {"shorter than a header", good, 16, 0600, false},
        {"open to others", good, size, 0644, false},
        {"another kind of object", wrongMagic, size, 0600, false},
        {"not published yet", noPixelsYet, size, 0600, false},
        {"rows of another length", wrongRow, size, 0600, false},
        {"another pixel format", wrongFormat, size, 0600, false},
    };
    for (const Case &c : cases)
    {
        makeObject(id, c.header, c.bytes, c.mode, 7);
        ZelIoSurfaceRef surface = ZelIoSurface_lookup(id);
        EXPECT_EQ(surface != nullptr, c.found) << c.what;
        if (surface)
        {
            EXPECT_EQ(ZelIoSurface_getWidth(surface), 3);
            EXPECT_EQ(ZelIoSurface_getHeight(surface), 2);
            EXPECT_EQ(pixelsOf(surface), std::vector<uint8_t>(24, 7));
            ZelIoSurface_release(surface);
        }
    }

    // An object of another user under this user's name is refused (root can make one).
    if (geteuid() == 0)
    {
        makeObject(id, good, size, 0600, 7);
        ASSERT_EQ(chown(("/dev/shm" + objectName(id)).c_str(), 65534, 65534), 0);
        EXPECT_EQ(ZelIoSurface_lookup(id), nullptr);
    }
    removeObject(id);
    EXPECT_EQ(ZelIoSurface_lookup(id), nullptr);
}

TEST_F(SharedSurfaceObject, ATextureOfAnotherProcessesSurfaceShowsItsLatestPixelsAtEachUse)
{
    const uint32_t id = 0x7ffffff1;
    Header h;
    h.width = 2;
    h.height = 2;
    h.bytesPerRow = 8;
    h.creatorPid = int32_t(getppid());
    makeObject(id, h, headerBytes + 16, 0600, 10);
    ZelIoSurfaceRef surface = ZelIoSurface_lookup(id);
    ASSERT_NE(surface, nullptr);
    EXPECT_EQ(pixelsOf(surface), std::vector<uint8_t>(16, 10));

    // The writer publishes new pixels: the next use shows them, through the view too.
    int fd = shm_open(objectName(id).c_str(), O_RDWR, 0);
    ASSERT_GE(fd, 0);
    auto *mapping = static_cast<uint8_t *>(mmap(nullptr, headerBytes + 16, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0));
    close(fd);
    ASSERT_NE(mapping, MAP_FAILED);
    GLuint view = 0;
    ZelGlContext_perform([&](ZelGlContext) { view = ZelIoSurface_makeTextureView(surface); });
    ASSERT_NE(view, 0u);
    memset(mapping + headerBytes, 20, 16);
    reinterpret_cast<Header *>(mapping)->generation = 2;
    EXPECT_EQ(pixelsOf(surface), std::vector<uint8_t>(16, 20));
    std::vector<uint8_t> shown(16);
    ZelGlContext_perform([&](ZelGlContext) {
        glGetTextureImage(view, 0, GL_BGRA, GL_UNSIGNED_BYTE, 16, shown.data());
        glDeleteTextures(1, &view);
    });
    EXPECT_EQ(shown, std::vector<uint8_t>(16, 20));

    // The receiver's signal goes to the writer through the object.
    ZelIoSurfacePool_signal(surface);
    EXPECT_EQ(reinterpret_cast<Header *>(mapping)->signalled, 1u);
    ZelIoSurface_release(surface);
    munmap(mapping, headerBytes + 16);
    removeObject(id);
}

TEST_F(SharedSurfaceObject, ASurfaceInQuarantineIsPublishedAndLeavesItWhenAnotherProcessSignals)
{
    ZelIoSurfaceHolder first = nullptr, again = nullptr;
    ZelGlContext_perform([&](ZelGlContext c) {
        GLuint texture = 0;
        first = ZelIoSurfacePool_use(c, 7, 3, &texture);
        ASSERT_NE(first, nullptr);
        GLuint framebuffer = 0;
        glGenFramebuffers(1, &framebuffer);
        glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
        glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_RECTANGLE, texture, 0);
        glClearColor(1, 0, 0, 1);
        glClear(GL_COLOR_BUFFER_BIT);
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
        glDeleteFramebuffers(1, &framebuffer);
        ZelIoSurfacePool_disuse(first, true);
    });
    const uint32_t id = ZelIoSurfacePool_getId(first);
    EXPECT_GT(id, 0u);
    EXPECT_LE(id, 0x7fffffffu);

    int fd = shm_open(objectName(id).c_str(), O_RDWR, 0);
    ASSERT_GE(fd, 0);
    struct stat st;
    ASSERT_EQ(fstat(fd, &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    ASSERT_EQ(size_t(st.st_size), headerBytes + 7 * 3 * 4);
    EXPECT_NE(flock(fd, LOCK_EX | LOCK_NB), 0) << "the pool holds the objects it made while it lives";
    auto *mapping =
        static_cast<uint8_t *>(mmap(nullptr, size_t(st.st_size), PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0));
    close(fd);
    ASSERT_NE(mapping, MAP_FAILED);
    auto *h = reinterpret_cast<Header *>(mapping);
    EXPECT_EQ(h->width, 7u);
    EXPECT_EQ(h->height, 3u);
    EXPECT_EQ(h->bytesPerRow, 28u);
    EXPECT_EQ(h->creatorPid, int32_t(getpid()));
    EXPECT_GE(h->generation, 1u);
    EXPECT_EQ(std::vector<uint8_t>(mapping + headerBytes, mapping + headerBytes + 4),
              (std::vector<uint8_t>{0, 0, 255, 255}));  // red, as BGRA bytes

    // Still in quarantine: a new surface. Signalled through the object: the same one again.
    ZelIoSurfaceHolder second = nullptr;
    ZelGlContext_perform([&](ZelGlContext c) { second = ZelIoSurfacePool_use(c, 7, 3, nullptr); });
    EXPECT_NE(second, first);
    h->signalled = 1;
    ZelGlContext_perform([&](ZelGlContext c) { again = ZelIoSurfacePool_use(c, 7, 3, nullptr); });
    EXPECT_EQ(again, first);
    ZelGlContext_perform([&](ZelGlContext) {
        ZelIoSurfacePool_disuse(second, false);
        ZelIoSurfacePool_disuse(again, false);
    });
    munmap(mapping, size_t(st.st_size));
}
