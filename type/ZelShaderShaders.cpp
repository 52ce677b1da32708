/*
 * Builds the ready-made shaders: a checkerboard default, unlit and lit colours and images, vector
 * shapes, gradients and frosted glass. Each maker calls ZelShader_make and fills the triangle slot
 * through ZelShader_addSource. Many also fill the point and line slots through addPointsAndLines,
 * which pairs a vertex stage with a geometry stage that turns each point or line into two
 * triangles. Each maker then stores the uniforms its fragment text reads; compiling waits until
 * the shader is first uploaded or activated on a context. Gradient shaders get their colours
 * later, from the set*ShaderValues functions, which build a strip image through
 * ZelShader_setGradientStrip before setting the geometry uniforms.
 */
#include "type/ZelShaderShaders.h"

#include <cmath>
#include <cstdlib>

#include "floor/ZelModule.h"

ZEL_MODULE_LOG_NAME()

const char *const ZelShaderShaders_worldSpaceGeometryVertexSource =
    "#version 120\n\n#include \"ZelGlslProjection.glsl\" uniform mat4 modelviewMatrix; uniform bool hasVertexColors; "
    "attribute vec3 position; attribute vec3 normal; attribute vec2 textureCoordinate; attribute vec4 vertexColor; "
    "varying vec3 geometryPosition; varying vec3 geometryNormal; varying vec2 geometryTextureCoordinate; varying "
    "vec4 geometryVertexColor; void main() { geometryPosition = (cameraMatrixInverse * modelviewMatrix * "
    "vec4(position, 1.)).xyz; geometryNormal = (cameraMatrixInverse * modelviewMatrix * vec4(normal, 0.)).xyz; "
    "geometryTextureCoordinate = textureCoordinate; geometryVertexColor = hasVertexColors ? vertexColor : vec4(1.); "
    "gl_Position = ZelGlsl_projectPosition(modelviewMatrix * vec4(position, 1.)); }";

// Geometry stages for the point and line slots. Every caller pairs them with an expected output
// count of 2 primitives per input primitive, the two triangles that stand for a point or a line.
const char *const ZelShaderShaders_pointGeometrySource = "#version 120\n\n#include \"trianglePoint.glsl\"";
const char *const ZelShaderShaders_lineGeometrySource = "#version 120\n\n#include \"triangleLine.glsl\"";

// Draws 8 × 8 checks across the texture coordinates, with colours that drift with uv; back faces
// are darkened to a quarter. For each axis, p is about 1 in the upper half of a cell and 0 in the
// lower half, with a one-pixel smoothstep ramp at the edges. The mix factor is 1 where both axes
// agree. Example: uv (0.3, 0.6) gives c = (0.4, 0.8), so p = (0, 1), the factor is 0, and the
// fragment takes color0.
const char *const ZelShaderShaders_checkerboardFragmentSource =
    "#version 120\n"
    "varying vec2 fragmentTextureCoordinate;\n"
    "void main()\n"
    "{\n"
    "\tvec2 uv = fragmentTextureCoordinate;\n"
    "\tfloat facing = gl_FrontFacing ? 1. : .25;\n"
    "\tvec3 color0 = vec3(1. - uv.x, uv.y, 1.) * facing;\n"
    "\tvec3 color1 = vec3(.75 - uv.x, uv.y - .25, .75) * facing;\n"
    "\tfloat frequency = 8.;\n"
    "\tvec2 fw = fwidth(uv) * frequency;\n"
    "\tvec2 c = fract(uv * frequency);\n"
    "\tvec2 p = smoothstep(vec2(.5), fw + vec2(.5), c) + (1. - smoothstep(vec2(0.), fw, c));\n"
    "\tgl_FragColor = vec4(mix(color0, color1, p.x * p.y + (1. - p.x) * (1. - p.y)), 1.);\n"
    "}\n";

// The same checks for the point and line slots, without the front-facing darkening. It declares
// every varying the geometry stage writes, and shifts c by .00001 in the lower-edge ramp.
const char *const ZelShaderShaders_checkerboardPointsLinesFragmentSource =
    "#version 120\n"
    "varying vec3 fragmentPosition;\n"
    "varying vec3 fragmentNormal;\n"
    "varying vec2 fragmentTextureCoordinate;\n"
    "varying vec4 fragmentVertexColor;\n"
    "void main()\n"
    "{\n"
    "\tvec2 uv = fragmentTextureCoordinate;\n"
    "\tvec3 color0 = vec3(1. - uv.x, uv.y, 1.);\n"
    "\tvec3 color1 = vec3(.75 - uv.x, uv.y - .25, .75);\n"
    "\tfloat frequency = 8.;\n"
    "\tvec2 fw = fwidth(uv) * frequency;\n"
    "\tvec2 c = fract(uv * frequency);\n"
    "\tvec2 p = smoothstep(vec2(.5), fw + vec2(.5), c) + (1. - smoothstep(vec2(0.), fw, c + .00001));\n"
    "\tgl_FragColor = vec4(mix(color0, color1, p.x * p.y + (1. - p.x) * (1. - p.y)), 1.);\n"
    "}\n";

// The checkerboard shader that ZelShader_makeDefaultShader keeps shared. Like every maker here, it
// returns a shader with no reference held, which the caller retains.
ZelShader ZelShader_makeDefaultShaderInternal(void)
{
    ZelShader shader = ZelShader_make("Default Shader (Checkerboard)");
    // Points selects the point slot and IndividualLines the line slot (ZelShader_addSource picks
    // the slot by method).
    for (ZelMesh_ElementAssemblyMethod method : {ZelMesh_Points, ZelMesh_IndividualLines})
    {
        // Uses the world-space vertex stage, which moves positions and normals through
        // cameraMatrixInverse for the geometry stage, and picks the geometry text that matches the
        // primitive.
        ZelShader_addSource(shader, method, ZelShaderShaders_worldSpaceGeometryVertexSource,
                            method == ZelMesh_Points ? ZelShaderShaders_pointGeometrySource
                                                     : ZelShaderShaders_lineGeometrySource,
                            ZelShaderShaders_checkerboardPointsLinesFragmentSource);
        // Two triangles are emitted per input point or line.
        ZelShader_setExpectedOutputPrimitiveCount(shader, method, 2);
    }
    // A NULL vertex text selects the default vertex stage. This fragment text never mentions
    // fragmentVertexColor, so that stage is built without vertex colours. The NULL geometry text
    // leaves the triangle slot with none.
    ZelShader_addSource(shader, ZelMesh_IndividualTriangles, nullptr, nullptr,
                        ZelShaderShaders_checkerboardFragmentSource);
    ZelShader_setUniform_ZelColor(shader, "blah", ZelColor{42, 42, 42, 42});
    return shader;
}

// Unlit colours and images.

