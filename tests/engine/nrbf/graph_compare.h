/*
 * Walks two graphs in step from their roots and reports the first difference with its path, such
 * as root.child.numbers[2]. Objects compares a pair of objects and hands their members or elements
 * to Values, which goes back to Objects for references. Pairs already met are remembered, which
 * ends the walk at shared objects and checks that both graphs share alike. Objects that cannot be
 * reached from a root are not compared.
 */
#pragma once

// Compares two graphs by shape and value, not by handle numbers: the same
// objects reached the same way, with identity kept (what one graph shares,
// the other shares too).

#include <bit>
#include <map>
#include <string>

#include "engine/nrbf/graph.h"

namespace nrbf_test {

// Keeps both graphs by reference, so they must outlive the comparer.
class GraphComparer {
  public:
    GraphComparer(const engine::nrbf::Graph& a, const engine::nrbf::Graph& b) : a(a), b(b) {}

    /// Empty when the graphs agree; otherwise where they first differ.
    std::string Difference() {
        // Two graphs without a root count as equal. Past this line both roots exist and can be
        // dereferenced.
        if (!a.Root() || !b.Root()) return a.Root() || b.Root() ? "one graph has no root" : "";
        Objects(*a.Root(), *b.Root(), "root");
        return difference;
    }

  private:
    void Differ(const std::string& where, const std::string& what) {
        // The walk goes on among siblings after a difference, so later reports must not replace
        // the first.
        if (difference.empty()) difference = where + ": " + what;
    }

    void Values(const engine::nrbf::Value& x, const engine::nrbf::Value& y, const std::string& where) {
        using namespace engine::nrbf;
        // With equal kinds established here, the std::get calls on y below cannot throw.
        if (x.index() != y.index()) return Differ(where, "different kinds of value");
        if (const auto* rx = std::get_if<ObjectRef>(&x)) return Objects(*rx, std::get<ObjectRef>(y), where);
        // Floats by bits, so NaN equals itself and -0 differs from 0.
        if (const auto* fx = std::get_if<float>(&x)) {
            if (std::bit_cast<std::uint32_t>(*fx) != std::bit_cast<std::uint32_t>(std::get<float>(y)))
                Differ(where, "floats differ");
            return;
        }
        if (const auto* dx = std::get_if<double>(&x)) {
            if (std::bit_cast<std::uint64_t>(*dx) != std::bit_cast<std::uint64_t>(std::get<double>(y)))
                Differ(where, "doubles differ");
            return;
        }
        if (x != y) Differ(where, "values differ");
    }

    void Objects(engine::nrbf::ObjectRef x, engine::nrbf::ObjectRef y, const std::string& where) {
        using namespace engine::nrbf;
        // The pair is recorded before its contents are walked, so an object that leads back to
        // itself ends here instead of recursing forever.
        auto [seen, fresh] = pairs.try_emplace(x.index, y.index);
        auto [seenBack, freshBack] = pairsBack.try_emplace(y.index, x.index);
        if (!fresh || !freshBack) {
            // Both directions are needed. If a holds objects 1 and 1 where b holds 4 and 5, the
            // second visit finds 1 paired with 4, not 5. If a holds 1 and 2 where b holds 4 and 4,
            // pairs sees nothing wrong, and only pairsBack shows that 4 already belongs to 1.
            if (seen->second != y.index || seenBack->second != x.index) {
                Differ(where, "shared in one graph, not in the other");
            }
            return;
        }
        const Object& ox = a.Get(x);
        const Object& oy = b.Get(y);
        if (ox.index() != oy.index()) return Differ(where, "different kinds of object");
        if (const auto* sx = std::get_if<StringObject>(&ox)) {
            if (sx->text != std::get<StringObject>(oy).text) Differ(where, "strings differ");
        } else if (const auto* cx = std::get_if<ClassObject>(&ox)) {
            const auto& cy = std::get<ClassObject>(oy);
            if (cx->name != cy.name || cx->library != cy.library) return Differ(where, "classes differ");
            if (cx->isValueType != cy.isValueType) return Differ(where, "value type in one only");
            if (cx->members.size() != cy.members.size()) return Differ(where, "member counts differ");
            // Members are matched by position, so the same members in another order count as a
            // difference.
            for (std::size_t i = 0; i < cx->members.size(); ++i) {
                const Member& mx = cx->members[i];
                const Member& my = cy.members[i];
                std::string here = where + "." + mx.name;
                if (mx.name != my.name || !(mx.type == my.type))
                    return Differ(here, "member names or types differ");
                Values(mx.value, my.value, here);
            }
        } else {
            // Whatever is neither string nor class is taken to be an array; a further kind of
            // object would make this std::get throw and needs its own branch.
            const auto& ax = std::get<ArrayObject>(ox);
            const auto& ay = std::get<ArrayObject>(oy);
            if (!(ax.elementType == ay.elementType)) return Differ(where, "element types differ");
            if (ax.elements.size() != ay.elements.size()) return Differ(where, "lengths differ");
            for (std::size_t i = 0; i < ax.elements.size(); ++i) {
                Values(ax.elements[i], ay.elements[i], where + "[" + std::to_string(i) + "]");
            }
        }
    }

    const engine::nrbf::Graph& a;
    const engine::nrbf::Graph& b;
    // Handles of a to handles of b; pairsBack holds the reverse, and together they keep the
    // matching one to one.
    std::map<std::uint32_t, std::uint32_t> pairs;
    std::map<std::uint32_t, std::uint32_t> pairsBack;
    std::string difference;
};

/// Empty when `a` and `b` hold the same graph.
inline std::string GraphDifference(const engine::nrbf::Graph& a, const engine::nrbf::Graph& b) {
    return GraphComparer(a, b).Difference();
}

}  // namespace nrbf_test
