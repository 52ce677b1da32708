#pragma once
// The application's warp shader as the composition assembles it for the shader-image node:
// the parameter declarations, the geometric functions and the main image function, for tests
// and benchmarks.
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <string>

#include <json-c/json.h>

#include "composition/engine/ZelCompositionGraph.h"
#include "type/ZelImage.h"

struct ZelWarpShaderParameters
{
    double projectorX = 0, projectorZ = 0, projectorTilt = 0;
    int projectorDirection = 1;
    double lensShift = 0, throwRatio = 1, domeRadius = 5, domeTilt = 0;
    int backfade = 0, domeflip = 1;
    double mirrorX = 1, mirrorZ = -0.2, mirrorRadius = 0.3, xycut = -10, yzcut = 10;
};

/// The thirteen declarations (values with three decimals, the integers and the direction as
/// whole numbers) and an empty line, as the composition puts them before its two texts.
inline std::string ZelWarpShader_declarations(const ZelWarpShaderParameters &p)
{
    auto f = [](double v) {
        char text[64];
        snprintf(text, sizeof text, "%.3f", v);  // the tests run in the "C" numeric locale
        return std::string(text);
    };
    std::string declarations =
        "vec3 projectorpos = vec3(" + f(p.projectorX) + ",0.0," + f(p.projectorZ) + ");\n" +
        "float projectortilty = " + f(p.projectorTilt) + ";\n" +
        "float projectordir = " + std::to_string(p.projectorDirection) + ";\n" +
        "float projectorvoffset = " + f(p.lensShift) + ";\n" + "float projectorthrow = " + f(p.throwRatio) + ";\n" +
        "float domeradius = " + f(p.domeRadius) + ";\n" + "float dometilty = " + f(p.domeTilt) + ";\n" +
        "int backfade = " + std::to_string(p.backfade) + ";\n" + "int domeflip = " + std::to_string(p.domeflip) +
        ";\n" + "vec3 mirrorpos = vec3(" + f(p.mirrorX) + ",0.0," + f(p.mirrorZ) + ");\n" +
        "float mirrorradius = " + f(p.mirrorRadius) + ";\n" + "float xycut = " + f(p.xycut) + ";\n" +
        "float yzcut = " + f(p.yzcut) + ";\n" + "\n";
    return declarations;
}

/// The whole fragment source: the declarations, the functions and the main image, as written
/// here from what the calibration shader computes.
inline std::string ZelWarpShader_source(const ZelWarpShaderParameters &p)
{
    const char *functions = R"(// Spherical mirror projection: turning points about the axes and meeting spheres.
vec3 RotateX(vec3 p, float angle)
{
    float c = cos(angle), s = sin(angle);
    return vec3(p.x, p.y * c + p.z * s, -p.y * s + p.z * c);
}

vec3 RotateY(vec3 p, float angle)
{
    float c = cos(angle), s = sin(angle);
    return vec3(p.x * c + p.z * s, p.y, -p.x * s + p.z * c);
}

vec3 RotateZ(vec3 p, float angle)
{
    float c = cos(angle), s = sin(angle);
    return vec3(p.x * c + p.y * s, -p.x * s + p.y * c, p.z);
}

// The parameter mu of a meeting p1 + mu (p2 - p1) of the line with the sphere (centre sc,
// radius r): the farther one for m = 2, the nearer one otherwise; -1000 when there is none.
float RaySphereIntersect(vec3 p1, vec3 p2, vec3 sc, float r, int m)
{
    vec3 dp = p2 - p1;
    float a = dot(dp, dp);
    float b = 2.0 * dot(dp, p1 - sc);
    float c = dot(sc, sc) + dot(p1, p1) - 2.0 * dot(sc, p1) - r * r;
    float bb4ac = b * b - 4.0 * a * c;
    if ((a > -0.0001 && a < 0.0001) || bb4ac < 0.0)
        return -1000.0;
    float mu1 = (-b + sqrt(bb4ac)) / (2.0 * a);
    float mu2 = (-b - sqrt(bb4ac)) / (2.0 * a);
    if (m == 2)
        return max(mu1, mu2);
    return min(mu1, mu2);
}
)";

    const char *main = R"(// Right-handed, origin at the dome's centre, z up, y forward, x to the right.
