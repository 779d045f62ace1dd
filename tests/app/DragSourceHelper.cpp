// A drag source in a process of its own, for the tests of drops from other applications:
//   drag_source_helper text <text> <x> <y>
//   drag_source_helper file <path> <x> <y>
// shows a small window near (x, y), prints "ready" and its centre on the screen once it
// shows, starts a drag of the text or the file's URL on a left press in it (printing
// "dragging"), prints "dropped" or "cancelled" when the drag ends, and runs on until it is
// ended.

#include <QApplication>
#include <QDrag>
#include <QMimeData>
#include <QMouseEvent>
#include <QTimer>
#include <QUrl>
#include <QWidget>

#include <cstdio>

namespace {

class Source : public QWidget {
public:
    Source(QString kind, QString payload) : m_kind(std::move(kind)), m_payload(std::move(payload))
    {
        setWindowTitle(QStringLiteral("drag source"));
        setAutoFillBackground(true);
        QPalette palette;
        palette.setColor(QPalette::Window, Qt::darkCyan);
        setPalette(palette);
    }

protected:
    void showEvent(QShowEvent* event) override
    {
        QWidget::showEvent(event);
        QTimer::singleShot(200, this, [this] {
            const QPoint centre = mapToGlobal(rect().center());
            std::printf("ready %d %d\n", centre.x(), centre.y());
            std::fflush(stdout);
        });
    }

    void mousePressEvent(QMouseEvent* event) override
    {
        if (event->button() != Qt::LeftButton)
            return;
        auto* data = new QMimeData;
        if (m_kind == QLatin1String("file"))
            data->setUrls({QUrl::fromLocalFile(m_payload)});
        else
            data->setText(m_payload);
        auto* drag = new QDrag(this);
        drag->setMimeData(data);
        std::printf("dragging\n");
        std::fflush(stdout);
        const Qt::DropAction action = drag->exec(Qt::CopyAction);
        std::printf(action == Qt::IgnoreAction ? "cancelled\n" : "dropped\n");
        std::fflush(stdout);
        // It keeps running: the target asks for the data after the drop (exec returns as soon
        // as the drop is sent), as from any application that stays open.
    }

private:
    QString m_kind;
    QString m_payload;
};

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    if (argc != 5)
        return 2;
    Source source(QString::fromLocal8Bit(argv[1]), QString::fromLocal8Bit(argv[2]));
    source.setGeometry(QString::fromLatin1(argv[3]).toInt(), QString::fromLatin1(argv[4]).toInt(), 120, 120);
    source.show();
    return app.exec();
}
