#pragma once
// Derives or repairs a mesh's vertex attributes on the CPU: normals from triangles, spherical and
// box-projected texture coordinates, a seam for the spherical mapping, and the removal of
// vertices that no element uses. Each operation reads the mesh's CPU arrays (reading them back
// from the GL buffers when needed) and hands the new arrays back with `ZelMesh_setCPUBuffers`,
// which uploads the mesh again. A NULL or empty mesh is left as it is.
#include "type/ZelMesh.h"

/// Each vertex's normal becomes the mean of the unit normals of the triangles that use it (not
/// normalised again). Individual triangles only (anything else is logged and left). Triangles of
/// zero area have no normal and count for nothing; a vertex no triangle uses keeps its normal, or
/// gets (0, 0, 0) when the mesh had none.
void ZelMeshUtility_calculateNormals(ZelMesh mesh);

/// The component-wise minimum and maximum of the positions (NaN components ignored); false for a
/// mesh without vertices.
bool ZelMeshUtility_bounds(ZelMesh mesh, ZelPoint3d *minimum, ZelPoint3d *maximum);

/// Texture coordinates from each vertex's direction seen from the middle of the bounds (u around
/// the y axis, v from the bottom pole to the top), stretched to fill 0 to 1. For individual
/// triangles the seam is inserted first, so no triangle wraps round the texture, and the vertices
/// the seam left unused are removed afterwards.
void ZelMeshUtility_calculateSphericalUVs(ZelMesh mesh);

/// For individual triangles with elements: gives the triangles whose edges cross the spherical
/// mapping's seam (the half-plane x < 0, z = 0 through the middle of the bounds) their own copies
/// of the vertices on the z < 0 side. Edges at a pole are left. Colours are dropped.
void ZelMeshUtility_insertSeam(ZelMesh mesh);

/// Drops the vertices below the highest used one that no element uses, and element entries that
/// point past the vertices; renumbers the elements. Colours are dropped.
void ZelMeshUtility_removeUnusedVertices(ZelMesh mesh);

/// The axis plane a normal faces most: 0 +x, 1 +y, 2 +z, 3 −x, 4 −y, 5 −z (ties go to z, then y).
int ZelMeshUtility_calculateBestPlane(ZelPoint3d normal);

/// Box-projected texture coordinates: each vertex is mapped through the bounds onto the plane its
/// normal faces most (x faces by (z, y), y faces by (x, z), z faces by (x, y)). Needs normals.
void ZelMeshUtility_calculateCubicUVs(ZelMesh mesh);
/// The same, one plane per triangle (from its vertices' mean normal); a vertex shared by several
/// triangles keeps the last one's. Needs normals and elements.
void ZelMeshUtility_calculateCubicUVsPerTriangle(ZelMesh mesh);
