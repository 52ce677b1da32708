// Fragment stage: sampling images (their colours are premultiplied by alpha) and dropping
// fragments that would not show.
vec4 ZelGlsl_sample(sampler2D image, vec2 coordinate)
{
    return texture2D(image, coordinate);
}

vec4 ZelGlsl_sampleRect(sampler2DRect image, vec2 coordinate)
{
    return texture2DRect(image, coordinate);
}

void ZelGlsl_discardInvisible(float alpha)
{
    if (alpha < 1. / 255.)
        discard;
}
