/*
 * Builds solids from triangle models and combines them with binary space partitioning trees. Each
 * model's triangles become faces, the faces are built into a tree, and the two trees clip each
 * other and are turned inside out in a fixed order. The surviving faces are then cut back into
 * triangles. Nodes own their children through raw pointers. The operations change both trees they
 * are given, so `combine` builds fresh trees for each call. The epsilon passed down to `splitFace`
 * decides which points count as lying on a plane.
 */
#include "type/ZelSolidGeometry.h"

#include <algorithm>
#include <cmath>
#include <deque>
#include <memory>
#include <utility>

#include "floor/ZelModule.h"

ZEL_MODULE(csgjs,
           "{\"title\":\"CSGJS\",\"description\":\"Union, intersection and difference of solids on binary "
           "space partitioning trees.\",\"keywords\":[],\"version\":\"1.0.0\",\"dependencies\":[]}")

namespace ZelSolidGeometry {

// A zero vector gives 0, so dividing by the result gives infinity.
float length(Vector a)
{
    return std::sqrt(dot(a, a));
}

// Planes.

Plane Plane::through(Vector a, Vector b, Vector c)
{
    Vector n = cross(b - a, c - a);
    // The cross product's length is twice the triangle's area, so it is 0 for collinear points and
    // 1 / 0 is infinity. Example: a = (0,0,0), b = (1,0,0), c = (0,1,0) gives n = (0,0,1), inverse
    // 1 and w = 0.
    float inverse = 1 / length(n);
    Plane plane;
    if (!std::isfinite(inverse))
        return plane;  // collinear (or not-a-number) points: no plane
    plane.normal = n * inverse;
    // w is the normal dotted with a point in the plane, so a lies at distance 0 and b and c do
    // too, up to rounding.
    plane.w = dot(plane.normal, a);
    return plane;
}

bool Plane::isValid() const
{
    float squared = dot(normal, normal);
    // The squared length is 0 for the default plane, and not finite when the plane was made from
    // NaN or infinite coordinates.
    return squared > 0 && std::isfinite(squared) && std::isfinite(w);
}

void Plane::flip()
{
    // Negating both normal and w keeps the same set of points but swaps which side `sideOf`
    // reports as in front.
    normal = normal * -1;
    w = -w;
}

// Faces.

Face::Face(std::vector<Vertex> vertices_) : vertices(std::move(vertices_))
{
    if (vertices.size() >= 3)
        plane = Plane::through(vertices[0].position, vertices[1].position, vertices[2].position);
}

Face::Face(std::vector<Vertex> vertices_, Plane plane_) : vertices(std::move(vertices_)), plane(plane_)
{
}

void Face::flip()
{
    // Reversing the winding keeps the vertex order anticlockwise as seen from the flipped plane's
    // front.
    std::reverse(vertices.begin(), vertices.end());
    for (Vertex &v : vertices)
        v.normal = v.normal * -1;
    plane.flip();
}

void splitFace(const Plane &plane, Face face, std::vector<Face> &coplanarFront, std::vector<Face> &coplanarBack,
               std::vector<Face> &front, std::vector<Face> &back, float epsilon)
{
    const size_t n = face.vertices.size();
    // Most faces of a real model have few vertices: keep their sides on the stack.
    Side fewSides[8];
    std::vector<Side> manySides;
    Side *sides = fewSides;
    if (n > 8)
    {
        manySides.resize(n);
        sides = manySides.data();
    }
    // Each vertex's side is or-ed in. Example: sides InFront, OnPlane, Behind give 1 | 0 | 2 = 3,
    // so the face straddles the plane.
    int faceSide = OnPlane;
    for (size_t i = 0; i < n; ++i)
    {
        sides[i] = plane.sideOf(face.vertices[i].position, epsilon);
        faceSide |= sides[i];
    }
    switch (faceSide)
    {
    case OnPlane:
        (dot(plane.normal, face.plane.normal) > 0 ? coplanarFront : coplanarBack).push_back(std::move(face));
        return;
    case InFront:
        front.push_back(std::move(face));
        return;
    case Behind:
        back.push_back(std::move(face));
        return;
    default:
        break;
    }
    std::vector<Vertex> f, b;
    f.reserve(n + 1);
    b.reserve(n + 1);
    for (size_t i = 0; i < n; ++i)
    {
        // The modulo closes the polygon by pairing the last vertex with the first.
        size_t j = (i + 1) % n;
        Side si = sides[i], sj = sides[j];
        const Vertex &vi = face.vertices[i], &vj = face.vertices[j];
        // A vertex on the plane goes into both pieces.
        if (si != Behind)
            f.push_back(vi);
        if (si != InFront)
            b.push_back(vi);
        // A new vertex is made only where the edge runs from strictly in front to strictly behind,
        // or the other way. An edge that only touches the plane adds nothing.
        if ((si | sj) == Straddling)
        {
            // t solves normal · (vi + t (vj − vi)) = w. Example: plane z = 0 with vi at z = 1 and
            // vj at z = −3 gives t = (0 − 1) / (−4) = 0.25. The denominator is not 0 because the
            // two ends lie on opposite sides.
            float t = (plane.w - dot(plane.normal, vi.position)) / dot(plane.normal, vj.position - vi.position);
            Vertex v{lerp(vi.position, vj.position, t), lerp(vi.normal, vj.normal, t),
                     lerp(vi.textureCoordinate, vj.textureCoordinate, t)};
            f.push_back(v);
            b.push_back(v);
        }
    }
    // The pieces lie in the face's plane: they keep it rather than take one from three of their
    // vertices, which may lie on one line.
    if (f.size() >= 3)
        front.emplace_back(std::move(f), face.plane);
    if (b.size() >= 3)
        back.emplace_back(std::move(b), face.plane);
}

// Partition trees.

PartitionNode::PartitionNode(std::vector<Face> faces_, float epsilon)
{
    build(std::move(faces_), epsilon);
}

PartitionNode::~PartitionNode()
{
    // Detach every descendant first, so that deleting each one deletes nothing further.
    std::vector<PartitionNode *> descendants;
    for (PartitionNode *child : {front, back})
        if (child)
            descendants.push_back(child);
    front = back = nullptr;
    for (size_t i = 0; i < descendants.size(); ++i)
    {
        PartitionNode *node = descendants[i];
        for (PartitionNode *child : {node->front, node->back})
            if (child)
                descendants.push_back(child);
        node->front = node->back = nullptr;
    }
    for (PartitionNode *node : descendants)
        delete node;
}

void PartitionNode::build(std::vector<Face> input, float epsilon)
{
    if (input.empty())
        return;
    // Each work item pairs a node with the faces still to be sorted into it.
    std::deque<std::pair<PartitionNode *, std::vector<Face>>> work;
    work.emplace_back(this, std::move(input));
    while (!work.empty())
    {
        auto [node, list] = std::move(work.front());
        work.pop_front();
        // A new node takes the plane of the first face it gets, and that face lands in the node's
        // own faces. A node that already has a plane keeps it, so a later `build` adds faces to
        // the existing tree.
        if (!node->plane.isValid())
            node->plane = list.front().plane;
        std::vector<Face> inFront, behind;
        for (Face &face : list)
            splitFace(node->plane, std::move(face), node->faces, node->faces, inFront, behind, epsilon);
        if (!inFront.empty())
        {
            // Existing subtrees are reused, which is how the operations merge one tree's faces
            // into the other.
            if (!node->front)
                node->front = new PartitionNode;
            work.emplace_back(node->front, std::move(inFront));
        }
        if (!behind.empty())
        {
            if (!node->back)
                node->back = new PartitionNode;
            work.emplace_back(node->back, std::move(behind));
        }
    }
}

namespace {

/// Calls `action` on every node of the tree, breadth first.
template <class Node, class Action>
void forEachNode(Node *root, Action action)
{
    // The action runs before a node's children are read, so `invert` swapping them only changes
    // the order in which they are queued.
    std::deque<Node *> work{root};
    while (!work.empty())
    {
        Node *node = work.front();
        work.pop_front();
        action(node);
        if (node->front)
            work.push_back(node->front);
        if (node->back)
            work.push_back(node->back);
    }
}

void append(std::vector<Face> &to, std::vector<Face> &&from)
{
    // Moving the whole vector when the target is empty avoids moving each face on its own.
    if (to.empty())
        to = std::move(from);
    else
        to.insert(to.end(), std::make_move_iterator(from.begin()), std::make_move_iterator(from.end()));
}

}  // namespace

void PartitionNode::invert()
{
    forEachNode(this, [](PartitionNode *node) {
        for (Face &face : node->faces)
            face.flip();
        node->plane.flip();
        std::swap(node->front, node->back);
    });
}

std::vector<Face> PartitionNode::clipFaces(std::vector<Face> input, float epsilon) const
{
    std::vector<Face> result;
    std::deque<std::pair<const PartitionNode *, std::vector<Face>>> work;
    work.emplace_back(this, std::move(input));
    while (!work.empty())
    {
        auto [node, list] = std::move(work.front());
        work.pop_front();
        // An empty tree's root has no plane, so nothing is clipped and every face passes through.
        if (!node->plane.isValid())
        {
            append(result, std::move(list));
            continue;
        }
        std::vector<Face> inFront, behind;
        inFront.reserve(list.size());
        behind.reserve(list.size());
        for (Face &face : list)
            splitFace(node->plane, std::move(face), inFront, behind, inFront, behind, epsilon);
        // Pieces in front with no front subtree are outside the solid and kept. Pieces behind with
        // no back subtree are inside it and dropped.
        if (node->front)
        {
            if (!inFront.empty())
                work.emplace_back(node->front, std::move(inFront));
        }
        else
            append(result, std::move(inFront));
        if (node->back && !behind.empty())
            work.emplace_back(node->back, std::move(behind));
    }
    return result;
}

void PartitionNode::clipTo(const PartitionNode &other, float epsilon)
{
    forEachNode(this, [&](PartitionNode *node) { node->faces = other.clipFaces(std::move(node->faces), epsilon); });
}

std::vector<Face> PartitionNode::allFaces() const
{
    std::vector<Face> all;
    forEachNode(this, [&](const PartitionNode *node) { all.insert(all.end(), node->faces.begin(), node->faces.end()); });
    return all;
}

PartitionNode *PartitionNode::clone() const
{
    auto *root = new PartitionNode;
    std::deque<std::pair<const PartitionNode *, PartitionNode *>> work{{this, root}};
    while (!work.empty())
    {
        auto [source, copy] = work.front();
        work.pop_front();
        // The faces and plane are copied, and the children are allocated before they are queued,
        // so the copy has the source's shape.
        copy->faces = source->faces;
        copy->plane = source->plane;
        if (source->front)
        {
            copy->front = new PartitionNode;
            work.emplace_back(source->front, copy->front);
        }
        if (source->back)
        {
            copy->back = new PartitionNode;
            work.emplace_back(source->back, copy->back);
        }
    }
    return root;
}

// Models.

std::vector<Face> facesFromModel(const Model &model)
{
    std::vector<Face> faces;
    const size_t vertexCount = model.vertices.size();
    faces.reserve(model.indices.size() / 3);
    // A trailing partial triple is ignored. Example: 7 indices give 2 triangles.
    for (size_t i = 0; i + 3 <= model.indices.size(); i += 3)
    {
        int32_t a = model.indices[i], b = model.indices[i + 1], c = model.indices[i + 2];
        auto inside = [vertexCount](int32_t k) { return k >= 0 && size_t(k) < vertexCount; };
        if (!inside(a) || !inside(b) || !inside(c))
            continue;
        Face face({model.vertices[size_t(a)], model.vertices[size_t(b)], model.vertices[size_t(c)]});
        // Zero-area triangles have no valid plane and are skipped.
        if (face.plane.isValid())
            faces.push_back(std::move(face));
    }
    return faces;
}

Model modelFromFaces(const std::vector<Face> &faces)
{
    // A face of k vertices gives k − 2 triangles, each with three new vertices. Example: a
    // quadrilateral gives 6 vertices and indices 0 to 5.
    Model model;
    for (const Face &face : faces)
        for (size_t j = 2; j < face.vertices.size(); ++j)
        {
            int32_t p = int32_t(model.vertices.size());
            model.vertices.push_back(face.vertices[0]);
            model.vertices.push_back(face.vertices[j - 1]);
            model.vertices.push_back(face.vertices[j]);
            model.indices.insert(model.indices.end(), {p, p + 1, p + 2});
        }
    return model;
}

namespace {

// The tree operations work on the two trees they are given (the callers' own temporaries) and
// answer a new tree of the result's faces.

PartitionNode *uniteTrees(PartitionNode &a, PartitionNode &b, float epsilon)
{
    // First each tree loses its parts inside the other. Clipping b again while it is inverted
    // removes the faces of b that lie on a's surface, so such faces are not kept twice.
    a.clipTo(b, epsilon);
    b.clipTo(a, epsilon);
    b.invert();
    b.clipTo(a, epsilon);
    b.invert();
    a.build(b.allFaces(), epsilon);
    // The result is a fresh tree of the merged faces. Both inputs are left changed.
    return new PartitionNode(a.allFaces(), epsilon);
}

PartitionNode *intersectTrees(PartitionNode &a, PartitionNode &b, float epsilon)
{
    // Uses A ∩ B = ¬(¬A ∪ ¬B): a is inverted, the union-like clipping is done, and the result is
    // inverted back.
    a.invert();
    b.clipTo(a, epsilon);
    b.invert();
    a.clipTo(b, epsilon);
    b.clipTo(a, epsilon);
    a.build(b.allFaces(), epsilon);
    a.invert();
    return new PartitionNode(a.allFaces(), epsilon);
}

PartitionNode *subtractTrees(PartitionNode &a, PartitionNode &b, float epsilon)
{
    // Uses A − B = ¬(¬A ∪ B): only a is inverted around the union steps.
    a.invert();
    a.clipTo(b, epsilon);
    b.clipTo(a, epsilon);
    b.invert();
    b.clipTo(a, epsilon);
    b.invert();
    a.build(b.allFaces(), epsilon);
    a.invert();
    return new PartitionNode(a.allFaces(), epsilon);
}

Model combine(const Model &a, const Model &b, PartitionNode *(*operation)(PartitionNode &, PartitionNode &, float),
              float epsilon)
{
    // Both trees are local here, so the operation may change them. The result tree is freed when
    // `combine` returns.
    PartitionNode treeA(facesFromModel(a), epsilon), treeB(facesFromModel(b), epsilon);
    std::unique_ptr<PartitionNode> result(operation(treeA, treeB, epsilon));
    return modelFromFaces(result->allFaces());
}

}  // namespace

Model unite(const Model &a, const Model &b, float epsilon)
{
    return combine(a, b, uniteTrees, epsilon);
}

Model intersect(const Model &a, const Model &b, float epsilon)
{
    return combine(a, b, intersectTrees, epsilon);
}

Model subtract(const Model &a, const Model &b, float epsilon)
{
    return combine(a, b, subtractTrees, epsilon);
}

float convertQualityToEpsilon(float quality)
{
    // The comparison is false for NaN, so NaN gives 0. Example: quality 0.4 gives 10^−2 = 0.01,
    // computed in double and then narrowed to float.
    double q = quality > 0 ? quality : 0;  // NaN too
    if (q > 1)
        q = 1;
    return float(std::pow(10., -5 * q));
}

}  // namespace ZelSolidGeometry
