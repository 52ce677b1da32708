#pragma once
// OpenGL declarations for every module that draws. Entry points are declared as prototypes and
// resolved by the GL dispatch library, which sends them to the context current on the calling
// thread (ours are EGL contexts on Mesa).
#ifndef GL_GLEXT_PROTOTYPES
#define GL_GLEXT_PROTOTYPES 1
#endif
#include <GL/gl.h>
#include <GL/glext.h>

/// A GL context of the process's share group (the perform context, or a window's context).
typedef struct _ZelGlContext *ZelGlContext;
