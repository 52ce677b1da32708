#extension GL_EXT_geometry_shader4 : enable
// Geometry stage: each line becomes a band of two triangles, primitiveHalfSize (scene units) to
// each side of it; texture coordinates run 0..1 along the line (x) and across it (y).
uniform mat4 projectionMatrix;
uniform float primitiveHalfSize;

varying in vec3 geometryPosition[];
varying in vec3 geometryNormal[];
varying in vec2 geometryTextureCoordinate[];
varying in vec4 geometryVertexColor[];

varying out vec3 fragmentPosition;
varying out vec3 fragmentNormal;
varying out vec2 fragmentTextureCoordinate;
varying out vec4 fragmentVertexColor;

void main()
{
    vec2 scale = vec2(projectionMatrix[0][0], projectionMatrix[1][1]);
    vec4 start = gl_PositionIn[0];
    vec4 end = gl_PositionIn[1];
    vec2 along = (end.xy / end.w - start.xy / start.w) / scale;
    vec2 across = length(along) > 0. ? normalize(vec2(-along.y, along.x)) : vec2(0., 1.);
    vec4 offset = vec4(across * scale * primitiveHalfSize, 0., 0.);
    for (int corner = 0; corner < 4; ++corner)
    {
        int endpoint = corner / 2;
        float side = float(corner - 2 * endpoint);
        gl_Position = gl_PositionIn[endpoint] + offset * (side * 2. - 1.);
        fragmentPosition = geometryPosition[endpoint];
        fragmentNormal = geometryNormal[endpoint];
        fragmentTextureCoordinate = vec2(float(endpoint), side);
        fragmentVertexColor = geometryVertexColor[endpoint];
        EmitVertex();
    }
    EndPrimitive();
}