namespace {

// Passes the vertex colour when hasVertexColors is set, else white, so that color *
// fragmentVertexColor in the fragment stage reduces to the uniform colour alone.
const char *const unlitColorTriangleVertexSource =
    "#version 120\n\n#include \"ZelGlslProjection.glsl\" uniform mat4 modelviewMatrix; uniform bool hasVertexColors; "
    "attribute vec3 position; attribute vec4 vertexColor; varying vec3 fragmentPosition; varying vec3 "
    "fragmentNormal; varying vec2 fragmentTextureCoordinate; varying vec4 fragmentVertexColor; void main() { "
    "gl_Position = ZelGlsl_projectPosition(modelviewMatrix * vec4(position, 1.)); fragmentVertexColor = "
    "hasVertexColors ? vertexColor : vec4(1.); }";

// Output is the "color" uniform, which the setter stores premultiplied, times the vertex colour.
const char *const unlitColorFragmentSource =
    "#version 120\nuniform vec4 color; varying vec4 fragmentVertexColor; void main() { gl_FragColor = color * "
    "fragmentVertexColor; }";

// The point and line form declares the varyings the geometry stage writes. The bare varying
// statements in main have no effect on the output.
const char *const unlitColorPointsLinesFragmentSource =
    "#version 120\nuniform vec4 color; varying vec3 fragmentPosition; varying vec3 fragmentNormal; varying vec2 "
    "fragmentTextureCoordinate; varying vec4 fragmentVertexColor; void main() { fragmentPosition; fragmentNormal; "
    "fragmentTextureCoordinate; gl_FragColor = color * fragmentVertexColor; }";

// Samples "texture" with ZelGlsl_sample, multiplies by the vertex colour and by "alpha", and drops
// fragments ZelGlsl_discardInvisible rejects. This text mentions fragmentVertexColor, so the
// default vertex stage chosen with it passes vertex colours. Every write to gl_FragColor before
// the last is overwritten.
const char *const unlitImageFragmentSource =
    "#version 120\n\n#include \"ZelGlslAlpha.glsl\" uniform sampler2D texture; uniform float alpha; uniform vec4 "
    "blah; varying vec2 fragmentTextureCoordinate; varying vec4 fragmentVertexColor; void main() { gl_FragColor = "
    "blah; vec4 color = ZelGlsl_sample(texture, fragmentTextureCoordinate) * fragmentVertexColor; color *= alpha; "
    "ZelGlsl_discardInvisible(color.a); gl_FragColor = color; }";

// The point and line form of the unlit image stage, reading the varyings the geometry stage
// writes.
const char *const unlitImagePointsLinesFragmentSource =
    "#version 120\n\n#include \"ZelGlslAlpha.glsl\" uniform sampler2D texture; uniform float alpha; uniform vec4 "
    "blah; varying vec3 fragmentPosition; varying vec2 fragmentTextureCoordinate; varying vec4 fragmentVertexColor; "
    "void main() { gl_FragColor = blah; fragmentPosition; vec4 color = ZelGlsl_sample(texture, "
    "fragmentTextureCoordinate) * fragmentVertexColor; color *= alpha; ZelGlsl_discardInvisible(color.a); "
    "gl_FragColor = color; }";

// Copies the image's colour as sampled, with no alpha factor and no vertex colour.
const char *const alphaPassthruFragmentSource =
    "#version 120\n\n#include \"ZelGlslAlpha.glsl\" uniform sampler2D texture; varying vec2 fragmentTextureCoordinate; "
    "void main() { vec4 color = ZelGlsl_sample(texture, fragmentTextureCoordinate); "
    "ZelGlsl_discardInvisible(color.a); gl_FragColor = color; }";

// Mirrors vertically: texture coordinate (0.2, 0.1) samples at (0.2, 0.9).
const char *const alphaPassthruFlippedFragmentSource =
    "#version 120\n\n#include \"ZelGlslAlpha.glsl\" uniform sampler2D texture; varying vec2 fragmentTextureCoordinate; "
    "void main() { vec4 color = ZelGlsl_sample(texture, vec2(fragmentTextureCoordinate.x, 1. - "
    "fragmentTextureCoordinate.y)); ZelGlsl_discardInvisible(color.a); gl_FragColor = color; }";

// Rectangle samplers take pixel coordinates, so the 0 to 1 coordinate is scaled by textureSize.
// For example, (0.5, 0.25) on a 640 × 480 image samples at (320, 120).
const char *const rectangleFragmentSource =
    "#version 120\n\n#include \"ZelGlslAlpha.glsl\" uniform sampler2DRect texture; uniform vec2 textureSize; uniform "
    "float alpha; varying vec2 fragmentTextureCoordinate; void main() { vec4 color = ZelGlsl_sampleRect(texture, "
    "fragmentTextureCoordinate*textureSize); color *= alpha; ZelGlsl_discardInvisible(color.a); gl_FragColor = "
    "color; }";

// The rectangle pass-through, with no alpha factor.
const char *const rectangleAlphaPassthruFragmentSource =
    "#version 120\n\n#include \"ZelGlslAlpha.glsl\" uniform sampler2DRect texture; uniform vec2 textureSize; varying "
    "vec2 fragmentTextureCoordinate; void main() { vec4 color = ZelGlsl_sampleRect(texture, "
    "fragmentTextureCoordinate*textureSize); ZelGlsl_discardInvisible(color.a); gl_FragColor = color; }";

// The flipped rectangle pass-through: y becomes 1 − y before scaling to pixels.
const char *const rectangleAlphaPassthruFlippedFragmentSource =
    "#version 120\n\n#include \"ZelGlslAlpha.glsl\" uniform sampler2DRect texture; uniform vec2 textureSize; varying "
    "vec2 fragmentTextureCoordinate; void main() { vec4 color = ZelGlsl_sampleRect(texture, "
    "vec2(fragmentTextureCoordinate.x, 1. - fragmentTextureCoordinate.y) * textureSize); "
    "ZelGlsl_discardInvisible(color.a); gl_FragColor = color; }";

/// Fills the point and line slots with the vertex stage (world space unless told otherwise), the
/// geometry stage that turns each primitive into two triangles, and `fragmentSource`.
void addPointsAndLines(ZelShader shader, const char *fragmentSource,
                       const char *vertexSource = ZelShaderShaders_worldSpaceGeometryVertexSource)
{
    // Both slots get the same fragment text; only the geometry stage differs by primitive.
    for (ZelMesh_ElementAssemblyMethod method : {ZelMesh_Points, ZelMesh_IndividualLines})
    {
        // The default vertex text works in world space. Lit makers pass
        // eyeSpaceGeometryVertexSource instead, so their geometry positions and normals sit in the
        // modelview space that their lighting uses.
        ZelShader_addSource(shader, method, vertexSource,
                            method == ZelMesh_Points ? ZelShaderShaders_pointGeometrySource
                                                     : ZelShaderShaders_lineGeometrySource,
                            fragmentSource);
        // Matches the two triangles emitted per point or line.
        ZelShader_setExpectedOutputPrimitiveCount(shader, method, 2);
    }
}

// Gives the image's pixel dimensions as floats for the "textureSize" uniform. The image must not
// be NULL; the rectangle makers check that before calling.
ZelPoint2d sizeOf(ZelImage image)
{
    return ZelPoint2d{float(image->pixelsWide), float(image->pixelsHigh)};
}

}  // namespace

// All three slots draw the "color" uniform times the vertex colour. Triangles use their own vertex
// stage, which skips texture coordinates; points and lines go through the world-space geometry
// path.
ZelShader ZelShader_makeUnlitColorShader(ZelColor color)
{
    ZelShader shader = ZelShader_make("Color Shader (Unlit)");
    addPointsAndLines(shader, unlitColorPointsLinesFragmentSource);
    ZelShader_addSource(shader, ZelMesh_IndividualTriangles, unlitColorTriangleVertexSource, nullptr,
                        unlitColorFragmentSource);
    // Stored premultiplied, so a half-transparent red {1, 0, 0, 0.5} becomes {0.5, 0, 0, 0.5}.
    ZelShader_setUniform_ZelColor(shader, "color", color);
    return shader;
}

