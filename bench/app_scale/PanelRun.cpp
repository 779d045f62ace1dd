// The notes panel of the app over a large document: from the show command to the panel's
// note rows painted, and from a key press in the composer to its repaint.

#include "Runs.h"

#include "platform/Files.h"
#include "platform/Paths.h"
#include "platform/testing/TestServices.h"
#include "core/UserDefaults.h"
#include "workspace/ComposerArea.h"
#include "workspace/ComposerTextView.h"
#include "workspace/NoteRows.h"
#include "workspace/WorkspaceView.h"
#include "workspace/WorkspaceViewModel.h"
#include "workspace/WorkspaceWindowController.h"
#include "notes/NoteJson.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QRandomGenerator>
#include <QScreen>
#include <QSettings>

#include <cstdio>

namespace bench {

namespace {

QString words(QRandomGenerator& random, int characters)
{
    static const QStringList vocabulary = {
        QStringLiteral("retry"),  QStringLiteral("the"),     QStringLiteral("session"), QStringLiteral("token"),
        QStringLiteral("window"), QStringLiteral("ledger"),  QStringLiteral("project"), QStringLiteral("fix"),
        QStringLiteral("prompt"), QStringLiteral("compare"), QStringLiteral("answer"),  QStringLiteral("later")};
    QString text;
    while (text.size() < characters)
        text += vocabulary[int(random.bounded(vocabulary.size()))] + QLatin1Char(' ');
    text.truncate(characters);
    return text;
}

Note note(QRandomGenerator& random, int characters, int index)
{
    Note n;
    n.id = QUuid::createUuid();
    n.text = words(random, characters);
    n.createdAt = QDateTime(QDate(2026, 1, 1), QTime(9, 0), Qt::UTC).addSecs(index);
    n.updatedAt = n.createdAt;
    return n;
}

// Notes the paint of any note row.
class PaintWatch : public QObject {
public:
    bool rowPainted = false;
    QWidget* watched = nullptr;
    bool watchedPainted = false;
    // When a window was first exposed (the display server's part of showing it), in ms.
    const QElapsedTimer* clock = nullptr;
    double exposedMs = -1;

protected:
    bool eventFilter(QObject* object, QEvent* event) override
    {
        if (event->type() == QEvent::Expose && exposedMs < 0 && clock && object->isWindowType())
            exposedMs = double(clock->nsecsElapsed()) / 1e6;
        if (event->type() == QEvent::Paint) {
            if (qobject_cast<NoteRow*>(object))
                rowPainted = true;
            if (object == watched)
                watchedPainted = true;
        }
        return false;
    }
};

} // namespace

int makeDocument(const std::string& shape, const std::string& root)
{
    QRandomGenerator random(20260101);
    WorkspaceDocument document;
    if (shape == "ordinary") {
        for (int i = 0; i < 10'000; ++i)
            document.notes.append(note(random, 100 + int(random.bounded(201)), i));
    } else {
        for (int i = 0; i < 10; ++i)
            document.notes.append(note(random, 120, i));
        document.notes.insert(5, note(random, 40'000'000, 10));
    }
    const QString folder = QString::fromStdString(root);
    platform::ensurePrivateFolder(folder);
    platform::writeFileAtomically(folder + QStringLiteral("/document.json"), NoteJson::encodeDocument(document));
    return 0;
}

int panelRun(int argc, char** argv, const std::string& rootPath, int keys)
{
    QApplication app(argc, argv);
    const QString root = QString::fromStdString(rootPath);
    platform::TestServices services;
    WorkspaceStore store(root, *services.timers, services.clock);
    DraftStore draft(root, *services.timers);
    WorkspaceViewModel model(store, draft, services.services());
    std::unique_ptr<QSettings> defaults = openUserDefaults(root + QStringLiteral("/defaults.json"));
    WorkspaceWindowController controller(model, WorkspaceFrameMemory(defaults.get()), *services.overlay,
                                         *services.desktopSettings);
    QScreen* screen = QGuiApplication::primaryScreen();
    const QRectF visible(screen->availableGeometry());
    const QRectF notch(visible.right() - 40, visible.center().y() - 100, 40, 200);
    controller.notchGeometry = [screen, notch, visible] {
        return std::optional<WorkspaceWindowController::NotchGeometry>(
            WorkspaceWindowController::NotchGeometry{NotchEdge::Right, notch, screen, visible});
    };
    if (store.loadError()) {
        std::fprintf(stderr, "the document did not load\n");
        return 1;
    }

    PaintWatch watch;
    app.installEventFilter(&watch);
    QElapsedTimer clock;
    watch.clock = &clock;
    clock.start();
    controller.show();
    while (!watch.rowPainted && clock.elapsed() < 120'000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    const double shown = double(clock.nsecsElapsed()) / 1e6;
    if (!watch.rowPainted) {
        std::fprintf(stderr, "no note row was painted\n");
        return 1;
    }
    std::printf("show_ms=%.2f exposed_ms=%.2f", shown, watch.exposedMs);
    watch.clock = nullptr;

    // Typing into the composer: each key until the composer is painted again and the work
    // it queued (the panel's refresh from the model) is done.
    ComposerTextView* composer = controller.view()->composerArea()->composer();
    composer->setFocus();
    for (int i = 0; i < 20; ++i)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    watch.watched = composer->viewport();
    std::printf(" key_ms=");
    for (int i = 0; i < keys; ++i) {
        watch.watchedPainted = false;
        const QString letter(QChar(u'a' + i % 26));
        QKeyEvent press(QEvent::KeyPress, Qt::Key_A + i % 26, Qt::NoModifier, letter);
        QKeyEvent release(QEvent::KeyRelease, Qt::Key_A + i % 26, Qt::NoModifier, letter);
        clock.restart();
        QApplication::sendEvent(composer, &press);
        QApplication::sendEvent(composer, &release);
        while (!watch.watchedPainted && clock.elapsed() < 10'000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
        QCoreApplication::processEvents();
        std::printf("%s%.2f", i ? "," : "", double(clock.nsecsElapsed()) / 1e6);
        // A pause between keys, as a typist leaves.
        QElapsedTimer pause;
        pause.start();
        while (pause.elapsed() < 60)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    std::printf("\n");
    std::fflush(stdout);
    return 0;
}

} // namespace bench
