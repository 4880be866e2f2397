#pragma once

// Enumerations the save record stores. Their names travel as text (logs, the
// save tool), so the spelling is part of the format: "Haloween" stays so.

#include <cstdint>
#include <optional>
#include <string_view>

namespace game {

/// Kind of the current run, worked out from the last version opened.
enum class SessionType : std::int32_t {
    First = 0,
    Upgrade = 1,
    Standard = 2,
};

/// Dated and time-of-day title dialogs; the numbers are the saved values.
enum class SpecialDialogType : std::int32_t {
    ChristmasEve = 10,
    Christmas = 20,
    NewYear = 30,
    Haloween = 40,
    BonfireNight = 50,
    EarlyMorning = 60,
    LateNight = 70,
};

/// The value's name; empty for a number that names no value (a save may hold one).
constexpr std::string_view SessionTypeName(SessionType value) {
    switch (value) {
        case SessionType::First:
            return "First";
        case SessionType::Upgrade:
            return "Upgrade";
        case SessionType::Standard:
            return "Standard";
    }
    return {};
}

/// The value called `name`, compared exactly; nothing for any other text.
constexpr std::optional<SessionType> SessionTypeFromName(std::string_view name) {
    for (SessionType value : {SessionType::First, SessionType::Upgrade, SessionType::Standard}) {
        if (SessionTypeName(value) == name) return value;
    }
    return std::nullopt;
}

/// The value's name; empty for a number that names no value (a save may hold one).
constexpr std::string_view SpecialDialogTypeName(SpecialDialogType value) {
    switch (value) {
        case SpecialDialogType::ChristmasEve:
            return "ChristmasEve";
        case SpecialDialogType::Christmas:
            return "Christmas";
        case SpecialDialogType::NewYear:
            return "NewYear";
        case SpecialDialogType::Haloween:
            return "Haloween";
        case SpecialDialogType::BonfireNight:
            return "BonfireNight";
        case SpecialDialogType::EarlyMorning:
            return "EarlyMorning";
        case SpecialDialogType::LateNight:
            return "LateNight";
    }
    return {};
}

/// The value called `name`, compared exactly; nothing for any other text.
constexpr std::optional<SpecialDialogType> SpecialDialogTypeFromName(std::string_view name) {
    for (SpecialDialogType value :
         {SpecialDialogType::ChristmasEve, SpecialDialogType::Christmas, SpecialDialogType::NewYear,
          SpecialDialogType::Haloween, SpecialDialogType::BonfireNight, SpecialDialogType::EarlyMorning,
          SpecialDialogType::LateNight}) {
        if (SpecialDialogTypeName(value) == name) return value;
    }
    return std::nullopt;
}

}  // namespace game
