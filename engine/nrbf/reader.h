#pragma once

#include <cstdint>
#include <span>

#include "engine/nrbf/graph.h"
#include "engine/nrbf/result.h"

namespace engine::nrbf {

/// Reads a whole binary-formatter stream into a graph. Strict: the stream must
/// start with its header, hold only the record kinds the runtime writes for
/// plain serializable classes, resolve every reference, contain no reference
/// cycle, and end with its end record and nothing after it. Library names are
/// kept but never checked, so files from any build read alike. What the
/// stream makes us allocate is bounded by a fixed multiple of its size. Never
/// throws; an error says at which byte reading stopped.
Result<Graph> Read(std::span<const std::uint8_t> bytes);

}  // namespace engine::nrbf
