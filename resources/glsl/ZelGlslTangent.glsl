#extension GL_EXT_geometry_shader4 : enable
// Geometry stage: the tangent and bitangent of a triangle from its positions and texture
// coordinates (the directions in which the texture's u and v grow across it).
struct ZelGlslTangent_In
{
    vec3 position[3];
    vec3 normal[3];
    vec2 textureCoordinate[3];
};

struct ZelGlslTangent_Out
{
    vec3 tangent;
    vec3 bitangent;
};

ZelGlslTangent_Out ZelGlsl_calculateTangent(ZelGlslTangent_In triangle)
{
    vec3 edge1 = triangle.position[1] - triangle.position[0];
    vec3 edge2 = triangle.position[2] - triangle.position[0];
    vec2 delta1 = triangle.textureCoordinate[1] - triangle.textureCoordinate[0];
    vec2 delta2 = triangle.textureCoordinate[2] - triangle.textureCoordinate[0];
    float determinant = delta1.x * delta2.y - delta2.x * delta1.y;
    if (abs(determinant) < 1e-12)
        determinant = 1e-12;
    ZelGlslTangent_Out result;
    result.tangent = (edge1 * delta2.y - edge2 * delta1.y) / determinant;
    result.bitangent = (edge2 * delta1.x - edge1 * delta2.x) / determinant;
    float tangentLength = length(result.tangent);
    float bitangentLength = length(result.bitangent);
    result.tangent = tangentLength > 0. ? result.tangent / tangentLength : vec3(1., 0., 0.);
    result.bitangent = bitangentLength > 0. ? result.bitangent / bitangentLength : vec3(0., 1., 0.);
    return result;
}
