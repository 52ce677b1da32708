// Fragment stage of the "mainImage" convention, last part: calls the source's mainImage for
// the pixel and writes the colour it gives.

out vec4 ZelShadertoy_fragColor;

void main()
{
    vec4 color = vec4(0.0);
    mainImage(color, gl_FragCoord.xy);
    ZelShadertoy_fragColor = color;
}
