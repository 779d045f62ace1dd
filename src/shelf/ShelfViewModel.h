#pragma once

// The shelf panel's model: the items it shows, the agent apps and their projects offered
// for filing, and the callbacks that file, remove and close. The app fills the lists and
// routes the callbacks; the views only read them. The store's messages are read through
// it: every change of the store is announced as a change of the model. GUI thread only.

#include "catalog/CatalogTree.h"
#include "shelfstore/ShelfStore.h"
#include "catalog/NoteScope.h"

#include <QList>
#include <QObject>
#include <QString>

#include <functional>

class ShelfViewModel : public QObject {
    Q_OBJECT
public:
    // An agent app items can be filed under.
    struct App {
        QString id;
        QString name;
        bool operator==(const App&) const = default;
    };

    explicit ShelfViewModel(ShelfStore& store, QObject* parent = nullptr);

    ShelfStore& store() const { return m_store; }

    const QList<ShelfStore::Item>& items() const { return m_items; }
    void setItems(const QList<ShelfStore::Item>& items);
    const QList<App>& apps() const { return m_apps; }
    void setApps(const QList<App>& apps);
    const CatalogTree& tree() const { return m_tree; }
    void setTree(const CatalogTree& tree);

    // "1 item", else the number and " items" (also "0 items").
    static QString countText(qsizetype count);

    // The scopes the item menu files under.
    static NoteScope appScope(const App& app);
    static NoteScope projectScope(const App& app, const ProjectEntry& project);
    static NoteScope threadScope(const App& app, const ProjectEntry& project, const ThreadEntry& thread);

    // File the item as a note under the scope (the app removes it from the shelf once filed).
    std::function<void(const ShelfStore::Item&, const NoteScope&)> onFile;
    std::function<void(const ShelfStore::Item&)> onRemove;
    std::function<void()> onClose;

Q_SIGNALS:
    // After any list changed and after every change of the store.
    void changed();

private:
    ShelfStore& m_store;
    QList<ShelfStore::Item> m_items;
    QList<App> m_apps;
    CatalogTree m_tree;
};
