#include "app/Excerpt.h"

#include <QList>

namespace {

bool isLineBreak(char32_t c)
{
    // Characters with the Unicode newline property.
    return c == 0x0A || c == 0x0B || c == 0x0C || c == 0x0D || c == 0x85 || c == 0x2028 || c == 0x2029;
}

bool isTrimmable(char32_t c)
{
    return c == U'\t' || QChar::category(c) == QChar::Separator_Space;
}

} // namespace

std::optional<QString> excerpt(const QString& text, int limit)
{
    const QList<uint> codePoints = text.toUcs4();
    QList<uint> line;
    for (uint c : codePoints) {
        if (isLineBreak(c)) {
            if (!line.isEmpty())
                break;
            continue;
        }
        line.append(c);
    }

    qsizetype begin = 0;
    qsizetype end = line.size();
    while (begin < end && isTrimmable(line[begin]))
        ++begin;
    while (end > begin && isTrimmable(line[end - 1]))
        --end;
    if (begin == end)
        return std::nullopt;

    QList<uint> trimmed = line.mid(begin, end - begin);
    if (limit >= 1 && trimmed.size() > limit) {
        trimmed = trimmed.mid(0, limit - 1);
        trimmed.append(0x2026);
    }
    return QString::fromUcs4(reinterpret_cast<const char32_t*>(trimmed.constData()), trimmed.size());
}
