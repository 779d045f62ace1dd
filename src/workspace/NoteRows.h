#pragma once

// One row per note of the workspace list: a note (done toggle, text or inline editor,
// attachments, source and age) or a section marker (its title upper-cased, a mark when
// new notes go there, an inline title editor). Rows read the view model and act
// through its commands; the note context menu is built on each right click.

#include "notes/NoteRecords.h"

#include <QAbstractButton>
#include <QDateTime>
#include <QPointer>
#include <QWidget>

#include <functional>

class AttachmentStrip;
class ComposerTextView;
class QLabel;
class QLineEdit;
class QMenu;
class QVBoxLayout;
class WorkspaceViewModel;

// A note's text, at most maxLines lines unless unlimited; not selectable. Only the lines
// shown are laid out, so a long note costs what its first lines cost.
class NoteTextBlock : public QWidget {
    Q_OBJECT
public:
    explicit NoteTextBlock(QWidget* parent = nullptr);
    void setContent(const QString& text, bool done, int maxLines);
    const QString& text() const { return m_text; }
    int maxLines() const { return m_maxLines; }
    // The number of lines drawn at a width.
    int shownLines(int width) const;

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return {0, heightForWidth(width())}; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString m_text;
    bool m_done = false;
    int m_maxLines = 6;
    // The line count last measured, and the width it was measured at.
    mutable int m_measuredWidth = -1;
    mutable int m_measuredLines = 0;
};

class DoneToggle : public QAbstractButton {
    Q_OBJECT
public:
    explicit DoneToggle(QWidget* parent = nullptr);
    void setDone(bool done);
    bool isDone() const { return m_done; }
    QSize sizeHint() const override { return {18, 20}; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    bool m_done = false;
};

class NoteRow : public QWidget {
    Q_OBJECT
public:
    NoteRow(WorkspaceViewModel& model, const Note& note, std::function<QDateTime()> now, QWidget* parent = nullptr);

    const Note& note() const { return m_note; }
    // Redraws the row for the note's current state and the model's.
    void setNote(const Note& note);
    bool isEditing() const;
    bool isSelected() const;
    bool isHovering() const { return m_hovering; }

    DoneToggle* doneToggle() const { return m_done; }
    NoteTextBlock* textBlock() const { return m_text; }
    ComposerTextView* editor() const { return m_editor; }
    AttachmentStrip* attachments() const { return m_strip; }
    QString captionText() const;
    bool showsSourceMark() const;

    // The context menu for this note, built now (the caller owns it).
    QMenu* makeContextMenu();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    void selectFirst();
    void toggleDone();
    void refresh();

    WorkspaceViewModel& m_model;
    Note m_note;
    std::function<QDateTime()> m_now;
    bool m_hovering = false;
    DoneToggle* m_done;
    NoteTextBlock* m_text;
    ComposerTextView* m_editor = nullptr;
    AttachmentStrip* m_strip;
    QWidget* m_caption;
    QLabel* m_source;
    QLabel* m_age;
    class SourceMark* m_mark;
    QVBoxLayout* m_column;
};

class MarkerRow : public QWidget {
    Q_OBJECT
public:
    MarkerRow(WorkspaceViewModel& model, const Note& marker, QWidget* parent = nullptr);

    const Note& note() const { return m_note; }
    void setNote(const Note& marker);
    bool isActiveSection() const;
    QLineEdit* editor() const { return m_editor; }
    QString shownTitle() const;
    QMenu* makeContextMenu();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    void refresh();

    WorkspaceViewModel& m_model;
    Note m_note;
    QLabel* m_title;
    QLineEdit* m_editor;
    QLabel* m_pencil;
    bool m_wasEditing = false;
};
