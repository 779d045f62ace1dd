#include "workspace/WorkspaceFrameMemory.h"

#include "core/PreferenceTable.h"

#include <QSettings>

QSizeF WorkspaceFrameMemory::defaultDockedSize()
{
    return PreferenceTable::entry(PreferenceKey::WorkspaceDockedSize).fallback.toSizeF();
}

QSizeF WorkspaceFrameMemory::defaultCardSize()
{
    return PreferenceTable::entry(PreferenceKey::WorkspaceCardSize).fallback.toSizeF();
}

QString WorkspaceFrameMemory::sizeText(QSizeF size)
{
    return PreferenceTable::sizeText(size);
}

std::optional<QSizeF> WorkspaceFrameMemory::parseSize(const QString& text)
{
    return PreferenceTable::parseSize(text);
}

QSizeF WorkspaceFrameMemory::dockedSize() const
{
    if (!m_defaults)
        return defaultDockedSize();
    return PreferenceTable::read(*m_defaults, PreferenceKey::WorkspaceDockedSize).toSizeF();
}

QSizeF WorkspaceFrameMemory::cardSize() const
{
    if (!m_defaults)
        return defaultCardSize();
    return PreferenceTable::read(*m_defaults, PreferenceKey::WorkspaceCardSize).toSizeF();
}

void WorkspaceFrameMemory::setDockedSize(QSizeF size)
{
    if (m_defaults)
        PreferenceTable::write(*m_defaults, PreferenceKey::WorkspaceDockedSize, size);
}

void WorkspaceFrameMemory::setCardSize(QSizeF size)
{
    if (m_defaults)
        PreferenceTable::write(*m_defaults, PreferenceKey::WorkspaceCardSize, size);
}
