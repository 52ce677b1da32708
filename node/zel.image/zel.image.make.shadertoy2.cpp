/*
 * Node class zel.image.make.shadertoy2, which draws a "mainImage" fragment shader into a new image
 * on each event. Init builds the first shader from the source passed to it, and an event carrying
 * a new source replaces the stored shader. Every event then sets the time, frame, resolution,
 * mouse, channel and date uniforms on the stored shader and renders it at width x height.
 * ZelShadertoy_makeShader wraps the rewritten source in the prefix, math and suffix includes, and
 * ZelShadertoy_rewriteSource applies the regular-expression rewrites in table order. The instance
 * record carries the shader reference, the mouse state and the frame and time counters from one
 * event to the next.
 */
#include <regex.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "library/ZelImageRenderer.h"
#include "node/zel.image/zel.image.h"
#include "type/ZelPoint3d.h"
#include "type/ZelPoint4d.h"
#include "type/ZelTime.h"

ZEL_NODE_MODULE(zel_image_make_shadertoy2, "node/zel.image/zel.image.make.shadertoy2",
                "{ \"title\" : \"Make Image with Shadertoy\", \"keywords\" : [ \"scenegraph\", \"graphics\", "
                "\"opengl\", \"glsl\", \"fragment\", \"pixel\" ], \"version\" : \"3.0.0\", \"dependencies\" : [ "
                "\"ZelImageRenderer\", \"ZelTime\" ], \"node\" : { \"exampleCompositions\" : [ "
                "\"AnimateConcentricCircles.zel\", \"ShowMouseWithShadertoy.zel\" ] } }")

ZEL_NODE_CLASS(zel_image_make_shadertoy2, "zel.image.make.shadertoy2",
               ZelNodeFunction_nodeInstanceInit | ZelNodeFunction_nodeInstanceEvent | ZelNodeFunction_nodeInstanceFini,
               ZEL_PORT("fragmentShader", InputData, "ZelText", ZelNodePort_eventPassed | ZelNodePort_passedToInit,
                        NonBlocking, "{}"),
               ZEL_IN("time", "ZelReal"), ZEL_IN("channel0", "ZelImage"), ZEL_IN("channel1", "ZelImage"),
               ZEL_IN("channel2", "ZelImage"), ZEL_IN("channel3", "ZelImage"),
               ZEL_PORT("width", InputData, "ZelInteger", 0, NonBlocking, "{\"default\":640}"),
               ZEL_PORT("height", InputData, "ZelInteger", 0, NonBlocking, "{\"default\":480}"),
               ZEL_PORT("colorDepth", InputData, "ZelImageColorDepth", 0, NonBlocking, "{\"default\":\"8bpc\"}"),
               ZEL_IN_EVENT_PASSED("mousePosition", "ZelPoint2d"), ZEL_IN_EVENT_PASSED("mouseIsPressed", "ZelBoolean"),
               ZEL_OUT("shaderImage", "ZelImage"))

namespace {

/// Where the press-start position stands while the button is up.
constexpr ZelPoint2d releasedClickPosition = {-420, -285};

/// One rewrite: a POSIX extended expression and the group of each match that is replaced.
struct Rewrite
{
    const char *pattern;
    size_t group;  ///< 0: the whole match
    const char *replacement;
};

// Order matters here: statements go before qualifiers. Removing the qualifier from "precision
// highp float;" first would leave "precision  float;", which the statement pattern no longer
// matches.
const Rewrite rewrites[] = {
    // Precision statements go whole.
    {"(precision +)?(lowp|mediump|highp) +(float|int|sampler2D) *;", 0, ""},
    // Precision qualifiers go; the blanks after them stay.
    {"(lowp|mediump|highp) +(float|int|sampler2D|vec[234])", 1, ""},
    // uint becomes int where it stands between characters that are not lower-case letters.
    {"[^a-z](u)int[^a-z]", 1, ""},
    // The colour parameter of mainImage is read as well as written here.
    {"void[[:space:]]+mainImage[[:space:]]*\\([[:space:]]*(out)[[:space:]]+vec4[[:space:]]+", 1, "inout"},
};

}  // namespace

