#pragma once

// The strip from which the selected notes are sent into an agent's window: "Send to",
// one round button per destination (the agent's mark, a ring on the one used last, a
// green dot on a running session) and the key hint of sending to the last one again.
// Tab reaches each destination, which shows the focus ring; Return, Enter or Space sends,
// Left and Right move between them.

#include "usage/UsageModel.h"

#include <QAbstractButton>
#include <QWidget>

#include <functional>
#include <optional>

class FlowLayout;

class SendBar : public QWidget {
    Q_OBJECT
public:
    struct Item {
        QString id;
        QString name;
        ProviderGlyph glyph = ProviderGlyph::Claude;
        bool isLive = false;
        bool operator==(const Item&) const = default;
    };

    class Button : public QAbstractButton {
    public:
        Button(Item item, bool isLast, QWidget* parent);
        const Item& item() const { return m_item; }
        bool isLast() const { return m_isLast; }
        QSize sizeHint() const override { return {30, 30}; }

    protected:
        void paintEvent(QPaintEvent* event) override;
        void keyPressEvent(QKeyEvent* event) override;

    private:
        Item m_item;
        bool m_isLast;
    };

    explicit SendBar(QWidget* parent = nullptr);

    // Called with the clicked destination's id.
    std::function<void(const QString& id)> onSend;

    void setItems(const QList<Item>& items, const std::optional<QString>& lastID);
    QList<Button*> buttons() const { return m_buttons; }

    // "Send to Codex", "Send to Codex, where it is running".
    static QString helpText(const Item& item);

private:
    QWidget* m_buttonArea;
    FlowLayout* m_buttonRow;
    QList<Button*> m_buttons;
    QList<Item> m_items;
    std::optional<QString> m_lastID;
};
