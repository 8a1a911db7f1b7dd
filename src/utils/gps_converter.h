// Conversion of GPS coordinates between degrees/minutes/seconds and signed decimal degrees, and their text.
#pragma once

#include <optional>
#include <string>

struct DmsCoordinate {
    long long degrees = 0;
    long long minutes = 0;
    double seconds = 0.0;
    std::string ref; // "N"/"S" for a latitude, "E"/"W" for a longitude: the sign lives here only
};

// Signed decimal degrees rounded to 8 decimals; only a ref of exactly "S" or "W" makes it negative.
double dms_to_decimal(double degrees, double minutes, double seconds, const std::string& ref = {});

// A coordinate in the text form that photo tools write into XMP: one to three numbers (degrees, minutes,
// seconds) separated by commas, spaces allowed, optionally ending in the hemisphere letter: "42,16.604666N",
// "149,7,54.76E", "149, 16.51,  0". Without a letter `ref` signs it, as in dms_to_decimal. Empty for any
// other text, a letter of the other axis, or minutes or seconds of 60 and more.
std::optional<double> coordinate_text_to_decimal(const std::string& text, bool is_latitude,
                                                 const std::string& ref = {});

// Seconds rounded to 2 decimals, with one carry each into minutes and degrees. `decimal` must be finite and
// its magnitude below 9.2e18 (the degrees are a 64-bit integer); see dms_convertible.
DmsCoordinate decimal_to_dms(double decimal, bool is_latitude = true);
bool dms_convertible(double decimal);

// 113°56'7.25"E (UTF-8)
std::string format_dms(long long degrees, long long minutes, double seconds, const std::string& ref);
// 33°51'24.44"S (-33.85678889°)
std::string format_dms_with_decimal(long long degrees, long long minutes, double seconds,
                                    const std::string& ref, double decimal);
