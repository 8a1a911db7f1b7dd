#include "utils/gps_converter.h"

#include "utils/number_text.h"

#include <cmath>

double dms_to_decimal(double degrees, double minutes, double seconds, const QString& ref) {
    double sum = degrees + minutes / 60.0;
    sum = sum + seconds / 3600.0;
    if (ref == QLatin1String("S") || ref == QLatin1String("W"))
        sum = -sum;
    return round_to_decimals(sum, 8);
}

bool dms_convertible(double decimal) {
    return std::isfinite(decimal) && std::fabs(decimal) < 9.2e18;
}

DmsCoordinate decimal_to_dms(double decimal, bool is_latitude) {
    DmsCoordinate out;
    const bool positive = decimal >= 0;
    if (is_latitude)
        out.ref = positive ? QStringLiteral("N") : QStringLiteral("S");
    else
        out.ref = positive ? QStringLiteral("E") : QStringLiteral("W");

    const double a = std::fabs(decimal);
    const double whole_degrees = std::trunc(a);
    const double minutes_real = (a - whole_degrees) * 60;
    const double whole_minutes = std::trunc(minutes_real);
    double seconds = round_to_decimals((minutes_real - whole_minutes) * 60, 2);

    out.degrees = static_cast<long long>(whole_degrees);
    out.minutes = static_cast<long long>(whole_minutes);
    if (seconds >= 60) {
        seconds -= 60;
        out.minutes += 1;
    }
    if (out.minutes >= 60) {
        out.minutes -= 60;
        out.degrees += 1;
    }
    out.seconds = seconds;
    return out;
}

QString format_dms(long long degrees, long long minutes, double seconds, const QString& ref) {
    return QString::number(degrees) + QChar(0x00B0) + QString::number(minutes) + QLatin1Char('\'') +
           fixed_text(seconds, 2) + QLatin1Char('"') + ref;
}

QString format_dms_with_decimal(long long degrees, long long minutes, double seconds, const QString& ref,
                                double decimal) {
    return format_dms(degrees, minutes, seconds, ref) + QStringLiteral(" (") + fixed_text(decimal, 8) +
           QChar(0x00B0) + QLatin1Char(')');
}
