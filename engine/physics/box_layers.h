#pragma once
// Layers of fixed boxes, such as the ground's pixels, gathered into the few
// larger boxes they make up, and the gaps that tell which small box of a layer
// a body touches. Plain geometry; the physics world puts it to the solver.

#include <cmath>
#include <cstddef>
#include <vector>

#include "engine/core/math.h"

namespace engine::physics_detail {

/// A box whose faces face the world axes.
struct AxisBox {
    Vector3 center;
    Vector3 half;  // half its size along x, y and z
};

/// Boxes that collide as one: a grid of columns (along x) and rows (along z) of boxes of one size.
struct BoxLayer {
    AxisBox bounds;  // the whole grid, the gaps between its boxes included
    Vector3 memberHalf;
    std::vector<float> columnX;  // the centres of the columns and rows, ascending
    std::vector<float> rowZ;
    /// Indices into the boxes given, `members[row * columnX.size() + column]`.
    std::vector<size_t> members;
};

/// Of its own size, a gap narrower than this between two boxes is bridged: no body of
/// the game is small enough to find it.
inline constexpr float BRIDGED_GAP = 0.2f;

/// The layers of two or more boxes that `boxes` make up. Boxes of one size whose centres
/// are level, in rows along x that follow each other along z, form a layer where they
/// touch, overlap or leave a bridged gap; rows join when their columns line up. The
/// order is fixed by the boxes' places alone.
std::vector<BoxLayer> FindBoxLayers(const std::vector<AxisBox>& boxes);

/// How far a sphere is from a box: negative when they overlap.
float SphereBoxGap(Vector3 center, float radius, const AxisBox& box);

/// A box turned any way, with what is needed to measure it against many axis boxes of one size.
struct TurnedBox {
    Vector3 center;
    Vector3 axes[3];  // its own x, y and z in the world
    Vector3 half;
    Vector3 extent;  // how far it reaches from its centre along the world's axes
    bool upright = false;  // turned about the world's y only (a walking bot)

    TurnedBox(Vector3 center, const Vector3 (&axes)[3], Vector3 half);
    TurnedBox(Vector3 center, Quaternion rotation, Vector3 half);
};

/// How far a turned box is from an axis box of half size `half`, along the axis that
/// separates them most (faces and edges of both): negative when they overlap. Exact
/// between faces; towards an edge or a corner it may be a little short of the true
/// distance. Stops early with some gap above `enough` once it finds one.
float TurnedBoxGap(const TurnedBox& a, const AxisBox& box, float enough = INFINITY);

}  // namespace engine::physics_detail
