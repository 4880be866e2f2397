/*
 * Converts between calendar fields, seconds since 1970 and round-trip text, and builds a system
 * clock and a settable one on those conversions. DaysFromCivil and CivilFromDays are inverses that
 * carry the date arithmetic. EpochFromFields takes the fields as they stand and leaves the UTC
 * offset to its caller, whereas DateTimeFromEpoch takes UTC seconds and adds the offset itself;
 * mixing these up shifts times by the offset.
 */
#include "engine/core/app_info.h"

#include <cstdio>
#include <ctime>

namespace engine {

const char* PlatformKindName(PlatformKind kind) {
    switch (kind) {
        case PlatformKind::Desktop: return "Desktop";
        case PlatformKind::Web: return "Web";
        case PlatformKind::Phone: return "Phone";
    }
    return "Desktop";
}

namespace {
// Days from civil date, after H. Hinnant's public-domain algorithms.
int64_t DaysFromCivil(int64_t y, unsigned m, unsigned d) {
    // Years are counted from March, so January and February belong to the year before and a leap
    // day falls at the end.
    y -= m <= 2;
    // Rounds down for negative years: -1 gives era -1, where plain division would give 0.
    const int64_t era = (y >= 0 ? y : y - 399) / 400;
    const unsigned yoe = static_cast<unsigned>(y - era * 400);
    const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    // An era is 400 years, or 146097 days; 719468 days lie between 0000-03-01 and 1970-01-01,
    // which makes the latter day 0.
    return era * 146097 + static_cast<int64_t>(doe) - 719468;
}
void CivilFromDays(int64_t z, int& y, int& m, int& d) {
    z += 719468;
    const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const unsigned doe = static_cast<unsigned>(z - era * 146097);
    // Takes out the leap days so that dividing by 365 gives the year: 1970-01-01 has doe 135080,
    // hence yoe 369, and the January step below turns 1969 into 1970.
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const int64_t yy = static_cast<int64_t>(yoe) + era * 400;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const unsigned mp = (5 * doy + 2) / 153;
    d = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
    m = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
    y = static_cast<int>(yy + (m <= 2));
}
}  // namespace

int64_t DateTime::DayNumber() const { return DaysFromCivil(year, static_cast<unsigned>(month), static_cast<unsigned>(day)); }

int64_t EpochFromFields(const DateTime& t) {
    return t.DayNumber() * 86400 + t.hour * 3600 + t.minute * 60 + t.second;
}

DateTime DateTimeFromEpoch(int64_t seconds, int microsecond, int utcOffsetMinutes, bool isUtc) {
    int64_t local = seconds + static_cast<int64_t>(utcOffsetMinutes) * 60;
    // Rounds down so that rem stays in 0..86399: one second before 1970 gives day -1 and rem
    // 86399, which is 23:59:59.
    int64_t days = local >= 0 ? local / 86400 : -((-local + 86399) / 86400);
    int64_t rem = local - days * 86400;
    DateTime t;
    CivilFromDays(days, t.year, t.month, t.day);
    t.hour = static_cast<int>(rem / 3600);
    t.minute = static_cast<int>(rem / 60 % 60);
    t.second = static_cast<int>(rem % 60);
    t.microsecond = microsecond;
    // days % 7 can be as low as -6; adding 11 lifts it above zero and also makes day 0 a 4,
    // counting from Sunday as 0.
    t.dayOfWeek = static_cast<int>(((days % 7) + 11) % 7);  // 1970-01-01 was a Thursday
    t.utcOffsetMinutes = utcOffsetMinutes;
    t.isUtc = isUtc;
    return t;
}

std::string DateTime::ToRoundTrip() const {
    char buf[64];
    // A tick is 100 ns, so 123456 microseconds print as 1234560.
    int ticks = microsecond * 10;
    int n = std::snprintf(buf, sizeof buf, "%04d-%02d-%02dT%02d:%02d:%02d.%07d", year, month, day, hour, minute,
                          second, ticks);
    std::string s(buf, static_cast<size_t>(n));
    if (isUtc) {
        s += 'Z';
    } else {
        int off = utcOffsetMinutes;
        char sign = off < 0 ? '-' : '+';
        // The sign is written apart, since dividing -90 would put a minus into both parts; it
        // prints as -01:30.
        if (off < 0) off = -off;
        std::snprintf(buf, sizeof buf, "%c%02d:%02d", sign, off / 60, off % 60);
        s += buf;
    }
    return s;
}

namespace {
bool IsLeapYear(int year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }
int DaysInMonth(int year, int month) {
    constexpr int DAYS[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    // The table is indexed by month - 1, so month must already be known to be 1 to 12;
    // ParseRoundTrip tests that earlier in the same condition.
    return month == 2 && IsLeapYear(year) ? 29 : DAYS[month - 1];
}
// `count` decimal digits at `at`, and nothing else there (no sign, no space).
bool Digits(const std::string& text, size_t at, size_t count, int& out) {
    if (at + count > text.size()) return false;
    out = 0;
    for (size_t i = at; i < at + count; ++i) {
        if (text[i] < '0' || text[i] > '9') return false;
        out = out * 10 + (text[i] - '0');
    }
    return true;
}
// The offsets clocks use: UTC-12:00 to UTC+14:00, the same bound on both sides.
constexpr int MAX_OFFSET_MINUTES = 14 * 60;
}  // namespace

bool DateTime::ParseRoundTrip(const std::string& text, DateTime& out) {
    DateTime t;
    // yyyy-MM-ddTHH:mm:ss, every field its own digits: a date the calendar has, a time the day has.
    if (!Digits(text, 0, 4, t.year) || !Digits(text, 5, 2, t.month) || !Digits(text, 8, 2, t.day) ||
        !Digits(text, 11, 2, t.hour) || !Digits(text, 14, 2, t.minute) || !Digits(text, 17, 2, t.second))
        return false;
    // The digit checks above proved at least 19 characters, so these indexes exist.
    if (text[4] != '-' || text[7] != '-' || text[10] != 'T' || text[13] != ':' || text[16] != ':') return false;
    if (t.year < 1 || t.month < 1 || t.month > 12 || t.day < 1 || t.day > DaysInMonth(t.year, t.month) ||
        t.hour > 23 || t.minute > 59 || t.second > 59)
        return false;
    size_t i = 19;
    if (i < text.size() && text[i] == '.') {
        ++i;
        int digits = 0;
        long frac = 0;
        while (i < text.size() && text[i] >= '0' && text[i] <= '9') {
            // Digits past the seventh are accepted but dropped.
            if (digits < 7) frac = frac * 10 + (text[i] - '0');
            ++digits;
            ++i;
        }
        if (digits == 0) return false;
        // Pads to seven digits: ".5" becomes 5000000 ticks, then 500000 microseconds.
        for (int d = digits; d < 7; ++d) frac *= 10;
        t.microsecond = static_cast<int>(frac / 10);
    }
    t.isUtc = false;
    t.utcOffsetMinutes = 0;
    // Text that ends without a zone is accepted, with offset 0 and isUtc false.
    if (i < text.size()) {
        if (text[i] == 'Z' && i + 1 == text.size()) {
            t.isUtc = true;
        } else if ((text[i] == '+' || text[i] == '-') && i + 6 == text.size() && text[i + 3] == ':') {
            int hh = 0, mm = 0;
            if (!Digits(text, i + 1, 2, hh) || !Digits(text, i + 4, 2, mm) || mm > 59) return false;
            t.utcOffsetMinutes = (text[i] == '-' ? -1 : 1) * (hh * 60 + mm);
            if (hh * 60 + mm > MAX_OFFSET_MINUTES) return false;
        } else {
            return false;
        }
    }
    // The same moment in UTC must have a date too: 9999-12-31T23:30-01:00 is in year 10000 there.
    DateTime first, last;
    first.year = 1;
    last.year = 9999;
    last.month = 12;
    last.day = 31;
    last.hour = 23;
    last.minute = 59;
    last.second = 59;
    const int64_t utc = EpochFromFields(t) - static_cast<int64_t>(t.utcOffsetMinutes) * 60;
    if (utc < EpochFromFields(first) || utc > EpochFromFields(last)) return false;
    // Offset 0 keeps the fields unshifted, so the weekday is that of the written date, not of its
    // UTC moment.
    DateTime w = DateTimeFromEpoch(EpochFromFields(t), t.microsecond, 0, t.isUtc);
    t.dayOfWeek = w.dayOfWeek;
    // Assigned last, so a failed parse leaves out untouched.
    out = t;
    return true;
}

namespace {
int LocalOffsetMinutes(std::time_t now) {
    std::tm local{};
    localtime_r(&now, &local);
    // tm_gmtoff is in seconds east of UTC and includes any daylight saving in force at that
    // moment.
    return static_cast<int>(local.tm_gmtoff / 60);
}
}  // namespace

DateTime SystemWallClock::UtcNow() const {
    auto now = std::chrono::system_clock::now();
    auto us = std::chrono::duration_cast<std::chrono::microseconds>(now.time_since_epoch()).count();
    // Rounds down, so the microseconds left over are never negative: -1 gives second -1 and
    // 999999.
    int64_t secs = us >= 0 ? us / 1000000 : -((-us + 999999) / 1000000);
    return DateTimeFromEpoch(secs, static_cast<int>(us - secs * 1000000), 0, true);
}

DateTime SystemWallClock::LocalNow() const {
    auto now = std::chrono::system_clock::now();
    auto us = std::chrono::duration_cast<std::chrono::microseconds>(now.time_since_epoch()).count();
    int64_t secs = us / 1000000;
    return DateTimeFromEpoch(secs, static_cast<int>(us - secs * 1000000), LocalOffsetMinutes(static_cast<std::time_t>(secs)),
                             false);
}

FixedWallClock::FixedWallClock(DateTime local, int utcOffsetMinutes) { Set(local, utcOffsetMinutes); }

void FixedWallClock::Set(DateTime local, int utcOffsetMinutes) {
    // Microseconds and the offset inside local are ignored; the separate argument sets the offset.
    localSeconds = EpochFromFields(local);
    offset = utcOffsetMinutes;
}

void FixedWallClock::AdvanceSeconds(int64_t seconds) { localSeconds += seconds; }

DateTime FixedWallClock::UtcNow() const {
    return DateTimeFromEpoch(localSeconds - static_cast<int64_t>(offset) * 60, 0, 0, true);
}

DateTime FixedWallClock::LocalNow() const {
    // DateTimeFromEpoch adds the offset back: 10:00 at 120 minutes goes in as 08:00 and comes out
    // as 10:00.
    return DateTimeFromEpoch(localSeconds - static_cast<int64_t>(offset) * 60, 0, offset, false);
}

}  // namespace engine
