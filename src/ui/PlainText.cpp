#include "ui/PlainText.h"

#include <QLabel>
#include <QTextDocument>

namespace PlainText {

QString toolTip(const QString& text)
{
    if (!Qt::mightBeRichText(text))
        return text;
    return Qt::convertFromPlainText(text, Qt::WhiteSpaceNormal);
}

QString menuText(const QString& text)
{
    QString escaped = text;
    return escaped.replace(QLatin1Char('&'), QStringLiteral("&&"));
}

void keepPlain(QLabel& label)
{
    label.setTextFormat(Qt::PlainText);
}

} // namespace PlainText
