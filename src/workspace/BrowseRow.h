#pragma once

// One entry of the workspace's browse list: an agent, a project or a conversation, with
// its mark, title, caption, the number of notes under it, an optional button that jumps
// to the live conversation, and a chevron. A click anywhere but on that button narrows
// the scope to the entry. From the keyboard the row is a place of the list: it shows a
// ring while it has the focus, and Return, Enter, Space or Right opens it.

#include "catalog/NoteScope.h"
#include "usage/AgentSession.h"
#include "usage/UsageModel.h"

#include <QAbstractButton>
#include <QDateTime>
#include <QWidget>

#include <functional>
#include <variant>

class ElidedLabel;
class QLabel;

class BrowseRow : public QWidget {
    Q_OBJECT
public:
    struct Live {};
    struct Symbol {
        QString name;
    };
    using Mark = std::variant<ProviderGlyph, Symbol, AgentSession::State, Live>;
    // What a conversation's status ring is drawn with: the wall clock its turn follows and
    // whether the desktop reduces motion.
    struct RingTime {
        std::function<QDateTime()> now;
        bool reduceMotion = false;
    };

    BrowseRow(QString title, QString caption, int count, Mark mark, std::function<void()> jump,
              std::function<void()> action, RingTime ringTime, QWidget* parent = nullptr);

    const QString& title() const { return m_title; }
    const QString& caption() const { return m_caption; }
    int count() const { return m_count; }
    const Mark& mark() const { return m_mark; }
    QAbstractButton* jumpButton() const { return m_jump; }
    QLabel* badge() const { return m_badge; }
    ElidedLabel* titleLabel() const { return m_titleLabel; }
    bool isHovering() const { return m_hovering; }
    // The scope the row opens.
    const NoteScope& place() const { return m_place; }
    void setPlace(const NoteScope& place) { m_place = place; }
    void open();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    QString m_title;
    QString m_caption;
    int m_count;
    Mark m_mark;
    std::function<void()> m_action;
    NoteScope m_place;
    ElidedLabel* m_titleLabel = nullptr;
    QAbstractButton* m_jump = nullptr;
    QLabel* m_badge = nullptr;
    bool m_hovering = false;
    bool m_pressed = false;
};