// Unlike the rectangle and lit makers, this does not check the image for NULL before storing it.
ZelShader ZelShader_makeUnlitImageShader(ZelImage image, ZelReal alpha)
{
    ZelShader shader = ZelShader_make("Image Shader (Unlit)");
    addPointsAndLines(shader, unlitImagePointsLinesFragmentSource);
    ZelShader_addSource(shader, ZelMesh_IndividualTriangles, nullptr, nullptr, unlitImageFragmentSource);
    // The name matches the sampler in the fragment texts. Activation binds image uniforms to
    // texture units in table order, so this one, set first, gets unit 0.
    ZelShader_setUniform_ZelImage(shader, "texture", image);
    // An "alpha" real below 1 makes ZelShader_isOpaque answer false.
    ZelShader_setUniform_ZelReal(shader, "alpha", alpha);
    ZelShader_setUniform_ZelColor(shader, "blah", ZelColor{42, 42, 42, 42});
    return shader;
}

// Fills only the triangle slot, so this shader has no point or line program. The flip is fixed
// when the shader is made, by choosing between the two fragment texts.
ZelShader ZelShader_makeUnlitAlphaPassthruImageShader(ZelImage image, bool flip)
{
    ZelShader shader = ZelShader_make("Image Shader (Unlit, AlphaPassthru)");
    ZelShader_addSource(shader, ZelMesh_IndividualTriangles, nullptr, nullptr,
                        flip ? alphaPassthruFlippedFragmentSource : alphaPassthruFragmentSource);
    ZelShader_setUniform_ZelImage(shader, "texture", image);
    return shader;
}

// Answers NULL for a NULL image because textureSize is read from the image.
ZelShader ZelShader_makeGlTextureRectangleShader(ZelImage image, ZelReal alpha)
{
    if (!image)
        return nullptr;
    ZelShader shader = ZelShader_make("Image Shader (GL_TEXTURE_RECTANGLE)");
    ZelShader_addSource(shader, ZelMesh_IndividualTriangles, nullptr, nullptr, rectangleFragmentSource);
    ZelShader_setUniform_ZelImage(shader, "texture", image);
    ZelShader_setUniform_ZelReal(shader, "alpha", alpha);
    // The pixel size the fragment stage multiplies its 0 to 1 coordinates by, to reach
    // rectangle-texture pixel coordinates.
    ZelShader_setUniform_ZelPoint2d(shader, "textureSize", sizeOf(image));
    return shader;
}

// The rectangle form of the pass-through shader; NULL for a NULL image.
ZelShader ZelShader_makeGlTextureRectangleAlphaPassthruShader(ZelImage image, bool flip)
{
    if (!image)
        return nullptr;
    ZelShader shader = ZelShader_make("Image Shader (GL_TEXTURE_RECTANGLE, AlphaPassthru)");
    ZelShader_addSource(shader, ZelMesh_IndividualTriangles, nullptr, nullptr,
                        flip ? rectangleAlphaPassthruFlippedFragmentSource : rectangleAlphaPassthruFragmentSource);
    ZelShader_setUniform_ZelImage(shader, "texture", image);
    ZelShader_setUniform_ZelPoint2d(shader, "textureSize", sizeOf(image));
    return shader;
}

// Lit colours and images.

