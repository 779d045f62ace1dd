// Every text of the settings pages, the welcome tour and What's New, read from the rendered
// window: at least 4.5:1 against what is painted behind it, never clipped, never on another
// text; every check box and radio button at 3:1, ticked or not; at the default and the
// minimum size, on a light and on a dark desktop palette. The
// app's own palette and style are set the way the app sets them at start.
#include "SettingsFixture.h"

#include "core/UserDefaults.h"
#include "input/AccessibilityPermission.h"
#include "input/QSN.h"
#include "input/ShortcutService.h"
#include "input/ShortcutStore.h"
#include "input/SpacesCoordinator.h"
#include "inputviews/CaptureSettingsSection.h"
#include "inputviews/ShortcutsSettingsSection.h"
#include "inputviews/SpacesSettingsSection.h"
#include "ledger/LedgerStore.h"
#include "ledger/LedgerStoreRead.h"
#include "usage/UsageState.h"
#include "platform/testing/TestServices.h"
#include "settings/ReleaseNotes.h"
#include "settings/SettingsControls.h"
#include "settings/SettingsHeader.h"
#include "settings/SettingsView.h"
#include "settings/SettingsWindowController.h"
#include "settings/Updater.h"
#include "settings/WelcomeWindow.h"
#include "settings/WhatsNewWindow.h"
#include "ui/ApplicationLook.h"

#include <QAbstractScrollArea>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QStyle>
#include <QStyleOptionButton>
#include <QStyleOptionComboBox>
#include <QTest>
#include <QToolButton>

#include <cmath>

using namespace settingstest;

