#pragma once
// What the GL benchmarks share: the surfaceless context they run on, a wait for the GPU, and
// the textured quad of the bare baselines.
#include "framework/gl/ZelGlContext.h"

namespace ZelBench {

/// Whether an OpenGL context can be had, on Mesa without a display.
inline bool haveContext()
{
    ZelGlContext_setPlatform(ZelGlContext_PlatformSurfaceless);
    return ZelGlContext_getPlatform() != ZelGlContext_PlatformAutomatic;
}

/// Waits until the GPU has done all it was given.
inline void finish()
{
    ZelGlContext_perform([](ZelGlContext) { glFinish(); });
}

/// The bare baselines' vertex stage: a quad with its texture coordinates.
inline const char *const quadVertexSource =
    "#version 120\n"
    "attribute vec4 position;\n"
    "attribute vec4 textureCoordinate;\n"
    "varying vec2 fragmentTextureCoordinate;\n"
    "void main() { fragmentTextureCoordinate = textureCoordinate.xy; gl_Position = position; }\n";

}  // namespace ZelBench
