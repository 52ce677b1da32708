// The scene renderer's cameras: which camera it looks through, the projection of each kind of
// camera, and the fisheye camera's projection and vignette.
//
// The fisheye projection is angular (equidistant): a point's angle from the camera's view axis
// (its -z) maps linearly to its distance from the frame's centre, so a dome's hemisphere (field of
// view 180°) fills a circle. The warp itself runs in the vertex stage (ZelGlslProjection.glsl,
// when "useFisheyeProjection" is 1); the projection matrix hands it these numbers:
//
//   element 0  (x scale):  2 / fieldOfView in radians: the field of view spans the frame's width,
//                          so the circle's diameter is the viewport's width;
//   element 5  (y scale):  element 0 × aspect ratio (width / height), so the circle stays round;
//   element 10, element 14: depth = distance from the camera × element 10 + element 14, which
//                          maps the near distance to -1 and the far distance to 1;
//   element 15: 1; every other element 0.
//
// A fisheye camera without a usable field of view (0, negative or not finite) is taken as 180°;
// one without usable distances (a fisheye camera read from JSON carries none) as 0.1 to 10, the
// default camera's.
//
// The vignette darkens the frame outside the fisheye circle and fades in towards its edge. Its
// radii are measured from the frame's centre in viewport widths (the circle's edge lies at 0.5):
//
//   outerRadius = 0.5: black from the circle's edge outwards;
//   innerRadius = 0.5 × (1 − vignetteWidth × (1 − vignetteSharpness)), both clamped to 0 … 1:
//                 the fade covers that share of the circle's radius, narrowed by the sharpness;
//                 it is at least one pixel wide, so the edge stays smooth and defined.
//
// It is drawn after the scene as a full-viewport quad with the "Fisheye Vignette Shader", through
// identity projection and camera matrices, blended over the frame without the depth test.
#include <cmath>

#include "floor/ZelModule.h"
#include "library/ZelSceneRendererInternal.h"

ZEL_MODULE(ZelSceneRendererUlv,
           "{\"title\":\"ZelSceneRendererUlv\",\"description\":\"Cameras, projections and the fisheye vignette of the "
           "scene renderer.\",\"version\":\"1.0.0\",\"dependencies\":[\"ZelSceneRenderer\"]}")

