#pragma once

// Readable failure messages. Every test source sees these (the build includes this header
// first), so a failed comparison of strings, lists of strings, byte arrays, dates, addresses,
// geometry or an enumeration's values prints the values, not their bytes.

#include <QByteArray>
#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>
#include <QPoint>
#include <QRect>
#include <QSize>
#include <QString>
#include <QStringBuilder>
#include <QUrl>
#include <QUuid>
#include <QVariant>

#if __has_include(<QColor>)
#include <QColor>
#include <QImage>
#include <QKeySequence>
#endif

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

inline void PrintTo(const QSizeF& s, std::ostream* out)
{
    *out << s.width() << 'x' << s.height();
}

// JSON prints in its compact form.
inline void PrintTo(const QJsonDocument& document, std::ostream* out)
{
    if (document.isNull())
        *out << "null document";
    else
        *out << document.toJson(QJsonDocument::Compact).toStdString();
}

inline void PrintTo(const QJsonObject& object, std::ostream* out)
{
    PrintTo(QJsonDocument(object), out);
}

inline void PrintTo(const QJsonArray& array, std::ostream* out)
{
    PrintTo(QJsonDocument(array), out);
}

inline void PrintTo(const QJsonValue& value, std::ostream* out)
{
    if (value.isUndefined()) {
        *out << "undefined";
        return;
    }
    // A value alone is no document: it prints as the one item of an array, brackets left off.
    const QByteArray text = QJsonDocument(QJsonArray{value}).toJson(QJsonDocument::Compact);
    *out << text.mid(1, text.size() - 2).toStdString();
}

inline void PrintTo(const QJsonValueConstRef& value, std::ostream* out)
{
    PrintTo(QJsonValue(value), out);
}

inline void PrintTo(const QJsonValueRef& value, std::ostream* out)
{
    PrintTo(QJsonValue(value), out);
}

#if __has_include(<QColor>)
inline void PrintTo(const QColor& color, std::ostream* out)
{
    *out << (color.isValid() ? color.name(QColor::HexArgb).toStdString() : std::string("invalid color"));
}

inline void PrintTo(const QImage& image, std::ostream* out)
{
    if (image.isNull())
        *out << "null image";
    else
        *out << "image " << image.width() << 'x' << image.height() << ", format " << int(image.format());
}

inline void PrintTo(const QKeySequence& keys, std::ostream* out)
{
    *out << "QKeySequence(\"" << keys.toString(QKeySequence::PortableText).toStdString() << "\")";
}
#endif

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
