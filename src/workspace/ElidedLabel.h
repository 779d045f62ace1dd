#pragma once

// One line of text that, when it does not fit, is shortened in the middle ("my-lo…ject"),
// so both the start and the end of a long name stay readable. It asks for the whole
// text's width and accepts any smaller one.

#include <QAbstractButton>
#include <QColor>
#include <QWidget>

class ElidedLabel : public QWidget {
    Q_OBJECT
public:
    ElidedLabel(QString text, const QFont& font, QColor colour, QWidget* parent = nullptr);

    const QString& text() const { return m_text; }
    void setText(const QString& text);
    // The text as drawn at the current width.
    QString shownText() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString m_text;
    QColor m_colour;
};

// A button drawn as its text alone, shortened in the middle when it does not fit; a
// disabled one keeps its colour. With the keyboard on it, it shows the focus ring around
// its text, and Return or Enter clicks it as Space does.
class ElidedTextButton : public QAbstractButton {
    Q_OBJECT
public:
    ElidedTextButton(const QString& text, const QFont& font, QColor colour, QWidget* parent = nullptr);

    QString shownText() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    QColor m_colour;
};
