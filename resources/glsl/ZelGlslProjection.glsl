// Vertex stage: from a world position to clip space, through the camera, with an optional
// fisheye warp. Provides ZelGlsl_projectPosition for vec4 and vec3 positions.
uniform mat4 projectionMatrix;
uniform mat4 cameraMatrixInverse;
uniform bool useFisheyeProjection;

// The fisheye projection is angular (equidistant): the angle between the view axis (the camera's
// -z) and the direction to the vertex maps linearly to the distance from the frame's centre.
// For a fisheye camera the projection matrix holds, column first:
//   [0][0], [1][1]: the x and y extent in clip units per radian of angle;
//   [2][2], [3][2]: depth = distance from the camera * [2][2] + [3][2].
vec4 ZelGlsl_projectPosition(vec4 position)
{
    vec4 eye = cameraMatrixInverse * position;
    if (!useFisheyeProjection)
        return projectionMatrix * eye;
    float range = length(eye.xyz);
    if (range <= 0.)
        return vec4(0., 0., 0., 1.);
    vec3 direction = eye.xyz / range;
    float angle = acos(clamp(-direction.z, -1., 1.));
    float planar = length(direction.xy);
    vec2 toward = planar > 0. ? direction.xy / planar : vec2(0.);
    vec2 xy = toward * angle * vec2(projectionMatrix[0][0], projectionMatrix[1][1]);
    return vec4(xy, range * projectionMatrix[2][2] + projectionMatrix[3][2], 1.);
}

vec4 ZelGlsl_projectPosition(vec3 position)
{
    return ZelGlsl_projectPosition(vec4(position, 1.));
}
