#pragma once

// The shelf panel's root view: a rounded black body with a tail toward the notch's shelf
// badge, a header (close dot, "Shelf", the item count) that drags the panel, the store's
// message with Retry and "Open Shelf Folder", and the items as a grid of chips or, with
// none, the empty state. Its border turns green while an acceptable drag is over it.

#include "ui/NotchAnimation.h"
#include "ui/NotchEdge.h"
#include "ui/TailedPlacement.h"

#include <QRegion>
#include <QWidget>

#include <functional>
#include <optional>

class PanelMotion;
class QLabel;
class QPainterPath;
class QPushButton;
class QScrollArea;
class QStackedWidget;
class ShelfChip;
class ShelfViewModel;

namespace platform {
class DesktopSettings;
}

class ShelfView : public QWidget {
    Q_OBJECT
public:
    // What the panel's controller decides and the view only shows.
    struct Appearance {
        bool isShown = false;
        NotchEdge edge = NotchEdge::Right;
        bool isDropTarget = false;
        std::optional<PanelTail> tail;
        bool operator==(const Appearance&) const = default;
    };

    static inline const QString kEmptyTitle = QStringLiteral("Nothing on the shelf");
    static inline const QString kEmptyText = QStringLiteral(
        "Drop a screenshot, a file or some text here to keep it until you know where it goes. Right-click anything "
        "here to file it under an app, a project or a conversation.");
    static inline const QString kUnavailableTitle = QStringLiteral("Shelf unavailable");
    static inline const QString kUnavailableText =
        QStringLiteral("Your saved items have been kept on disk. Resolve the storage issue above to reopen them.");

    // The scale of the panel's content while it is not shown; it grows to 1 as it shows.
    static constexpr double hiddenScale = 0.94;

    // desktop: reduced motion; turned on while the content scales, it comes to rest at once.
    ShelfView(ShelfViewModel& model, platform::DesktopSettings& desktop, QWidget* parent = nullptr);

    const Appearance& appearance() const { return m_appearance; }
    // A change of isShown scales the content along the curve (at once with none, or
    // while the desktop asks for reduced motion).
    void setAppearance(const Appearance& appearance, const AnimationCurve& curve = AnimationCurve::none());
    double scale() const;
    PanelMotion& scaleMotion() const { return *m_scale; }
    // The border as drawn now: green and 2 wide over a drag, grey and 1 wide otherwise,
    // gliding between the two.
    QColor borderColor() const;
    double borderWidth() const;
    PanelMotion& borderMotion() const { return *m_drop; }
    // The body as laid out now: scaled toward the notch while the panel shows or hides.
    QRectF shownBodyRect() const;

    // Where the panel shows at a size (the body and its tail), for desktops that cannot
    // draw translucent windows.
    QRegion shapeRegion(const QSize& size) const;

    // Opens the shelf folder (the desktop's file manager).
    std::function<void(const QString& folder)> onOpenFolder;

    // For tests: what shows.
    QString countText() const;
    std::optional<QString> message() const;
    bool showsRetry() const;
    bool showsEmptyState() const;
    QString emptyTitle() const;
    QList<ShelfChip*> chips() const;
    QPushButton* retryButton() const { return m_retry; }
    QPushButton* openFolderButton() const { return m_openFolder; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    QRectF bodyRect() const { return bodyRect(QRectF(rect())); }
    QRectF bodyRect(const QRectF& bounds) const;
    QPainterPath tailPath(const QRectF& body) const;
    void refresh();
    void rebuildChips();
    void layoutChips();
    void layoutBody();

    ShelfViewModel& m_model;
    Appearance m_appearance;
    platform::DesktopSettings& m_desktop;
    PanelMotion* m_scale = nullptr;
    PanelMotion* m_drop = nullptr;
    QWidget* m_body = nullptr;
    QLabel* m_count = nullptr;
    QWidget* m_messageBlock = nullptr;
    QLabel* m_message = nullptr;
    QPushButton* m_retry = nullptr;
    QPushButton* m_openFolder = nullptr;
    QStackedWidget* m_content = nullptr;
    QScrollArea* m_scroll = nullptr;
    QWidget* m_grid = nullptr;
    QLabel* m_emptyTitle = nullptr;
    QLabel* m_emptyText = nullptr;
    QList<ShelfChip*> m_chips;
};
