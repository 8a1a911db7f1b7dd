#include "utils/time_text.h"

#include <cstdio>
#include <ctime>

namespace {

// Whole seconds since the epoch, rounded down also before 1970.
std::time_t seconds_of(std::chrono::system_clock::time_point moment) {
    return std::time_t(std::chrono::floor<std::chrono::seconds>(moment.time_since_epoch()).count());
}

std::string text_of(const std::tm& t, const char* format) {
    char out[64];
    std::snprintf(out, sizeof out, format, t.tm_year + 1900, t.tm_mon + 1, t.tm_mday, t.tm_hour, t.tm_min,
                  t.tm_sec);
    return out;
}

} // namespace

std::string utc_time_text(std::chrono::system_clock::time_point moment) {
    const std::time_t seconds = seconds_of(moment);
    std::tm t{};
#ifdef _WIN32
    gmtime_s(&t, &seconds);
#else
    gmtime_r(&seconds, &t);
#endif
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