namespace {

testing::Environment* const kReadabilityFonts = testing::AddGlobalTestEnvironment(new FontEnvironment);

// A text on screen: where it is drawn in the window, and by whom.
struct ShownText {
    QWidget* widget = nullptr;
    QString text;
    QRect rect;        // the text's box, in window coordinates
    QRect shown;       // the part of it that shows (a scrolled form clips its rows)
    bool enabled = true;
    int lineHeight = 0;
};

double luminance(QRgb colour)
{
    const auto channel = [](int value) {
        const double c = value / 255.0;
        return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * channel(qRed(colour)) + 0.7152 * channel(qGreen(colour)) + 0.0722 * channel(qBlue(colour));
}

double contrast(QRgb a, QRgb b)
{
    const double la = luminance(a);
    const double lb = luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// The contrast of a text drawn in this box: the colour painted most (what lies behind
// the text) against the pixel that stands out most from it (the text's own colour where
// a stroke is drawn whole).
double textContrast(const QImage& image, const QRect& box, QRgb* behind = nullptr)
{
    QHash<QRgb, int> counts;
    const QRect inside = box & image.rect();
    for (int y = inside.top(); y <= inside.bottom(); ++y)
        for (int x = inside.left(); x <= inside.right(); ++x)
            ++counts[image.pixel(x, y) | 0xff000000u];
    QRgb background = 0;
    int most = -1;
    for (auto it = counts.cbegin(); it != counts.cend(); ++it) {
        if (it.value() > most) {
            most = it.value();
            background = it.key();
        }
    }
    double best = 1;
    for (auto it = counts.cbegin(); it != counts.cend(); ++it)
        best = std::max(best, contrast(background, it.key()));
    if (behind)
        *behind = background;
    return best;
}

QRect inWindow(const QWidget* widget, const QRect& rect, const QWidget* window)
{
    return rect.translated(widget->mapTo(window, QPoint(0, 0)));
}

// The rectangle of a widget's own area that shows: clipped by every ancestor up to the window.
QRect shownPart(const QWidget* widget, const QRect& rect, const QWidget* window)
{
    QRect shown = inWindow(widget, rect, window);
    for (const QWidget* ancestor = widget->parentWidget(); ancestor && ancestor != window;
         ancestor = ancestor->parentWidget())
        shown &= QRect(ancestor->mapTo(window, QPoint(0, 0)), ancestor->size());
    return shown & window->rect();
}

// The nearest scrolling viewport above a widget, or null.
const QWidget* scrollingViewport(const QWidget* widget)
{
    for (const QWidget* w = widget->parentWidget(); w; w = w->parentWidget()) {
        if (const auto* area = qobject_cast<const QAbstractScrollArea*>(w->parentWidget()); area && area->viewport() == w)
            return w;
    }
    return nullptr;
}

QRect alignedText(const QWidget* widget, const QFontMetrics& metrics, const QString& text, Qt::Alignment alignment,
                  const QRect& area)
{
    const QSize size(metrics.horizontalAdvance(text), metrics.height());
    return QStyle::alignedRect(widget->layoutDirection(), alignment, size, area);
}

// Every visible text of the window: labels, buttons, check boxes, radio buttons, group
// titles, combo boxes and the tab pill's titles.
QList<ShownText> textsOf(QWidget* window)
{
    QList<ShownText> texts;
    const auto add = [&](QWidget* widget, const QString& text, const QRect& local) {
        ShownText item;
        item.widget = widget;
        item.text = text;
        item.rect = inWindow(widget, local, window);
        item.shown = shownPart(widget, local, window);
        item.enabled = widget->isEnabled();
        item.lineHeight = QFontMetrics(widget->font()).height();
        texts.append(item);
    };
    for (QWidget* widget : window->findChildren<QWidget*>()) {
        if (!widget->isVisibleTo(window) || widget->size().isEmpty())
            continue;
        const QFontMetrics metrics(widget->font());
        if (auto* label = qobject_cast<QLabel*>(widget)) {
            if (label->text().isEmpty() || !label->pixmap().isNull())
                continue;
            const QRect area = label->contentsRect();
            add(label, label->text(),
                label->wordWrap() ? area : alignedText(label, metrics, label->text(), label->alignment(), area));
        } else if (auto* check = qobject_cast<QCheckBox*>(widget); check && !check->text().isEmpty()) {
            QStyleOptionButton option;
            option.initFrom(check);
            option.text = check->text();
            add(check, check->text(), check->style()->subElementRect(QStyle::SE_CheckBoxContents, &option, check));
        } else if (auto* radio = qobject_cast<QRadioButton*>(widget); radio && !radio->text().isEmpty()) {
            QStyleOptionButton option;
            option.initFrom(radio);
            option.text = radio->text();
            add(radio, radio->text(), radio->style()->subElementRect(QStyle::SE_RadioButtonContents, &option, radio));
        } else if (auto* push = qobject_cast<QPushButton*>(widget); push && !push->text().isEmpty()) {
            const Qt::Alignment alignment = qobject_cast<LinkButton*>(push) ? Qt::AlignLeft | Qt::AlignVCenter
                                                                             : Qt::AlignCenter;
            add(push, push->text(), alignedText(push, metrics, push->text(), alignment, push->rect()));
        } else if (auto* tool = qobject_cast<QToolButton*>(widget); tool && !tool->text().isEmpty()
                   && tool->toolButtonStyle() != Qt::ToolButtonIconOnly) {
            add(tool, tool->text(), tool->rect().adjusted(2, 2, -2, -2));
        } else if (auto* combo = qobject_cast<QComboBox*>(widget); combo && !combo->currentText().isEmpty()) {
            QStyleOptionComboBox option;
            option.initFrom(combo);
            option.currentText = combo->currentText();
            option.subControls = QStyle::SC_All;
            add(combo, combo->currentText(),
                combo->style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, combo));
        } else if (auto* group = qobject_cast<QGroupBox*>(widget); group && !group->title().isEmpty()) {
            add(group, group->title(), QRect(0, 0, metrics.horizontalAdvance(group->title()) + 8, metrics.height()));
        } else if (auto* menu = qobject_cast<SettingsTabMenu*>(widget)) {
            for (const SettingsTab tab : SettingsTab::allCases()) {
                if (!menu->showsTitle(tab))
                    continue;
                // Right of the tab's symbol, inside its capsule.
                const QRect frame = menu->tabFrames().value(tab).toAlignedRect();
                add(menu, tab.title(), frame.adjusted(27, 4, -6, -4));
            }
        }
    }
    return texts;
}

QString describeText(const ShownText& text)
{
    return QString::fromLatin1(text.widget->metaObject()->className()) + QStringLiteral(" \"")
        + text.text.left(48) + QLatin1Char('"');
}

// What is wrong with the window as it is drawn now.
QStringList readabilityFaults(QWidget* window)
{
    QApplication::processEvents();
    const QImage image = window->grab().toImage().convertToFormat(QImage::Format_RGB32);
    const QList<ShownText> texts = textsOf(window);
    QStringList faults;
    for (const ShownText& text : texts) {
        // Clipping: the text's box lies inside its own widget, the window and every parent,
        // up to a scrolling form (whose rows scroll into view).
        const QWidget* viewport = scrollingViewport(text.widget);
        QRect bounds = QRect(text.widget->mapTo(window, QPoint(0, 0)), text.widget->size());
        if (!viewport)
            bounds &= window->rect();
        for (const QWidget* ancestor = text.widget->parentWidget(); ancestor && ancestor != window && ancestor != viewport;
             ancestor = ancestor->parentWidget())
            bounds &= QRect(ancestor->mapTo(window, QPoint(0, 0)), ancestor->size());
        if (!bounds.contains(text.rect))
            faults << describeText(text) + QStringLiteral(" is clipped");
        if (auto* label = qobject_cast<QLabel*>(text.widget)) {
            const QFontMetrics metrics(label->font());
            if (label->wordWrap() ? label->heightForWidth(label->width()) > label->height()
                                  : metrics.size(0, label->text()).width() > label->contentsRect().width() + 1)
                faults << describeText(text) + QStringLiteral(" is cut short");
        }
        // Contrast, where the text shows (disabled controls are exempt, as they are for
        // every readability rule).
        if (text.enabled && text.shown.height() >= text.lineHeight / 2 && text.shown.width() > 2) {
            QRgb behind = 0;
            const double ratio = textContrast(image, text.shown, &behind);
            if (ratio < 4.5)
                faults << describeText(text) + QStringLiteral(" has contrast %1:1 on %2").arg(ratio, 0, 'f', 2)
                                           .arg(QColor(behind).name());
        }
    }
    for (qsizetype i = 0; i < texts.size(); ++i) {
        for (qsizetype j = i + 1; j < texts.size(); ++j) {
            const ShownText& a = texts.at(i);
            const ShownText& b = texts.at(j);
            if (a.widget == b.widget || a.widget->isAncestorOf(b.widget) || b.widget->isAncestorOf(a.widget))
                continue;
            if (a.shown.intersects(b.shown))
                faults << describeText(a) + QStringLiteral(" overlaps ") + describeText(b);
        }
    }
    return faults;
}

// The contrast of a check box's or radio button's indicator: the colour painted most in a
// band around it (what it stands on) against the pixel inside it that stands out most.
double indicatorContrast(const QImage& image, const QRect& indicator, QRgb* behind)
{
    QHash<QRgb, int> around;
    const QRect band = indicator.adjusted(-3, -3, 3, 3) & image.rect();
    for (int y = band.top(); y <= band.bottom(); ++y)
        for (int x = band.left(); x <= band.right(); ++x)
            if (!indicator.contains(x, y))
                ++around[image.pixel(x, y) | 0xff000000u];
    QRgb background = 0;
    int most = -1;
    for (auto it = around.cbegin(); it != around.cend(); ++it) {
        if (it.value() > most) {
            most = it.value();
            background = it.key();
        }
    }
    double best = 1;
    const QRect inside = indicator & image.rect();
    for (int y = inside.top(); y <= inside.bottom(); ++y)
        for (int x = inside.left(); x <= inside.right(); ++x)
            best = std::max(best, contrast(background, image.pixel(x, y) | 0xff000000u));
    *behind = background;
    return best;
}

// Every enabled check box and radio button of the window whose indicator does not stand at
// 3:1 against what it is drawn on, ticked and unticked alike: each is read as it is, then
// flipped (with its signals held, so no setting changes) and read again.
QStringList indicatorFaults(QWidget* window)
{
    QStringList faults;
    const auto check = [&](QAbstractButton* button, const QRect& local, const char* state) {
        QApplication::processEvents();
        const QImage image = window->grab().toImage().convertToFormat(QImage::Format_RGB32);
        const QRect indicator = inWindow(button, local, window);
        if (shownPart(button, local, window) != indicator)
            return;  // scrolled out of view
        QRgb behind = 0;
        const double ratio = indicatorContrast(image, indicator, &behind);
        if (ratio < 3)
            faults << QStringLiteral("%1 \"%2\" %3: indicator contrast %4:1 on %5")
                          .arg(QString::fromLatin1(button->metaObject()->className()), button->text().left(48),
                               QString::fromLatin1(state))
                          .arg(ratio, 0, 'f', 2)
                          .arg(QColor(behind).name());
    };
    for (QAbstractButton* button : window->findChildren<QAbstractButton*>()) {
        const bool radio = qobject_cast<QRadioButton*>(button);
        if ((!radio && !qobject_cast<QCheckBox*>(button)) || !button->isVisibleTo(window) || !button->isEnabled())
            continue;
        QStyleOptionButton option;
        option.initFrom(button);
        const QRect local = button->style()->subElementRect(
            radio ? QStyle::SE_RadioButtonIndicator : QStyle::SE_CheckBoxIndicator, &option, button);
        const bool was = button->isChecked();
        check(button, local, was ? "ticked" : "unticked");
        {
            const QSignalBlocker hold(button);
            const bool exclusive = button->autoExclusive();
            button->setAutoExclusive(false);
            button->setChecked(!was);
            check(button, local, was ? "unticked" : "ticked");
            button->setChecked(was);
            button->setAutoExclusive(exclusive);
        }
    }
    return faults;
}

// Words of another system on the page: in its texts and its tooltips.
QStringList foreignWords(QWidget* window)
{
    static const char* const words[] = {"macOS", "Mac", "Dock", "menu bar", "Menu bar", "Always Allow",
                                        "Application Support", "Finder", "Mission Control", "trackpad", "keychain",
                                        "Option", "Command", "\u2318", "\u2325", "\u2303", "\u21e7"};
    QStringList found;
    QList<QWidget*> widgets = window->findChildren<QWidget*>();
    widgets.prepend(window);
    for (QWidget* widget : widgets) {
        if (!widget->isVisibleTo(window) && widget != window)
            continue;
        QStringList texts{widget->toolTip()};
        if (const auto* label = qobject_cast<QLabel*>(widget))
            texts << label->text();
        else if (const auto* button = qobject_cast<QAbstractButton*>(widget))
            texts << button->text();
        else if (const auto* combo = qobject_cast<QComboBox*>(widget))
            for (int i = 0; i < combo->count(); ++i)
                texts << combo->itemText(i);
        for (const QString& text : texts)
            for (const char* word : words)
                if (text.contains(QRegularExpression(QStringLiteral("(^|\\W)") + QRegularExpression::escape(QString::fromUtf8(word))
                                                     + QStringLiteral("($|\\W)"))))
                    found << QString::fromUtf8(word) + QStringLiteral(" in \"") + text.left(60) + QLatin1Char('"');
    }
    return found;
}

QPalette darkDesktop()
{
    // A dark desktop theme: light text on dark greys, the roles a window could lean on.
    QPalette palette(QColor(49, 54, 59), QColor(35, 38, 41));
    palette.setColor(QPalette::WindowText, QColor(252, 252, 252));
    palette.setColor(QPalette::Text, QColor(252, 252, 252));
    palette.setColor(QPalette::ButtonText, QColor(252, 252, 252));
    palette.setColor(QPalette::PlaceholderText, QColor(161, 169, 177));
    palette.setColor(QPalette::Base, QColor(27, 30, 32));
    palette.setColor(QPalette::Highlight, QColor(61, 174, 233));
    return palette;
}

struct Look {
    const char* name;
    bool dark;
};

void PrintTo(const Look& c, std::ostream* os)
{
    *os << c.name;
}

class ReadabilityTest : public PreferencesFixture, public testing::WithParamInterface<Look> {
protected:
    ReadabilityTest()
        : m_navigation(*m_defaults), m_store(*m_defaults),
          m_permission([] { return true; }),
          m_shortcutService(m_store, m_permission, *m_services.hotKeys, *m_services.keyTap),
          m_engine(*m_services.desktops, nullptr), m_spaces(m_engine, *m_services.desktops, *m_services.timers)
    {
        // The desktop's palette, then the app's own look over it, as at start.
        QApplication::setPalette(GetParam().dark ? darkDesktop() : QPalette());
        Palette::installApplicationLook();
        // Every feature on, so every section shows all it has.
        m_preferences->setWorkspaceEnabled(true);
        m_preferences->setCaptureEnabled(true);
        m_preferences->setSpacesEnabled(true);

        LedgerStore::Options options;
        options.read = [](const QString&, const QDateTime&, const LedgerCalendar&) { return LedgerRead{}; };
        m_ledger = std::make_unique<LedgerStore>(m_dir.filePath(QStringLiteral("ledger.json")), m_clock, options);
        m_actions.providers = [this] { return m_providers; };
        m_settingsServices.launcher = &m_launcher;
        m_settingsServices.clock = &m_clock;
        m_settingsServices.dataFolder = m_dir.path();
        m_settingsServices.ledger = m_ledger.get();
        m_settingsServices.usage = &m_usage;
        m_settingsServices.captureSection = [this]() -> QWidget* {
            return new input::CaptureSettingsSection(*m_preferences, m_permission);
        };
        m_settingsServices.spacesSection = [this]() -> QWidget* {
            return new input::SpacesSettingsSection(*m_preferences, m_permission, m_spaces);
        };
        m_settingsServices.shortcutsSection = [this](const QList<input::ShortcutFeature>& features) -> QWidget* {
            return new input::ShortcutsSettingsSection(m_store, m_shortcutService, m_permission, features);
        };
        QList<ProviderSnapshot> snapshots;
        for (const ProviderSummary& summary : m_providers) {
            ProviderSnapshot snapshot;
            snapshot.id = summary.id;
            snapshot.displayName = summary.name;
            snapshots << snapshot;
        }
        m_usage.setSnapshots(snapshots);
    }

    QString shot(const QString& what, const QSize& size) const
    {
        return QStringLiteral("%1-%2-%3x%4").arg(what, QString::fromLatin1(GetParam().name)).arg(size.width()).arg(size.height());
    }

    platform::TestServices m_services;
    platform::ManualClock m_clock{QDateTime(QDate(2026, 3, 11), QTime(12, 0), Qt::UTC)};
    platform::RecordingLauncher m_launcher;
    SettingsNavigation m_navigation;
    Updater m_updater;
    ProviderActions m_actions;
    SettingsServices m_settingsServices;
    input::ShortcutStore m_store;
    input::AccessibilityPermission m_permission;
    input::ShortcutService m_shortcutService;
    input::QSNEngine m_engine;
    input::SpacesCoordinator m_spaces;
    UsageState m_usage;
    std::unique_ptr<LedgerStore> m_ledger;
    QList<ProviderSummary> m_providers{
        provider(QStringLiteral("claude"), QStringLiteral("Claude Code"), account(QStringLiteral("me@example.com"))),
        provider(QStringLiteral("codex"), QStringLiteral("Codex")),
        provider(QStringLiteral("cursor"), QStringLiteral("Cursor")),
        provider(QStringLiteral("antigravity"), QStringLiteral("Antigravity")),
        provider(QStringLiteral("glm"), QStringLiteral("GLM")),
        provider(QStringLiteral("grok"), QStringLiteral("Grok"))};
};

const QSize kSizes[] = {SettingsView::kIdealSize, SettingsView::kMinimumSize};

TEST_P(ReadabilityTest, EverySettingsPageIsReadableWhole)
{
    SettingsWindowController settings(*m_preferences, m_actions, m_updater, m_settingsServices, m_navigation);
    settings.show();
    QWidget* window = settings.window();
    ASSERT_NE(window, nullptr);
    for (const QSize& size : kSizes) {
        window->resize(size);
        for (const SettingsTab tab : SettingsTab::allCases()) {
            m_navigation.setTab(tab);
            QApplication::processEvents();
            const QStringList faults = readabilityFaults(window);
            EXPECT_TRUE(faults.isEmpty()) << tab.rawValue().toStdString() << " at " << size.width() << "x"
                                          << size.height() << ":\n" << faults.join(QLatin1Char('\n')).toStdString();
            const QStringList indicators = indicatorFaults(window);
            EXPECT_TRUE(indicators.isEmpty()) << tab.rawValue().toStdString() << " at " << size.width() << "x"
                                              << size.height() << ":\n"
                                              << indicators.join(QLatin1Char('\n')).toStdString();
            savePng(*window, shot(QStringLiteral("page-") + tab.rawValue(), size));
            const QStringList foreign = foreignWords(window);
            EXPECT_TRUE(foreign.isEmpty()) << tab.rawValue().toStdString() << ":\n"
                                           << foreign.join(QLatin1Char('\n')).toStdString();
        }
    }
}

TEST_P(ReadabilityTest, EveryWelcomePageAndWhatsNewAreReadableWhole)
{
    WelcomeWindowController welcome(*m_preferences);
    welcome.show();
    QWidget* window = welcome.window();
    ASSERT_NE(window, nullptr);
    // A fixed size: as large as it is small.
    EXPECT_EQ(window->minimumSize(), window->maximumSize());
    EXPECT_GE(window->height(), WelcomeView::kSize.height());
    for (const WelcomeFeature feature : WelcomeFeature::allCases()) {
        welcome.view()->select(feature);
        QApplication::processEvents();
        const QStringList faults = readabilityFaults(window);
        EXPECT_TRUE(faults.isEmpty()) << feature.rawValue().toStdString() << ":\n"
                                      << faults.join(QLatin1Char('\n')).toStdString();
        savePng(*window, shot(QStringLiteral("welcome-") + feature.rawValue(), window->size()));
        const QStringList foreign = foreignWords(window);
        EXPECT_TRUE(foreign.isEmpty()) << foreign.join(QLatin1Char('\n')).toStdString();
    }

    WhatsNewWindowController whatsNew(*m_preferences, QStringLiteral("2.0.0"));
    ASSERT_TRUE(whatsNew.show());
    QWidget* note = whatsNew.window();
    ASSERT_NE(note, nullptr);
    const QStringList faults = readabilityFaults(note);
    EXPECT_TRUE(faults.isEmpty()) << faults.join(QLatin1Char('\n')).toStdString();
    savePng(*note, shot(QStringLiteral("whats-new"), note->size()));
}

INSTANTIATE_TEST_SUITE_P(Palettes, ReadabilityTest, testing::Values(Look{"light", false}, Look{"dark", true}),
                         [](const testing::TestParamInfo<Look>& info) { return std::string(info.param.name); });

// The toolbar at the window's default and minimum widths: every tab lies inside the bar,
// clear of the title and the rings, and a click on it selects it.
TEST(SettingsToolbarTest, EveryTabIsReachableAtEveryAllowedWidth)
{
    QTemporaryDir dir;
    std::unique_ptr<QSettings> defaults = openUserDefaults(dir.filePath(QStringLiteral("defaults.json")));
    platform::ManualClock clock{QDateTime(QDate(2026, 3, 11), QTime(12, 0), Qt::UTC)};
    UsageState usage;
    QList<ProviderSnapshot> snapshots;
    for (int i = 0; i < 8; ++i) {
        ProviderSnapshot snapshot;
        snapshot.id = QStringLiteral("p%1").arg(i);
        snapshot.displayName = snapshot.id;
        snapshots << snapshot;
    }
    usage.setSnapshots(snapshots);
    SettingsNavigation navigation(*defaults);
    SettingsTabBar bar(navigation, &usage, &clock);
    for (const int width : {SettingsView::kIdealSize.width(), SettingsView::kMinimumSize.width(), 1400}) {
        bar.resize(width, SettingsTabBar::kHeight);
        bar.show();
        QApplication::processEvents();
        SettingsTabMenu* menu = bar.tabMenu();
        const QRect menuRect(menu->mapTo(&bar, QPoint(0, 0)), menu->size());
        const QRect title(bar.title()->mapTo(&bar, QPoint(0, 0)), bar.title()->size());
        const QRect rings(bar.ringStrip()->mapTo(&bar, QPoint(0, 0)), bar.ringStrip()->size());
        EXPECT_TRUE(bar.rect().contains(menuRect)) << width;
        EXPECT_FALSE(menuRect.intersects(title)) << width;
        EXPECT_FALSE(menuRect.intersects(rings)) << width;
        EXPECT_EQ(menu->size(), menu->sizeHint()) << width;
        for (const SettingsTab tab : SettingsTab::allCases()) {
            const QRectF frame = menu->tabFrames().value(tab);
            EXPECT_TRUE(QRectF(menu->rect()).contains(frame)) << width << " " << tab.rawValue().toStdString();
            QTest::mouseClick(menu, Qt::LeftButton, {}, frame.center().toPoint());
            EXPECT_EQ(navigation.tab(), tab) << width;
        }
    }
    // Wide enough, every tab shows its title beside six rings. At the default width the rings
    // give way before any title does; at the minimum width the chosen one keeps its title.
    bar.resize(1400, SettingsTabBar::kHeight);
    QApplication::processEvents();
    EXPECT_EQ(bar.tabMenu()->fit(), SettingsTabMenu::Fit::Titles);
    EXPECT_EQ(bar.ringStrip()->shownSnapshots().size(), RingStrip::kMaxRings);
    bar.resize(SettingsView::kIdealSize.width(), SettingsTabBar::kHeight);
    QApplication::processEvents();
    EXPECT_EQ(bar.tabMenu()->fit(), SettingsTabMenu::Fit::Titles);
    EXPECT_LT(bar.ringStrip()->shownSnapshots().size(), RingStrip::kMaxRings);
    EXPECT_EQ(bar.ringStrip()->size().width(), RingStrip::widthFor(int(bar.ringStrip()->shownSnapshots().size())));
    bar.resize(SettingsView::kMinimumSize.width(), SettingsTabBar::kHeight);
    QApplication::processEvents();
    EXPECT_TRUE(bar.tabMenu()->showsTitle(navigation.tab()));
    // Widened again, the rings come back.
    bar.resize(1400, SettingsTabBar::kHeight);
    QApplication::processEvents();
    EXPECT_EQ(bar.ringStrip()->shownSnapshots().size(), RingStrip::kMaxRings);
}

} // namespace
