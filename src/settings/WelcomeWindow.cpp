#include "settings/WelcomeWindow.h"

#include "core/Preferences.h"
#include "ledgerviews/HistoryStyle.h"
#include "ui/ChoiceFocus.h"
#include "ui/FocusRing.h"
#include "ui/ScreenPlacement.h"
#include "settings/SettingsControls.h"
#include "settings/SettingsSymbols.h"
#include "settings/WindowKeys.h"

#include <QButtonGroup>
#include <QFontDatabase>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QPushButton>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace {

// A symbol drawn at a fixed size.
class SymbolView final : public QWidget {
public:
    SymbolView(QString name, int size, double lineWidth) : m_name(std::move(name)), m_lineWidth(lineWidth)
    {
        setFixedSize(size, size);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        SettingsSymbols::paint(p, m_name, QRectF(rect()), HistoryStyle::primary(), m_lineWidth);
    }

private:
    QString m_name;
    double m_lineWidth;
};

// A sidebar row: symbol, title and tagline, tinted when selected.
class FeatureButton final : public QAbstractButton {
public:
    explicit FeatureButton(WelcomeFeature feature)
    {
        setCheckable(true);
        setCursor(Qt::PointingHandCursor);
        setAccessibleName(feature.title());
        auto* row = new QHBoxLayout(this);
        row->setContentsMargins(10, 10, 10, 10);
        row->setSpacing(10);
        auto* symbol = new SymbolView(feature.symbol(), 18, 1.4);
        auto* symbolColumn = new QVBoxLayout;
        symbolColumn->setContentsMargins(0, 2, 0, 0);
        symbolColumn->addWidget(symbol);
        symbolColumn->addStretch(1);
        row->addLayout(symbolColumn);
        auto* texts = new QVBoxLayout;
        texts->setSpacing(3);
        QLabel* title = HistoryStyle::label(feature.title(), HistoryStyle::font(13, QFont::DemiBold),
                                            HistoryStyle::primary());
        QLabel* tagline = HistoryStyle::label(feature.tagline(), HistoryStyle::font(11), HistoryStyle::secondary(), true);
        for (QLabel* label : {title, tagline}) {
            label->setAttribute(Qt::WA_TransparentForMouseEvents);
            // Inside a button a label would take the button's text role.
            label->setForegroundRole(QPalette::WindowText);
        }
        symbol->setAttribute(Qt::WA_TransparentForMouseEvents);
        texts->addWidget(title);
        texts->addWidget(tagline);
        row->addLayout(texts, 1);
        // The sidebar's width is fixed, so is each row's height.
        setFixedSize(kWidth, layout()->heightForWidth(kWidth));
    }

    static constexpr int kWidth = WelcomeView::kSidebarWidth - 2 * 12;

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        if (isChecked()) {
            QPainterPath box;
            box.addRoundedRect(QRectF(rect()), 8, 8);
            p.fillPath(box, QColor(255, 255, 255, 20));
        }
        if (FocusRing::shows(*this))
            FocusRing::paint(p, QRectF(rect()), 8, palette().color(QPalette::Window));
    }
};

// A shortcut line: the label, then the keys in a small rounded box.
QWidget* shortcutRow(const QString& label, const QString& keys)
{
    auto* row = new QWidget;
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(HistoryStyle::label(label, HistoryStyle::font(12), HistoryStyle::primary()));
    layout->addStretch(1);
    QFont mono = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    mono.setPixelSize(11);
    QLabel* chip = HistoryStyle::label(keys, mono, HistoryStyle::primary());
    chip->setContentsMargins(7, 3, 7, 3);
    chip->setStyleSheet(QStringLiteral("QLabel { background: rgba(255,255,255,20); border-radius: 5px; }"));
    layout->addWidget(chip);
    return row;
}

} // namespace

