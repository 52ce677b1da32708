#include "type/ZelShaderShaders.h"

const char *const ZelShaderShaders_worldSpaceGeometryVertexSource =
    "#version 120\n\n#include \"ZelGlslProjection.glsl\" uniform mat4 modelviewMatrix; uniform bool hasVertexColors; "
    "attribute vec3 position; attribute vec3 normal; attribute vec2 textureCoordinate; attribute vec4 vertexColor; "
    "varying vec3 geometryPosition; varying vec3 geometryNormal; varying vec2 geometryTextureCoordinate; varying "
    "vec4 geometryVertexColor; void main() { geometryPosition = (cameraMatrixInverse * modelviewMatrix * "
    "vec4(position, 1.)).xyz; geometryNormal = (cameraMatrixInverse * modelviewMatrix * vec4(normal, 0.)).xyz; "
    "geometryTextureCoordinate = textureCoordinate; geometryVertexColor = hasVertexColors ? vertexColor : vec4(1.); "
    "gl_Position = ZelGlsl_projectPosition(modelviewMatrix * vec4(position, 1.)); }";

const char *const ZelShaderShaders_pointGeometrySource = "#version 120\n\n#include \"trianglePoint.glsl\"";
const char *const ZelShaderShaders_lineGeometrySource = "#version 120\n\n#include \"triangleLine.glsl\"";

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

ZelShader ZelShader_makeDefaultShaderInternal(void)
{
    ZelShader shader = ZelShader_make("Default Shader (Checkerboard)");
    for (ZelMesh_ElementAssemblyMethod method : {ZelMesh_Points, ZelMesh_IndividualLines})
    {
        ZelShader_addSource(shader, method, ZelShaderShaders_worldSpaceGeometryVertexSource,
                            method == ZelMesh_Points ? ZelShaderShaders_pointGeometrySource
                                                     : ZelShaderShaders_lineGeometrySource,
                            ZelShaderShaders_checkerboardPointsLinesFragmentSource);
        ZelShader_setExpectedOutputPrimitiveCount(shader, method, 2);
    }
    ZelShader_addSource(shader, ZelMesh_IndividualTriangles, nullptr, nullptr,
                        ZelShaderShaders_checkerboardFragmentSource);
    ZelShader_setUniform_ZelColor(shader, "blah", ZelColor{42, 42, 42, 42});
    return shader;
}

// Unlit colours and images.

