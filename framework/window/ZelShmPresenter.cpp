#include "framework/window/ZelShmPresenter.h"

#include <sys/mman.h>
#include <unistd.h>
#include <xcb/shm.h>
#include <xcb/xcb.h>

#include <cstdlib>
#include <cstring>
#include <mutex>

#include "floor/ZelModule.h"
#include "framework/gl/ZelGl.h"
#include "framework/gl/ZelGlPixelStore.h"

ZEL_MODULE(ZelShmPresenter, "{\"title\":\"ZelShmPresenter\"}")

namespace {

#ifndef GL_PACK_INVERT_MESA
#define GL_PACK_INVERT_MESA 0x8758
#endif

/// The process's own connection for presenting (xcb is thread-safe), made on first use and kept;
/// NULL when there is no display, no shared-memory extension of version 1.2 (file-descriptor
/// segments), or ZEL_NO_SHM_PRESENTATION is set.
xcb_connection_t *connection()
{
    static xcb_connection_t *made = [] () -> xcb_connection_t * {
        if (getenv("ZEL_NO_SHM_PRESENTATION"))
            return nullptr;
        xcb_connection_t *c = xcb_connect(nullptr, nullptr);
        if (xcb_connection_has_error(c))
        {
            xcb_disconnect(c);
            return nullptr;
        }
        xcb_shm_query_version_reply_t *version = xcb_shm_query_version_reply(c, xcb_shm_query_version(c), nullptr);
        bool usable = version && (version->major_version > 1 ||
                                  (version->major_version == 1 && version->minor_version >= 2));
        free(version);
        if (!usable)
        {
            xcb_disconnect(c);
            return nullptr;
        }
        return c;
    }();
    return made;
}

/// Whether the window's visual keeps 8-bit blue, green and red in the low three bytes of a 32-bit
/// pixel (what glReadPixels gives as GL_BGRA on this byte order).
bool takesBgra(xcb_connection_t *c, uint32_t window, uint8_t &depth)
{
    xcb_get_window_attributes_reply_t *attributes =
        xcb_get_window_attributes_reply(c, xcb_get_window_attributes(c, window), nullptr);
    xcb_get_geometry_reply_t *geometry = xcb_get_geometry_reply(c, xcb_get_geometry(c, window), nullptr);
    bool fits = false;
    if (attributes && geometry)
    {
        depth = geometry->depth;
        const xcb_setup_t *setup = xcb_get_setup(c);
        bool thirtyTwoBits = false;
        for (xcb_format_iterator_t f = xcb_setup_pixmap_formats_iterator(setup); f.rem; xcb_format_next(&f))
            if (f.data->depth == depth)
                thirtyTwoBits = f.data->bits_per_pixel == 32;
        for (xcb_screen_iterator_t s = xcb_setup_roots_iterator(setup); s.rem && !fits; xcb_screen_next(&s))
            for (xcb_depth_iterator_t d = xcb_screen_allowed_depths_iterator(s.data); d.rem && !fits;
                 xcb_depth_next(&d))
                for (xcb_visualtype_iterator_t v = xcb_depth_visuals_iterator(d.data); v.rem;
                     xcb_visualtype_next(&v))
                    if (v.data->visual_id == attributes->visual)
                    {
                        fits = thirtyTwoBits && (depth == 24 || depth == 32) && v.data->red_mask == 0xff0000 &&
                               v.data->green_mask == 0xff00 && v.data->blue_mask == 0xff;
                        break;
                    }
    }
    free(attributes);
    free(geometry);
    return fits;
}

bool hasPackInvert()
{
    static const bool has = [] {
        GLint count = 0;
        glGetIntegerv(GL_NUM_EXTENSIONS, &count);
        for (GLint i = 0; i < count; ++i)
            if (const GLubyte *name = glGetStringi(GL_EXTENSIONS, GLuint(i)))
                if (!strcmp(reinterpret_cast<const char *>(name), "GL_MESA_pack_invert"))
                    return true;
        return false;
    }();
    return has;
}

}  // namespace

ZelShmPresenter::ZelShmPresenter(uint32_t x11Window) : window(x11Window)
{
    xcb_connection_t *c = connection();
    if (!c || !window || !hasPackInvert() || !takesBgra(c, window, depth))
        return;
    gc = xcb_generate_id(c);
    if (xcb_generic_error_t *error = xcb_request_check(c, xcb_create_gc_checked(c, gc, window, 0, nullptr)))
    {
        free(error);
        gc = 0;
        return;
    }
    segment = xcb_generate_id(c);  // attached when the first frame's size is known
}

