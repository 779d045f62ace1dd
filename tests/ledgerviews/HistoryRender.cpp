// Renders the usage page from a ledger that the real worker wrote over a
// temporary home full of generated transcripts, to PNG files, without a display:
//   history_render WORKER OUTPUT.png [POPOVER.png]
// The page is laid out at 1040 × 660 like the settings window's usage tab; the
// second file shows the day popover of the busiest recent day.

#include "HistoryFixture.h"

#include "ledgerviews/DayDetailPopover.h"
#include "ledgerviews/HistoryStyle.h"
#include "ledgerviews/UsageHistoryRows.h"
#include "platform/Clock.h"
#include "platform/testing/ManualClock.h"

#include <QApplication>
#include <QCoroTask>
#include <QFontDatabase>
#include <QMouseEvent>
#include <QTemporaryDir>

#include <cstdio>

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    qputenv("TZ", "UTC");
    QTemporaryDir home;
    qputenv("HOME", home.path().toUtf8());
    qputenv("XDG_DATA_HOME", (home.path() + QStringLiteral("/.local/share")).toUtf8());
    qputenv("XDG_CONFIG_HOME", (home.path() + QStringLiteral("/.config")).toUtf8());
    QApplication app(argc, argv);
    if (argc < 3) {
        std::fprintf(stderr, "usage: history_render WORKER OUTPUT.png [POPOVER.png]\n");
        return 2;
    }
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    QFontDatabase::addApplicationFont(QStringLiteral("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf"));
    QFontDatabase::addApplicationFont(QStringLiteral("/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf"));
    HistoryStyle::setFamily(QStringLiteral("DejaVu Sans"));

    platform::ManualClock clock(QDateTime::currentDateTimeUtc());
    historytest::writeYearOfTranscripts(home.path(), clock.now().date(), QStringLiteral(TV_LEDGER_FIXTURES));
    LedgerStore store(LedgerStore::defaultPath(), clock, historytest::storeOptions(QString::fromLocal8Bit(argv[1]), clock));
    const auto outcome = QCoro::waitFor(store.refresh());
    if (outcome != LedgerStore::RefreshOutcome::Refreshed) {
        std::fprintf(stderr, "refresh failed: %s\n", qPrintable(store.errorMessage()));
        return 1;
    }
    clock.advance(5 * 60 * 1000);

    historytest::UsagePageHost host(store, clock);
    host.resize(1040, 660);
    host.show();
    QApplication::processEvents();
    const QStringList faults = historytest::layoutFaults(&host);
    for (const QString& fault : faults)
        std::fprintf(stderr, "layout: %s\n", qPrintable(fault));

    // Hover a recent day so the tooltip shows in the picture.
    TokenCalendar* calendar = host.activity()->widgets().calendar->calendar();
    const TokenCalendar::Layout layout = calendar->layout();
    const QDate hovered = clock.now().date().addDays(-9);
    if (const auto position = calendar->cellPosition(hovered)) {
        const QPointF at = TokenCalendar::cellRect(*position, layout).center();
        QMouseEvent move(QEvent::MouseMove, at, calendar->mapToGlobal(at), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(calendar, &move);
    }
    if (!historytest::renderImage(host).save(QString::fromLocal8Bit(argv[2]))) {
        std::fprintf(stderr, "could not write %s\n", argv[2]);
        return 1;
    }

    if (argc > 3) {
        QDate busiest;
        qint64 most = -1;
        for (auto it = store.summary().details.cbegin(); it != store.summary().details.cend(); ++it) {
            if (it.key() >= clock.now().date().addDays(-30) && it->totals.output > most && it->providers.size() > 1) {
                most = it->totals.output;
                busiest = it.key();
            }
        }
        const auto position = calendar->cellPosition(busiest);
        if (position) {
            host.activity()->selectDay(store.summary().details.value(busiest), TokenCalendar::cellRect(*position, layout));
            QApplication::processEvents();
        }
        DayDetailPopover* popover = host.activity()->popover();
        if (!popover || !historytest::renderImage(*popover).save(QString::fromLocal8Bit(argv[3]))) {
            std::fprintf(stderr, "could not write %s\n", argv[3]);
            return 1;
        }
    }
    std::printf("lifetime %lld replies, %d active days, %d layout faults\n", store.summary().lifetime.replies,
                store.summary().activeDays, int(faults.size()));
    return faults.isEmpty() ? 0 : 1;
}
