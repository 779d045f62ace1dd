#include "ledgerviews/HistoryStyle.h"

#include <QApplication>
#include <QLabel>
#include <QPainterPath>
#include <QRegularExpression>

namespace HistoryStyle {
namespace {

QString& familyOverride()
{
    static QString family;
    return family;
}

// Strokes a path drawn in a 24 × 24 box into rect.
void strokeSymbol(QPainter& painter, const QRectF& rect, const QColor& colour, const QPainterPath& path)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.translate(rect.topLeft());
    painter.scale(rect.width() / 24.0, rect.height() / 24.0);
    QPen pen(colour, 2.0);
    pen.setCapStyle(Qt::RoundCap);
    pen.setJoinStyle(Qt::RoundJoin);
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(path);
    painter.restore();
}

} // namespace

void setFamily(const QString& family)
{
    familyOverride() = family;
}

QFont font(double pixelSize, QFont::Weight weight)
{
    QFont f = QApplication::font();
    if (!familyOverride().isEmpty())
        f.setFamily(familyOverride());
    f.setPixelSize(qMax(1, qRound(pixelSize)));
    f.setWeight(weight);
    return f;
}

QFont caption() { return font(10); }
QFont body() { return font(13); }
QFont headline() { return font(13, QFont::Bold); }

QColor primary() { return QColor(255, 255, 255, 217); }
QColor secondary() { return QColor(255, 255, 255, 140); }
QColor tertiary() { return QColor(255, 255, 255, 128); }  // still 4.5:1 on the dark surfaces
QColor warning() { return QColor(255, 159, 10); }

void setLabelColour(QLabel* label, const QColor& colour)
{
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, colour);
    palette.setColor(QPalette::Text, colour);
    label->setPalette(palette);
}

QLabel* label(const QString& text, const QFont& font, const QColor& colour, bool wraps)
{
    auto* l = new QLabel(text);
    l->setFont(font);
    l->setTextFormat(Qt::PlainText);
    setLabelColour(l, colour);
    if (wraps) {
        // The height follows the width through the label's height-for-width.
        l->setWordWrap(true);
        l->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    }
    return l;
}

QString abbreviatedDate(const QDate& date, bool weekday, const QLocale& locale)
{
    QString format = locale.dateFormat(QLocale::LongFormat);
    if (!weekday) {
        // The weekday and the separator that follows it ("dddd, " or "dddd ").
        format.remove(QRegularExpression(QStringLiteral("d{3,4}[,.]?\\s*")));
    }
    format.replace(QStringLiteral("dddd"), QStringLiteral("ddd"));
    format.replace(QStringLiteral("MMMM"), QStringLiteral("MMM"));
    return locale.toString(date, format.trimmed());
}

QString longDate(const QDate& date, const QLocale& locale)
{
    return locale.toString(date, QLocale::LongFormat);
}

void paintRefreshSymbol(QPainter& painter, const QRectF& rect, const QColor& colour)
{
    QPainterPath path;
    // A circle of radius 7.5 about (12, 12), open at the top right, and its arrowhead.
    path.moveTo(19.5, 12);
    path.arcTo(QRectF(4.5, 4.5, 15, 15), 0, -315);  // clockwise on screen
    path.moveTo(19.5, 3.5);
    path.lineTo(19.5, 7.5);
    path.lineTo(15.5, 7.5);
    strokeSymbol(painter, rect, colour, path);
}

void paintWarningSymbol(QPainter& painter, const QRectF& rect, const QColor& colour)
{
    QPainterPath path;
    path.moveTo(12, 3);
    path.lineTo(2.5, 20);
    path.lineTo(21.5, 20);
    path.closeSubpath();
    path.moveTo(12, 9.5);
    path.lineTo(12, 14);
    path.moveTo(12, 17.2);
    path.lineTo(12, 17.3);
    strokeSymbol(painter, rect, colour, path);
}

} // namespace HistoryStyle
