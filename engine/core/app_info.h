#pragma once
// Facts about the running app: platform kind, version, and the wall clock,
// which tests replace to reach a given date.

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>

namespace engine {

enum class PlatformKind { Desktop, Web, Phone };

/// "Desktop", "Web" or "Phone".
const char* PlatformKindName(PlatformKind kind);

/// A calendar date and time of day, as a person's clock shows it.
struct DateTime {
    int year = 1970, month = 1, day = 1;
    int hour = 0, minute = 0, second = 0;
    int microsecond = 0;
    /// 0 = Sunday ... 6 = Saturday.
    int dayOfWeek = 4;
    /// Minutes east of UTC; 0 for UTC times.
    int utcOffsetMinutes = 0;
    bool isUtc = true;

    /// Round-trip text as .NET's "o" pattern writes it, e.g. 2026-12-23T09:07:57.1234560Z.
    std::string ToRoundTrip() const;
    /// Parses the round-trip pattern (with Z, an offset, or neither); false when malformed, when the
    /// date or time does not exist (2025-02-29, 24:00), or when the moment lies outside years 1 to 9999
    /// in UTC or local time.
    static bool ParseRoundTrip(const std::string& text, DateTime& out);
    /// Whole days since 1970-01-01 of the calendar date (ignoring the time of day).
    int64_t DayNumber() const;
};

/// The wall clock. Replaceable so tests can reach a given date.
class WallClock {
public:
    virtual ~WallClock() = default;
    virtual DateTime UtcNow() const = 0;
    virtual DateTime LocalNow() const = 0;
};

/// The system's clock and time zone.
class SystemWallClock : public WallClock {
public:
    DateTime UtcNow() const override;
    DateTime LocalNow() const override;
};

/// A clock that says what a test tells it.
class FixedWallClock : public WallClock {
public:
    explicit FixedWallClock(DateTime local, int utcOffsetMinutes = 0);
    void Set(DateTime local, int utcOffsetMinutes = 0);
    void AdvanceSeconds(int64_t seconds);
    DateTime UtcNow() const override;
    DateTime LocalNow() const override;

private:
    int64_t localSeconds = 0;
    int offset = 0;
};

/// Builds a DateTime from seconds since the epoch shifted by an offset.
DateTime DateTimeFromEpoch(int64_t seconds, int microsecond, int utcOffsetMinutes, bool isUtc);
/// Seconds since the epoch of the calendar fields (as if UTC).
int64_t EpochFromFields(const DateTime& t);

struct AppInfo {
    PlatformKind platform = PlatformKind::Desktop;
    std::string version;
};

}  // namespace engine
