// Fragment stage: light contributions at a fragment, from the scene's ambient light and its
// point and spot lights (at most 20 of each), with Blinn-Phong highlights. Positions are in the
// same space as fragmentPosition (the scene's world space), which this file declares.
struct ZelGlslPointLight
{
    vec4 color;
    float brightness;
    vec3 position;
    float range;
    float sharpness;
};

struct ZelGlslSpotLight
{
    vec4 color;
    float brightness;
    vec3 position;
    vec3 direction;
    float cone;
    float range;
    float sharpness;
};

uniform vec4 ambientColor;
uniform float ambientBrightness;
uniform vec3 cameraPosition;
uniform int pointLightCount;
uniform ZelGlslPointLight pointLights[20];
uniform int spotLightCount;
uniform ZelGlslSpotLight spotLights[20];

varying vec3 fragmentPosition;

// How much of a light reaches a fragment at `distanceToLight`: all of it up to range * sharpness,
// fading to none at range; a range of 0 or less reaches everywhere.
float ZelGlsl_lightFalloff(float distanceToLight, float range, float sharpness)
{
    if (range <= 0.)
        return 1.;
    return 1. - smoothstep(range * clamp(sharpness, 0., .999), range, distanceToLight);
}

void ZelGlsl_addLight(vec3 color, vec3 toLight, float amount, float specularPower, vec3 normal, vec3 toCamera,
                      inout vec3 diffuse, inout vec3 specular)
{
    float lambert = max(dot(normal, toLight), 0.);
    diffuse += color * lambert * amount;
    if (lambert > 0.)
        specular += color * pow(max(dot(normal, normalize(toLight + toCamera)), 0.), specularPower) * amount;
}

void calculateLighting(float specularPower, vec3 normal, inout vec3 ambient, inout vec3 diffuse,
                       inout vec3 specular)
{
    ambient += ambientColor.rgb * ambientBrightness;
    vec3 n = length(normal) > 0. ? normalize(normal) : vec3(0., 0., 1.);
    vec3 toCamera = normalize(cameraPosition - fragmentPosition);
    for (int i = 0; i < 20; ++i)
    {
        if (i >= pointLightCount)
            break;
        vec3 toLight = pointLights[i].position - fragmentPosition;
        float distanceToLight = length(toLight);
        toLight = distanceToLight > 0. ? toLight / distanceToLight : n;
        float amount = pointLights[i].brightness *
                       ZelGlsl_lightFalloff(distanceToLight, pointLights[i].range, pointLights[i].sharpness);
        ZelGlsl_addLight(pointLights[i].color.rgb, toLight, amount, specularPower, n, toCamera, diffuse, specular);
    }
    for (int i = 0; i < 20; ++i)
    {
        if (i >= spotLightCount)
            break;
        vec3 toLight = spotLights[i].position - fragmentPosition;
        float distanceToLight = length(toLight);
        toLight = distanceToLight > 0. ? toLight / distanceToLight : n;
        // The cone is the full opening angle in radians; its edge softens with the sharpness.
        vec3 axis = length(spotLights[i].direction) > 0. ? normalize(spotLights[i].direction) : vec3(0., 0., -1.);
        float outer = cos(spotLights[i].cone * .5);
        float inner = cos(spotLights[i].cone * .5 * clamp(spotLights[i].sharpness, 0., .999));
        float inCone = smoothstep(outer, inner, dot(-toLight, axis));
        float amount = spotLights[i].brightness * inCone *
                       ZelGlsl_lightFalloff(distanceToLight, spotLights[i].range, spotLights[i].sharpness);
        ZelGlsl_addLight(spotLights[i].color.rgb, toLight, amount, specularPower, n, toCamera, diffuse, specular);
    }
}