namespace {

const char *const unlitColorTriangleVertexSource =
    "#version 120\n\n#include \"ZelGlslProjection.glsl\" uniform mat4 modelviewMatrix; uniform bool hasVertexColors; "
    "attribute vec3 position; attribute vec4 vertexColor; varying vec3 fragmentPosition; varying vec3 "
    "fragmentNormal; varying vec2 fragmentTextureCoordinate; varying vec4 fragmentVertexColor; void main() { "
    "gl_Position = ZelGlsl_projectPosition(modelviewMatrix * vec4(position, 1.)); fragmentVertexColor = "
    "hasVertexColors ? vertexColor : vec4(1.); }";

const char *const unlitColorFragmentSource =
    "#version 120\nuniform vec4 color; varying vec4 fragmentVertexColor; void main() { gl_FragColor = color * "
    "fragmentVertexColor; }";

const char *const unlitColorPointsLinesFragmentSource =
    "#version 120\nuniform vec4 color; varying vec3 fragmentPosition; varying vec3 fragmentNormal; varying vec2 "
    "fragmentTextureCoordinate; varying vec4 fragmentVertexColor; void main() { fragmentPosition; fragmentNormal; "
    "fragmentTextureCoordinate; gl_FragColor = color * fragmentVertexColor; }";

const char *const unlitImageFragmentSource =
    "#version 120\n\n#include \"ZelGlslAlpha.glsl\" uniform sampler2D texture; uniform float alpha; uniform vec4 "
    "blah; varying vec2 fragmentTextureCoordinate; varying vec4 fragmentVertexColor; void main() { gl_FragColor = "
    "blah; vec4 color = ZelGlsl_sample(texture, fragmentTextureCoordinate) * fragmentVertexColor; color *= alpha; "
    "ZelGlsl_discardInvisible(color.a); gl_FragColor = color; }";

const char *const unlitImagePointsLinesFragmentSource =
    "#version 120\n\n#include \"ZelGlslAlpha.glsl\" uniform sampler2D texture; uniform float alpha; uniform vec4 "
    "blah; varying vec3 fragmentPosition; varying vec2 fragmentTextureCoordinate; varying vec4 fragmentVertexColor; "
    "void main() { gl_FragColor = blah; fragmentPosition; vec4 color = ZelGlsl_sample(texture, "
    "fragmentTextureCoordinate) * fragmentVertexColor; color *= alpha; ZelGlsl_discardInvisible(color.a); "
    "gl_FragColor = color; }";

const char *const alphaPassthruFragmentSource =
    "#version 120\n\n#include \"ZelGlslAlpha.glsl\" uniform sampler2D texture; varying vec2 fragmentTextureCoordinate; "
    "void main() { vec4 color = ZelGlsl_sample(texture, fragmentTextureCoordinate); "
    "ZelGlsl_discardInvisible(color.a); gl_FragColor = color; }";

const char *const alphaPassthruFlippedFragmentSource =
    "#version 120\n\n#include \"ZelGlslAlpha.glsl\" uniform sampler2D texture; varying vec2 fragmentTextureCoordinate; "
    "void main() { vec4 color = ZelGlsl_sample(texture, vec2(fragmentTextureCoordinate.x, 1. - "
    "fragmentTextureCoordinate.y)); ZelGlsl_discardInvisible(color.a); gl_FragColor = color; }";

const char *const rectangleFragmentSource =
    "#version 120\n\n#include \"ZelGlslAlpha.glsl\" uniform sampler2DRect texture; uniform vec2 textureSize; uniform "
    "float alpha; varying vec2 fragmentTextureCoordinate; void main() { vec4 color = ZelGlsl_sampleRect(texture, "
    "fragmentTextureCoordinate*textureSize); color *= alpha; ZelGlsl_discardInvisible(color.a); gl_FragColor = "
    "color; }";

const char *const rectangleAlphaPassthruFragmentSource =
    "#version 120\n\n#include \"ZelGlslAlpha.glsl\" uniform sampler2DRect texture; uniform vec2 textureSize; varying "
    "vec2 fragmentTextureCoordinate; void main() { vec4 color = ZelGlsl_sampleRect(texture, "
    "fragmentTextureCoordinate*textureSize); ZelGlsl_discardInvisible(color.a); gl_FragColor = color; }";

const char *const rectangleAlphaPassthruFlippedFragmentSource =
    "#version 120\n\n#include \"ZelGlslAlpha.glsl\" uniform sampler2DRect texture; uniform vec2 textureSize; varying "
    "vec2 fragmentTextureCoordinate; void main() { vec4 color = ZelGlsl_sampleRect(texture, "
    "vec2(fragmentTextureCoordinate.x, 1. - fragmentTextureCoordinate.y) * textureSize); "
    "ZelGlsl_discardInvisible(color.a); gl_FragColor = color; }";

/// Fills the point and line slots with the world-space vertex stage, the geometry stage that turns
/// each primitive into two triangles, and `fragmentSource`.
void addPointsAndLines(ZelShader shader, const char *fragmentSource)
{
    for (ZelMesh_ElementAssemblyMethod method : {ZelMesh_Points, ZelMesh_IndividualLines})
    {
        ZelShader_addSource(shader, method, ZelShaderShaders_worldSpaceGeometryVertexSource,
                            method == ZelMesh_Points ? ZelShaderShaders_pointGeometrySource
                                                     : ZelShaderShaders_lineGeometrySource,
                            fragmentSource);
        ZelShader_setExpectedOutputPrimitiveCount(shader, method, 2);
    }
}

ZelPoint2d sizeOf(ZelImage image)
{
    return ZelPoint2d{float(image->pixelsWide), float(image->pixelsHigh)};
}

}  // namespace

ZelShader ZelShader_makeUnlitColorShader(ZelColor color)
{
    ZelShader shader = ZelShader_make("Color Shader (Unlit)");
    addPointsAndLines(shader, unlitColorPointsLinesFragmentSource);
    ZelShader_addSource(shader, ZelMesh_IndividualTriangles, unlitColorTriangleVertexSource, nullptr,
                        unlitColorFragmentSource);
    ZelShader_setUniform_ZelColor(shader, "color", color);
    return shader;
}

ZelShader ZelShader_makeUnlitImageShader(ZelImage image, ZelReal alpha)
{
    ZelShader shader = ZelShader_make("Image Shader (Unlit)");
    addPointsAndLines(shader, unlitImagePointsLinesFragmentSource);
    ZelShader_addSource(shader, ZelMesh_IndividualTriangles, nullptr, nullptr, unlitImageFragmentSource);
    ZelShader_setUniform_ZelImage(shader, "texture", image);
    ZelShader_setUniform_ZelReal(shader, "alpha", alpha);
    ZelShader_setUniform_ZelColor(shader, "blah", ZelColor{42, 42, 42, 42});
    return shader;
}

ZelShader ZelShader_makeUnlitAlphaPassthruImageShader(ZelImage image, bool flip)
{
    ZelShader shader = ZelShader_make("Image Shader (Unlit, AlphaPassthru)");
    ZelShader_addSource(shader, ZelMesh_IndividualTriangles, nullptr, nullptr,
                        flip ? alphaPassthruFlippedFragmentSource : alphaPassthruFragmentSource);
    ZelShader_setUniform_ZelImage(shader, "texture", image);
    return shader;
}

ZelShader ZelShader_makeGlTextureRectangleShader(ZelImage image, ZelReal alpha)
{
    if (!image)
        return nullptr;
    ZelShader shader = ZelShader_make("Image Shader (GL_TEXTURE_RECTANGLE)");
    ZelShader_addSource(shader, ZelMesh_IndividualTriangles, nullptr, nullptr, rectangleFragmentSource);
    ZelShader_setUniform_ZelImage(shader, "texture", image);
    ZelShader_setUniform_ZelReal(shader, "alpha", alpha);
    ZelShader_setUniform_ZelPoint2d(shader, "textureSize", sizeOf(image));
    return shader;
}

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