namespace {

// Fragments of GLSL text shared by the lit sources below, joined by the compiler's concatenation
// of adjacent string literals.
#define ZEL_PROJECTION_HEADER "#version 120\n\n#include \"ZelGlslProjection.glsl\" "
#define ZEL_VERTEX_UNIFORMS "uniform mat4 modelviewMatrix; uniform bool hasVertexColors; "
#define ZEL_GEOMETRY_VARYINGS                                                                                    \
    "attribute vec3 position; attribute vec3 normal; attribute vec2 textureCoordinate; attribute vec4 "        \
    "vertexColor; varying vec3 geometryPosition; varying vec3 geometryNormal; varying vec2 "                   \
    "geometryTextureCoordinate; varying vec4 geometryVertexColor; "
#define ZEL_FRAGMENT_VARYINGS                                                                                    \
    "varying vec3 fragmentPosition; varying vec3 fragmentNormal; varying vec2 fragmentTextureCoordinate; "     \
    "varying vec4 fragmentVertexColor; "
// Expands to a statement that writes the vertex colour or white into the named varying.
// ZEL_COLOR_PASS("geometryVertexColor") gives "geometryVertexColor = hasVertexColors ? vertexColor
// : vec4(1.); ".
#define ZEL_COLOR_PASS(varying) varying " = hasVertexColors ? vertexColor : vec4(1.); "

/// Points and lines in the space of the modelview matrix, for stages that light them.
const char *const eyeSpaceGeometryVertexSource =
    ZEL_PROJECTION_HEADER ZEL_VERTEX_UNIFORMS ZEL_GEOMETRY_VARYINGS
    "void main() { geometryPosition = (modelviewMatrix * vec4(position, 1.)).xyz; geometryNormal = "
    "normalize((modelviewMatrix * vec4(normal, 0.)).xyz); geometryTextureCoordinate = textureCoordinate; "
    ZEL_COLOR_PASS("geometryVertexColor") "gl_Position = ZelGlsl_projectPosition(geometryPosition); }";

// The same as the eye-space stage, except that the normal is not normalized.
const char *const frostedGeometryVertexSource =
    ZEL_PROJECTION_HEADER ZEL_VERTEX_UNIFORMS ZEL_GEOMETRY_VARYINGS
    "void main() { geometryPosition = (modelviewMatrix * vec4(position, 1.)).xyz; geometryNormal = "
    "(modelviewMatrix * vec4(normal, 0.)).xyz; geometryTextureCoordinate = textureCoordinate; "
    ZEL_COLOR_PASS("geometryVertexColor") "gl_Position = ZelGlsl_projectPosition(geometryPosition); }";

// Carries position and normal in modelview space straight to the fragment stage. There is no
// texture coordinate attribute; the bare fragmentTextureCoordinate statement has no effect.
const char *const litColorTriangleVertexSource =
    ZEL_PROJECTION_HEADER ZEL_VERTEX_UNIFORMS
    "attribute vec3 position; attribute vec3 normal; attribute vec4 vertexColor; " ZEL_FRAGMENT_VARYINGS
    "void main() { fragmentTextureCoordinate; fragmentPosition = (modelviewMatrix * vec4(position, 1.)).xyz; "
    "fragmentNormal = (modelviewMatrix * vec4(normal, 0.)).xyz; " ZEL_COLOR_PASS("fragmentVertexColor")
    "gl_Position = ZelGlsl_projectPosition(fragmentPosition); }";

// Like the lit colour vertex stage, but it normalizes the normal and passes the texture coordinate
// through.
const char *const litImageTriangleVertexSource =
    ZEL_PROJECTION_HEADER ZEL_VERTEX_UNIFORMS
    "attribute vec3 position; attribute vec3 normal; attribute vec2 textureCoordinate; attribute vec4 "
    "vertexColor; " ZEL_FRAGMENT_VARYINGS
    "void main() { fragmentPosition = (modelviewMatrix * vec4(position, 1.)).xyz; fragmentNormal = "
    "normalize(vec3(modelviewMatrix * vec4(normal, 0.))); fragmentTextureCoordinate = textureCoordinate; "
    ZEL_COLOR_PASS("fragmentVertexColor") "gl_Position = ZelGlsl_projectPosition(fragmentPosition); }";

/// Per triangle: the plane of its texture (tangent, bitangent, normal) in the modelview's space.
const char *const tangentGeometrySource =
    "#version 120\n\n#include \"ZelGlslTangent.glsl\" uniform mat4 modelviewMatrix; varying in vec3 "
    "geometryPosition[3]; varying in vec3 geometryNormal[3]; varying in vec2 geometryTextureCoordinate[3]; "
    "varying in vec4 geometryVertexColor[3]; varying out vec3 fragmentPosition; varying out vec2 "
    "fragmentTextureCoordinate; varying out vec4 fragmentVertexColor; varying out mat3 vertexPlaneToWorld; void "
    "main() { ZelGlslTangent_In triangle; for (int i = 0; i < 3; ++i) { triangle.position[i] = "
    "geometryPosition[i]; triangle.normal[i] = geometryNormal[i]; triangle.textureCoordinate[i] = "
    "geometryTextureCoordinate[i]; } ZelGlslTangent_Out t = ZelGlsl_calculateTangent(triangle); for (int i = 0; "
    "i < 3; ++i) { gl_Position = gl_PositionIn[i]; fragmentPosition = geometryPosition[i]; "
    "fragmentTextureCoordinate = geometryTextureCoordinate[i]; fragmentVertexColor = geometryVertexColor[i]; "
    "vertexPlaneToWorld = mat3(normalize(vec3(modelviewMatrix * vec4(t.tangent, 0.))), "
    "normalize(vec3(modelviewMatrix * -vec4(t.bitangent, 0.))), normalize(vec3(modelviewMatrix * "
    "vec4(geometryNormal[i], 0.)))); EmitVertex(); } EndPrimitive(); }";

// Zeroes the three light sums that calculateLighting receives. Each fragment text then tints them
// with its own colours.
#define ZEL_LIGHTING_START                                                                                       \
    "vec3 ambient = vec3(0.); vec3 diffuse = vec3(0.); vec3 specular = vec3(0.); "

// Ambient and diffuse light are tinted by diffuseColor and the vertex colour. Specular light takes
// specularColor scaled by its own alpha. The output alpha is the diffuse alpha times the vertex
// alpha.
const char *const litColorFragmentSource =
    "#version 120\n\n#include \"lighting.glsl\" uniform vec4 diffuseColor; uniform vec4 specularColor; uniform "
    "float specularPower; varying vec3 fragmentNormal; varying vec2 fragmentTextureCoordinate; varying vec4 "
    "fragmentVertexColor; void main() { " ZEL_LIGHTING_START
    "calculateLighting(specularPower, fragmentNormal, ambient, diffuse, specular); ambient *= diffuseColor.rgb * "
    "fragmentVertexColor.rgb; diffuse *= diffuseColor.rgb * fragmentVertexColor.rgb; specular *= "
    "specularColor.rgb * specularColor.a; gl_FragColor = vec4(ambient + diffuse + specular, diffuseColor.a * "
    "fragmentVertexColor.a); }";

// The base colour is the sample times the vertex colour times "alpha". It is discarded when
// invisible, then lit as the lit colour stage lights diffuseColor, with the same specular term.
const char *const litImageFragmentSource =
    "#version 120\n\n#include \"ZelGlslAlpha.glsl\" \n#include \"lighting.glsl\" uniform sampler2D texture; "
    "uniform float alpha; uniform vec4 specularColor; uniform float specularPower; varying vec3 fragmentNormal; "
    "varying vec2 fragmentTextureCoordinate; varying vec4 fragmentVertexColor; void main() { vec4 color = "
    "ZelGlsl_sample(texture, fragmentTextureCoordinate) * fragmentVertexColor * alpha; "
    "ZelGlsl_discardInvisible(color.a); " ZEL_LIGHTING_START
    "calculateLighting(specularPower, fragmentNormal, ambient, diffuse, specular); ambient *= color.rgb; diffuse "
    "*= color.rgb; specular *= specularColor.rgb * specularColor.a; gl_FragColor = vec4(ambient + diffuse + "
    "specular, color.a); }";

/// A lit image whose highlights come from the specular image and whose normals, in the plane of
/// the texture, from the normal image.
const char *const imageDetailsFragmentSource =
    "#version 120\n\n#include \"ZelGlslAlpha.glsl\" \n#include \"lighting.glsl\" uniform sampler2D texture; "
    "uniform float alpha; uniform sampler2D specularImage; uniform sampler2D normalImage; uniform vec4 blah; "
    "varying vec2 fragmentTextureCoordinate; varying vec4 fragmentVertexColor; varying mat3 vertexPlaneToWorld; "
    "void main() { gl_FragColor = blah; vec2 uv = fragmentTextureCoordinate; vec4 color = ZelGlsl_sample(texture, "
    "uv) * alpha; ZelGlsl_discardInvisible(color.a); vec4 specularColor = texture2D(specularImage, uv); float "
    "specularPower = 1. / (1.0001 - specularColor.a); vec4 normalColor = texture2D(normalImage, uv); vec3 normal = "
    "normalize(vec3(2. * normalColor.r - 1., 2. * normalColor.g - 1., normalColor.b)); " ZEL_LIGHTING_START
    "calculateLighting(specularPower, vertexPlaneToWorld * normal, ambient, diffuse, specular); ambient *= "
    "color.rgb * fragmentVertexColor.rgb; diffuse *= color.rgb * fragmentVertexColor.rgb; specular *= "
    "specularColor.rgb * specularColor.a; gl_FragColor = vec4(ambient + diffuse + specular, color.a * "
    "fragmentVertexColor.a); }";

}  // namespace

// The same fragment text serves all three slots. Points and lines use the world-space vertex
// stage, while triangles use litColorTriangleVertexSource.
ZelShader ZelShader_makeLitColorShader(ZelColor diffuseColor, ZelColor highlightColor, ZelReal shininess)
{
    ZelShader shader = ZelShader_make("Color Shader (Lit)");
    addPointsAndLines(shader, litColorFragmentSource);
    ZelShader_addSource(shader, ZelMesh_IndividualTriangles, litColorTriangleVertexSource, nullptr,
                        litColorFragmentSource);
    ZelShader_setUniform_ZelColor(shader, "diffuseColor", diffuseColor);
    ZelShader_setUniform_ZelColor(shader, "specularColor", highlightColor);
    // Shininess becomes an exponent that grows steeply near 1. For example, 0.9 gives 1 / 0.1001 ≈
    // 9.99, 0 gives ≈ 1, and 1 gives 10000. The .0001 keeps a shininess of exactly 1 from dividing
    // by zero.
    ZelShader_setUniform_ZelReal(shader, "specularPower", 1 / (1.0001 - shininess));
    return shader;
}

ZelShader ZelShader_make_ZelColor(ZelColor color)
{
    // A white highlight with shininess 0.9, so specularPower ≈ 9.99.
    return ZelShader_makeLitColorShader(color, ZelColor{1, 1, 1, 1}, 0.9);
}

// Answers NULL for a NULL image. Points and lines use the eye-space vertex stage, so their
// lighting sits in the same modelview space as the triangles'.
ZelShader ZelShader_makeLitImageShader(ZelImage image, ZelReal alpha, ZelColor highlightColor, ZelReal shininess)
{
    if (!image)
        return nullptr;
    ZelShader shader = ZelShader_make("Image Shader (Lit)");
    addPointsAndLines(shader, litImageFragmentSource, eyeSpaceGeometryVertexSource);
    ZelShader_addSource(shader, ZelMesh_IndividualTriangles, litImageTriangleVertexSource, nullptr,
                        litImageFragmentSource);
    ZelShader_setUniform_ZelImage(shader, "texture", image);
    ZelShader_setUniform_ZelReal(shader, "alpha", alpha);
    ZelShader_setUniform_ZelColor(shader, "specularColor", highlightColor);
    ZelShader_setUniform_ZelReal(shader, "specularPower", 1 / (1.0001 - shininess));
    return shader;
}

