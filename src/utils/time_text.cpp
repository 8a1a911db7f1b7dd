/*
 * Writes a system_clock moment as a UTC or a local stamp. The UTC fields are computed here, the
 * local ones come from the C library; both land in a std::tm and share one formatter, which undoes
 * its offsets (years from 1900, months from 0).
 */
#include "utils/time_text.h"

#include <cstdio>
#include <ctime>

namespace {

// Whole seconds since the epoch, rounded down also before 1970.
std::time_t seconds_of(std::chrono::system_clock::time_point moment) {
    return std::time_t(std::chrono::floor<std::chrono::seconds>(moment.time_since_epoch()).count());
}

// `format` must take six ints, in the order year to second.
std::string text_of(const std::tm& t, const char* format) {
    char out[64];
    std::snprintf(out, sizeof out, format, t.tm_year + 1900, t.tm_mon + 1, t.tm_mday, t.tm_hour, t.tm_min,
                  t.tm_sec);
    return out;
}

} // namespace

std::string utc_time_text(std::chrono::system_clock::time_point moment) {
    // By arithmetic on days, not gmtime: the Windows C library refuses moments before 1970.
    using namespace std::chrono;
    const seconds since_epoch = floor<seconds>(moment.time_since_epoch());
    // Rounding down keeps the second of the day in 0..86399: one second before the epoch is day
    // -1, second 86399.
    const long long day = floor<duration<long long, std::ratio<86400>>>(since_epoch).count();
    const long long second_of_day = since_epoch.count() - day * 86400;
    // Days to the proleptic Gregorian date, in eras of 400 years starting on 1 March.
    const long long shifted = day + 719468;
    // Division truncates towards zero, so a negative count is lowered first to round down.
    const long long era = (shifted >= 0 ? shifted : shifted - 146096) / 146097;
    const long long day_of_era = shifted - era * 146097;
    const long long year_of_era = (day_of_era - day_of_era / 1460 + day_of_era / 36524 - day_of_era / 146096) / 365;
    const long long day_of_year = day_of_era - (365 * year_of_era + year_of_era / 4 - year_of_era / 100);
    // Day 0 gets here as era 4, year 369, day 306 counted from 1 March; that makes month 10 from
    // March, so 1 January 1970.
    const long long month_from_march = (5 * day_of_year + 2) / 153;
    std::tm t{};
    t.tm_mday = int(day_of_year - (153 * month_from_march + 2) / 5 + 1);
    t.tm_mon = int(month_from_march < 10 ? month_from_march + 2 : month_from_march - 10);
    // January and February close a year that began in March, so they belong to the next calendar
    // year.
    t.tm_year = int(year_of_era + era * 400 + (t.tm_mon <= 1 ? 1 : 0) - 1900);
    t.tm_hour = int(second_of_day / 3600);
    t.tm_min = int(second_of_day / 60 % 60);
    t.tm_sec = int(second_of_day % 60);
    return text_of(t, "%04d-%02d-%02dT%02d:%02d:%02dZ");
}

std::string local_stamp_text(std::chrono::system_clock::time_point moment) {
    const std::time_t seconds = seconds_of(moment);
    std::tm t{};
#ifdef _WIN32
    localtime_s(&t, &seconds);
#else
    localtime_r(&seconds, &t);
#endif
    return text_of(t, "%04d%02d%02d_%02d%02d%02d");
}
