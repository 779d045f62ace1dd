#pragma once

#include <QString>

// 1.5K for 1,500, 2.5M, 1.0B; "." as the separator whatever the locale; the sign is kept.
QString compactCount(qint64 n);