// Applies each rewrite of the table in turn to the whole text, replacing matches in place. It
// stops at the first pattern that fails to compile, leaving the source partly rewritten.
bool ZelShadertoy_rewriteSource(std::string &source)
{
    for (const Rewrite &rewrite : rewrites)
    {
        regex_t expression;
        if (regcomp(&expression, rewrite.pattern, REG_EXTENDED) != 0)
        {
            ZelNodeLog("makeShader", "Error: Couldn't compile regex.");
            return false;
        }
        // Each replacement starts the search again from the beginning, until nothing matches.
        // Every replacement shortens the text or turns the match into one the pattern no
        // longer takes, so this ends.
        regmatch_t match[4];
        // Four slots hold the whole match and up to three groups, as many as the first pattern
        // has. The search runs on c_str() again after each replace because replace may move the
        // text.
        while (regexec(&expression, source.c_str(), 4, match, 0) == 0)
        {
            const regmatch_t &part = match[rewrite.group];
            // A group that took no part in the match has no position, so nothing is replaced.
            if (part.rm_so < 0)
                break;
            // For example, " uint n;" matches " uint " with group 1 being the "u", which is
            // removed to give " int n;". Likewise "highp vec2 p" loses "highp" and keeps its
            // blank.
            source.replace(size_t(part.rm_so), size_t(part.rm_eo - part.rm_so), rewrite.replacement);
        }
        regfree(&expression);
    }
    return true;
}

ZelShader ZelShadertoy_makeShader(ZelText source)
{
    // A NULL source is treated as empty text.
    std::string text = source ? source : "";
    if (!ZelShadertoy_rewriteSource(text))
        return nullptr;
    // The #line directive renumbers the lines so compiler messages count from the user's source,
    // not from the included files ahead of it.
    std::string fragment = "#include \"shadertoy-prefix.glsl\"\n"
                           "#include \"ashima-math.glsl\"\n"
                           "#include \"ashima-matrix.glsl\"\n"
                           "#line 0\n" +
                           text + "\n#include \"shadertoy-suffix.glsl\"";
    ZelShader shader = ZelShader_make("Shadertoy Fragment Shader");
    ZelShader_setTransparent(shader, true);
    ZelShader_addSource(shader, ZelMesh_IndividualTriangles, "#include \"shadertoy.vs\"", nullptr, fragment.c_str());
    return shader;
}

// Maps x from -1..1 onto 0..w and y from -a..a onto 0..h, with a = h/w. For a 640 x 480 image a is
// 0.75, so (0, 0) gives (320, 240) and (1, 0.75) gives (640, 480).
ZelPoint2d ZelShadertoy_convertToPixelCoordinate(ZelPoint2d point, ZelPoint2d size)
{
    float w = size.x, h = size.y;
    float a = h / w;
    return ZelPoint2d{(point.x + 1.f) / 2.f * w, (point.y + a) / (2.f * a) * h};
}

zel_image_make_shadertoy2_Instance *zel_image_make_shadertoy2__nodeInstanceInit(ZelText fragmentShader)
{
    auto *instance =
        static_cast<zel_image_make_shadertoy2_Instance *>(calloc(1, sizeof(zel_image_make_shadertoy2_Instance)));
    ZelNodeRegisterInstance(instance, "instance");
    instance->shader = ZelShadertoy_makeShader(fragmentShader);
    // The instance holds one reference to the shader, given up when the shader is replaced and at
    // fini.
    ZelShader_retain(instance->shader);
    instance->mousePixelPosition = ZelPoint2d{0, 0};
    instance->clickPixelPosition = ZelPoint2d{0, 0};
    instance->wasPressed = false;
    instance->frameCount = 0;
    instance->lastTime = 0;
    return instance;
}

