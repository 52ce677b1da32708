#pragma once
// What the GL benchmarks share: the surfaceless context they run on, a wait for the GPU, and
// the program and textured quad of the bare baselines.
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

/// A bare program from two texts, with the quad's attributes at 0 ("position") and 1
/// ("textureCoordinate"). Call with a context current.
inline GLuint linkProgram(const char *vertex, const char *fragment)
{
    auto compile = [](GLenum type, const char *source) {
        GLuint shader = glCreateShader(type);
        glShaderSource(shader, 1, &source, nullptr);
        glCompileShader(shader);
        return shader;
    };
    GLuint vs = compile(GL_VERTEX_SHADER, vertex), fs = compile(GL_FRAGMENT_SHADER, fragment);
    GLuint program = glCreateProgram();
    glAttachShader(program, vs);
    glAttachShader(program, fs);
    glBindAttribLocation(program, 0, "position");
    glBindAttribLocation(program, 1, "textureCoordinate");
    glLinkProgram(program);
    glDeleteShader(vs);
    glDeleteShader(fs);
    return program;
}

/// The full-viewport quad as a triangle strip, left bound: a vertex array over one buffer of
/// 4 positions (x, y, z, w), then 4 texture coordinates.
inline void makeQuad(GLuint &vertexArray, GLuint &buffer)
{
    const GLfloat quad[32] = {-1, -1, 0, 1, 1, -1, 0, 1, -1, 1, 0, 1, 1, 1, 0, 1,
                              0,  0,  0, 0, 1, 0,  0, 0, 0,  1, 0, 0, 1, 1, 0, 0};
    glGenVertexArrays(1, &vertexArray);
    glBindVertexArray(vertexArray);
    glGenBuffers(1, &buffer);
    glBindBuffer(GL_ARRAY_BUFFER, buffer);
    glBufferData(GL_ARRAY_BUFFER, sizeof quad, quad, GL_STATIC_DRAW);
    glEnableVertexAttribArray(0);
    glVertexAttribPointer(0, 4, GL_FLOAT, GL_FALSE, 16, nullptr);
    glEnableVertexAttribArray(1);
    glVertexAttribPointer(1, 4, GL_FLOAT, GL_FALSE, 16, reinterpret_cast<const void *>(64));
}

/// Unbinds and deletes what makeQuad made.
inline void deleteQuad(GLuint vertexArray, GLuint buffer)
{
    glBindVertexArray(0);
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    glDeleteBuffers(1, &buffer);
    glDeleteVertexArrays(1, &vertexArray);
}

}  // namespace ZelBench