WelcomeView::WelcomeView(Preferences& preferences, std::function<void()> openWorkspace,
                         std::function<void()> openSettings, QWidget* parent)
    : QWidget(parent), m_preferences(preferences), m_openWorkspace(std::move(openWorkspace)),
      m_openSettings(std::move(openSettings)), m_stack(new QStackedWidget)
{
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    QWidget* sidebar = makeSidebar();
    layout->addWidget(sidebar);
    auto* divider = new QFrame;
    divider->setFixedWidth(1);
    divider->setStyleSheet(QStringLiteral("background: #303030;"));
    layout->addWidget(divider);
    for (const WelcomeFeature feature : WelcomeFeature::allCases()) {
        QWidget* page = makePage(feature);
        m_pages.insert(feature, page);
        m_stack->addWidget(page);
    }
    layout->addWidget(m_stack, 1);
    setFixedSize(kSize.width(), qMax(neededHeight(), sidebar->sizeHint().height()));

    connect(&preferences, &Preferences::workspaceEnabledChanged, this, &WelcomeView::render);
    connect(&preferences, &Preferences::captureEnabledChanged, this, &WelcomeView::render);
    connect(&preferences, &Preferences::spacesEnabledChanged, this, &WelcomeView::render);
    render();
}

QWidget* WelcomeView::makeSidebar()
{
    auto* sidebar = new QWidget;
    sidebar->setFixedWidth(kSidebarWidth);
    auto* layout = new QVBoxLayout(sidebar);
    layout->setContentsMargins(12, 12, 12, 12);
    layout->setSpacing(4);
    // One group: Tab enters the list at the chosen feature, the arrows move up and down it.
    auto* group = new QButtonGroup(sidebar);
    group->setExclusive(true);
    for (const WelcomeFeature feature : WelcomeFeature::allCases()) {
        auto* button = new FeatureButton(feature);
        group->addButton(button);
        m_buttons.insert(feature, button);
        layout->addWidget(button);
        connect(button, &QAbstractButton::clicked, this, [this, feature] { select(feature); });
    }
    ChoiceFocus::tabToChosen(*group);
    layout->addStretch(1);
    return sidebar;
}

QWidget* WelcomeView::makePage(WelcomeFeature feature)
{
    // Heading, paragraphs and shortcut rows from the top, the control at the foot; the
    // window is as tall as the tallest page needs, so nothing is cut or scrolled away.
    auto* page = new QWidget;
    auto* layout = new QVBoxLayout(page);
    layout->setContentsMargins(kPagePadding, kPagePadding, kPagePadding, kPagePadding);
    layout->setSpacing(14);
    auto* heading = new QHBoxLayout;
    heading->setSpacing(10);
    heading->addWidget(new SymbolView(feature.symbol(), 24, 1.2), 0, Qt::AlignVCenter);
    heading->addWidget(HistoryStyle::label(feature.title(), HistoryStyle::font(22, QFont::DemiBold),
                                           HistoryStyle::primary()),
                       0, Qt::AlignVCenter);
    heading->addStretch(1);
    layout->addLayout(heading);
    for (const QString& paragraph : feature.paragraphs()) {
        QLabel* text = HistoryStyle::label(paragraph, HistoryStyle::font(13), HistoryStyle::secondary(), true);
        text->setObjectName(QStringLiteral("paragraph"));
        layout->addWidget(text);
    }
    const auto shortcuts = feature.shortcuts();
    if (!shortcuts.isEmpty()) {
        auto* rows = new QVBoxLayout;
        rows->setContentsMargins(0, 4, 0, 0);
        rows->setSpacing(6);
        for (const auto& [label, keys] : shortcuts) {
            QWidget* row = shortcutRow(label, keys);
            row->setObjectName(QStringLiteral("shortcutRow"));
            rows->addWidget(row);
        }
        layout->addLayout(rows);
    }
    layout->addStretch(1);
    layout->addWidget(makeControl(feature));
    return page;
}

int WelcomeView::pageWidth()
{
    return kSize.width() - kSidebarWidth - 1;
}

int WelcomeView::neededHeight() const
{
    int height = kSize.height();
    for (QWidget* page : m_pages)
        height = qMax(height, page->layout()->totalHeightForWidth(pageWidth()));
    return height;
}