ZelShmPresenter::~ZelShmPresenter()
{
    release();
    if (xcb_connection_t *c = gc ? connection() : nullptr)
    {
        xcb_free_gc(c, gc);
        xcb_flush(c);
    }
}

void ZelShmPresenter::release()
{
    if (pixels)
    {
        xcb_connection_t *c = connection();
        xcb_shm_detach(c, segment);
        xcb_flush(c);
        munmap(pixels, capacity);
        pixels = nullptr;
        capacity = 0;
    }
}

/// A segment of at least `bytes`, shared with the server through a memory file.
bool ZelShmPresenter::reserve(size_t bytes)
{
    if (bytes <= capacity)
        return true;
    release();
    int fd = memfd_create("zel-window-frame", MFD_CLOEXEC);
    if (fd < 0)
        return false;
    if (ftruncate(fd, off_t(bytes)) != 0)
    {
        close(fd);
        return false;
    }
    // Its pages are given at once: faulted in one by one as the first frame of a new size is read
    // into it, the 2,000 pages of a 1920 x 1080 frame would cost a page fault each.
    void *mapped = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_SHARED | MAP_POPULATE, fd, 0);
    if (mapped == MAP_FAILED)
    {
        close(fd);
        return false;
    }
    xcb_connection_t *c = connection();
    // The request takes the descriptor and closes it once sent.
    if (xcb_generic_error_t *error = xcb_request_check(c, xcb_shm_attach_fd_checked(c, segment, fd, 1)))
    {
        free(error);
        munmap(mapped, bytes);
        return false;
    }
    pixels = static_cast<uint8_t *>(mapped);
    capacity = bytes;
    return true;
}

ZelShmPresenter::Result ZelShmPresenter::present()
{
    if (!usable())
        return Result::givenUp;
    xcb_connection_t *c = connection();
    xcb_get_geometry_reply_t *geometry = xcb_get_geometry_reply(c, xcb_get_geometry(c, window), nullptr);
    if (!geometry)
    {
        release();
        segment = 0;
        return Result::givenUp;
    }
    const int width = geometry->width, height = geometry->height;
    free(geometry);
    // The back buffer takes the window's size only after a swap (nothing else tells the EGL
    // surface that the window changed): a frame of a new size is swapped, and the frames after
    // it, drawn at that size, come here.
    if (width != swappedWidth || height != swappedHeight)
    {
        swappedWidth = width;
        swappedHeight = height;
        return Result::swap;
    }
    const size_t bytes = size_t(width) * size_t(height) * 4;
    if (!reserve(bytes))
    {
        segment = 0;
        return Result::givenUp;
    }
    // The rows top first, as the server takes them.
    {
        GLint readBuffer = 0, readFramebuffer = 0;
        glGetIntegerv(GL_READ_FRAMEBUFFER_BINDING, &readFramebuffer);
        glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
        glGetIntegerv(GL_READ_BUFFER, &readBuffer);
        ZelGlTightPixelStore tight(ZelGlTightPixelStore::Side::pack);
        glPixelStorei(GL_PACK_INVERT_MESA, GL_TRUE);
        glReadBuffer(GL_BACK);
        glReadPixels(0, 0, width, height, GL_BGRA, GL_UNSIGNED_BYTE, pixels);
        glPixelStorei(GL_PACK_INVERT_MESA, GL_FALSE);
        glReadBuffer(GLenum(readBuffer));
        glBindFramebuffer(GL_READ_FRAMEBUFFER, GLuint(readFramebuffer));
    }

    xcb_void_cookie_t put = xcb_shm_put_image_checked(c, window, gc, uint16_t(width), uint16_t(height), 0, 0,
                                                      uint16_t(width), uint16_t(height), 0, 0, depth,
                                                      XCB_IMAGE_FORMAT_Z_PIXMAP, 0, segment, 0);
    // Checking waits for the server's answer, so the segment is free again for the next frame.
    if (xcb_generic_error_t *error = xcb_request_check(c, put))
    {
        // A window gone from the server (closed under us) ends up here too: swap from now on.
        free(error);
        release();
        segment = 0;
        return Result::givenUp;
    }
    return Result::presented;
}