namespace {

const float identityMatrix[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

const char *const vignetteFragmentSource =
    "#version 120\n"
    "uniform vec2 viewportSize;\n"
    "uniform float innerRadius;\n"
    "uniform float outerRadius;\n"
    "varying vec2 fragmentTextureCoordinate;\n"
    "void main()\n"
    "{\n"
    "\tvec2 p = fragmentTextureCoordinate;\n"
    "\tp.y = (p.y - .5) * viewportSize.y / viewportSize.x + .5;\n"
    "\tgl_FragColor = vec4(0., 0., 0., smoothstep(innerRadius, outerRadius, distance(p, vec2(.5))));\n"
    "}\n";

float clampUnit(float v)
{
    return std::isfinite(v) ? std::fmin(std::fmax(v, 0.f), 1.f) : 0.f;
}

}  // namespace

// Choosing the camera.

void ZelSceneRenderer_findCameraOrDefault(ZelSceneRenderer r)
{
    ZelSceneObject found = nullptr;
    if (r->rootSceneObjectValid && r->rootSceneObject)
    {
        if (!ZelSceneObject_findCamera(r->rootSceneObject, r->cameraName, &found) && r->cameraName &&
            r->cameraName[0])
            ZelSceneObject_findCamera(r->rootSceneObject, "", &found);  // the first named camera
    }
    if (!found)
        found = ZelSceneObject_makeDefaultCamera();
    ZelSceneObject_retain(found);
    ZelSceneObject_release(r->camera);
    r->camera = found;
}

// Projection.

void ZelSceneRenderer_regenerateProjectionMatrixInternal(ZelSceneRenderer r)
{
    ZelSceneObject camera = r->camera;
    const float n = ZelSceneObject_getCameraDistanceMin(camera), f = ZelSceneObject_getCameraDistanceMax(camera);
    const float aspect = float(r->viewportWidth) / float(r->viewportHeight);
    const float t = tanf(ZelSceneObject_getCameraFieldOfView(camera) * 3.1415927f / 180.f * 0.5f);
    float *m = r->projectionMatrix;
    const ZelSceneObjectSubType type = ZelSceneObject_getType(camera);
    switch (type)
    {
    case ZelSceneObjectSubType_PerspectiveCamera:
        std::fill(m, m + 16, 0.f);
        m[0] = 1 / t;
        m[5] = aspect / t;
        m[10] = (n + f) / (n - f);
        m[11] = -1;
        m[14] = n * (f * 2) / (n - f);
        break;
    case ZelSceneObjectSubType_StereoCamera:
    {
        const float eye = r->useLeftCamera ? 1.f : -1.f;
        const float intraocular = ZelSceneObject_getCameraIntraocularDistance(camera);
        const float shift = n * (intraocular * 0.5f) / ZelSceneObject_getCameraConfocalDistance(camera);
        std::fill(m, m + 16, 0.f);
        m[0] = 1 / t;
        m[5] = aspect / t;
        m[8] = eye * shift * 2 / (aspect * (n * t));
        m[10] = (n + f) / (n - f);
        m[11] = -1;
        m[12] = intraocular * eye * 0.5f;
        m[14] = n * (f * 2) / (n - f);
        break;
    }
    case ZelSceneObjectSubType_OrthographicCamera:
    {
        const float h = ZelSceneObject_getCameraWidth(camera) * 0.5f;
        std::fill(m, m + 16, 0.f);
        m[0] = 1 / h;
        m[5] = aspect / h;
        m[10] = -2 / (f - n);
        m[14] = -(n + f) / (f - n);
        m[15] = 1;
        break;
    }
    case ZelSceneObjectSubType_FisheyeCamera:
        std::fill(m, m + 16, 0.f);
        ZelSceneRendererUlv_generateFisheyeProjectionMatrix(r, camera, aspect);
        break;
    default:
        ZelLogHere("Unknown type %d", int(type));
        break;
    }

    float cameraMatrix[16];
    ZelTransform_getMatrix(ZelSceneObject_getTransform(camera), cameraMatrix);
    ZelTransform_invertMatrix4x4(cameraMatrix, r->cameraMatrixInverse);
}

void ZelSceneRendererUlv_generateFisheyeProjectionMatrix(ZelSceneRenderer r, ZelSceneObject camera,
                                                         float aspectRatio)
{
    float fieldOfView = ZelSceneObject_getCameraFieldOfView(camera);
    if (!std::isfinite(fieldOfView) || fieldOfView <= 0)
        fieldOfView = 180;
    float n = ZelSceneObject_getCameraDistanceMin(camera), f = ZelSceneObject_getCameraDistanceMax(camera);
    if (!std::isfinite(n) || !std::isfinite(f) || n < 0 || !(f > n))
    {
        n = 0.1f;
        f = 10;
    }
    float *m = r->projectionMatrix;
    std::fill(m, m + 16, 0.f);
    m[0] = 2 / (fieldOfView * 3.1415927f / 180.f);
    m[5] = m[0] * aspectRatio;
    m[10] = 2 / (f - n);
    m[14] = -(f + n) / (f - n);
    m[15] = 1;
}

// The vignette.

void ZelSceneRendererUlv_init(ZelSceneRenderer r, ZelGlContext /*context: the quad's vertex array is made at the
                                                                 first vignette*/)
{
    r->vignetteShader = ZelShader_make("Fisheye Vignette Shader");
    ZelShader_retain(r->vignetteShader);
    ZelShader_addSource(r->vignetteShader, ZelMesh_IndividualTriangles, nullptr, nullptr, vignetteFragmentSource);
    ZelShader_setTransparent(r->vignetteShader, true);
    r->vignetteQuad = ZelSceneObject_makeQuad(r->vignetteShader, ZelPoint3d{0, 0, 0}, ZelPoint3d{0, 0, 0}, 2, 2);
    ZelSceneObject_retain(r->vignetteQuad);
}

void ZelSceneRendererUlv_fini(ZelSceneRenderer r, ZelGlContext context)
{
    if (context && r->vignetteVertexArray)
        glDeleteVertexArrays(1, &r->vignetteVertexArray);
    r->vignetteVertexArray = 0;
    ZelSceneObject_release(r->vignetteQuad);
    ZelShader_release(r->vignetteShader);
    r->vignetteQuad = nullptr;
    r->vignetteShader = nullptr;
}

void ZelSceneRendererUlv_getVignetteRadii(float vignetteWidth, float vignetteSharpness, uint32_t viewportWidth,
                                          float *innerRadius, float *outerRadius)
{
    const float edge = 0.5f;
    const float pixel = viewportWidth ? 1.f / float(viewportWidth) : 0.001f;
    float inner = edge * (1 - clampUnit(vignetteWidth) * (1 - clampUnit(vignetteSharpness)));
    *outerRadius = edge;
    *innerRadius = std::fmin(inner, edge - pixel);
}

void ZelSceneRendererUlv_drawVignette(ZelSceneRenderer r, ZelGlContext context)
{
    if (!r->vignetteShader || !r->vignetteQuad)
        return;
    if (!r->vignetteVertexArray)
    {
        ZelSceneRendererInternal_object quad;
        if (!ZelSceneRenderer_uploadSceneObject(r, r->vignetteQuad, &quad, context, false))
            return;
        r->vignetteVertexArray = quad.glVertexArray;
    }
    float innerRadius, outerRadius;
    ZelSceneRendererUlv_getVignetteRadii(ZelSceneObject_getCameraVignetteWidth(r->camera),
                                         ZelSceneObject_getCameraVignetteSharpness(r->camera), r->viewportWidth,
                                         &innerRadius, &outerRadius);
    ZelShader_setUniform_ZelPoint2d(r->vignetteShader, "viewportSize",
                                    ZelPoint2d{float(r->viewportWidth), float(r->viewportHeight)});
    ZelShader_setUniform_ZelReal(r->vignetteShader, "innerRadius", innerRadius);
    ZelShader_setUniform_ZelReal(r->vignetteShader, "outerRadius", outerRadius);

    ZelGlProgram program;
    if (!ZelShader_activate(r->vignetteShader, ZelMesh_IndividualTriangles, context, &program))
    {
        ZelLogHere("Shader activation failed.");
        return;
    }
    float modelview[16];
    ZelTransform_getMatrix(ZelSceneObject_getTransform(r->vignetteQuad), modelview);
    GLint location;
    if ((location = ZelGlProgram_getUniformLocation(program, "projectionMatrix")) != -1)
        glUniformMatrix4fv(location, 1, GL_FALSE, identityMatrix);
    if ((location = ZelGlProgram_getUniformLocation(program, "cameraMatrixInverse")) != -1)
        glUniformMatrix4fv(location, 1, GL_FALSE, identityMatrix);
    if ((location = ZelGlProgram_getUniformLocation(program, "modelviewMatrix")) != -1)
        glUniformMatrix4fv(location, 1, GL_FALSE, modelview);
    if ((location = ZelGlProgram_getUniformLocation(program, "useFisheyeProjection")) != -1)
        glUniform1i(location, 0);

    ZelSceneRenderer_setDepthMask(r, false);
    ZelSceneRenderer_setSampleAlphaToCoverage(r, false);
    ZelSceneRenderer_setSampleAlphaToOne(r, false);
    ZelSceneRenderer_setBlendMode(r, ZelBlendMode_Normal);
    ZelSceneRenderer_setDepthTest(r, false);
    ZelSceneRenderer_setCullFace(r, false);

    ZelMesh mesh = ZelSceneObject_getMesh(r->vignetteQuad);
    glBindVertexArray(r->vignetteVertexArray);
    glDrawElements(ZelMesh_getGlMode(mesh), GLsizei(ZelMesh_getCompleteElementCount(mesh)), GL_UNSIGNED_INT, nullptr);
    glBindVertexArray(0);
    ZelShader_deactivate(r->vignetteShader, ZelMesh_IndividualTriangles, context);
}
