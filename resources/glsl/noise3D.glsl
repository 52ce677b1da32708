// Gradient noise in three dimensions, about -1..1, and a fractal sum of it giving two values (for
// offsets in a plane).
vec3 ZelGlslNoise_gradient(vec3 cell)
{
    vec3 h = vec3(dot(cell, vec3(127.1, 311.7, 74.7)), dot(cell, vec3(269.5, 183.3, 246.1)),
                  dot(cell, vec3(113.5, 271.9, 124.6)));
    return fract(sin(h) * 43758.5453123) * 2. - 1.;
}

float ZelGlslNoise_corner(vec3 cell, vec3 offset, vec3 f)
{
    return dot(ZelGlslNoise_gradient(cell + offset), f - offset);
}

float snoise3D(vec3 point)
{
    vec3 cell = floor(point);
    vec3 f = fract(point);
    vec3 u = f * f * (3. - 2. * f);
    float x00 = mix(ZelGlslNoise_corner(cell, vec3(0., 0., 0.), f), ZelGlslNoise_corner(cell, vec3(1., 0., 0.), f), u.x);
    float x10 = mix(ZelGlslNoise_corner(cell, vec3(0., 1., 0.), f), ZelGlslNoise_corner(cell, vec3(1., 1., 0.), f), u.x);
    float x01 = mix(ZelGlslNoise_corner(cell, vec3(0., 0., 1.), f), ZelGlslNoise_corner(cell, vec3(1., 0., 1.), f), u.x);
    float x11 = mix(ZelGlslNoise_corner(cell, vec3(0., 1., 1.), f), ZelGlslNoise_corner(cell, vec3(1., 1., 1.), f), u.x);
    return clamp(mix(mix(x00, x10, u.y), mix(x01, x11, u.y), u.z) * 1.5, -1., 1.);
}

vec2 snoise3D2D(vec3 point)
{
    return vec2(snoise3D(point), snoise3D(point + vec3(31.416, 47.853, 12.679)));
}

// `levels` octaves (at most 16): each one `spacing` times the frequency and `roughness` times the
// amplitude of the one before; the sum is scaled back to about -1..1.
vec2 snoise3D2DFractal(vec3 point, int levels, float roughness, float spacing)
{
    vec2 sum = vec2(0.);
    float amplitude = 1.;
    float total = 0.;
    vec3 p = point;
    for (int i = 0; i < 16; ++i)
    {
        if (i >= levels)
            break;
        sum += snoise3D2D(p) * amplitude;
        total += amplitude;
        amplitude *= roughness;
        p *= spacing;
    }
    return total > 0. ? sum / total : sum;
}
