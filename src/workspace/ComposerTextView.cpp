#include "workspace/ComposerTextView.h"

#include "ui/Palette.h"
#include "workspace/WorkspaceFonts.h"
#include "workspace/WorkspaceKeyMap.h"

#include <QFocusEvent>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QMimeData>
#include <QPointer>
#include <QScrollBar>
#include <QTextCursor>
#include <QTimer>

ComposerTextView::ComposerTextView(QWidget* parent)
    : QPlainTextEdit(parent)
{
    setFont(WorkspaceFonts::composer());
    setFrameShape(QFrame::NoFrame);
    setBackgroundVisible(false);
    setAttribute(Qt::WA_TranslucentBackground);
    viewport()->setAutoFillBackground(false);
    setAutoFillBackground(false);
    QPalette colours = palette();
    colours.setColor(QPalette::Base, Qt::transparent);
    colours.setColor(QPalette::Window, Qt::transparent);
    colours.setColor(QPalette::Text, Palette::white());
    colours.setColor(QPalette::PlaceholderText, Palette::grey128());
    setPalette(colours);
    setCursorWidth(1);
    // The inset of the text: 4 across plus the line padding, 6 down.
    document()->setDocumentMargin(0);
    setViewportMargins(9, 6, 9, 6);
    setLineWrapMode(QPlainTextEdit::WidgetWidth);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setTabChangesFocus(true);
    setAcceptDrops(false);
    viewport()->setAcceptDrops(false);
    connect(this, &QPlainTextEdit::textChanged, this, [this] {
        if (m_isEditing)
            return;
        m_isEditing = true;
        if (onTextChanged)
            onTextChanged(toPlainText());
        m_isEditing = false;
    });
}

void ComposerTextView::setText(const QString& text)
{
    if (m_isEditing || toPlainText() == text)
        return;
    m_isEditing = true;
    setPlainText(text);
    moveCursor(QTextCursor::End);
    m_isEditing = false;
}

void ComposerTextView::setPlaceholder(const QString& text)
{
    setPlaceholderText(text);
    viewport()->update();
}

void ComposerTextView::setFocused(bool focused)
{
    if (focused == hasFocus())
        return;
    QPointer<ComposerTextView> self(this);
    QTimer::singleShot(0, this, [self, focused] {
        if (!self)
            return;
        if (focused && !self->hasFocus())
            self->setFocus(Qt::OtherFocusReason);
        else if (!focused && self->hasFocus())
            self->clearFocus();
    });
}

bool ComposerTextView::passesToPanel(const QKeyEvent* event) const
{
    return WorkspaceKeyMap::isPanelKey(*event);
}

void ComposerTextView::keyPressEvent(QKeyEvent* event)
{
    if (passesToPanel(event)) {
        event->ignore();
        return;
    }
    const Qt::KeyboardModifiers mods = event->modifiers() & ~Qt::KeypadModifier;
    switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        if (!hasMarkedText() && !(mods & (Qt::ShiftModifier | Qt::AltModifier)) && onSubmit && onSubmit()) {
            event->accept();
            return;
        }
        insertNewline();
        event->accept();
        return;
    case Qt::Key_Escape:
        if (onEscape)
            onEscape();
        event->accept();
        return;
    case Qt::Key_Up:
        if (mods == Qt::NoModifier && onMoveOut && textCursor().selectionStart() == 0) {
            onMoveOut(true);
            event->accept();
            return;
        }
        break;
    case Qt::Key_Down:
        if (mods == Qt::NoModifier && onMoveOut && textCursor().selectionStart() == toPlainText().size()) {
            onMoveOut(false);
            event->accept();
            return;
        }
        break;
    default:
        break;
    }
    QPlainTextEdit::keyPressEvent(event);
}

void ComposerTextView::insertNewline()
{
    textCursor().insertText(QStringLiteral("\n"));
    ensureCursorVisible();
}

void ComposerTextView::inputMethodEvent(QInputMethodEvent* event)
{
    m_preedit = event->preeditString();
    QPlainTextEdit::inputMethodEvent(event);
}

void ComposerTextView::focusInEvent(QFocusEvent* event)
{
    QPlainTextEdit::focusInEvent(event);
    if (onFocusChange)
        onFocusChange(true);
}

void ComposerTextView::focusOutEvent(QFocusEvent* event)
{
    QPlainTextEdit::focusOutEvent(event);
    if (onFocusChange)
        onFocusChange(false);
}

bool ComposerTextView::canInsertFromMimeData(const QMimeData* source) const
{
    return source && (source->hasImage() || QPlainTextEdit::canInsertFromMimeData(source));
}

void ComposerTextView::insertFromMimeData(const QMimeData* source)
{
    if (!source)
        return;
    if (!source->hasText() && source->hasImage() && onPasteImage && onPasteImage())
        return;
    QPlainTextEdit::insertFromMimeData(source);
}

#include "moc_ComposerTextView.cpp"
