#version 330 compatibility
// Vertex stage of the "mainImage" convention: the quad the shader covers, placed as any
// object is (the image renderer's matrices are the identity, so it fills the viewport).
#include "ZelGlslProjection.glsl"
uniform mat4 modelviewMatrix;
in vec4 position;

void main()
{
    gl_Position = ZelGlsl_projectPosition(modelviewMatrix * position);
}