void zel_image_make_shadertoy2__nodeInstanceEvent(zel_image_make_shadertoy2_Instance **instanceBox,
                                                  ZelText fragmentShader, bool fragmentShaderEvent, ZelReal time,
                                                  ZelImage channel0, ZelImage channel1, ZelImage channel2,
                                                  ZelImage channel3, ZelInteger width, ZelInteger height,
                                                  ZelImageColorDepth colorDepth, ZelPoint2d mousePosition,
                                                  ZelBoolean mouseIsPressed, bool /*mousePositionEvent*/,
                                                  bool /*mouseIsPressedEvent*/, ZelImage *shaderImage)
{
    zel_image_make_shadertoy2_Instance *instance = *instanceBox;
    if (!instance)
        return;

    // Only a new source is rewritten and compiled; every other event draws the stored shader.
    if (fragmentShaderEvent && fragmentShader)
    {
        // The old reference is given up before the new shader takes its place, so the instance
        // never holds two.
        ZelShader_release(instance->shader);
        instance->shader = ZelShadertoy_makeShader(fragmentShader);
        ZelShader_retain(instance->shader);
    }
    ZelShader shader = instance->shader;
    if (!shader)
    {
        *shaderImage = nullptr;
        return;
    }

    // On the first event lastTime is 0, so the delta is the time itself.
    double delta = time - instance->lastTime;
    ZelShader_setUniform_ZelReal(shader, "iTime", time);
    ZelShader_setUniform_ZelReal(shader, "iTimeDelta", delta);
    // Post-increment: the first event draws frame 0, the second frame 1, and so on.
    ZelShader_setUniform_ZelInteger(shader, "iFrame", instance->frameCount++);
    ZelShader_setUniform_ZelReal(shader, "iFrameRate", 1. / delta);
    instance->lastTime = time;
    ZelShader_setUniform_ZelPoint3d(shader, "iResolution", ZelPoint3d{float(width), float(height), 1});

    // While the button is pressed, the pointer position is tracked in pixels. The first pressed
    // event also records it as the click position, which then stays until release.
    if (mouseIsPressed)
    {
        instance->mousePixelPosition =
            ZelShadertoy_convertToPixelCoordinate(mousePosition, ZelPoint2d{float(width), float(height)});
        if (!instance->wasPressed)
        {
            instance->wasPressed = true;
            instance->clickPixelPosition = instance->mousePixelPosition;
        }
    }
    else
    {
        // On release the click position moves to the fixed off-image point. The last pressed
        // position is kept for the x and y of iMouse.
        instance->clickPixelPosition = releasedClickPosition;
        instance->wasPressed = false;
    }
    ZelShader_setUniform_ZelPoint4d(shader, "iMouse",
                                    ZelPoint4d{instance->mousePixelPosition.x, instance->mousePixelPosition.y,
                                               instance->clickPixelPosition.x, instance->clickPixelPosition.y});

    // A channel without an image keeps what an earlier event set.
    ZelImage channels[4] = {channel0, channel1, channel2, channel3};
    // Each present channel sets its indexed resolution and time entries and its sampler; for
    // example, channel 2 sets iChannelResolution[2], iChannelTime[2] and iChannel2.
    for (int n = 0; n < 4; ++n)
    {
        ZelImage image = channels[n];
        if (!image)
            continue;
        std::string index = "[" + std::to_string(n) + "]";
        ZelShader_setUniform_ZelPoint3d(shader, ("iChannelResolution" + index).c_str(),
                                        ZelPoint3d{float(image->pixelsWide), float(image->pixelsHigh), 1});
        ZelShader_setUniform_ZelReal(shader, ("iChannelTime" + index).c_str(), time);
        ZelShader_setUniform_ZelImage(shader, ("iChannel" + std::to_string(n)).c_str(), image);
    }

    // The fourth component of iDate is seconds since midnight: 13:05:30 gives 13*3600 + 5*60 + 30
    // = 47130. If the components cannot be read, iDate keeps its earlier value.
    int64_t year = 0, month = 0, day = 0, hour = 0, minute = 0;
    double second = 0;
    if (ZelTime_getComponents(ZelTime_getCurrent(), &year, nullptr, &month, &day, nullptr, nullptr, &hour, &minute,
                              &second))
        ZelShader_setUniform_ZelPoint4d(shader, "iDate",
                                        ZelPoint4d{float(year), float(month), float(day),
                                                   float(double(hour * 3600 + minute * 60) + second)});

    // A negative size would reach the renderer as a huge unsigned one, and one past 32 bits
    // would wrap to a small one.
    if (width < 0 || height < 0 || width > ZelInteger(UINT32_MAX) || height > ZelInteger(UINT32_MAX))
    {
        ZelNodeLog("nodeInstanceEvent", "Error: Couldn't make an image of %lld x %lld pixels.", (long long)width,
                   (long long)height);
        *shaderImage = nullptr;
        return;
    }
    *shaderImage = ZelImageRenderer_render(shader, unsigned(width), unsigned(height), colorDepth);
}

void zel_image_make_shadertoy2__nodeInstanceFini(zel_image_make_shadertoy2_Instance **instanceBox)
{
    zel_image_make_shadertoy2_Instance *instance = *instanceBox;
    if (!instance)
        return;
    // Fini drops the shader reference and clears the pointer so it is not released again.
    ZelShader_release(instance->shader);
    instance->shader = nullptr;
}