ZelShader ZelShader_make_ZelImage(ZelImage image)
{
    // Alpha 1, a white highlight and shininess 0.9. It answers NULL for a NULL image, as
    // makeLitImageShader does.
    return ZelShader_makeLitImageShader(image, 1, ZelColor{1, 1, 1, 1}, 0.9);
}

// Needs all three images; any NULL gives NULL. The triangle slot adds the tangent geometry stage,
// which builds vertexPlaneToWorld for each triangle. The fragment stage uses that matrix to turn
// the normal image's texel, mapped from 0 to 1 into −1 to 1 on red and green, into modelview
// space.
ZelShader ZelShader_makeLitImageDetailsShader(ZelImage image, ZelReal alpha, ZelImage specularImage,
                                              ZelImage normalImage)
{
    if (!image || !specularImage || !normalImage)
        return nullptr;
    ZelShader shader = ZelShader_make("Image Details Shader (Lit)");
    addPointsAndLines(shader, imageDetailsFragmentSource, eyeSpaceGeometryVertexSource);
    // No expected output primitive count is set for this slot; the tangent stage emits one
    // triangle per triangle.
    ZelShader_addSource(shader, ZelMesh_IndividualTriangles, eyeSpaceGeometryVertexSource, tangentGeometrySource,
                        imageDetailsFragmentSource);
    // The three images are set in this order, so activation binds "texture", "specularImage" and
    // "normalImage" to texture units 0, 1 and 2.
    ZelShader_setUniform_ZelImage(shader, "texture", image);
    ZelShader_setUniform_ZelReal(shader, "alpha", alpha);
    ZelShader_setUniform_ZelImage(shader, "specularImage", specularImage);
    ZelShader_setUniform_ZelImage(shader, "normalImage", normalImage);
    ZelShader_setUniform_ZelColor(shader, "blah", ZelColor{42, 42, 42, 42});
    return shader;
}

// Shapes.

namespace {

// dist*2 is 0 at the quad's centre and 1 at the middle of its edges. With sharpness 1, the ramp
// narrows to 0.5 ± one pixel, a hard circle of radius 0.25 in uv; that is the middle half of the
// quad, hence objectScale 0.5. With sharpness 0, the colour fades out from the centre all the way
// to the edge.
const char *const circleFragmentSource =
    "#version 120\nuniform vec4 color; uniform float sharpness; varying vec2 fragmentTextureCoordinate; void "
    "main(void) { float dist = distance(fragmentTextureCoordinate, vec2(0.5,0.5)); float delta = fwidth(dist); "
    "gl_FragColor = mix(color, vec4(0.), smoothstep(sharpness/2 - delta, 1 - sharpness/2 + delta, dist*2)); }";

// Fills a six-point polygon given by checkmarkPoint by counting how many edges the segment from
// (0, .5) to uv crosses; an odd count means inside. lineValue uses Heron's formula: h = 2·area/c
// is uv's distance from the edge. For p1 (0, 0), p2 (1, 0) and uv (0.5, 0.1), this gives h ≈ 0.1.
// Points past either end of the edge get 0, and the outline blends lineColor over the fill.
const char *const checkmarkFragmentSource =
    "#version 120 \nuniform vec4 color; uniform vec4 lineColor; uniform float thickness; varying vec2 "
    "fragmentTextureCoordinate; vec2 checkmarkPoint(int i) { if (i == 0) return vec2(0., .47); if (i == 1) "
    "return vec2(.175, .66); if (i == 2) return vec2(.37, .46); if (i == 3) return vec2(.82, .9); if (i == 4) "
    "return vec2(1., .72); return vec2(.37, .1); } bool crosses(vec2 p0, vec2 p1, vec2 p2, vec2 p3) { vec2 s1 = "
    "p1 - p0; vec2 s2 = p3 - p2; float d = -s2.x * s1.y + s1.x * s2.y; float s = (-s1.y * (p0.x - p2.x) + s1.x * "
    "(p0.y - p2.y)) / d; float t = (s2.x * (p0.y - p2.y) - s2.y * (p0.x - p2.x)) / d; return s >= 0. && s <= 1. "
    "&& t >= 0. && t <= 1.; } float lineValue(vec2 p1, vec2 p2, vec2 uv) { float a = distance(p1, uv); float b "
    "= distance(p2, uv); float c = distance(p1, p2); if (a >= c || b >= c) return 0.; float q = (a + b + c) / "
    "2.; float h = 2. / c * sqrt(max(q * (q - a) * (q - b) * (q - c), 0.)); return mix(1., 0., smoothstep(.5 * "
    "thickness, 1.5 * thickness, h)); } void main() { vec2 uv = fragmentTextureCoordinate; int crossings = 0; "
    "float outline = 0.; for (int i = 0; i < 6; ++i) { vec2 p1 = checkmarkPoint(i); vec2 p2 = checkmarkPoint(i "
    "== 5 ? 0 : i + 1); if (crosses(vec2(0., .5), uv, p1, p2)) ++crossings; outline = max(outline, lineValue(p1, "
    "p2, uv)); } bool inside = crossings - 2 * (crossings / 2) == 1; gl_FragColor = mix(inside ? color : "
    "vec4(0.), lineColor, outline); }";

/// The distance of the fragment from the rounded rectangle's edge, in units of the corner's
/// diameter: 0.5 on the edge, less inside. The rectangle fills the middle half of the quad.
#define ZEL_ROUNDED_RECTANGLE_DISTANCE                                                                           \
    "float roundedRectangleDistance(vec2 uv, out float diameter) { float r2 = min(aspect, max(1. - sharpness, " \
    "roundness)); diameter = max(r2 / 2., .001); float radius = diameter / 2.; vec2 r = vec2(radius / aspect, " \
    "radius); bool hasCorner = false; vec2 corner = vec2(0.); if (uv.x > .75 - r.x) { if (uv.y > .75 - r.y) { " \
    "corner = vec2(.75 - r.x, .75 - r.y); hasCorner = true; } else if (uv.y < .25 + r.y) { corner = vec2(.75 - " \
    "r.x, .25 + r.y); hasCorner = true; } } else if (uv.x < .25 + r.x) { if (uv.y > .75 - r.y) { corner = "      \
    "vec2(.25 + r.x, .75 - r.y); hasCorner = true; } else if (uv.y < .25 + radius) { corner = vec2(.25 + r.x, " \
    ".25 + r.y); hasCorner = true; } } if (hasCorner) return distance((uv - corner) * vec2(aspect, 1.) + "       \
    "corner, corner) / diameter; float f = 1. - (1. - sharpness) * (1. - sharpness); if (aspect < 1.) f = 1. / " \
    "max(f, .001); float n = (uv.x - .5) * f; float dist; if (uv.y < .5 + n) dist = uv.y > .5 - n ? (uv.x - "     \
    "(.75 - r.x)) * aspect : (.25 + r.y) - uv.y; else dist = uv.y > .5 - n ? uv.y - (.75 - r.y) : ((.25 + r.x) " \
    "- uv.x) * aspect; return dist / diameter; } "

// Fills the rounded rectangle in the middle half of the quad. delta turns one pixel of uv.y into
// the distance's units, so the edge at 0.5 is smoothed over about a pixel.
const char *const roundedRectangleFragmentSource =
    "#version 120\nuniform vec4 color; uniform float sharpness; uniform float roundness; uniform float aspect; "
    "varying vec2 fragmentTextureCoordinate; " ZEL_ROUNDED_RECTANGLE_DISTANCE
    "void main(void) { vec2 uv = fragmentTextureCoordinate; float diameter; float dist = "
    "roundedRectangleDistance(uv, diameter); float delta = fwidth(uv.y) / diameter / 2.; gl_FragColor = "
    "mix(color, vec4(0.), smoothstep(sharpness / 2. - delta, 1. - sharpness / 2. + delta, dist)); }";

// The same rectangle, coloured by progress along one axis. The rectangle's span of .25 to .75 maps
// to 0 to 1. Example: horizontal, uv.x 0.6 gives (0.6 − .25) / .5 = 0.7, which takes activeColor
// when progress is 0.8. A delta above .1 is dropped to 0.
const char *const trackFragmentSource =
    "#version 120\nuniform vec4 backgroundColor; uniform vec4 activeColor; uniform float sharpness; uniform float "
    "roundness; uniform float aspect; uniform float progress; uniform bool isHorizontal; varying vec2 "
    "fragmentTextureCoordinate; " ZEL_ROUNDED_RECTANGLE_DISTANCE
    "void main(void) { vec2 uv = fragmentTextureCoordinate; float diameter; float dist = "
    "roundedRectangleDistance(uv, diameter); float delta = fwidth(dist) / 2.; if (delta > .1) delta = 0.; float "
    "val = isHorizontal ? uv.x : uv.y; val = (clamp(val, .25, .75) - .25) / .5; vec4 color = val < progress ? "
    "activeColor : backgroundColor; gl_FragColor = mix(color, vec4(0.), smoothstep(sharpness / 2. - delta, 1. - "
    "sharpness / 2. + delta, dist)); }";

/// 0 to 1, NaN giving 0.
double clampUnit(double value)
{
    // Written as !(value > 0) so that negatives and NaN both give 0.
    return !(value > 0) ? 0 : value > 1 ? 1 : value;
}

}  // namespace