QWidget* WelcomeView::makeControl(WelcomeFeature feature)
{
    switch (feature) {
    case WelcomeFeature::Notch: {
        QPushButton* button = SettingsStyle::button(QString::fromUtf8("Open Settings\u2026"));
        m_pageButtons.insert(feature, button);
        connect(button, &QPushButton::clicked, this, [this] {
            if (m_openSettings)
                m_openSettings();
        });
        auto* holder = new QWidget;
        auto* layout = new QHBoxLayout(holder);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(button);
        layout->addStretch(1);
        return holder;
    }
    case WelcomeFeature::Write:
    case WelcomeFeature::Send: {
        QPushButton* button = SettingsStyle::button(QStringLiteral("Open the Workspace"));
        m_pageButtons.insert(feature, button);
        connect(button, &QPushButton::clicked, this, [this] {
            if (m_openWorkspace)
                m_openWorkspace();
        });
        auto* holder = new QWidget;
        auto* layout = new QHBoxLayout(holder);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(button);
        layout->addStretch(1);
        return holder;
    }
    case WelcomeFeature::Capture: {
        auto* toggle = new ToggleRow(QStringLiteral("Capture selected text from any app"));
        m_pageToggles.insert(feature, toggle);
        connect(toggle, &ToggleRow::toggled, this, [this](bool on) { m_preferences.setCaptureEnabled(on); });
        return toggle;
    }
    case WelcomeFeature::Spaces: {
        auto* toggle = new ToggleRow(QStringLiteral("Switch Spaces instantly"));
        m_pageToggles.insert(feature, toggle);
        connect(toggle, &ToggleRow::toggled, this, [this](bool on) { m_preferences.setSpacesEnabled(on); });
        return toggle;
    }
    }
    return new QWidget;
}

void WelcomeView::select(WelcomeFeature feature)
{
    m_selected = feature;
    render();
}

void WelcomeView::render()
{
    for (auto it = m_buttons.cbegin(); it != m_buttons.cend(); ++it)
        it.value()->setChecked(it.key() == m_selected);
    m_stack->setCurrentWidget(m_pages.value(m_selected));
    const bool workspace = m_preferences.workspaceEnabled();
    for (const WelcomeFeature feature : {WelcomeFeature::Write, WelcomeFeature::Send})
        m_pageButtons.value(feature)->setEnabled(workspace);
    m_pageToggles.value(WelcomeFeature::Capture)->setChecked(m_preferences.captureEnabled());
    m_pageToggles.value(WelcomeFeature::Spaces)->setChecked(m_preferences.spacesEnabled());
}

QList<QLabel*> WelcomeView::paragraphs(WelcomeFeature feature) const
{
    return m_pages.value(feature)->findChildren<QLabel*>(QStringLiteral("paragraph"));
}

QList<QWidget*> WelcomeView::shortcutRows(WelcomeFeature feature) const
{
    return m_pages.value(feature)->findChildren<QWidget*>(QStringLiteral("shortcutRow"));
}

WelcomeWindowController::WelcomeWindowController(Preferences& preferences, QObject* parent)
    : QObject(parent), m_preferences(preferences)
{
}

WelcomeWindowController::~WelcomeWindowController() = default;

void WelcomeWindowController::show()
{
    if (!m_window) {
        QPointer<WelcomeWindowController> self(this);
        m_window = std::make_unique<QWidget>();
        m_window->setWindowTitle(QStringLiteral("Explore Tallyvane"));
        // Titled and closable only: no minimise, no maximise, a fixed size.
        m_window->setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint
                                 | Qt::WindowCloseButtonHint);
        m_window->setAutoFillBackground(true);
        auto* layout = new QVBoxLayout(m_window.get());
        layout->setContentsMargins(0, 0, 0, 0);
        m_view = new WelcomeView(
            m_preferences,
            [self] {
                if (self && self->onOpenWorkspace)
                    self->onOpenWorkspace();
            },
            [self] {
                if (self && self->onOpenSettings)
                    self->onOpenSettings();
            });
        layout->addWidget(m_view);
        m_window->setFixedSize(m_view->size());
        ScreenPlacement::centre(*m_window);
        WindowKeys::closeOnEscape(*m_window);
    }
    // Where it was, unless the screens changed meanwhile and left it partly off them.
    ScreenPlacement::keepOnScreenOnceFramed(*m_window);
    m_window->show();
    m_window->raise();
    m_window->activateWindow();
    WindowKeys::focusFirst(*m_window, m_view->featureButton(m_view->selected()));
}

#include "moc_WelcomeWindow.cpp"
