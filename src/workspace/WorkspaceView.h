#pragma once

// The body of the workspace panel's card, top to bottom: the header, an error banner
// while a store cannot load or save, the list area, the send bar while notes are
// selected and an agent can take them, and the composer. It redraws from the view model
// on every change and keeps the model's focus and the search field's in step. Tab and
// Shift+Tab go through its keyboard stops in the order they are drawn, whatever order
// they were made in: the crumbs, the options, the search, the error banner's buttons, the
// list (a place or the notes), the send-to destinations, attach and the composer.

#include <QDateTime>
#include <QWidget>

#include <functional>
#include <optional>

class ComposerArea;
class PanelMotion;
class QGraphicsOpacityEffect;
class QLabel;
class SendBar;
class WorkspaceHeader;
class WorkspaceList;
class WorkspaceViewModel;
namespace platform {
class DesktopSettings;
}

class WorkspaceView : public QWidget {
    Q_OBJECT
public:
    // now: the wall clock the rows' ages follow; desktop: reduced motion for the list.
    WorkspaceView(WorkspaceViewModel& model, std::function<QDateTime()> now, platform::DesktopSettings& desktop,
                  QWidget* parent = nullptr);
    ~WorkspaceView() override;

    void refresh();
    void openOptionsMenu();

    WorkspaceHeader* header() const { return m_header; }
    WorkspaceList* list() const { return m_list; }
    ComposerArea* composerArea() const { return m_composer; }
    SendBar* sendBar() const { return m_sendBar; }
    QWidget* sendBlock() const { return m_sendBlock; }
    // The send block coming (1) or going (0).
    PanelMotion& sendMotion() const { return *m_sendMotion; }
    QWidget* banner() const { return m_banner; }

    // The keyboard stops as they stand now, top to bottom.
    QList<QWidget*> focusOrder() const;
    // Gives the next (or the previous) stop the keyboard; false when there is none.
    bool stepFocus(bool next);
    QLabel* bannerText() const { return m_bannerText; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    bool focusNextPrevChild(bool next) override;

private:
    void applyFocus();
    void applySendBlock();
    // What the model's changes since the last refresh ask for.
    void refreshChanged();
    // The model's focus follows the keyboard onto a button of the panel or into the list.
    void followFocus(QWidget* now);

    WorkspaceViewModel& m_model;
    platform::DesktopSettings& m_desktop;
    // The application's focus changes, followed while the view lives: QWidget's destructor, after
    // ours, still moves the focus away and would call into a view that is gone.
    QMetaObject::Connection m_followFocus;
    WorkspaceHeader* m_header;
    QWidget* m_banner;
    QLabel* m_bannerText;
    WorkspaceList* m_list;
    QWidget* m_sendBlock;
    SendBar* m_sendBar;
    QGraphicsOpacityEffect* m_sendOpacity;
    PanelMotion* m_sendMotion;
    ComposerArea* m_composer;
    bool m_refreshQueued = false;
    // The model's content revision the header, the list and the send bar last showed.
    std::optional<quint64> m_shownRevision;
};
