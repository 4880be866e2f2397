#pragma once

#include <string>
#include <string_view>

namespace engine::nrbf {

/// Whether `text` is well-formed UTF-8: no overlong forms, no surrogates,
/// nothing above U+10FFFF. Streams hold only such text.
bool IsValidUtf8(std::string_view text);

/// `text` with every byte that does not start a well-formed sequence replaced
/// by U+FFFD, as the runtime's encoder does with what it cannot encode.
std::string RepairUtf8(std::string_view text);

}  // namespace engine::nrbf
