#pragma once

// The window that shows the running version's release note once after an
// update. The version counts as seen when the window closes (by "Continue" or
// its close button), or at once when there is nothing to show, never at quit.

#include "settings/ReleaseNotes.h"

#include <QObject>
#include <QPointer>
#include <QWidget>

#include <functional>

class Preferences;
class QPushButton;

// The content of the window: header, the list of changes, and "Continue".
class WhatsNewView final : public QWidget {
    Q_OBJECT
public:
    static constexpr QSize kSize{420, 440};
    WhatsNewView(const ReleaseNote& note, std::function<void()> onContinue, QWidget* parent = nullptr);
    QPushButton* continueButton() const { return m_continue; }

protected:
    void closeEvent(QCloseEvent* event) override;
    // Return and Enter press "Continue" wherever the focus is.
    void keyPressEvent(QKeyEvent* event) override;

private:
    friend class WhatsNewWindowController;
    QPushButton* m_continue;
    std::function<void()> m_onClose;  // the close button's path; cleared before the window is closed
                                      // (the app's own quit closes it without this)
};

class WhatsNewWindowController final : public QObject {
    Q_OBJECT
public:
    WhatsNewWindowController(Preferences& preferences, QString version, QObject* parent = nullptr);
    ~WhatsNewWindowController() override;

    // Runs after the window has been closed.
    std::function<void()> onDismiss;

    // Shows the pending note; false (and the version recorded) when there is none.
    bool show();
    // Records the version, closes the window and runs onDismiss; nothing without a window.
    void close();

    WhatsNewView* window() const { return m_window; }
    const QString& version() const { return m_version; }

private:
    QPointer<WhatsNewView> m_window;
    Preferences& m_preferences;
    QString m_version;
};
