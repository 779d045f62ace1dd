#pragma once

// Fonts, text colours, date formats and the two small symbols the usage
// history views share. Sizes are pixel sizes: one point of the design is one
// device-independent pixel.

#include <QColor>
#include <QDate>
#include <QFont>
#include <QLocale>
#include <QPainter>
#include <QRectF>
#include <QString>

class QLabel;

namespace HistoryStyle {

// The system font at a pixel size and weight.
QFont font(double pixelSize, QFont::Weight weight = QFont::Normal);
// The form's own text sizes: caption 10, body 13, headline 13 bold.
QFont caption();
QFont body();
QFont headline();

// Chooses the family every history font uses instead of the system's (tests
// pin a font so text widths are stable). Empty: the application font.
void setFamily(const QString& family);

// Text styles on the dark surface: primary, secondary and tertiary.
QColor primary();
QColor secondary();
QColor tertiary();
// The system orange of warnings.
QColor warning();

// A label in a font and colour; wrapping labels keep their full height.
QLabel* label(const QString& text, const QFont& font, const QColor& colour, bool wraps = false);
void setLabelColour(QLabel* label, const QColor& colour);

// The locale's long date with abbreviated names ("Tue, Jan 14, 2025"); without the
// weekday when `weekday` is false ("Jan 14, 2025").
QString abbreviatedDate(const QDate& date, bool weekday, const QLocale& locale = QLocale());
// The locale's long date in full ("Tuesday, January 14, 2025").
QString longDate(const QDate& date, const QLocale& locale = QLocale());

// "arrow.clockwise" and "exclamationmark.triangle", stroked into rect in one colour.
void paintRefreshSymbol(QPainter& painter, const QRectF& rect, const QColor& colour);
void paintWarningSymbol(QPainter& painter, const QRectF& rect, const QColor& colour);

} // namespace HistoryStyle
