#include "engine/physics/box_layers.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <map>

namespace engine::physics_detail {

namespace {

// Sizes and places that agree to a ten-thousandth of a unit are the same.
int64_t Quantise(float v) { return std::llround(static_cast<double>(v) * 1e4); }

// Two centres `step` apart, of boxes `half` wide: side by side, overlapping or across a bridged gap.
bool Adjoin(float step, float half) { return step > 1e-4f && step - 2 * half <= BRIDGED_GAP * 2 * half; }

struct OpenLayer {
    std::vector<int64_t> columns;  // quantised column centres: what a row must match to join
    BoxLayer layer;
    bool extended = false;
};

}  // namespace

std::vector<BoxLayer> FindBoxLayers(const std::vector<AxisBox>& boxes) {
    // Boxes of one size at one height, and within them rows of one z.
    std::map<std::array<int64_t, 4>, std::map<int64_t, std::vector<size_t>>> groups;
    for (size_t i = 0; i < boxes.size(); ++i) {
        const AxisBox& b = boxes[i];
        groups[{Quantise(b.half.x), Quantise(b.half.y), Quantise(b.half.z), Quantise(b.center.y)}][Quantise(b.center.z)]
            .push_back(i);
    }
    std::vector<BoxLayer> out;
    for (auto& [key, rows] : groups) {
        const Vector3 half = boxes[rows.begin()->second.front()].half;
        std::vector<OpenLayer> open;
        auto close = [&](OpenLayer& o) {
            if (o.layer.members.size() >= 2) out.push_back(std::move(o.layer));
        };
        float previousZ = 0;
        bool first = true;
        for (auto& [zKey, row] : rows) {
            const float z = boxes[row.front()].center.z;
            const bool follows = !first && Adjoin(z - previousZ, half.z);
            first = false;
            previousZ = z;
            std::sort(row.begin(), row.end(), [&](size_t a, size_t b) { return boxes[a].center.x < boxes[b].center.x; });
            // Runs: boxes of the row side by side.
            std::vector<std::vector<size_t>> runs;
            for (size_t i : row) {
                if (runs.empty() || !Adjoin(boxes[i].center.x - boxes[runs.back().back()].center.x, half.x))
                    runs.emplace_back();
                runs.back().push_back(i);
            }
            for (OpenLayer& o : open) o.extended = false;
            std::vector<OpenLayer> next;
            for (auto& run : runs) {
                std::vector<int64_t> columns;
                for (size_t i : run) columns.push_back(Quantise(boxes[i].center.x));
                auto above = follows ? std::find_if(open.begin(), open.end(),
                                                    [&](const OpenLayer& o) { return !o.extended && o.columns == columns; })
                                     : open.end();
                if (above == open.end()) {
                    OpenLayer fresh;
                    fresh.columns = columns;
                    fresh.layer.memberHalf = half;
                    for (size_t i : run) fresh.layer.columnX.push_back(boxes[i].center.x);
                    open.push_back(std::move(fresh));
                    above = open.end() - 1;
                }
                above->extended = true;
                above->layer.rowZ.push_back(z);
                above->layer.members.insert(above->layer.members.end(), run.begin(), run.end());
            }
            for (OpenLayer& o : open) {
                if (o.extended) next.push_back(std::move(o));
                else close(o);
            }
            open = std::move(next);
        }
        for (OpenLayer& o : open) close(o);
    }
    for (BoxLayer& l : out) {
        const float x0 = l.columnX.front() - l.memberHalf.x, x1 = l.columnX.back() + l.memberHalf.x;
        const float z0 = l.rowZ.front() - l.memberHalf.z, z1 = l.rowZ.back() + l.memberHalf.z;
        const float y = boxes[l.members.front()].center.y;
        l.bounds = {{(x0 + x1) * 0.5f, y, (z0 + z1) * 0.5f}, {(x1 - x0) * 0.5f, l.memberHalf.y, (z1 - z0) * 0.5f}};
    }
    return out;
}

float SphereBoxGap(Vector3 center, float radius, const AxisBox& box) {
    const Vector3 d = center - box.center;
    const Vector3 outside{std::max(std::fabs(d.x) - box.half.x, 0.0f), std::max(std::fabs(d.y) - box.half.y, 0.0f),
                          std::max(std::fabs(d.z) - box.half.z, 0.0f)};
    if (outside.SqrMagnitude() > 0) return outside.Magnitude() - radius;
    // The centre is inside: as deep as the nearest face is near.
    const float depth = std::min({box.half.x - std::fabs(d.x), box.half.y - std::fabs(d.y), box.half.z - std::fabs(d.z)});
    return -depth - radius;
}

TurnedBox::TurnedBox(Vector3 c, Quaternion rotation, Vector3 h)
    : TurnedBox(c, {rotation * Vector3::Right(), rotation * Vector3::Up(), rotation * Vector3::Forward()}, h) {}

TurnedBox::TurnedBox(Vector3 c, const Vector3 (&a)[3], Vector3 h) : center(c), axes{a[0], a[1], a[2]}, half(h) {
    const float hs[3] = {h.x, h.y, h.z};
    for (int i = 0; i < 3; ++i) {
        const Vector3 a = axes[i] * hs[i];
        extent += Vector3{std::fabs(a.x), std::fabs(a.y), std::fabs(a.z)};
    }
    upright = std::fabs(axes[1].y) > 1 - 1e-6f;
}

float TurnedBoxGap(const TurnedBox& a, const AxisBox& box, float enough) {
    const Vector3 t = box.center - a.center;
    const Vector3 hb = box.half;
    // The world's axes, which are the axis box's own.
    float widest = std::max({std::fabs(t.x) - a.extent.x - hb.x, std::fabs(t.y) - a.extent.y - hb.y,
                             std::fabs(t.z) - a.extent.z - hb.z});
    if (widest > enough) return widest;
    const float ha[3] = {a.half.x, a.half.y, a.half.z};
    auto along = [&](Vector3 axis) {
        const float reach = ha[0] * std::fabs(Vector3::Dot(a.axes[0], axis)) + ha[1] * std::fabs(Vector3::Dot(a.axes[1], axis)) +
                            ha[2] * std::fabs(Vector3::Dot(a.axes[2], axis)) + hb.x * std::fabs(axis.x) +
                            hb.y * std::fabs(axis.y) + hb.z * std::fabs(axis.z);
        widest = std::max(widest, std::fabs(Vector3::Dot(t, axis)) - reach);
    };
    // The turned box's own axes; an upright box's y is the world's, and its edges' crossings
    // with the world's axes lie along axes already tried.
    along(a.axes[0]);
    along(a.axes[2]);
    if (a.upright) return widest;
    along(a.axes[1]);
    if (widest > enough) return widest;
    const Vector3 e[3] = {Vector3::Right(), Vector3::Up(), Vector3::Forward()};
    for (const Vector3& x : a.axes)
        for (const Vector3& y : e) {
            const Vector3 c = Vector3::Cross(x, y);
            const float length = c.Magnitude();
            if (length > 1e-4f) along(c / length);  // parallel edges add nothing the faces did not
        }
    return widest;
}

}  // namespace engine::physics_detail
