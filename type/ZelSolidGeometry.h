#pragma once
// Solid geometry on binary space partitioning trees: union, intersection and difference of
// closed triangle models.
//
// A solid is a tree of splitting planes. Each node holds the faces (convex polygons) that lie in
// its plane; faces in front of the plane go down the front subtree, faces behind it down the back
// subtree. Clipping one tree's faces against another's and turning trees inside out gives the
// three operations.
//
// Points are classified against a plane with a tolerance (`epsilon`) that every operation takes:
// a point within epsilon of a plane lies on it. Every walk over a tree (building, clipping,
// inverting, collecting, copying, destroying) uses a work list, breadth first, never recursion,
// so deep trees do not exhaust the thread's stack.
//
// Triangles of zero area have no plane: they are left out of a model's faces (a face without a
// plane would let every face through the node that took it). Pieces of a split face keep the
// plane of the face they were cut from.
#include <cstdint>
#include <vector>

#include "type/ZelSceneObject.h"

namespace ZelSolidGeometry {

struct Vector
{
    float x = 0, y = 0, z = 0;
};

inline Vector operator+(Vector a, Vector b)
{
    return Vector{a.x + b.x, a.y + b.y, a.z + b.z};
}
inline Vector operator-(Vector a, Vector b)
{
    return Vector{a.x - b.x, a.y - b.y, a.z - b.z};
}
inline Vector operator*(Vector a, float f)
{
    return Vector{a.x * f, a.y * f, a.z * f};
}
inline float dot(Vector a, Vector b)
{
    return a.x * b.x + a.y * b.y + a.z * b.z;
}
inline Vector cross(Vector a, Vector b)
{
    return Vector{a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
float length(Vector a);
/// a + (b − a) × t.
inline Vector lerp(Vector a, Vector b, float t)
{
    return a + (b - a) * t;
}

struct Vertex
{
    Vector position;
    Vector normal;
    Vector textureCoordinate;  ///< x and y; z is 0
};

/// Where a point lies against a plane; a face's side is the bitwise or of its vertices' sides.
enum Side : int
{
    OnPlane = 0,
    InFront = 1,
    Behind = 2,
    Straddling = 3,
};

/// The points p with normal · p = w.
struct Plane
{
    Vector normal;
    float w = 0;

    /// Through three points, facing the side from which they run anticlockwise. Collinear points
    /// give a plane that is not valid.
    static Plane through(Vector a, Vector b, Vector c);
    /// Whether the normal has a finite, non-zero length (the zero plane of a new node has not).
    bool isValid() const;
    void flip();
    Side sideOf(Vector point, float epsilon) const
    {
        float t = dot(normal, point) - w;
        return t < -epsilon ? Behind : t > epsilon ? InFront : OnPlane;
    }
};

/// A convex polygon of at least three coplanar vertices, with its plane.
struct Face
{
    std::vector<Vertex> vertices;
    Plane plane;

    Face() = default;
    /// The plane through the first three vertices.
    explicit Face(std::vector<Vertex> vertices);
    Face(std::vector<Vertex> vertices, Plane plane);
    /// Reverses the vertex order and the normals, and flips the plane.
    void flip();
};

/// Sorts a face by `plane`: onto `coplanarFront` or `coplanarBack` when it lies in the plane
/// (by the way it faces), `front` or `back` when wholly on one side, else cut in two with the
/// pieces on each side (vertices on the cut interpolated). The output vectors may be the same.
void splitFace(const Plane &plane, Face face, std::vector<Face> &coplanarFront, std::vector<Face> &coplanarBack,
               std::vector<Face> &front, std::vector<Face> &back, float epsilon);

/// A node of a partition tree; it owns its subtrees.
class PartitionNode
{
public:
    std::vector<Face> faces;  ///< lying in the node's plane
    PartitionNode *front = nullptr;
    PartitionNode *back = nullptr;
    Plane plane;  ///< not valid until the node takes its first face

    PartitionNode() = default;
    PartitionNode(std::vector<Face> faces, float epsilon);
    PartitionNode(const PartitionNode &) = delete;
    PartitionNode &operator=(const PartitionNode &) = delete;
    ~PartitionNode();

    /// Inserts faces: a node without a plane takes the plane of its first face.
    void build(std::vector<Face> faces, float epsilon);
    /// Turns the solid inside out.
    void invert();
    /// The parts of the faces that lie outside this solid.
    std::vector<Face> clipFaces(std::vector<Face> faces, float epsilon) const;
    /// Keeps, in every node, only the parts of its faces outside `other`.
    void clipTo(const PartitionNode &other, float epsilon);
    std::vector<Face> allFaces() const;
    PartitionNode *clone() const;
};

/// Triangles: three indices per triangle into the vertices.
struct Model
{
    std::vector<Vertex> vertices;
    std::vector<int32_t> indices;
};

/// One face per whole index triple; triangles of zero area, or with an index outside the
/// vertices, are left out.
std::vector<Face> facesFromModel(const Model &model);
/// Each face as a fan of triangles from its first vertex; vertices are not shared.
Model modelFromFaces(const std::vector<Face> &faces);

/// New models; the inputs are unchanged.
Model unite(const Model &a, const Model &b, float epsilon);
Model intersect(const Model &a, const Model &b, float epsilon);
/// a minus b.
Model subtract(const Model &a, const Model &b, float epsilon);

/// 10^(−5 × quality) with the quality clamped to 0 … 1 (NaN counts as 0): 1 gives 0.00001, 0 gives 1.
float convertQualityToEpsilon(float quality);

}  // namespace ZelSolidGeometry

/// The object's tree as one world-space triangle model: empty for NULL, a tree without triangles,
/// or one that holds lines or points as well.
ZelSolidGeometry::Model ZelSceneObject_getSolidModel(ZelSceneObject object);
/// A new mesh object (default shader, identity transform) of the model's triangles.
ZelSceneObject ZelSceneObject_makeFromSolidModel(const ZelSolidGeometry::Model &model);
