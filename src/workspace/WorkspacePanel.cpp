#include "workspace/WorkspacePanel.h"

#include "platform/OverlayWindows.h"
#include "ui/WindowShape.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QWindow>

class WorkspacePanel::Grip : public QWidget {
public:
    Grip(Qt::Edges edges, QWidget* parent)
        : QWidget(parent), m_edges(edges)
    {
        setAttribute(Qt::WA_NoSystemBackground);
        setAttribute(Qt::WA_TranslucentBackground);
        const bool horizontal = edges == Qt::LeftEdge || edges == Qt::RightEdge;
        const bool vertical = edges == Qt::TopEdge || edges == Qt::BottomEdge;
        const bool falling = edges == (Qt::TopEdge | Qt::LeftEdge) || edges == (Qt::BottomEdge | Qt::RightEdge);
        setCursor(horizontal ? Qt::SizeHorCursor
                  : vertical ? Qt::SizeVerCursor
                  : falling  ? Qt::SizeFDiagCursor
                             : Qt::SizeBDiagCursor);
    }

    Qt::Edges edges() const { return m_edges; }

protected:
    void mousePressEvent(QMouseEvent* event) override
    {
        if (event->button() == Qt::LeftButton && window()->windowHandle()) {
            window()->windowHandle()->startSystemResize(m_edges);
            event->accept();
            return;
        }
        QWidget::mousePressEvent(event);
    }

private:
    Qt::Edges m_edges;
};

WorkspacePanel::WorkspacePanel(const QRect& frame, platform::OverlayWindows& overlay)
    : QWidget(nullptr, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::NoDropShadowWindowHint),
      m_overlay(overlay)
{
    setObjectName(QStringLiteral("WorkspacePanel"));
    setWindowTitle(QStringLiteral("Tallyvane"));
    setAttribute(Qt::WA_TranslucentBackground);
    setAttribute(Qt::WA_NoSystemBackground);
    setAttribute(Qt::WA_DeleteOnClose, false);
    setFocusPolicy(Qt::StrongFocus);
    setGeometry(frame);
    // Without a compositor the window is cut to the card and its tail as they paint.
    new WindowShape(*this, overlay);
}

WorkspacePanel::~WorkspacePanel() = default;

void WorkspacePanel::setContentView(QWidget* view)
{
    if (m_content && m_content != view)
        m_content->deleteLater();
    m_content = view;
    if (!view)
        return;
    view->setParent(this);
    view->setGeometry(rect());
    view->show();
    for (Grip* grip : std::as_const(m_grips))
        grip->raise();
}

void WorkspacePanel::setResizable(bool resizable)
{
    if (resizable == m_resizable)
        return;
    m_resizable = resizable;
    if (!resizable) {
        qDeleteAll(m_grips);
        m_grips.clear();
        return;
    }
    for (Qt::Edges edges : {Qt::Edges(Qt::LeftEdge), Qt::Edges(Qt::RightEdge), Qt::Edges(Qt::TopEdge),
                            Qt::Edges(Qt::BottomEdge), Qt::TopEdge | Qt::LeftEdge, Qt::TopEdge | Qt::RightEdge,
                            Qt::BottomEdge | Qt::LeftEdge, Qt::BottomEdge | Qt::RightEdge}) {
        auto* grip = new Grip(edges, this);
        grip->show();
        m_grips.append(grip);
    }
    layoutGrips();
}

void WorkspacePanel::layoutGrips()
{
    const int g = gripWidth;
    const int w = width();
    const int h = height();
    for (Grip* grip : std::as_const(m_grips)) {
        const Qt::Edges e = grip->edges();
        const int x = (e & Qt::LeftEdge) ? 0 : (e & Qt::RightEdge) ? w - g : g;
        const int y = (e & Qt::TopEdge) ? 0 : (e & Qt::BottomEdge) ? h - g : g;
        const int gw = (e & (Qt::LeftEdge | Qt::RightEdge)) ? g : w - 2 * g;
        const int gh = (e & (Qt::TopEdge | Qt::BottomEdge)) ? g : h - 2 * g;
        grip->setGeometry(x, y, qMax(0, gw), qMax(0, gh));
        grip->raise();
    }
}

void WorkspacePanel::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    if (m_content)
        m_content->setGeometry(rect());
    layoutGrips();
}

void WorkspacePanel::orderFront()
{
    winId();
    m_overlay.prepare(windowHandle());
    show();
    m_overlay.prepare(windowHandle());
    m_overlay.raise(windowHandle());
    raise();
    activateWindow();
}

void WorkspacePanel::orderOut()
{
    hide();
}

void WorkspacePanel::keyPressEvent(QKeyEvent* event)
{
    if (keyHandler && keyHandler(event)) {
        event->accept();
        return;
    }
    QWidget::keyPressEvent(event);
}

bool WorkspacePanel::focusNextPrevChild(bool next)
{
    if (focusStepper && focusStepper(next))
        return true;
    return QWidget::focusNextPrevChild(next);
}

#include "moc_WorkspacePanel.cpp"