// One fragment text for all three slots. Sharpness is clamped to 0 to 1, and the object scale is
// 0.5 because the hard-edged circle fills the middle half of the quad.
ZelShader ZelShader_makeUnlitCircleShader(ZelColor color, ZelReal sharpness)
{
    ZelShader shader = ZelShader_make("Circle Shader");
    addPointsAndLines(shader, circleFragmentSource);
    ZelShader_addSource(shader, ZelMesh_IndividualTriangles, nullptr, nullptr, circleFragmentSource);
    ZelShader_setUniform_ZelColor(shader, "color", color);
    ZelShader_setUniform_ZelReal(shader, "sharpness", clampUnit(sharpness));
    ZelShader_setObjectScale(shader, 0.5f);
    return shader;
}

// Only the triangle slot is filled. Thickness is passed unclamped, and the object scale is 1: the
// checkmark spans the whole quad.
ZelShader ZelShader_makeUnlitCheckmarkShader(ZelColor color, ZelColor outlineColor, float thickness)
{
    ZelShader shader = ZelShader_make("Checkmark Shader");
    ZelShader_addSource(shader, ZelMesh_IndividualTriangles, nullptr, nullptr, checkmarkFragmentSource);
    ZelShader_setUniform_ZelColor(shader, "color", color);
    ZelShader_setUniform_ZelColor(shader, "lineColor", outlineColor);
    ZelShader_setUniform_ZelReal(shader, "thickness", thickness);
    ZelShader_setObjectScale(shader, 1);
    return shader;
}

// Sharpness and roundness are clamped to 0 to 1. Aspect is passed as given: width over height, as
// the distance function scales x by it.
ZelShader ZelShader_makeUnlitRoundedRectangleShader(ZelColor color, ZelReal sharpness, ZelReal roundness,
                                                   ZelReal aspect)
{
    ZelShader shader = ZelShader_make("Rounded Rectangle Shader");
    ZelShader_addSource(shader, ZelMesh_IndividualTriangles, nullptr, nullptr, roundedRectangleFragmentSource);
    ZelShader_setUniform_ZelColor(shader, "color", color);
    ZelShader_setUniform_ZelReal(shader, "sharpness", clampUnit(sharpness));
    ZelShader_setUniform_ZelReal(shader, "roundness", clampUnit(roundness));
    ZelShader_setUniform_ZelReal(shader, "aspect", aspect);
    ZelShader_setObjectScale(shader, 0.5f);
    return shader;
}

// Shares the rounded rectangle's distance code. Progress is passed unclamped, so values outside 0
// to 1 colour the whole track with one of the two colours.
ZelShader ZelShader_makeUnlitRoundedRectangleTrackShader(ZelColor backgroundColor, ZelColor activeColor,
                                                        ZelReal sharpness, ZelReal roundness, ZelReal aspect,
                                                        ZelBoolean isHorizontal, ZelReal progress)
{
    ZelShader shader = ZelShader_make("Rounded Rectangle Track Shader");
    ZelShader_addSource(shader, ZelMesh_IndividualTriangles, nullptr, nullptr, trackFragmentSource);
    ZelShader_setUniform_ZelColor(shader, "backgroundColor", backgroundColor);
    ZelShader_setUniform_ZelColor(shader, "activeColor", activeColor);
    ZelShader_setUniform_ZelReal(shader, "sharpness", clampUnit(sharpness));
    ZelShader_setUniform_ZelReal(shader, "roundness", clampUnit(roundness));
    ZelShader_setUniform_ZelReal(shader, "aspect", aspect);
    ZelShader_setUniform_ZelBoolean(shader, "isHorizontal", isHorizontal);
    ZelShader_setUniform_ZelReal(shader, "progress", progress);
    ZelShader_setObjectScale(shader, 0.5f);
    return shader;
}

// Gradients and frosted glass.

