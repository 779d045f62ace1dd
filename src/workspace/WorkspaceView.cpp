#include "workspace/WorkspaceView.h"

#include "ui/PlainText.h"
#include "ui/Palette.h"
#include "platform/DesktopSettings.h"
#include "workspace/ComposerArea.h"
#include "workspace/BrowseRow.h"
#include "workspace/ComposerTextView.h"
#include "workspace/NoteRows.h"
#include "workspace/PanelMotion.h"
#include "workspace/SendBar.h"
#include "workspace/WorkspaceFonts.h"
#include "workspace/WorkspaceHeader.h"
#include "workspace/WorkspaceList.h"
#include "workspace/WorkspaceActions.h"
#include "workspace/WorkspaceViewModel.h"
#include "notes/WorkspaceStore.h"

#include <QApplication>
#include <QDesktopServices>
#include <QFrame>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QTimer>
#include <QUrl>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace {

QFrame* divider(QWidget* parent)
{
    auto* line = new QFrame(parent);
    line->setFixedHeight(1);
    line->setStyleSheet(QStringLiteral("background: %1; border: none;").arg(Palette::grey48().name()));
    return line;
}

} // namespace

WorkspaceView::WorkspaceView(WorkspaceViewModel& model, std::function<QDateTime()> now,
                             platform::DesktopSettings& desktop, QWidget* parent)
    : QWidget(parent), m_model(model), m_desktop(desktop)
{
    setObjectName(QStringLiteral("WorkspaceView"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    m_header = new WorkspaceHeader(model, this);
    column->addWidget(m_header);

    m_banner = new QWidget(this);
    m_banner->setObjectName(QStringLiteral("errorBanner"));
    const QString orange = QStringLiteral("color: #FF9500; background: transparent;");
    auto* bannerColumn = new QVBoxLayout(m_banner);
    bannerColumn->setContentsMargins(12, 12, 12, 12);
    bannerColumn->setSpacing(6);
    m_bannerText = new QLabel(m_banner);
    PlainText::keepPlain(*m_bannerText);
    m_bannerText->setWordWrap(true);
    m_bannerText->setFont(WorkspaceFonts::caption());
    m_bannerText->setStyleSheet(orange);
    bannerColumn->addWidget(m_bannerText);
    auto* bannerButtons = new QHBoxLayout;
    auto* retry = new QPushButton(QStringLiteral("Retry"), m_banner);
    auto* open = new QPushButton(QStringLiteral("Open Workspace Folder"), m_banner);
    for (QPushButton* button : {retry, open}) {
        button->setFlat(true);
        button->setFont(WorkspaceFonts::caption());
        button->setStyleSheet(QStringLiteral("QPushButton { %1 border: none; padding: 0; }").arg(orange));
        bannerButtons->addWidget(button);
    }
    bannerButtons->addStretch(1);
    bannerColumn->addLayout(bannerButtons);
    QPointer<QObject> guard(&m_model);
    WorkspaceViewModel* vm = &m_model;
    connect(retry, &QPushButton::clicked, this, [vm, guard] {
        if (guard)
            vm->retry();
    });
    connect(open, &QPushButton::clicked, this, [vm, guard] {
        if (guard)
            QDesktopServices::openUrl(QUrl::fromLocalFile(vm->store().root()));
    });
    column->addWidget(m_banner);

    column->addWidget(divider(this));
    m_list = new WorkspaceList(model, now, desktop, this);
    column->addWidget(m_list, 1);

    m_sendBlock = new QWidget(this);
    auto* sendColumn = new QVBoxLayout(m_sendBlock);
    sendColumn->setContentsMargins(0, 0, 0, 0);
    sendColumn->setSpacing(0);
    sendColumn->addWidget(divider(m_sendBlock));
    m_sendBar = new SendBar(m_sendBlock);
    m_sendBar->onSend = [vm, guard](const QString& id) {
        if (guard)
            WorkspaceActions::sendTo(*vm, id);
    };
    sendColumn->addWidget(m_sendBar);
    column->addWidget(m_sendBlock);
    // The send block fades in and out while the list and the composer slide to make room.
    m_sendOpacity = new QGraphicsOpacityEffect(m_sendBlock);
    m_sendOpacity->setOpacity(0);
    m_sendBlock->setGraphicsEffect(m_sendOpacity);
    m_sendBlock->hide();
    m_sendMotion = new PanelMotion(0, this);
    connect(m_sendMotion, &PanelMotion::valueChanged, this, &WorkspaceView::applySendBlock);

    column->addWidget(divider(this));
    m_composer = new ComposerArea(model, desktop, this);
    column->addWidget(m_composer);

    // Many changes arrive together (a command changes notes, selection and toast): the
    // view is rebuilt once, on the next turn of the event loop.
    connect(&m_model, &WorkspaceViewModel::changed, this, [this] {
        if (m_refreshQueued)
            return;
        m_refreshQueued = true;
        QTimer::singleShot(0, this, [this] {
            m_refreshQueued = false;
            refreshChanged();
        });
    });
    m_header->searchField()->installEventFilter(this);
    m_followFocus = connect(qApp, &QApplication::focusChanged, this,
                            [this](QWidget*, QWidget* focused) { followFocus(focused); });
    refresh();
}

WorkspaceView::~WorkspaceView()
{
    disconnect(m_followFocus);
}

void WorkspaceView::followFocus(QWidget* now)
{
    if (!now || now == this || !isAncestorOf(now) || now == m_header->searchField() || now == m_composer->composer())
        return;
    // The search field and the composer report their own focus; a note's editor, a place
    // and the list are the list's.
    const bool inList = now == m_list || m_list->isAncestorOf(now);
    using Focus = WorkspaceViewModel::Focus;
    const Focus focus = inList ? Focus::list : Focus::controls;
    if (m_model.focus() != focus)
        m_model.setFocus(focus);
}

QList<QWidget*> WorkspaceView::focusOrder() const
{
    QList<QWidget*> stops;
    QWidget* panel = window();
    const auto add = [&stops, panel](QWidget* widget) {
        if (widget && widget->isEnabled() && widget->isVisibleTo(panel) && widget->focusPolicy() != Qt::NoFocus)
            stops.append(widget);
    };
    for (QAbstractButton* crumb : m_header->crumbs())
        add(crumb);
    add(m_header->optionsButton());
    add(m_header->searchField());
    if (!m_banner->isHidden())
        for (QPushButton* button : m_banner->findChildren<QPushButton*>())
            add(button);
    if (QWidget* stop = m_list->focusStop()) {
        add(stop);
        if (auto* place = qobject_cast<BrowseRow*>(stop))
            add(place->jumpButton());
    }
    if (!m_sendBlock->isHidden() && m_sendMotion->target() == 1.0)
        for (SendBar::Button* button : m_sendBar->buttons())
            add(button);
    add(m_composer->attachButton());
    add(m_composer->composer());
    return stops;
}

bool WorkspaceView::stepFocus(bool next)
{
    const QList<QWidget*> stops = focusOrder();
    if (stops.isEmpty() || !window())
        return false;
    QWidget* current = window()->focusWidget();
    qsizetype at = stops.indexOf(current);
    // Anywhere else in the list (another place, a note's editor) counts as the list's stop.
    if (at < 0 && current && (current == m_list || m_list->isAncestorOf(current)))
        for (qsizetype i = 0; i < stops.size() && at < 0; ++i)
            if (stops.at(i) == m_list || m_list->isAncestorOf(stops.at(i)))
                at = i;
    const qsizetype count = stops.size();
    const qsizetype to = at < 0 ? (next ? 0 : count - 1) : (at + (next ? 1 : count - 1)) % count;
    stops.at(to)->setFocus(next ? Qt::TabFocusReason : Qt::BacktabFocusReason);
    return true;
}

bool WorkspaceView::focusNextPrevChild(bool next)
{
    return stepFocus(next) || QWidget::focusNextPrevChild(next);
}

bool WorkspaceView::eventFilter(QObject* watched, QEvent* event)
{
    // Clicking into the search field gives the model's focus to the search.
    if (watched == m_header->searchField() && event->type() == QEvent::FocusIn &&
        m_model.focus() != WorkspaceViewModel::Focus::search)
        m_model.setFocus(WorkspaceViewModel::Focus::search);
    return QWidget::eventFilter(watched, event);
}

void WorkspaceView::openOptionsMenu()
{
    m_header->openOptionsMenu();
}

void WorkspaceView::applyFocus()
{
    SearchField* search = m_header->searchField();
    const bool wantsSearch = m_model.focus() == WorkspaceViewModel::Focus::search;
    if (wantsSearch && !search->hasFocus())
        search->setFocus(Qt::OtherFocusReason);
    else if (!wantsSearch && search->hasFocus())
        search->clearFocus();
    if (m_model.focus() != WorkspaceViewModel::Focus::list || !window())
        return;
    // The keyboard of the list is the open edit's, when a note is being edited (also one
    // opened again as the panel shows, before its window is active): the panel itself has
    // it otherwise.
    QWidget* editor = nullptr;
    if (const std::optional<QUuid> editing = m_model.editingID()) {
        QWidget* row = m_list->rowFor(*editing);
        if (auto* noteRow = qobject_cast<NoteRow*>(row))
            editor = noteRow->editor();
        else if (auto* marker = qobject_cast<MarkerRow*>(row))
            editor = marker->editor();
    }
    if (editor && editor->isVisibleTo(window())) {
        if (window()->focusWidget() != editor || !editor->hasFocus())
            editor->setFocus(Qt::OtherFocusReason);
        return;
    }
    m_list->takeFocus();
}

void WorkspaceView::refreshChanged()
{
    // A change of the draft's text alone (a keystroke in the composer) is the composer's:
    // the list of notes, which may be long, stays as it is.
    if (m_shownRevision == m_model.contentRevision()) {
        m_composer->refresh();
        applyFocus();
        return;
    }
    refresh();
}

void WorkspaceView::refresh()
{
    m_shownRevision = m_model.contentRevision();
    m_header->refresh();
    const std::optional<QString> error = m_model.errorText();
    m_bannerText->setText(error ? QStringLiteral("⚠ ") + *error : QString());
    m_banner->setVisible(error.has_value());
    m_list->refresh();

    const QList<SendBar::Item> items = WorkspaceActions::sendItems(m_model);
    m_sendBar->setItems(items, WorkspaceActions::lastDestinationID(m_model));
    const bool sending = WorkspaceActions::sendText(m_model).has_value() && !items.isEmpty();
    const AnimationCurve curve = m_desktop.reduceMotion() ? AnimationCurve::none() : AnimationCurve::easeInOut(0.16);
    if (sending) {
        m_sendBlock->show();
        if (m_sendMotion->target() != 1.0)
            m_sendMotion->animateTo(1.0, curve);
    } else if (m_sendMotion->target() != 0.0) {
        m_sendMotion->animateTo(0.0, curve);
    }
    applySendBlock();
    m_composer->refresh();
    applyFocus();
}

void WorkspaceView::applySendBlock()
{
    const double shown = std::clamp(m_sendMotion->value(), 0.0, 1.0);
    const bool resting = !m_sendMotion->isMoving();
    if (resting && m_sendMotion->target() == 0.0) {
        m_sendBlock->hide();
        return;
    }
    if (m_sendBlock->isHidden())
        return;
    m_sendOpacity->setOpacity(shown);
    // The destinations wrap onto as many rows as the width needs.
    const int full = m_sendBlock->hasHeightForWidth() ? m_sendBlock->heightForWidth(width())
                                                      : m_sendBlock->sizeHint().height();
    m_sendBlock->setMaximumHeight(resting ? QWIDGETSIZE_MAX : int(std::lround(shown * full)));
}

#include "moc_WorkspaceView.cpp"
