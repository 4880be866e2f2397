#pragma once

// The save file's quick reader, for LoadBytes and its tests only. A file
// laid out the way the runtime's formatter and SaveBytes lay out the record
// (its classes with their members in our order, objects in the order they
// are first referred to, the record's lists, arrays and shared strings where
// the formatter puts them) is read in one pass straight into the record. Any
// other file, sound or not, is left to the general reader.

#include <cstdint>
#include <span>

#include "game/core/app_data.h"

namespace game::detail {

/// Reads `bytes` into `record` and gives true when they hold a sound save of
/// the usual layout; the record then equals what the general reader gives.
/// False for anything else, damaged files included: `record` may then hold
/// part of the file and the general reader must read it instead, which also
/// says what is wrong. Bounded as the general reader is.
bool ReadUsualLayout(std::span<const std::uint8_t> bytes, AppData& record);

}  // namespace game::detail
