#include "settings/SettingsWindowController.h"

#include "settings/SettingsControls.h"
#include "settings/SettingsHeader.h"
#include "settings/SettingsView.h"
#include "settings/WindowKeys.h"
#include "ui/ScreenPlacement.h"

#include <QVBoxLayout>

SettingsWindowController::SettingsWindowController(Preferences& preferences, ProviderActions actions,
                                                   Updater& updater, SettingsServices services,
                                                   SettingsNavigation& navigation, QObject* parent)
    : QObject(parent), m_preferences(preferences), m_actions(std::move(actions)), m_updater(updater),
      m_services(std::move(services)), m_navigation(navigation)
{
}

SettingsWindowController::~SettingsWindowController() = default;

void SettingsWindowController::show()
{
    if (!m_window) {
        m_window = std::make_unique<QWidget>();
        m_window->setWindowTitle(QStringLiteral("Tallyvane Settings"));
        m_window->setObjectName(QStringLiteral("TallyvaneSettings"));
        m_window->setAutoFillBackground(true);
        auto* layout = new QVBoxLayout(m_window.get());
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(0);
        // The bar of title, tab pill and rings runs across the top of the window.
        m_view = new SettingsView(m_preferences, m_actions, m_updater, m_services, m_navigation, true);
        layout->addWidget(m_view);
        // Full-size content: the bar is part of the 1040 × 660 (at least 920 × 560).
        m_window->setMinimumSize(SettingsView::kMinimumSize);
        m_window->resize(SettingsView::kIdealSize);
        ScreenPlacement::centre(*m_window);
        WindowKeys::closeOnEscape(*m_window);
    }
    // Where it was, unless the screens changed meanwhile and left it partly off them.
    ScreenPlacement::keepOnScreenOnceFramed(*m_window);
    if (beforeShow) {
        m_window->winId();
        beforeShow(*m_window);
    }
    m_window->show();
    m_window->raise();
    m_window->activateWindow();
    // The page tabs first: the arrows choose a page, Tab goes on into it.
    WindowKeys::focusFirst(*m_window, m_view->tabBar() ? static_cast<QWidget*>(m_view->tabBar()->tabMenu()) : m_view);
}

#include "moc_SettingsWindowController.cpp"
