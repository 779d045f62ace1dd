#pragma once

// The bottom block of the workspace panel: the attach menu and the composer field, the
// draft's attachments, and the section the next note goes into, inside a rounded border
// that turns green while the composer has the focus.

#include <QWidget>

class AttachmentStrip;
class PanelMotion;
class ComposerTextView;
class QLabel;
class QMenu;
class QToolButton;
class WorkspaceViewModel;

namespace platform {
class DesktopSettings;
}

class ComposerArea : public QWidget {
    Q_OBJECT
public:
    ComposerArea(WorkspaceViewModel& model, platform::DesktopSettings& desktop, QWidget* parent = nullptr);

    void refresh();
    ComposerTextView* composer() const { return m_composer; }
    AttachmentStrip* attachments() const { return m_strip; }
    QLabel* sectionLine() const { return m_section; }
    QToolButton* attachButton() const { return m_attach; }
    QMenu* attachMenu() const { return m_menu; }
    // The border as drawn now; its change with the focus glides.
    QColor borderColor() const;
    PanelMotion& focusMotion() const { return *m_focusMotion; }
    void rebuildAttachMenu();
    bool hasFocusBorder() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    WorkspaceViewModel& m_model;
    platform::DesktopSettings& m_desktop;
    QToolButton* m_attach;
    QMenu* m_menu;
    ComposerTextView* m_composer;
    AttachmentStrip* m_strip;
    QLabel* m_section;
    PanelMotion* m_focusMotion;
};
