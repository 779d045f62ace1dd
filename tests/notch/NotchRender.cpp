// Renders the notch, expanded with the three demonstration readings and the
// card of the middle ring, to a PNG without a display:
//   notch_render OUTPUT.png [right|left|top|bottom] [moment|housing] [rings=N] [screen=WxH]
// "housing" puts a 200 × 32 camera housing on the top edge (no Linux display
// has one; the layout keeps its rules). rings=N repeats the readings to N rings
// and shows the last ring's card; screen=WxH draws the notch at the size it has
// on such a screen, at its edge, one pixel a pixel.

#include "ui/NotchFont.h"
#include "ui/NotchLayout.h"
#include "notch/NotchRootView.h"
#include "notch/NotchViewModel.h"
#include "platform/Clock.h"
#include "platform/DesktopSettings.h"
#include "platform/Timers.h"
#include "platform/testing/FakeDesktopSettings.h"
#include "platform/testing/ManualClock.h"
#include "platform/testing/ManualTimerSource.h"
#include "usage/UsageTexts.h"

#include <QApplication>
#include <QFontDatabase>
#include <QImage>
#include <QPainter>

#include <cmath>
#include <cstdio>

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "usage: notch_render OUTPUT.png [right|left|top|bottom]\n");
        return 2;
    }
    QFontDatabase::addApplicationFont(QStringLiteral("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf"));
    QFontDatabase::addApplicationFont(QStringLiteral("/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf"));
    NotchFont::setFamily(QStringLiteral("DejaVu Sans"));

    const auto edge = NotchEdge::fromRawValue(argc > 2 ? QString::fromLocal8Bit(argv[2]) : QStringLiteral("top"));
    if (!edge) {
        std::fprintf(stderr, "unknown edge\n");
        return 2;
    }

    platform::ManualClock clock(QDateTime(QDate(2026, 3, 10), QTime(12, 0), Qt::UTC));
    NotchViewModel model(clock.now());
    model.setEdge(*edge);
    if (argc > 3 && QByteArray(argv[3]) == "housing" && *edge == NotchEdge::Top)
        model.setHardwareNotch(HardwareNotch{200, 32});
    int rings = 0;
    QSize screen;
    for (int i = 3; i < argc; ++i) {
        const QString arg = QString::fromLocal8Bit(argv[i]);
        if (arg.startsWith(QStringLiteral("rings=")))
            rings = arg.mid(6).toInt();
        if (arg.startsWith(QStringLiteral("screen="))) {
            const QStringList size = arg.mid(7).split(QLatin1Char('x'));
            if (size.size() == 2)
                screen = QSize(size[0].toInt(), size[1].toInt());
        }
    }
    QList<ProviderSnapshot> snapshots = demoSnapshots(clock.now());
    for (int i = int(snapshots.size()); i < rings; ++i) {
        ProviderSnapshot copy = snapshots.at(i % 3);
        copy.id += QString::number(i);
        snapshots.append(copy);
    }
    model.setSnapshots(snapshots);
    if (!screen.isEmpty()) {
        model.setScreenSize(QSizeF(screen));
        model.setScreenUsableSize(QSizeF(screen));
    }
    const QString second = model.snapshots().at(1).id;
    AgentSession busy;
    busy.id = QStringLiteral("codex.1");
    busy.name = QStringLiteral("Refactor the parser");
    busy.state = AgentSession::State::Busy;
    busy.since = clock.now().addSecs(-90);
    busy.threadID = QStringLiteral("codex:1");
    AgentSession waiting = busy;
    waiting.id = QStringLiteral("codex.2");
    waiting.name = QStringLiteral("Write release notes");
    waiting.state = AgentSession::State::Waiting;
    model.setSessions({{second, {busy, waiting}}});

    platform::FakeDesktopSettings desktop;
    desktop.setReduceMotion(true);
    platform::ManualTimerSource timers;
    NotchRootView view(&model, clock, timers, desktop);
    view.resize(model.panelSize().toSize());
    model.setIsExpanded(true);
    model.setHoveredIndex(rings > 0 ? rings - 1 : 1);
    if (argc > 3 && QByteArray(argv[3]) == "moment")
        model.setMoment(NotchMoment::make(NotchMoment::Mark::numeral(QStringLiteral("3")), QStringLiteral("Space 3"),
                                          QStringLiteral("Terminal · myrepo")));
    clock.advance(5000);

    const QSizeF panel = model.panelSize();
    if (!screen.isEmpty()) {
        // The panel as the screen shows it: centred along the edge, against it.
        const QSize shown = (panel * model.displayScale()).toSize();
        view.resize(shown);
        QImage image(screen, QImage::Format_ARGB32_Premultiplied);
        image.fill(QColor(90, 110, 140));
        const double x = edge->isSide() ? (*edge == NotchEdge::Right ? screen.width() - shown.width() : 0)
                                        : (screen.width() - shown.width()) / 2.0;
        const double y = !edge->isSide() ? (*edge == NotchEdge::Bottom ? screen.height() - shown.height() : 0)
                                         : (screen.height() - shown.height()) / 2.0;
        QPainter painter(&image);
        painter.translate(std::round(x), std::round(y));
        view.render(painter);
        painter.end();
        if (!image.save(QString::fromLocal8Bit(argv[1]))) {
            std::fprintf(stderr, "could not write %s\n", argv[1]);
            return 1;
        }
        std::printf("strip scale %.4f, card scale %.4f, detail text %.2f px\n", model.displayScale(), model.cardScale(),
                    NotchLayout::detailPixelSize() * model.cardScale());
        return 0;
    }
    QImage image((panel * 2).toSize(), QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(2);
    image.fill(QColor(90, 110, 140));  // a desktop-like backdrop so the black shapes show
    QPainter painter(&image);
    view.render(painter);
    painter.end();
    if (!image.save(QString::fromLocal8Bit(argv[1]))) {
        std::fprintf(stderr, "could not write %s\n", argv[1]);
        return 1;
    }
    std::printf("panel %.1f x %.1f, strip %.4f, card height %.4f\n", panel.width(), panel.height(), model.stripLength(),
                model.cardMetrics(1).height);
    return 0;
}
