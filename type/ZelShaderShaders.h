#pragma once
// The GLSL texts of the ready-made shaders, and their makers.
#include "type/ZelShader.h"

/// Vertex stage for points and lines: world-space position, normal, texture coordinate and colour
/// handed to a geometry stage.
extern const char *const ZelShaderShaders_worldSpaceGeometryVertexSource;
/// Geometry stages that turn each point, or each line, into two triangles.
extern const char *const ZelShaderShaders_pointGeometrySource;
extern const char *const ZelShaderShaders_lineGeometrySource;
/// The checkerboard, for triangles and for points and lines.
extern const char *const ZelShaderShaders_checkerboardFragmentSource;
extern const char *const ZelShaderShaders_checkerboardPointsLinesFragmentSource;

// Makers of ready-made shaders. Each answers a new shader with no reference yet (the caller
// retains it).

/// "Color Shader (Unlit)": fills with `color` (stored premultiplied as "color") times the vertex
/// colours; draws points and lines as two triangles each.
ZelShader ZelShader_makeUnlitColorShader(ZelColor color);
/// "Image Shader (Unlit)": the image's colours (uniform "texture", may be NULL) times the vertex
/// colours and "alpha"; draws points and lines as two triangles each.
ZelShader ZelShader_makeUnlitImageShader(ZelImage image, ZelReal alpha);
/// "Image Shader (Unlit, AlphaPassthru)": a 2D image's colours and alpha as they are, upside down
/// when `flip` is true.
ZelShader ZelShader_makeUnlitAlphaPassthruImageShader(ZelImage image, bool flip);
/// "Image Shader (GL_TEXTURE_RECTANGLE)": a rectangle image's colours times "alpha"; its size goes
/// to "textureSize". NULL for a NULL image.
ZelShader ZelShader_makeGlTextureRectangleShader(ZelImage image, ZelReal alpha);
/// "Image Shader (GL_TEXTURE_RECTANGLE, AlphaPassthru)": a rectangle image's colours and alpha as
/// they are, upside down when `flip` is true. NULL for a NULL image.
ZelShader ZelShader_makeGlTextureRectangleAlphaPassthruShader(ZelImage image, bool flip);
