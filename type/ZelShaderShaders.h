#pragma once
// The GLSL texts of the ready-made shaders, and their makers.
//
// Each maker answers a new shader with no reference yet (the caller retains it), under a fixed
// name, with its texts in the slots it fills and its uniforms stored. Colours are stored
// premultiplied. Makers that fill the point and line slots turn each point or line into two
// triangles there (expected output primitive count 2).
#include "type/ZelShader.h"
#include "type/list/ZelList_ZelColor.h"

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

/// "Color Shader (Lit)": `diffuseColor` lit by the scene's lights, with highlights of
/// `highlightColor` ("specularColor"); "specularPower" = 1 / (1.0001 - shininess).
ZelShader ZelShader_makeLitColorShader(ZelColor diffuseColor, ZelColor highlightColor, ZelReal shininess);
/// A lit colour with white highlights and shininess 0.9.
ZelShader ZelShader_make_ZelColor(ZelColor color);
/// "Image Shader (Lit)": the image ("texture") times "alpha", lit, with highlights as above. NULL
/// for a NULL image.
ZelShader ZelShader_makeLitImageShader(ZelImage image, ZelReal alpha, ZelColor highlightColor, ZelReal shininess);
/// A lit image at alpha 1 with white highlights and shininess 0.9; NULL for a NULL image.
ZelShader ZelShader_make_ZelImage(ZelImage image);
/// "Image Details Shader (Lit)": a lit image whose highlight colour and power come from
/// `specularImage` (power from its alpha) and whose surface normals come from `normalImage`
/// (red and green -1 to 1 across the surface, blue out of it). NULL when any image is NULL.
ZelShader ZelShader_makeLitImageDetailsShader(ZelImage image, ZelReal alpha, ZelImage specularImage,
                                              ZelImage normalImage);

/// "Circle Shader": a disc of `color` inside the middle half of the quad (object scale 0.5),
/// its edge softened by 1 - sharpness (clamped to 0..1); sharpness 1 gives a crisp edge at a
/// quarter of the quad from its centre.
ZelShader ZelShader_makeUnlitCircleShader(ZelColor color, ZelReal sharpness);
/// "Checkmark Shader": a checkmark filled with `color` and outlined with `outlineColor`
/// ("lineColor") `thickness` wide, in texture units.
ZelShader ZelShader_makeUnlitCheckmarkShader(ZelColor color, ZelColor outlineColor, float thickness);
/// "Rounded Rectangle Shader": a rectangle of `color` inside the middle half of the quad (object
/// scale 0.5) whose corners round by `roundness` and edges soften by 1 - sharpness (both clamped
/// to 0..1); `aspect` is its width over its height.
ZelShader ZelShader_makeUnlitRoundedRectangleShader(ZelColor color, ZelReal sharpness, ZelReal roundness,
                                                   ZelReal aspect);
/// "Rounded Rectangle Track Shader": a rounded rectangle filled with `activeColor` up to `progress`
/// (0 to 1, left to right or bottom to top) and `backgroundColor` beyond.
ZelShader ZelShader_makeUnlitRoundedRectangleTrackShader(ZelColor backgroundColor, ZelColor activeColor,
                                                        ZelReal sharpness, ZelReal roundness, ZelReal aspect,
                                                        ZelBoolean isHorizontal, ZelReal progress);

/// "Linear Gradient Shader": colours along a line; nothing is drawn until
/// ZelShader_setLinearGradientShaderValues gives it its values.
ZelShader ZelShader_makeLinearGradientShader(void);
/// "Radial Gradient Shader": colours out from a centre; values from
/// ZelShader_setRadialGradientShaderValues.
ZelShader ZelShader_makeRadialGradientShader(void);
/// "Frosted Glass Shader" (transparent): what is already drawn behind the object ("colorBuffer"),
/// displaced by fractal noise with chromatic aberration and tinted; values from
/// ZelShader_setFrostedGlassShaderValues.
ZelShader ZelShader_makeFrostedGlassShader(void);

/// Stores the gradient strip of the colours: "gradientStrip", an image of 16 texels per pair of
/// neighbouring colours plus one (3 bytes per texel, GL_BGR, when every colour is opaque; else 4,
/// GL_BGRA; premultiplied), and "inputColorCount" and "stripColorCount" as reals. An empty or
/// NULL list gives one transparent texel, so that nothing is drawn.
void ZelShader_setGradientStrip(ZelShader shader, ZelList_ZelColor colors);
/// A linear gradient from `start` to `end` (Zel coordinates, -1 to 1 across the object); `aspect`
/// is the object's width over its height; `noiseAmount` (10 = full) dithers the colours.
void ZelShader_setLinearGradientShaderValues(ZelShader shader, ZelList_ZelColor colors, ZelPoint2d start,
                                             ZelPoint2d end, ZelReal aspect, ZelReal noiseAmount);
/// A radial gradient around `center` (Zel coordinates) reaching `radius` (Zel units) across an
/// object of `width` × `height`; `noiseAmount` as above.
void ZelShader_setRadialGradientShaderValues(ZelShader shader, ZelList_ZelColor colors, ZelPoint2d center,
                                             ZelReal radius, ZelReal width, ZelReal height, ZelReal noiseAmount);
/// The frosted glass's tint (`color` times `brightness`, not premultiplied), its noise (centre in
/// Zel coordinates, time, amount with 10 = full, scale, roughness and spacing of `levels` octaves),
/// the chromatic aberration (0 to 2), the object's aspect ratio and the number of noise samples
/// averaged (`iterations`, at least 1).
void ZelShader_setFrostedGlassShaderValues(ZelShader shader, ZelColor color, ZelReal brightness,
                                           ZelPoint2d noiseCenter, ZelReal noiseTime, ZelReal noiseAmount,
                                           ZelReal noiseScale, ZelReal chromaticAberration, ZelReal roughness,
                                           ZelReal spacing, float aspectRatio, ZelInteger levels,
                                           ZelInteger iterations);
