#pragma once

// Readable failure messages. Every test source sees these (the build includes this header
// first), so a failed comparison of strings, lists of strings, byte arrays, dates, addresses,
// geometry or an enumeration's values prints the values, not their bytes.

#include <QByteArray>
#include <QDateTime>
#include <QPoint>
#include <QRect>
#include <QSize>
#include <QString>
#include <QStringBuilder>
#include <QUrl>
#include <QUuid>
#include <QVariant>

#include <ostream>
#include <type_traits>

inline void PrintTo(const QString& text, std::ostream* out)
{
    *out << '"' << text.toStdString() << '"';
}

inline void PrintTo(const QByteArray& bytes, std::ostream* out)
{
    *out << "QByteArray(\"" << bytes.toStdString() << "\")";
}

inline void PrintTo(const QUrl& url, std::ostream* out)
{
    *out << "QUrl(\"" << url.toString().toStdString() << "\")";
}

inline void PrintTo(const QDateTime& time, std::ostream* out)
{
    *out << (time.isValid() ? time.toString(Qt::ISODateWithMs).toStdString() : std::string("invalid date"));
}

inline void PrintTo(const QDate& date, std::ostream* out)
{
    *out << (date.isValid() ? date.toString(Qt::ISODate).toStdString() : std::string("invalid date"));
}

inline void PrintTo(const QVariant& value, std::ostream* out)
{
    *out << "QVariant(" << value.typeName() << ", \"" << value.toString().toStdString() << "\")";
}

inline void PrintTo(const QPoint& p, std::ostream* out)
{
    *out << '(' << p.x() << ", " << p.y() << ')';
}

inline void PrintTo(const QPointF& p, std::ostream* out)
{
    *out << '(' << p.x() << ", " << p.y() << ')';
}

inline void PrintTo(const QSize& s, std::ostream* out)
{
    *out << s.width() << 'x' << s.height();
}

inline void PrintTo(const QRect& r, std::ostream* out)
{
    *out << r.width() << 'x' << r.height() << " at (" << r.x() << ", " << r.y() << ')';
}

inline void PrintTo(const QRectF& r, std::ostream* out)
{
    *out << r.width() << 'x' << r.height() << " at (" << r.x() << ", " << r.y() << ')';
}

inline void PrintTo(const QUuid& id, std::ostream* out)
{
    *out << id.toString(QUuid::WithoutBraces).toStdString();
}

// A concatenation compared as it stands (QT_USE_QSTRINGBUILDER) prints as the text it makes.
template <typename A, typename B>
void PrintTo(const QStringBuilder<A, B>& text, std::ostream* out)
{
    PrintTo(static_cast<typename QConcatenable<QStringBuilder<A, B>>::ConvertTo>(text), out);
}

// An enumeration prints as its number: a scoped one converts to no integer by itself, and would
// print as bytes. gtest finds the operator through the value's namespace, so each namespace of
// ours that declares enumerations has one.
#define TV_ENUM_PRINTER                                                                       \
    template <typename E, std::enable_if_t<std::is_enum_v<E>, int> = 0>                       \
    std::ostream& operator<<(std::ostream& out, E value)                                      \
    {                                                                                         \
        return out << static_cast<long long>(static_cast<std::underlying_type_t<E>>(value)); \
    }
TV_ENUM_PRINTER
namespace platform {
TV_ENUM_PRINTER
}
namespace input {
TV_ENUM_PRINTER
}
namespace capture {
TV_ENUM_PRINTER
}
#undef TV_ENUM_PRINTER
