// π and the degree, for everything that turns angles into coordinates: the sphere, the camera, the
// renderer, geo distances and bearings.
#pragma once

constexpr double PI = 3.14159265358979323846;
// One degree in radians: degrees * DEGREE is radians, radians / DEGREE is degrees.
constexpr double DEGREE = PI / 180.0;
