#pragma once
// Rows read or written tightly packed, from and to client memory, for one scope: alignment 4, no
// row length and no pixel buffer bound, on the pack or the unpack side. What was set before comes
// back when the scope ends. A context is current.
#include "framework/gl/ZelGl.h"

class ZelGlTightPixelStore
{
public:
    enum class Side
    {
        pack,
        unpack
    };

    explicit ZelGlTightPixelStore(Side side) : side(side)
    {
        glGetIntegerv(side == Side::pack ? GL_PACK_ALIGNMENT : GL_UNPACK_ALIGNMENT, &alignment);
        glGetIntegerv(side == Side::pack ? GL_PACK_ROW_LENGTH : GL_UNPACK_ROW_LENGTH, &rowLength);
        glGetIntegerv(side == Side::pack ? GL_PIXEL_PACK_BUFFER_BINDING : GL_PIXEL_UNPACK_BUFFER_BINDING, &buffer);
        set(4, 0, 0);
    }
    ~ZelGlTightPixelStore() { set(alignment, rowLength, GLuint(buffer)); }
    ZelGlTightPixelStore(const ZelGlTightPixelStore &) = delete;
    ZelGlTightPixelStore &operator=(const ZelGlTightPixelStore &) = delete;

private:
    void set(GLint newAlignment, GLint newRowLength, GLuint newBuffer)
    {
        glPixelStorei(side == Side::pack ? GL_PACK_ALIGNMENT : GL_UNPACK_ALIGNMENT, newAlignment);
        glPixelStorei(side == Side::pack ? GL_PACK_ROW_LENGTH : GL_UNPACK_ROW_LENGTH, newRowLength);
        glBindBuffer(side == Side::pack ? GL_PIXEL_PACK_BUFFER : GL_PIXEL_UNPACK_BUFFER, newBuffer);
    }

    Side side;
    GLint alignment = 4, rowLength = 0, buffer = 0;
};