namespace {

/// From where along the gradient (0 to 1) to where in the strip: the colours' own texels hold
/// still around their stops (a smoothstep between neighbours), and the ends sample the middle of
/// the first and last texels. One colour is a solid colour: its texel.
#define ZEL_GRADIENT_STRIP_SAMPLE                                                                                \
    "vec4 gradientColor(float x) { if (inputColorCount > 1.) { x = x * (inputColorCount - 1.); x = floor(x) + "  \
    "smoothstep(0., 1., fract(x)); x = x / (inputColorCount - 1.); } else x = 0.; float halfTexel = (1. / "       \
    "stripColorCount) / 2.; x = x * (1. - 2. * halfTexel) + halfTexel; return ZelGlsl_sample(gradientStrip, "     \
    "vec2(clamp(x, halfTexel, 1. - halfTexel), .5)); } "

// Closes each gradient's main: discards invisible colours, then offsets rgb by a random amount
// centred on zero and scaled by noiseAmount, to break up banding.
#define ZEL_GRADIENT_FINISH                                                                                      \
    "vec4 color = gradientColor(x); ZelGlsl_discardInvisible(color.a); color.rgb += "                            \
    "(ZelGlsl_random2D3D(fragmentTextureCoordinate) - .5) * noiseAmount; gl_FragColor = color; }"

// The y axis is stretched about .5 by the "aspect" uniform, and tc is projected onto the line from
// start to end; x is the share of that line it reaches, 0 behind start. Example: start (0, .5),
// end (1, .5), aspect 1 and uv (.3, .7) project to (.3, .5), so x = .3.
const char *const linearGradientFragmentSource =
    "#version 120\n\n#include \"ZelGlslAlpha.glsl\" \n#include \"ZelGlslRandom.glsl\" uniform float "
    "inputColorCount; uniform float stripColorCount; uniform sampler2D gradientStrip; uniform vec2 start; uniform "
    "vec2 end; uniform float aspect; uniform float noiseAmount; varying vec2 fragmentTextureCoordinate; "
    ZEL_GRADIENT_STRIP_SAMPLE
    "void main() { vec2 uv = fragmentTextureCoordinate; vec2 tc = uv; tc.y = (uv.y - .5) * aspect + .5; vec2 "
    "along = end - start; float length2 = dot(along, along); vec2 pol = length2 > 0. ? start + along * dot(tc - "
    "start, along) / length2 : tc; float x = dot(pol - start, along) > 0. ? distance(start, pol) / distance(start, "
    "end) : 0.; " ZEL_GRADIENT_FINISH;

// x is the scaled distance from the centre over the radius; a radius of 0 gives x = 1, the last
// colour. Example: centre (.5, .5), scale (1, 1), radius .5 and uv (.75, .5) give x = .5.
const char *const radialGradientFragmentSource =
    "#version 120\n\n#include \"ZelGlslAlpha.glsl\" \n#include \"ZelGlslRandom.glsl\" uniform float "
    "inputColorCount; uniform float stripColorCount; uniform sampler2D gradientStrip; uniform vec2 center; "
    "uniform vec2 scale; uniform float radius; uniform float noiseAmount; varying vec2 fragmentTextureCoordinate; "
    ZEL_GRADIENT_STRIP_SAMPLE
    "void main() { vec2 uv = fragmentTextureCoordinate; float x = radius > 0. ? distance(center * scale, uv * "
    "scale) / radius : 1.; " ZEL_GRADIENT_FINISH;

/// The frosted-glass body: `tint` is what the averaged colour is multiplied by.
#define ZEL_FROSTED_GLASS_FRAGMENT(declarations, start, tint)                                                    \
    "#version 120\n\n#include \"ZelGlslAlpha.glsl\" \n#include \"noise3D.glsl\" uniform sampler2D colorBuffer; " \
    "uniform vec2 viewportSize; uniform vec4 color; uniform float aspectRatio; uniform vec2 noisePosition; "     \
    "uniform float noiseTime; uniform float noiseAmount; uniform float noiseScale; uniform float "                \
    "chromaticAberration; uniform int iterations; uniform int levels; uniform float roughness; uniform float "   \
    "spacing; varying vec2 fragmentTextureCoordinate; " declarations "void main() { " start                      \
    "vec2 uv = fragmentTextureCoordinate; vec2 vt = gl_FragCoord.xy / viewportSize; vec4 sum = vec4(0.); for "    \
    "(int i = 0; i < iterations; ++i) { vec3 nc = vec3(uv.x - .5 - noisePosition.x + float(i), (uv.y - .5 - "    \
    "noisePosition.y) / aspectRatio, noiseTime); nc.xy *= noiseScale; vec2 o = snoise3D2DFractal(nc, levels, "    \
    "roughness, spacing); sum += texture2D(colorBuffer, vt + o * noiseAmount * (1. - chromaticAberration / 3.)) " \
    "* vec4(1., 0., 0., 1. / 3.); sum += texture2D(colorBuffer, vt + o * noiseAmount) * vec4(0., 1., 0., 1. / "    \
    "3.); sum += texture2D(colorBuffer, vt + o * noiseAmount * (1. + chromaticAberration / 3.)) * vec4(0., 0., " \
    "1., 1. / 3.); } vec4 c = sum / float(iterations); if (c.a > 0.) c.rgb /= c.a; c *= " tint "; c.rgb = "      \
    "clamp(c.rgb, 0., 1.); c.rgb *= c.a; gl_FragColor = c; }"

// Averages iterations noisy samples of colorBuffer, which activation supplies from the
// framebuffer. Red, green and blue are each taken at offsets scaled by 1 − ca/3, 1 and 1 + ca/3,
// each adding a third of alpha. The average is unpremultiplied, tinted, clamped and premultiplied
// again. The triangle form tints by color times the vertex colour.
const char *const frostedGlassFragmentSource =
    ZEL_FROSTED_GLASS_FRAGMENT("varying vec4 fragmentVertexColor; ", "", "color * fragmentVertexColor");
// The point and line form tints by color alone.
const char *const frostedGlassPointsLinesFragmentSource = ZEL_FROSTED_GLASS_FRAGMENT(
    "varying vec3 fragmentPosition; ", "gl_FragColor = color; fragmentPosition; ", "color");

/// Zel coordinates (-1 to 1) as 0 to 1.
ZelPoint2d unitCoordinates(ZelPoint2d point)
{
    // Example: (−1, 0.5) becomes (0, 0.75).
    return ZelPoint2d{(point.x + 1) / 2, (point.y + 1) / 2};
}

/// A magnitude below 0.000001 becomes 0.000001 with the value's sign.
double nonZero(double value)
{
    // std::signbit keeps the sign of a zero, so 0 gives 0.000001 and −0.0 gives −0.000001.
    if (std::fabs(value) < 0.000001)
        return std::signbit(value) ? -0.000001 : 0.000001;
    return value;
}

double noiseAmountOf(ZelReal noiseAmount)
{
    // Example: 3 becomes 0.3; negative amounts become 0.
    double amount = noiseAmount / 10;
    return amount < 0 ? 0 : amount;
}

uint8_t stripByte(double value)
{
    // Truncates, then clamps to 0 to 255, with NaN giving 0. Example: 127.6 gives 127, and 300
    // gives 255.
    double truncated = std::trunc(value);
    return uint8_t(!(truncated > 0) ? 0 : truncated > 255 ? 255 : truncated);
}

}  // namespace

// Builds a one-pixel-high strip with 16 texels for each gap between neighbouring colours plus one
// for the last colour; 3 colours give 33 texels. It stores the strip with the colour counts the
// gradient fragment stages use to sample it.
void ZelShader_setGradientStrip(ZelShader shader, ZelList_ZelColor colors)
{
    if (!shader)
        return;
    uint64_t n = ZelListGetCount_ZelColor(colors);
    bool opaque = ZelColor_areAllOpaque(colors);
    // An all-opaque list drops the alpha byte and uses GL_BGR; otherwise each texel takes 4 bytes.
    int bytesPerTexel = opaque ? 3 : 4;
    // n colours give 16(n − 1) + 1 texels, and 0 colours give one texel.
    uint64_t width = n ? 16 * (n - 1) + 1 : 1;
    // calloc zeroes the buffer, and its ownership passes to the strip image, whose release
    // callback frees it.
    auto *buffer = static_cast<uint8_t *>(calloc(size_t(width), size_t(bytesPerTexel)));
    if (!buffer)
    {
        ZelLogHere("Error: Couldn't allocate a gradient strip of %llu texels.", (unsigned long long)width);
        return;
    }
    // An empty list leaves its one texel transparent black.
    for (uint64_t i = 0, k = 1, step = 0; n && i < width; ++i)
    {
        // k counts colours from 1, and steps to the next pair every 16 texels.
        ZelColor a = ZelColor_premultiply(ZelListGetValue_ZelColor(colors, k));
        ZelColor b = ZelColor_premultiply(ZelListGetValue_ZelColor(colors, k + 1));
        // t runs 0, 1/16, …, 15/16 between colours k and k + 1. The last texel has k = n and t =
        // 0, so b counts for nothing there and the texel is exactly the last colour.
        double t = double(step) / 16;
        double red = a.r + (b.r - a.r) * t, green = a.g + (b.g - a.g) * t, blue = a.b + (b.b - a.b) * t;
        double alpha = a.a + (b.a - a.a) * t;
        // For alpha of at least 0.000001, dividing here and multiplying by alpha below cancel, so
        // the bytes hold the premultiplied blend. nonZero keeps a transparent blend from dividing
        // by zero.
        double divisor = nonZero(alpha);
        red /= divisor;
        green /= divisor;
        blue /= divisor;
        uint8_t *texel = buffer + i * uint64_t(bytesPerTexel);
        // Bytes go in blue, green, red order to match GL_BGR and GL_BGRA.
        texel[0] = stripByte(alpha * blue * 255);
        texel[1] = stripByte(alpha * green * 255);
        texel[2] = stripByte(alpha * red * 255);
        if (!opaque)
            texel[3] = stripByte(alpha * 255);
        // After 16 texels, the blend moves on to the next pair of colours.
        if (step + 1 < 16)
            ++step;
        else
        {
            step = 0;
            ++k;
        }
    }
    ZelImage strip = ZelImage_makeFromBuffer(buffer, opaque ? GL_BGR : GL_BGRA, width, 1, ZelImageColorDepth_8,
                                             [](void *pixels) { free(pixels); });
    ZelShader_setUniform_ZelImage(shader, "gradientStrip", strip);
    // At least 1, so an empty list reads as one solid colour. The shader uses the count to place
    // stops: with 3 colours, x = .5 lands on the middle colour's texel.
    ZelShader_setUniform_ZelReal(shader, "inputColorCount", double(n ? n : 1));
    // The shader's half-texel inset comes from this: 33 texels give 1/66, so the ends sample texel
    // centres.
    ZelShader_setUniform_ZelReal(shader, "stripColorCount", double(width));
}

