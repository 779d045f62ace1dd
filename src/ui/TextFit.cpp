#include "ui/TextFit.h"

#include <QFontMetricsF>
#include <QTextLayout>

#include <algorithm>

FittedText fitText(const QString& text, const QFont& font, double width, int maxLines, Qt::TextElideMode lastLine,
                   QPaintDevice* device)
{
    const QFontMetricsF metrics = device ? QFontMetricsF(font, device) : QFontMetricsF(font);
    FittedText fitted;
    const auto add = [&](const QString& line) {
        fitted.lines.append(line);
        fitted.width = std::max(fitted.width, metrics.horizontalAdvance(line));
    };
    if (text.isEmpty() || maxLines < 1)
        return fitted;
    if (metrics.horizontalAdvance(text) <= width) {
        add(text);
        return fitted;
    }
    QTextLayout layout(text, font, device);
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    layout.beginLayout();
    for (;;) {
        QTextLine line = layout.createLine();
        if (!line.isValid())
            break;
        line.setLineWidth(width);
        if (fitted.lines.size() == maxLines - 1) {
            // The last line takes the rest, cut where it must be.
            const QString rest = text.mid(line.textStart()).trimmed();
            const QString shown = metrics.elidedText(rest, lastLine, width);
            fitted.elided = shown != rest;
            add(shown);
            break;
        }
        add(text.mid(line.textStart(), line.textLength()).trimmed());
    }
    layout.endLayout();
    return fitted;
}
