#include "tray/MenuBarPanelModel.h"

#include "ledger/LedgerStore.h"
#include "tray/MenuBarTexts.h"

MenuBarPanelModel::MenuBarPanelModel(const UsageState& usage, LedgerStore& ledger, std::optional<Spaces> spaces,
                                     QObject* parent)
    : QObject(parent), m_usage(&usage), m_ledger(&ledger), m_spaces(std::move(spaces))
{
    connect(&usage, &UsageState::changed, this, &MenuBarPanelModel::changed);
    connect(&ledger, &LedgerStore::summaryChanged, this, &MenuBarPanelModel::changed);
    connect(&ledger, &LedgerStore::scanningChanged, this, &MenuBarPanelModel::changed);
    connect(&ledger, &LedgerStore::errorMessageChanged, this, &MenuBarPanelModel::changed);
    connect(&ledger, &LedgerStore::updatedAtChanged, this, &MenuBarPanelModel::changed);
}

LedgerStore& MenuBarPanelModel::ledger() const
{
    return *m_ledger;
}

void MenuBarPanelModel::setSpaces(std::optional<Spaces> spaces)
{
    m_spaces = std::move(spaces);
    Q_EMIT changed();
}

QList<MenuBarPanelModel::WorkingEntry> MenuBarPanelModel::working() const
{
    QList<WorkingEntry> entries;
    if (!m_usage)
        return entries;
    for (const ProviderSnapshot& snapshot : m_usage->snapshots()) {
        for (const WorkingThread& thread : m_usage->workingThreads(snapshot.id))
            entries.append({snapshot.glyph, thread});
    }
    return entries;
}

QString MenuBarPanelModel::workingSummary() const
{
    return workingSummaryText(static_cast<int>(working().size()));
}

#include "moc_MenuBarPanelModel.cpp"
