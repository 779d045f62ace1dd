#include "core/CompactCount.h"

#include <cmath>
#include <cstdio>

QString compactCount(qint64 n)
{
    const double a = std::fabs(double(n));
    const char* format = nullptr;
    double scaled = 0;
    if (a >= 1e9) {
        format = "%.1fB";
        scaled = double(n) / 1e9;
    } else if (a >= 1e6) {
        format = "%.1fM";
        scaled = double(n) / 1e6;
    } else if (a >= 1e3) {
        format = "%.1fK";
        scaled = double(n) / 1e3;
    } else {
        return QString::number(n);
    }
    // QString::asprintf ignores the locale: the separator is always ".".
    return QString::asprintf(format, scaled);
}
