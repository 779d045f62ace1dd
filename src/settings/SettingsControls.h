#pragma once

// The controls of the settings pages on the dark surface: captions, grouped
// sections, a switch with its label, segmented and menu pickers and small
// buttons. Each control only shows a value and reports the user's choice; the
// pages bind them to their owners.

#include <QAbstractButton>
#include <QPushButton>
#include <QStringList>
#include <QWidget>

class HistoryFormBox;
class QButtonGroup;
class QComboBox;
class QLabel;

namespace SettingsStyle {
// The settings caption: caption font, secondary style, wrapping at its full height.
QLabel* caption(const QString& text);
// A body line in the primary style.
QLabel* text(const QString& text, bool wraps = false);
// A push button; small ones use the small control size.
QPushButton* button(const QString& title, bool small = false);
// A text-only button drawn as a link.
QPushButton* linkButton(const QString& title);
} // namespace SettingsStyle

// A titled section of a grouped form: the title above a rounded box of rows.
class SettingsSection final : public QWidget {
    Q_OBJECT
public:
    explicit SettingsSection(const QString& title, QWidget* parent = nullptr);
    void addRow(QWidget* row);
    HistoryFormBox* box() const { return m_box; }

private:
    HistoryFormBox* m_box;
};

// An on/off switch drawn as a capsule with a knob, ringed while it has the focus.
class SettingsSwitch final : public QAbstractButton {
    Q_OBJECT
public:
    explicit SettingsSwitch(bool small = false, QWidget* parent = nullptr);
    QSize sizeHint() const override;
    // The capsule alone, without the room for the focus ring.
    QSize trackSize() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    bool m_small;
};

// A labelled switch: the title on the left, the switch on the right.
class ToggleRow final : public QWidget {
    Q_OBJECT
public:
    explicit ToggleRow(const QString& title, QWidget* parent = nullptr);
    // Shows a value without reporting it.
    void setChecked(bool on);
    bool isChecked() const;
    QString title() const;
    SettingsSwitch* toggle() const { return m_switch; }
    // Clicks the switch, as the user would.
    void click();

Q_SIGNALS:
    void toggled(bool on);

private:
    QLabel* m_title;
    SettingsSwitch* m_switch;
};

// A picker: the title on the left, the choices as segments or as a menu on the right.
class SettingsPicker final : public QWidget {
    Q_OBJECT
public:
    enum class Style { Segmented, Menu };
    SettingsPicker(const QString& title, const QStringList& labels, Style style, QWidget* parent = nullptr);

    // Shows a choice without reporting it.
    void setCurrentIndex(int index);
    int currentIndex() const;
    QStringList labels() const { return m_labels; }
    QString title() const;
    // Picks a choice, as the user would.
    void choose(int index);

Q_SIGNALS:
    void chosen(int index);

private:
    QLabel* m_title;
    QStringList m_labels;
    QButtonGroup* m_segments = nullptr;
    QComboBox* m_menu = nullptr;
};

// A text-only button in the palette's link colour, ringed while it has the focus.
class LinkButton final : public QPushButton {
    Q_OBJECT
public:
    explicit LinkButton(const QString& title, QWidget* parent = nullptr);
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
};

// One segment of a segmented picker: rounded only at the strip's ends, filled with the
// highlight colour when chosen, ringed inside while it has the focus.
class SegmentButton final : public QPushButton {
    Q_OBJECT
public:
    static constexpr int kPaddingX = 10;
    static constexpr int kPaddingY = 4;
    SegmentButton(const QString& title, bool first, bool last, QWidget* parent = nullptr);
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    bool m_first;
    bool m_last;
};