// Only the triangle slot is filled, and the gradient's uniforms are left unset;
// ZelShader_setLinearGradientShaderValues supplies them.
ZelShader ZelShader_makeLinearGradientShader(void)
{
    ZelShader shader = ZelShader_make("Linear Gradient Shader");
    ZelShader_addSource(shader, ZelMesh_IndividualTriangles, nullptr, nullptr, linearGradientFragmentSource);
    return shader;
}

// Filled like the linear gradient. ZelShader_setRadialGradientShaderValues supplies the uniforms.
ZelShader ZelShader_makeRadialGradientShader(void)
{
    ZelShader shader = ZelShader_make("Radial Gradient Shader");
    ZelShader_addSource(shader, ZelMesh_IndividualTriangles, nullptr, nullptr, radialGradientFragmentSource);
    return shader;
}

// Points and lines use the frosted vertex stage. The shader is marked transparent, so
// ZelShader_isOpaque answers false whatever its colour.
ZelShader ZelShader_makeFrostedGlassShader(void)
{
    ZelShader shader = ZelShader_make("Frosted Glass Shader");
    addPointsAndLines(shader, frostedGlassPointsLinesFragmentSource, frostedGeometryVertexSource);
    ZelShader_addSource(shader, ZelMesh_IndividualTriangles, nullptr, nullptr, frostedGlassFragmentSource);
    ZelShader_setTransparent(shader, true);
    return shader;
}

void ZelShader_setLinearGradientShaderValues(ZelShader shader, ZelList_ZelColor colors, ZelPoint2d start,
                                             ZelPoint2d end, ZelReal aspect, ZelReal noiseAmount)
{
    if (!shader)
        return;
    // The strip comes first, so its image and counts are replaced before the line's ends.
    ZelShader_setGradientStrip(shader, colors);
    ZelShader_setUniform_ZelPoint2d(shader, "start", unitCoordinates(start));
    ZelShader_setUniform_ZelPoint2d(shader, "end", unitCoordinates(end));
    // The reciprocal of aspect is stored, since the fragment stage multiplies y by it.
    ZelShader_setUniform_ZelReal(shader, "aspect", 1 / aspect);
    ZelShader_setUniform_ZelReal(shader, "noiseAmount", noiseAmountOf(noiseAmount));
}

void ZelShader_setRadialGradientShaderValues(ZelShader shader, ZelList_ZelColor colors, ZelPoint2d center,
                                             ZelReal radius, ZelReal width, ZelReal height, ZelReal noiseAmount)
{
    if (!shader)
        return;
    ZelShader_setGradientStrip(shader, colors);
    // The centre is mapped from Zel coordinates to 0 to 1, like the linear ends.
    ZelShader_setUniform_ZelPoint2d(shader, "center", unitCoordinates(center));
    // Halved because Zel coordinates span 2 across and uv spans 1. Zero, negative or NaN radii
    // become 0, which the fragment stage draws as the last colour.
    ZelShader_setUniform_ZelReal(shader, "radius", radius > 0 ? radius / 2 : 0);
    // Height over width, with the width rounded through float first. Example: 640 × 480 gives (1,
    // 0.75).
    ZelShader_setUniform_ZelPoint2d(shader, "scale", ZelPoint2d{1, float(height / double(float(width)))});
    ZelShader_setUniform_ZelReal(shader, "noiseAmount", noiseAmountOf(noiseAmount));
}

void ZelShader_setFrostedGlassShaderValues(ZelShader shader, ZelColor color, ZelReal brightness,
                                           ZelPoint2d noiseCenter, ZelReal noiseTime, ZelReal noiseAmount,
                                           ZelReal noiseScale, ZelReal chromaticAberration, ZelReal roughness,
                                           ZelReal spacing, float aspectRatio, ZelInteger levels,
                                           ZelInteger iterations)
{
    if (!shader)
        return;
    // Set as a point, not a colour, so it is not premultiplied. Brightness scales red, green and
    // blue but leaves alpha as given.
    ZelShader_setUniform_ZelPoint4d(shader, "color",
                                    ZelPoint4d{float(color.r * brightness), float(color.g * brightness),
                                               float(color.b * brightness), color.a});
    // Maps the noise centre from −1 to 1 into 0 to 1, scaling y by aspectRatio to match the
    // fragment stage, which divides by it.
    ZelShader_setUniform_ZelPoint2d(shader, "noisePosition",
                                    ZelPoint2d{(noiseCenter.x + 1) / 2, aspectRatio * (noiseCenter.y + 1) / 2});
    ZelShader_setUniform_ZelReal(shader, "noiseTime", noiseTime);
    ZelShader_setUniform_ZelReal(shader, "noiseAmount", noiseAmountOf(noiseAmount));
    // The reciprocal is stored, for the fragment stage to multiply by. Example: 2 gives 0.5, and 0
    // gives 1000000 through nonZero.
    ZelShader_setUniform_ZelReal(shader, "noiseScale", 1 / nonZero(noiseScale));
    // Clamped to 0 to 2, with NaN giving 0, so the red and blue offsets stay between 1/3 and 5/3
    // of the green one.
    ZelShader_setUniform_ZelReal(shader, "chromaticAberration",
                                 !(chromaticAberration > 0) ? 0 : chromaticAberration > 2 ? 2 : chromaticAberration);
    // At least 1, so the fragment stage's division by float(iterations) never meets zero.
    ZelShader_setUniform_ZelInteger(shader, "iterations", iterations < 1 ? 1 : iterations);
    ZelShader_setUniform_ZelInteger(shader, "levels", levels < 1 ? 1 : levels);
    ZelShader_setUniform_ZelReal(shader, "roughness", roughness);
    // Negative spacing becomes 0 first, then 0.000001.
    ZelShader_setUniform_ZelReal(shader, "spacing", nonZero(spacing < 0 ? 0 : spacing));
}