void mainImage(out vec4 fragColor, vec2 fragCoord)
{
    vec4 black = vec4(0.0, 0.0, 0.0, 1.0);
    float pi = 3.141592653589793;
    float br = 1.0;
    projectortilty = radians(projectortilty);
    dometilty = radians(dometilty);

    float dh = 0.5 / projectorthrow;
    float dv = iResolution.y * dh / iResolution.x;
    vec2 uv = vec2(2.0 * gl_FragCoord.x / iResolution.x - 1.0, 2.0 * gl_FragCoord.y / iResolution.y - 1.0);
    vec3 p0 = vec3(float(projectordir), uv.x * dh, (uv.y + projectorvoffset) * dv);
    p0 = normalize(RotateY(p0, projectortilty));

    float mu = RaySphereIntersect(projectorpos, projectorpos + p0, mirrorpos, mirrorradius, 1);
    if (mu < 0.0) { fragColor = black; return; }
    vec3 p1 = projectorpos + mu * p0;
    vec3 pn = normalize(p1 - mirrorpos);
    vec3 p2 = p0 - 2.0 * dot(p0, pn) * pn;

    mu = RaySphereIntersect(p1, p1 + p2, vec3(0.0, 0.0, 0.0), domeradius, 2);
    if (mu < 0.0) { fragColor = black; return; }
    vec3 pdome = p1 + mu * p2;
    pdome = RotateY(pdome, -dometilty);
    pdome.x = pdome.x * float(domeflip);
    if (pdome.z < xycut || pdome.x > yzcut) { fragColor = black; return; }

    float phi = atan(sqrt(pdome.x * pdome.x + pdome.y * pdome.y), pdome.z);
    float r = 2.0 * phi / pi;
    if (r > 1.0) { fragColor = black; return; }
    float theta = atan(pdome.x, pdome.y);
    vec2 pfish = vec2(0.5 * (1.0 + r * cos(theta)), 0.5 * (1.0 + r * sin(theta)));
    if (pfish.x < 0.0 || pfish.x > 1.0 || pfish.y < 0.0 || pfish.y > 1.0) { fragColor = black; return; }
    fragColor = texture(iChannel0, pfish);

    float x = pdome.x, R = domeradius;
    if (backfade == 1) br = (x - 1.0 * R) / (-R / 16.0);
    else if (backfade == 2) br = (x - 0.95 * R) / (-R / 16.0);
    else if (backfade == 3) br = (x - 0.9 * R) / (-R / 16.0);
    else if (backfade == 4) br = (x - 1.0 * R) / (-R / 8.0);
    else if (backfade == 5) br = (x - 0.95 * R) / (-R / 8.0);
    else if (backfade == 6) br = (x - 0.9 * R) / (-R / 8.0);
    else if (backfade == 7) br = (x - 1.0 * R) / (-R / 4.0);
    else if (backfade == 8) br = (x - 0.95 * R) / (-R / 4.0);
    else if (backfade == 9) br = (x - 0.9 * R) / (-R / 4.0);
    br = clamp(br, 0.0, 1.0);
    fragColor.rgb = fragColor.rgb * br;
}
)";
    return ZelWarpShader_declarations(p) + functions + main;
}

/// The constant of a node's input in the top composition's graph, as the text it holds: the
/// application's own shader texts are the inputs "1" of "MakeList9" (the functions) and
/// "MakeList2" (the main image). Empty when not found.
inline std::string ZelWarpShader_applicationText(const char *node, const char *port)
{
    const char *graphText = nullptr;
    for (const ZelEmbeddedGraph *g = zelEmbeddedGraphs; g->moduleKey; ++g)
        if (std::string(g->moduleKey) == "QuillanezAdiREx86_64")
            graphText = g->text;
    std::string found;
    json_object *graph = graphText ? json_tokener_parse(graphText) : nullptr;
    json_object *nodes = nullptr;
    if (graph && json_object_object_get_ex(graph, "nodes", &nodes))
        for (size_t i = 0; i < json_object_array_length(nodes); ++i)
        {
            json_object *n = json_object_array_get_idx(nodes, i), *id = nullptr, *ports = nullptr;
            if (!json_object_object_get_ex(n, "id", &id) || std::string(json_object_get_string(id)) != node ||
                !json_object_object_get_ex(n, "ports", &ports))
                continue;
            for (size_t k = 0; k < json_object_array_length(ports); ++k)
            {
                json_object *entry = json_object_array_get_idx(ports, k);
                if (json_object_array_length(entry) < 4 ||
                    std::string(json_object_get_string(json_object_array_get_idx(entry, 0))) != port)
                    continue;
                json_object *constant = json_tokener_parse(json_object_get_string(json_object_array_get_idx(entry, 3)));
                if (json_object_is_type(constant, json_type_string))
                    found = json_object_get_string(constant);
                json_object_put(constant);
            }
        }
    json_object_put(graph);
    return found;
}

/// The application's warp shader as the composition assembles it: the declarations, then its
/// function text, then its main image text.
inline std::string ZelWarpShader_applicationSource(const ZelWarpShaderParameters &p)
{
    return ZelWarpShader_declarations(p) + ZelWarpShader_applicationText("MakeList9", "1") +
           ZelWarpShader_applicationText("MakeList2", "1");
}

/// A square test pattern of n x n pixels (32-bit floats) whose colour is its own texture
/// coordinate: red across, green up. Retained: the caller releases it.
inline ZelImage ZelWarpShader_coordinatePattern(unsigned n)
{
    auto *pixels = static_cast<float *>(malloc(size_t(n) * n * 4 * sizeof(float)));
    for (unsigned y = 0; y < n; ++y)
        for (unsigned x = 0; x < n; ++x)
        {
            float *p = pixels + (size_t(y) * n + x) * 4;
            p[0] = (x + 0.5f) / n, p[1] = (y + 0.5f) / n, p[2] = 0, p[3] = 1;
        }
    ZelImage pattern = ZelImage_makeFromBuffer(pixels, GL_RGBA, n, n, ZelImageColorDepth_32, [](void *b) { free(b); });
    ZelImage_retain(pattern);
    return pattern;
}
