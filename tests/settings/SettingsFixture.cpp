#include "SettingsFixture.h"

#include "HistoryFixture.h"
#include "ledgerviews/HistoryStyle.h"

#include <QAbstractButton>
#include <QApplication>
#include <QLabel>

namespace settingstest {

void FontEnvironment::SetUp()
{
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    QFontDatabase::addApplicationFont(QStringLiteral("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf"));
    QFontDatabase::addApplicationFont(QStringLiteral("/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf"));
    HistoryStyle::setFamily(QStringLiteral("DejaVu Sans"));
}

PreferencesFixture::PreferencesFixture()
    : m_defaults(openUserDefaults(m_dir.filePath(QStringLiteral("defaults.json"))))
{
    m_preferences = std::make_unique<Preferences>(*m_defaults, m_autostart);
}

std::unique_ptr<Preferences> PreferencesFixture::reopen()
{
    m_defaults->sync();
    return std::make_unique<Preferences>(*m_defaults, m_autostart);
}

QVariant PreferencesFixture::stored(const QString& key) const
{
    return m_defaults->value(key);
}

ProviderSummary provider(const QString& id, const QString& name, std::optional<ProviderAccount> account,
                         SignInRoute route)
{
    ProviderSummary summary;
    summary.id = id;
    summary.name = name;
    summary.account = std::move(account);
    summary.signIn = std::move(route);
    return summary;
}

ProviderAccount account(const QString& label, std::optional<QUrl> manage)
{
    ProviderAccount result;
    result.label = label;
    result.plan = QStringLiteral("pro");
    result.source = QStringLiteral("the credentials file");
    result.manageURL = std::move(manage);
    return result;
}

namespace {

bool isLeaf(const QWidget* w)
{
    return qobject_cast<const QLabel*>(w) || qobject_cast<const QAbstractButton*>(w)
        || w->findChildren<QWidget*>(Qt::FindDirectChildrenOnly).isEmpty();
}

QString describe(const QWidget* w)
{
    const auto* label = qobject_cast<const QLabel*>(w);
    return QString::fromLatin1(w->metaObject()->className())
        + (label ? QStringLiteral(" \"") + label->text().left(40) + QLatin1Char('"') : QString());
}

// The part of a widget that shows on screen: its rectangle clipped by every ancestor up
// to the root (a scrolled-away row is not on screen).
QRect visibleRect(const QWidget* w, const QWidget* root)
{
    QRect rect(w->mapTo(root, QPoint(0, 0)), w->size());
    for (const QWidget* ancestor = w->parentWidget(); ancestor && ancestor != root; ancestor = ancestor->parentWidget())
        rect &= QRect(ancestor->mapTo(root, QPoint(0, 0)), ancestor->size());
    return rect;
}

} // namespace

QStringList layoutFaultsAt(QWidget& widget, const QSize& size)
{
    widget.resize(size);
    widget.show();
    QApplication::processEvents();
    QApplication::processEvents();
    QWidget* root = &widget;
    QStringList faults;
    QList<std::pair<QWidget*, QRect>> leaves;
    for (QWidget* w : root->findChildren<QWidget*>()) {
        if (!w->isVisibleTo(root) || w->inherits("QScrollBar") || (w->parentWidget() && w->parentWidget()->inherits("QScrollBar")))
            continue;
        if (!isLeaf(w))
            continue;
        const QRect full(w->mapTo(root, QPoint(0, 0)), w->size());
        if (full.isEmpty())
            continue;
        if (full.left() < 0 || full.right() >= root->width())
            faults << describe(w) + QStringLiteral(" reaches outside the page horizontally");
        if (const auto* label = qobject_cast<const QLabel*>(w)) {
            if (!label->wordWrap() && label->sizeHint().width() > label->width())
                faults << describe(w) + QStringLiteral(" is cut short");
            if (label->wordWrap() && label->heightForWidth(label->width()) > label->height())
                faults << describe(w) + QStringLiteral(" is cut short vertically");
        }
        const QRect shown = visibleRect(w, root);
        if (!shown.isEmpty())
            leaves.append({w, shown});
    }
    for (qsizetype i = 0; i < leaves.size(); ++i) {
        for (qsizetype j = i + 1; j < leaves.size(); ++j) {
            const auto& [a, ra] = leaves.at(i);
            const auto& [b, rb] = leaves.at(j);
            if (!a->isAncestorOf(b) && !b->isAncestorOf(a) && ra.intersects(rb))
                faults << describe(a) + QStringLiteral(" overlaps ") + describe(b);
        }
    }
    return faults;
}

void savePng(QWidget& widget, const QString& name)
{
    const QImage image = historytest::renderImage(widget);
    EXPECT_TRUE(image.save(QStringLiteral(TV_BINARY_DIR "/settings-") + name + QStringLiteral(".png")));
}

} // namespace settingstest
