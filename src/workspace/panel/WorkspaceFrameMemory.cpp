#include "workspace/panel/WorkspaceFrameMemory.h"

#include <QRegularExpression>
#include <QSettings>

QString WorkspaceFrameMemory::sizeText(QSizeF size)
{
    return QStringLiteral("{%1, %2}").arg(size.width(), 0, 'g', 17).arg(size.height(), 0, 'g', 17);
}

std::optional<QSizeF> WorkspaceFrameMemory::parseSize(const QString& text)
{
    static const QRegularExpression number(QStringLiteral("[-+]?(?:\\d+\\.?\\d*|\\.\\d+)(?:[eE][-+]?\\d+)?"));
    QList<double> values;
    for (auto it = number.globalMatch(text); it.hasNext() && values.size() < 2;)
        values.append(it.next().captured(0).toDouble());
    if (values.size() < 2)
        return std::nullopt;
    return QSizeF(values.at(0), values.at(1));
}

QSizeF WorkspaceFrameMemory::read(const char* key, QSizeF fallback) const
{
    if (!m_defaults)
        return fallback;
    const QVariant value = m_defaults->value(QLatin1String(key));
    if (value.typeId() != QMetaType::QString)
        return fallback;
    const std::optional<QSizeF> size = parseSize(value.toString());
    if (!size || !(size->width() > 0) || !(size->height() > 0))
        return fallback;
    return *size;
}

QSizeF WorkspaceFrameMemory::dockedSize() const
{
    return read(dockedKey, defaultDockedSize());
}

QSizeF WorkspaceFrameMemory::cardSize() const
{
    return read(cardKey, defaultCardSize());
}

void WorkspaceFrameMemory::setDockedSize(QSizeF size)
{
    if (m_defaults)
        m_defaults->setValue(QLatin1String(dockedKey), sizeText(size));
}

void WorkspaceFrameMemory::setCardSize(QSizeF size)
{
    if (m_defaults)
        m_defaults->setValue(QLatin1String(cardKey), sizeText(size));
}
