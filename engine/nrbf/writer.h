#pragma once

#include <cstdint>
#include <vector>

#include "engine/nrbf/graph.h"
#include "engine/nrbf/result.h"

namespace engine::nrbf {

/// Writes the objects reachable from the graph's root as a binary-formatter
/// stream, laid out the way the runtime's own formatter lays it out: root id
/// 1, objects in the order they are first referenced, value types inline, a
/// class's member layout written once and referred to by later instances,
/// repeated strings by reference. Fails on a graph the reader would refuse:
/// no root, a value that does not match its declared type, invalid UTF-8, a
/// reference cycle.
Result<std::vector<std::uint8_t>> Write(const Graph& graph);

}  // namespace engine::nrbf
