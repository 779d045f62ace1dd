#pragma once

// The multi-line field of the workspace's composer and of a note's inline editor.
// Return submits (Shift-Return and Alt-Return break the line, and so does Return while
// an input method is composing or when the submit is refused), the arrow keys leave the
// field at its ends, Escape is handed on, a pasted image can be taken as an attachment,
// and a grey placeholder shows while the field is empty. It never accepts drops: they
// reach the panel's drop target behind it. Keys the panel binds (Ctrl+Return, Ctrl+W,
// Ctrl+F, Ctrl+K, Ctrl+Shift+C, Ctrl+Shift+M) pass through to the panel.

#include <QPlainTextEdit>

#include <functional>

class ComposerTextView : public QPlainTextEdit {
    Q_OBJECT
public:
    explicit ComposerTextView(QWidget* parent = nullptr);

    // Return without Shift or Alt; true when it consumed the key.
    std::function<bool()> onSubmit;
    // Escape in the field.
    std::function<void()> onEscape;
    // An arrow key past an end of the text: true = up, false = down.
    std::function<void(bool up)> onMoveOut;
    // The field took (true) or lost (false) the keyboard focus.
    std::function<void(bool focused)> onFocusChange;
    // A paste with an image and no text; true when it consumed the paste.
    std::function<bool()> onPasteImage;
    // The user changed the text (never called for setText).
    std::function<void(const QString&)> onTextChanged;

    // An outside change of the text; ignored while the field itself reports a change,
    // and when the text is already the same (so the caret never jumps).
    void setText(const QString& text);
    QString text() const { return toPlainText(); }
    void setPlaceholder(const QString& text);
    // Asks for the focus (or gives it up) on a later turn of the event loop; nothing
    // when the field already is in that state.
    void setFocused(bool focused);
    // An input method is composing (its marked text is not empty).
    bool hasMarkedText() const { return !m_preedit.isEmpty(); }

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void inputMethodEvent(QInputMethodEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    bool canInsertFromMimeData(const QMimeData* source) const override;
    void insertFromMimeData(const QMimeData* source) override;

private:
    void insertNewline();
    bool passesToPanel(const QKeyEvent* event) const;

    bool m_isEditing = false;
    QString m_preedit;
};
