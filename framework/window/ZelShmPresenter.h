#pragma once
// A window's frame handed to the X server through shared memory (MIT-SHM): the GL back buffer
// read once into a segment the server maps, and put from there into the window. This spares
// the copy of every frame through the connection that a swap of the window system's EGL surface
// makes. Private to ZelNativeWindow.
#include <cstddef>
#include <cstdint>

class ZelShmPresenter
{
public:
    /// For the X window `window`; `usable()` is false when the display, the window's pixel format
    /// or the context cannot take this path (the caller swaps then).
    explicit ZelShmPresenter(uint32_t window);
    ~ZelShmPresenter();
    ZelShmPresenter(const ZelShmPresenter &) = delete;
    ZelShmPresenter &operator=(const ZelShmPresenter &) = delete;

    bool usable() const { return segment != 0; }
    enum class Result
    {
        presented,  ///< in the window: the server has taken the frame
        swap,       ///< the window's size changed: this frame goes through the EGL swap
        givenUp,    ///< failed: every frame goes through the EGL swap from now on
    };
    /// Puts the current context's back buffer into the window, returning once the server has
    /// taken it.
    Result present();

private:
    bool reserve(size_t bytes);
    void release();

    uint32_t window = 0, gc = 0, segment = 0;
    uint8_t depth = 0;
    int swappedWidth = -1, swappedHeight = -1;  // the window's size at the last swap
    uint8_t *pixels = nullptr;
    size_t capacity = 0;
};
