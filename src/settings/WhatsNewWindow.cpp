#include "settings/WhatsNewWindow.h"

#include "ui/Palette.h"
#include "ui/ScreenPlacement.h"
#include "core/Preferences.h"
#include "ledgerviews/HistoryStyle.h"
#include "ui/StatusRing.h"
#include "settings/SettingsControls.h"
#include "settings/WindowKeys.h"

#include <QApplication>
#include <QCloseEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

namespace {

// The green dot before each change.
class ChangeDot final : public QWidget {
public:
    ChangeDot() { setFixedSize(6, 12); }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(Palette::green());
        p.drawEllipse(QRectF(0, 6, 6, 6));
    }
};

QWidget* changesList(const QList<ReleaseNote::Change>& changes)
{
    auto* list = new QWidget;
    auto* layout = new QVBoxLayout(list);
    layout->setContentsMargins(28, 0, 28, 22);
    layout->setSpacing(14);
    for (const ReleaseNote::Change& change : changes) {
        auto* row = new QHBoxLayout;
        row->setSpacing(10);
        row->addWidget(new ChangeDot, 0, Qt::AlignTop);
        auto* texts = new QVBoxLayout;
        texts->setSpacing(2);
        texts->addWidget(HistoryStyle::label(change.title, HistoryStyle::font(12, QFont::Medium),
                                             HistoryStyle::primary(), true));
        if (!change.detail.isEmpty())
            texts->addWidget(HistoryStyle::label(change.detail, HistoryStyle::font(12), HistoryStyle::secondary(), true));
        row->addLayout(texts, 1);
        layout->addLayout(row);
    }
    layout->addStretch(1);
    return list;
}

} // namespace

WhatsNewView::WhatsNewView(const ReleaseNote& note, std::function<void()> onContinue, QWidget* parent)
    : QWidget(parent), m_continue(SettingsStyle::button(QStringLiteral("Continue")))
{
    // Titled and closable only: no minimise, no maximise.
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    setAutoFillBackground(true);
    setWindowTitle(QStringLiteral("What's New"));
    setFixedSize(kSize);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    auto* header = new QVBoxLayout;
    header->setContentsMargins(28, 26, 28, 20);
    header->setSpacing(6);
    const QIcon icon = QApplication::windowIcon();
    if (!icon.isNull()) {
        auto* image = new QLabel;
        image->setPixmap(icon.pixmap(60, 60));
        image->setFixedSize(60, 60);
        image->setContentsMargins(0, 0, 0, 8);
        header->addWidget(image, 0, Qt::AlignHCenter);
    } else {
        auto* mark = new TallyvaneBrandMarkView;
        mark->setFixedSize(60, 60);
        header->addWidget(mark, 0, Qt::AlignHCenter);
        header->addSpacing(8);
    }
    QLabel* title = HistoryStyle::label(QStringLiteral("What's new in Tallyvane"), HistoryStyle::font(19, QFont::DemiBold),
                                        HistoryStyle::primary(), true);
    title->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    header->addWidget(title);
    QLabel* version = HistoryStyle::label(QStringLiteral("Version ") + note.version, HistoryStyle::font(11),
                                          HistoryStyle::tertiary());
    header->addWidget(version, 0, Qt::AlignHCenter);
    QLabel* headline = HistoryStyle::label(note.headline, HistoryStyle::font(12), HistoryStyle::secondary(), true);
    headline->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    headline->setContentsMargins(0, 6, 0, 0);
    header->addWidget(headline);
    layout->addLayout(header);

    auto* scroll = new QScrollArea;
    scroll->setFrameShape(QFrame::NoFrame);
    // No stop for Tab, where nothing would show the focus: "Continue" is the one control.
    scroll->setFocusPolicy(Qt::NoFocus);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setWidget(changesList(note.changes));
    scroll->viewport()->setAutoFillBackground(false);
    scroll->widget()->setAutoFillBackground(false);
    layout->addWidget(scroll, 1);

    auto* divider = new QFrame;
    divider->setFixedHeight(1);
    divider->setStyleSheet(QStringLiteral("background: #303030;"));
    layout->addWidget(divider);

    auto* footer = new QHBoxLayout;
    footer->setContentsMargins(24, 16, 24, 16);
    footer->addStretch(1);
    m_continue->setDefault(true);
    m_continue->setAutoDefault(true);
    footer->addWidget(m_continue);
    layout->addLayout(footer);
    connect(m_continue, &QPushButton::clicked, this, [onContinue = std::move(onContinue)] {
        if (onContinue)
            onContinue();
    });
}

void WhatsNewView::closeEvent(QCloseEvent* event)
{
    // Only the person closes the window: the close button or the window manager's own
    // close reach it as a spontaneous event. Quitting (from a menu, or when the app is
    // told to stop) closes every window from inside the app, which records nothing, so
    // the note shows again at the next launch.
    if (event->spontaneous()) {
        if (std::function<void()> onClose = std::exchange(m_onClose, nullptr))
            onClose();
    }
    event->accept();
}

void WhatsNewView::keyPressEvent(QKeyEvent* event)
{
    // A default button answers Return only inside a dialog; this is a plain window, so the
    // key is taken here, from whichever part of it had the focus and left the key unused.
    const bool plain = (event->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier;
    if (plain && (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter)) {
        m_continue->click();
        event->accept();
        return;
    }
    QWidget::keyPressEvent(event);
}

WhatsNewWindowController::WhatsNewWindowController(Preferences& preferences, QString version, QObject* parent)
    : QObject(parent), m_preferences(preferences), m_version(std::move(version))
{
}

WhatsNewWindowController::~WhatsNewWindowController()
{
    // Quitting with the window open records nothing: the note shows again next launch.
    if (m_window) {
        m_window->m_onClose = nullptr;
        delete m_window.data();
    }
}

bool WhatsNewWindowController::show()
{
    const std::optional<ReleaseNote> note =
        ReleaseNote::pending(m_version, m_preferences.lastSeenVersion(), ReleaseNote::all());
    if (!note) {
        m_preferences.setLastSeenVersion(m_version);
        m_preferences.persistLastSeenVersion();
        return false;
    }
    QPointer<WhatsNewWindowController> self(this);
    const auto closeThis = [self] {
        if (self)
            self->close();
    };
    auto* window = new WhatsNewView(*note, closeThis);
    window->setAttribute(Qt::WA_DeleteOnClose, false);
    window->m_onClose = closeThis;
    ScreenPlacement::centre(*window);
    ScreenPlacement::keepOnScreenOnceFramed(*window);
    m_window = window;
    // Escape and Ctrl+W continue, as the button does.
    WindowKeys::closeOnEscape(*window, [window] { window->m_continue->click(); });
    window->show();
    window->raise();
    window->activateWindow();
    WindowKeys::focusFirst(*window, window->m_continue);
    return true;
}

void WhatsNewWindowController::close()
{
    if (!m_window)
        return;
    WhatsNewView* window = m_window.data();
    m_window.clear();
    m_preferences.setLastSeenVersion(m_version);
    m_preferences.persistLastSeenVersion();
    window->m_onClose = nullptr;
    window->close();
    window->deleteLater();
    if (onDismiss)
        onDismiss();
}

#include "moc_WhatsNewWindow.cpp"
