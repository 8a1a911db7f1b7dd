// The moments the EXIF JSON documents carry, as text: whole seconds, the fraction dropped.
#pragma once

#include <chrono>
#include <string>

// 2026-03-29T01:00:00Z
std::string utc_time_text(std::chrono::system_clock::time_point moment);

// 20260329_030000, in the system's time zone at that moment (summer time included).
std::string local_stamp_text(std::chrono::system_clock::time_point moment);
