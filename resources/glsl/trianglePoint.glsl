#extension GL_EXT_geometry_shader4 : enable
// Geometry stage: each point becomes a square of two triangles facing the viewer, reaching
// primitiveHalfSize (scene units) to each side of the point, with texture coordinates 0..1 across it.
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
    vec2 halfSize = primitiveHalfSize * vec2(projectionMatrix[0][0], projectionMatrix[1][1]);
    for (int corner = 0; corner < 4; ++corner)
    {
        vec2 side = vec2(float(corner - 2 * (corner / 2)), float(corner / 2));
        gl_Position = gl_PositionIn[0] + vec4((side * 2. - 1.) * halfSize, 0., 0.);
        fragmentPosition = geometryPosition[0];
        fragmentNormal = geometryNormal[0];
        fragmentTextureCoordinate = side;
        fragmentVertexColor = geometryVertexColor[0];
        EmitVertex();
    }
    EndPrimitive();
}
