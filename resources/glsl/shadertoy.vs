#version 330 compatibility
// Vertex stage of the "mainImage" convention: the full-viewport quad, passed through as the
// image renderer gives it (in clip space already). No camera or projection is applied: the
// image is always drawn flat, and every stage more here is compiled again with each new source.
in vec4 position;

void main()
{
    gl_Position = position;
}
