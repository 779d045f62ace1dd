// A small application with one text field for the X11 capture and delivery tests.
// Options: --text T (initial text, all selected), --ignore-copy (Ctrl+C does nothing),
// --password (the field hides what is typed, as a password field does).
// Prints "ready", "active" whenever its window gets the keyboard and "inactive" when it loses
// it, "text <text>" on every
// change and "return <text>" on Return.

#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QTimer>

#include <cstdio>

namespace {

void say(const QString& line)
{
    std::fputs((line + QLatin1Char('\n')).toUtf8().constData(), stdout);
    std::fflush(stdout);
}

class Field final : public QLineEdit {
public:
    bool ignoreCopy = false;

protected:
    bool event(QEvent* event) override
    {
        if (event->type() == QEvent::WindowActivate)
            QTimer::singleShot(0, [] { say(QStringLiteral("active")); });
        else if (event->type() == QEvent::WindowDeactivate)
            QTimer::singleShot(0, [] { say(QStringLiteral("inactive")); });
        return QLineEdit::event(event);
    }

    void keyPressEvent(QKeyEvent* event) override
    {
        if (ignoreCopy && event->matches(QKeySequence::Copy))
            return;
        QLineEdit::keyPressEvent(event);
    }
};

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    const QStringList args = app.arguments();
    Field field;
    field.ignoreCopy = args.contains(QStringLiteral("--ignore-copy"));
    if (args.contains(QStringLiteral("--password")))
        field.setEchoMode(QLineEdit::Password);
    const qsizetype textAt = args.indexOf(QStringLiteral("--text"));
    if (textAt >= 0 && textAt + 1 < args.size()) {
        field.setText(args.at(textAt + 1));
        field.selectAll();
    }
    QObject::connect(&field, &QLineEdit::textChanged, [](const QString& text) { say(QStringLiteral("text ") + text); });
    QObject::connect(&field, &QLineEdit::returnPressed, [&field] { say(QStringLiteral("return ") + field.text()); });
    field.setWindowTitle(QStringLiteral("text field helper"));
    field.resize(300, 40);
    field.show();
    QTimer::singleShot(0, [] { say(QStringLiteral("ready")); });
    return app.exec();
}
