// Matrix helpers for "mainImage" sources: rotations, scaling and translation as matrices, and
// the inverse of a 2 x 2 and a 3 x 3 matrix. Every name begins with ZelMatrix_, so a source
// that brings its own helpers of the usual names compiles beside these. Angles are radians;
// the matrices turn vectors counter-clockwise when they multiply them from the left.

mat2 ZelMatrix_rotate2d(float angle)
{
    float c = cos(angle), s = sin(angle);
    return mat2(c, s, -s, c);
}

mat3 ZelMatrix_rotateX(float angle)
{
    float c = cos(angle), s = sin(angle);
    return mat3(1.0, 0.0, 0.0, 0.0, c, s, 0.0, -s, c);
}

mat3 ZelMatrix_rotateY(float angle)
{
    float c = cos(angle), s = sin(angle);
    return mat3(c, 0.0, -s, 0.0, 1.0, 0.0, s, 0.0, c);
}

mat3 ZelMatrix_rotateZ(float angle)
{
    float c = cos(angle), s = sin(angle);
    return mat3(c, s, 0.0, -s, c, 0.0, 0.0, 0.0, 1.0);
}

// A turn by `angle` about the axis (which need not be of unit length).
mat3 ZelMatrix_rotate(vec3 axis, float angle)
{
    vec3 a = normalize(axis);
    float c = cos(angle), s = sin(angle), t = 1.0 - c;
    return mat3(t * a.x * a.x + c, t * a.x * a.y + s * a.z, t * a.x * a.z - s * a.y,
                t * a.x * a.y - s * a.z, t * a.y * a.y + c, t * a.y * a.z + s * a.x,
                t * a.x * a.z + s * a.y, t * a.y * a.z - s * a.x, t * a.z * a.z + c);
}

mat4 ZelMatrix_scale(vec3 s)
{
    return mat4(s.x, 0.0, 0.0, 0.0, 0.0, s.y, 0.0, 0.0, 0.0, 0.0, s.z, 0.0, 0.0, 0.0, 0.0, 1.0);
}

mat4 ZelMatrix_translate(vec3 t)
{
    return mat4(1.0, 0.0, 0.0, 0.0, 0.0, 1.0, 0.0, 0.0, 0.0, 0.0, 1.0, 0.0, t.x, t.y, t.z, 1.0);
}

mat2 ZelMatrix_inverse(mat2 m)
{
    return mat2(m[1][1], -m[0][1], -m[1][0], m[0][0]) / (m[0][0] * m[1][1] - m[0][1] * m[1][0]);
}

mat3 ZelMatrix_inverse(mat3 m)
{
    vec3 a = m[0], b = m[1], c = m[2];
    vec3 r0 = cross(b, c), r1 = cross(c, a), r2 = cross(a, b);
    return transpose(mat3(r0, r1, r2)) / dot(a, r0);
}
