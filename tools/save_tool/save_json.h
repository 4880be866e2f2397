#pragma once

// The save record as JSON, for people: field names as keys in file order,
// enumeration values by name (a number only when it names no value), absent
// strings and lists as null.

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "game/core/app_data.h"

namespace tools {

using Json = nlohmann::ordered_json;

/// The record as JSON.
Json AppDataToJson(const game::AppData& data);

/// The record `json` describes. Keys left out keep a new record's defaults.
/// Unknown keys and values of the wrong type are errors; all of them are
/// collected into `errors` as "/json/pointer: message", and the result is
/// only meaningful when `errors` stays empty.
game::AppData AppDataFromJson(const Json& json, std::vector<std::string>& errors);

}  // namespace tools
