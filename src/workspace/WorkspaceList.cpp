#include "workspace/WorkspaceList.h"

#include "ui/FocusRing.h"
#include "ui/PlainText.h"
#include "ui/Palette.h"
#include "ui/NotchSymbols.h"
#include "workspace/BrowseCaptions.h"
#include "workspace/BrowseRow.h"
#include "workspace/NoteRows.h"
#include "workspace/PanelMotion.h"
#include "workspace/WorkspaceFonts.h"
#include "workspace/WorkspaceViewModel.h"
#include "notes/WorkspaceStore.h"
#include "platform/DesktopSettings.h"

#include <QCoreApplication>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QGraphicsOpacityEffect>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QResizeEvent>
#include <QScrollBar>
#include <QVBoxLayout>

namespace {

class SymbolView : public QWidget {
public:
    SymbolView(QString name, QWidget* parent) : QWidget(parent), m_name(std::move(name)) { setFixedSize(34, 34); }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        NotchSymbols::paint(painter, m_name, QRectF(2, 2, 30, 30), Palette::green());
    }

private:
    QString m_name;
};

// The ring that shows where the list's keyboard is, over what it stands around.
class FocusMark : public QWidget {
public:
    FocusMark(double radius, QWidget* parent) : QWidget(parent), m_radius(radius)
    {
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setAttribute(Qt::WA_NoSystemBackground);
        setFocusPolicy(Qt::NoFocus);
        hide();
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        FocusRing::paint(painter, QRectF(rect()), m_radius, Palette::surfaceBlack());
    }

private:
    double m_radius;
};

// The list's content. Its layout's minimum height adds up every row at the narrowest width
// a row allows, where long notes wrap onto many more lines than at the list's width; a
// scroll area keeps its content at least that tall, so a long list would scroll on past its
// last row into empty space. The content asks only for the height its rows take at the
// width it has.
class ListContent : public QWidget {
public:
    QSize minimumSizeHint() const override
    {
        QSize hint = QWidget::minimumSizeHint();
        if (layout() && layout()->hasHeightForWidth() && width() > 0)
            hint.setHeight(std::min(hint.height(), heightForWidth(width())));
        return hint;
    }
};

// Whether the place opens the scope or one of the scopes above it.
bool leadsTo(const NoteScope& place, const NoteScope& scope)
{
    return place.providerID == scope.providerID && (!place.projectPath || place.projectPath == scope.projectPath) &&
           (!place.threadID || place.threadID == scope.threadID);
}

// The scope one level up; none at the top.
std::optional<NoteScope> scopeAbove(const NoteScope& scope)
{
    if (scope.isEmpty())
        return std::nullopt;
    const QList<NoteScope::Breadcrumb> crumbs = scope.breadcrumbs();
    return crumbs.size() >= 2 ? crumbs.at(crumbs.size() - 2).scope : NoteScope{};
}

} // namespace

WorkspaceList::WorkspaceList(WorkspaceViewModel& model, std::function<QDateTime()> now,
                             platform::DesktopSettings& desktop, QWidget* parent)
    : QScrollArea(parent), m_model(model), m_now(std::move(now)), m_desktop(desktop)
{
    setObjectName(QStringLiteral("WorkspaceList"));
    setFrameShape(QFrame::NoFrame);
    setWidgetResizable(true);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The card's black shows through the list.
    QPalette clear = palette();
    clear.setColor(QPalette::Window, Qt::transparent);
    clear.setColor(QPalette::Base, Qt::transparent);
    setPalette(clear);
    setAutoFillBackground(false);
    viewport()->setAutoFillBackground(false);
    m_inner = new ListContent;
    m_inner->setObjectName(QStringLiteral("WorkspaceListContent"));
    m_inner->setAutoFillBackground(false);
    m_inner->setPalette(clear);
    m_inner->installEventFilter(this);
    m_layout = new QVBoxLayout(m_inner);
    m_layout->setContentsMargins(10, 10, 10, 10);
    m_layout->setSpacing(4);
    setWidget(m_inner);
    // Tab reaches the list, and a click on a note gives it the keyboard.
    setFocusPolicy(Qt::StrongFocus);
    m_cursorMark = new FocusMark(8, m_inner);
    m_areaMark = new FocusMark(6, this);

    m_toast = new QLabel(this);
    PlainText::keepPlain(*m_toast);
    m_toast->setObjectName(QStringLiteral("toast"));
    m_toast->setFont(WorkspaceFonts::caption());
    m_toast->setStyleSheet(QStringLiteral("color: %1; background: %2; border-radius: 11px; padding: 6px 12px;")
                               .arg(Palette::white().name(), Palette::grey45().name()));
    m_toast->hide();
    // Room below the last row for the toast, so a row just added can stand above it.
    m_layout->setContentsMargins(10, 10, 10, toastBand());
    m_toastOpacity = new QGraphicsOpacityEffect(m_toast);
    m_toastOpacity->setOpacity(0);
    m_toast->setGraphicsEffect(m_toastOpacity);
    // The toast comes up from the bottom edge and fades in, and goes the same way.
    m_toastMotion = new PanelMotion(0, this);
    connect(m_toastMotion, &PanelMotion::valueChanged, this, &WorkspaceList::placeToast);
    m_scrollMotion = new PanelMotion(0, this);
    connect(m_scrollMotion, &PanelMotion::valueChanged, this,
            [this](double value) { verticalScrollBar()->setValue(int(std::lround(value))); });
    // More rows as the list is scrolled towards the end of what is built, or when what is
    // built does not fill the list.
    connect(verticalScrollBar(), &QScrollBar::valueChanged, this, &WorkspaceList::buildNearEnd);
    // Where the person is in this scope, for when they come back to it. Moves of the
    // content being built again, and of content still showing a scope left, are not theirs.
    connect(verticalScrollBar(), &QScrollBar::valueChanged, this, [this](int value) {
        if (!m_rebuilding && m_builtRevision && m_builtScope == m_model.store().activeScope())
            m_model.setScrollPlace(value);
    });
    connect(verticalScrollBar(), &QScrollBar::rangeChanged, this, &WorkspaceList::buildNearEnd);
    // The desktop turned motion off or on: a moving toast comes to rest, and the
    // conversations' status rings are drawn again.
    connect(&m_desktop, &platform::DesktopSettings::reduceMotionChanged, this, [this](bool on) {
        if (on && m_toastMotion->isMoving())
            m_toastMotion->setValue(m_toastMotion->target());
        rebuild();
    });
}

QWidget* WorkspaceList::rowFor(const QUuid& id) const
{
    return m_rows.value(id);
}

QPushButton* WorkspaceList::outsideMatches() const
{
    return m_outsideMatches;
}

QString WorkspaceList::emptyTitle() const
{
    return m_content == Content::empty ? m_emptyTitle : QString();
}

QString WorkspaceList::emptyMessage() const
{
    return m_content == Content::empty ? m_emptyMessage : QString();
}

void WorkspaceList::clear()
{
    while (QLayoutItem* item = m_layout->takeAt(0)) {
        if (QWidget* widget = item->widget())
            widget->hide();
        delete item;
    }
    for (const QPointer<QWidget>& widget : std::as_const(m_transient))
        if (widget)
            widget->deleteLater();
    m_transient.clear();
    m_places.clear();
    m_emptyButton = nullptr;
}

void WorkspaceList::refresh()
{
    if (m_builtRevision == m_model.listRevision())
        restyle();
    else
        rebuild();
    placeFocusMarks();
}

void WorkspaceList::restyle()
{
    for (qsizetype i = 0; i < m_built; ++i) {
        if (m_items[i].header)
            continue;
        const Note& note = noteOf(m_items[i]);
        QWidget* row = rowFor(note.id);
        if (auto* noteRow = qobject_cast<NoteRow*>(row))
            noteRow->setNote(note);
        else if (auto* marker = qobject_cast<MarkerRow*>(row))
            marker->setNote(note);
    }
    showToast();
    followAnchor(!m_desktop.reduceMotion());
    buildNearEnd();
}

void WorkspaceList::rebuild()
{
    // Whether the anchor's row is in view now: a rebuild keeps it there.
    const std::optional<QUuid> anchor = m_model.anchor();
    bool anchorInView = false;
    if (anchor && anchor == m_lastAnchor)
        if (QWidget* row = rowFor(*anchor); row && row->isVisible()) {
            const int top = row->y() - verticalScrollBar()->value();
            anchorInView = top + row->height() > 0 && top < viewport()->height();
        }
    const qsizetype builtBefore = m_built;
    m_rebuilding = true;

    // The rows are hidden while the list is built again. The keyboard in one of them (an open
    // edit) waits on the panel meanwhile, so it does not pass on to the next field (the
    // composer, which would take the model's focus), and comes back once its row shows again.
    QPointer<QWidget> focused;
    if (QWidget* panel = window(); panel && panel->focusWidget() && m_inner->isAncestorOf(panel->focusWidget())) {
        focused = panel->focusWidget();
        panel->setFocus(Qt::OtherFocusReason);
    }
    clear();
    QHash<QUuid, QPointer<QWidget>> previous = m_rows;
    m_rows.clear();
    m_items.clear();
    m_lists.clear();
    m_built = 0;
    m_rowsBefore = previous;
    const bool otherScope = m_builtRevision && m_model.store().activeScope() != m_builtScope;
    // The keyboard comes back to the place that leads to the scope left, when there is one.
    if (otherScope)
        m_focusedPlace = m_builtScope;
    const bool otherQuery = m_model.query() != m_builtQuery;
    m_builtRevision = m_model.listRevision();
    m_builtQuery = m_model.query();
    m_builtScope = m_model.store().activeScope();

    if (m_model.isSearching()) {
        addOutsideMatches();
        if (!m_model.visibleNotes().isEmpty())
            addSections();
        else
            addEmpty();
    } else if (m_model.browseTree().kind == WorkspaceViewModel::BrowseLevel::Kind::notes) {
        if (!m_model.visibleNotes().isEmpty())
            addSections();
        else
            addEmpty();
    } else {
        addBrowse();
    }
    m_layout->addStretch(1);
    // As many rows as were built (at least a step), and down to the anchor's.
    qsizetype end = std::max(builtBefore, buildStep);
    if (anchor)
        for (qsizetype i = end; i < m_items.size(); ++i)
            if (!m_items[i].header && noteOf(m_items[i]).id == *anchor) {
                end = i + 1;
                break;
            }
    build(end);
    m_rowsBefore.clear();
    // Rows that are not shown again are dropped.
    for (auto it = previous.begin(); it != previous.end(); ++it)
        if (it.value() && !m_rows.contains(it.key()))
            it.value()->deleteLater();
    if (focused && focused->isVisibleTo(window()))
        focused->setFocus(Qt::OtherFocusReason);

    showToast();
    QWidget* anchorRow = anchor ? rowFor(*anchor) : nullptr;
    if (otherScope) {
        // Back where the person was in this scope; in one they have not been to, the top,
        // or the note chosen for them there.
        const std::optional<int> place = m_model.scrollPlace();
        scrollToPlace(place.value_or(0));
        if (!place && anchorRow)
            scrollTo(anchorRow, false);
        m_lastAnchor = anchor;
    } else if (otherQuery && m_model.query().isEmpty() && anchorRow) {
        // A search cleared: the list comes back to the note the person chose in it.
        scrollTo(anchorRow, false);
        m_lastAnchor = anchor;
    } else if (otherQuery && !anchorInView) {
        // Another search is read from its top.
        scrollToPlace(0);
    }
    m_rebuilding = false;
    m_model.setScrollPlace(verticalScrollBar()->value());
    if (anchor != m_lastAnchor)
        followAnchor(!m_desktop.reduceMotion());
    else if (anchorInView && anchorRow && !otherScope)
        scrollTo(anchorRow, false);
    buildNearEnd();
}

void WorkspaceList::scrollToPlace(int value)
{
    // Rows are built down to the place first, so it can be reached.
    settleLayout();
    while (m_built < m_items.size() && m_inner->height() < value + viewport()->height()) {
        build(m_built + buildStep);
        settleLayout();
    }
    QScrollBar* bar = verticalScrollBar();
    bar->setRange(0, std::max(0, m_inner->height() - viewport()->height()));
    const int to = std::clamp(value, bar->minimum(), bar->maximum());
    m_scrollMotion->setValue(to);
    bar->setValue(to);
}

void WorkspaceList::showToast()
{
    // A toast that goes keeps its text while it fades out.
    const std::optional<QString> toast = m_model.toast();
    const AnimationCurve curve = m_desktop.reduceMotion() ? AnimationCurve::none() : AnimationCurve::easeInOut(0.16);
    if (toast) {
        m_toast->setText(*toast);
        m_toast->show();
        if (m_toastMotion->target() != 1.0)
            m_toastMotion->animateTo(1.0, curve);
    } else if (m_toastMotion->target() != 0.0) {
        m_toastMotion->animateTo(0.0, curve);
    }
    placeToast();
}

void WorkspaceList::followAnchor(bool glide)
{
    const std::optional<QUuid> anchor = m_model.anchor();
    if (anchor == m_lastAnchor)
        return;
    m_lastAnchor = anchor;
    if (!anchor)
        return;
    for (qsizetype i = m_built; i < m_items.size(); ++i)
        if (!m_items[i].header && noteOf(m_items[i]).id == *anchor) {
            build(i + 1);
            break;
        }
    if (QWidget* row = rowFor(*anchor))
        scrollTo(row, glide);
}

void WorkspaceList::settleLayout()
{
    // A row's height comes from its own layout, which answers only once its requests are
    // served; rows placed on a later turn would be measured where they stood before.
    for (int round = 0; round < 3; ++round)
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    m_layout->activate();
    // The content is as tall as its rows need, and never shorter than the list; the
    // scroll area would size it so only on a later turn.
    const int width = viewport()->width();
    const int wanted = m_inner->hasHeightForWidth() ? m_inner->heightForWidth(width) : m_inner->sizeHint().height();
    const QSize size(width, std::max(viewport()->height(), wanted));
    if (m_inner->size() != size) {
        m_inner->resize(size);
        m_layout->activate();
    }
}

void WorkspaceList::scrollTo(QWidget* row, bool glide)
{
    settleLayout();
    QScrollBar* bar = verticalScrollBar();
    if (m_scrollMotion->isMoving())
        m_scrollMotion->setValue(bar->value());
    const int from = bar->value();
    // While a toast shows, the row is brought above it, not under it.
    const int view = std::max(row->height(), viewport()->height() - (m_model.toast() ? toastBand() : 0));
    const int top = row->y();
    const int bottom = top + row->height();
    int to = from;
    if (top < from || bottom - top > view)
        to = top;
    else if (bottom > from + view)
        to = bottom - view;
    to = std::clamp(to, bar->minimum(), bar->maximum());
    if (to != from && glide) {
        m_scrollMotion->setValue(from);
        m_scrollMotion->animateTo(to, AnimationCurve::easeInOut(0.16));
    } else {
        m_scrollMotion->setValue(to);
        bar->setValue(to);
    }
}

void WorkspaceList::build(qsizetype end)
{
    end = std::min(end, m_items.size());
    for (; m_built < end; ++m_built) {
        const Item& item = m_items[m_built];
        if (item.header)
            makeSectionHeader(*item.header);
        else
            makeNoteRow(noteOf(item));
    }
}

void WorkspaceList::buildNearEnd()
{
    if (m_built >= m_items.size())
        return;
    QScrollBar* bar = verticalScrollBar();
    if (bar->value() < bar->maximum() - viewport()->height())
        return;
    // Queued: the rows made now change the range, which asks again.
    QMetaObject::invokeMethod(
        this,
        [this] {
            const QScrollBar* scroll = verticalScrollBar();
            if (m_built < m_items.size() && scroll->value() >= scroll->maximum() - viewport()->height())
                build(m_built + buildStep);
        },
        Qt::QueuedConnection);
}

void WorkspaceList::addOutsideMatches()
{
    const qsizetype count = m_model.matchesOutsideScope();
    if (count <= 0)
        return;
    QString text = count == 1 ? QStringLiteral("1 match outside this scope")
                              : QString::number(count) + QStringLiteral(" matches outside this scope");
    auto* button = new QPushButton(text + QStringLiteral("  ›"), m_inner);
    button->setObjectName(QStringLiteral("outsideMatches"));
    button->setFlat(true);
    button->setCursor(Qt::PointingHandCursor);
    button->setFocusPolicy(Qt::NoFocus);
    button->setFont(WorkspaceFonts::caption());
    button->setToolTip(QStringLiteral("Search all notes"));
    button->setStyleSheet(QStringLiteral("QPushButton { %1 border: none; padding: 4px 10px; text-align: left; }")
                              .arg(Palette::textStyle(Palette::green())));
    QPointer<QObject> guard(&m_model);
    WorkspaceViewModel* model = &m_model;
    connect(button, &QPushButton::clicked, this, [model, guard] {
        if (guard)
            model->showScope(NoteScope{});
    });
    addShown(button, Qt::AlignLeft);
    m_outsideMatches = button;
}

void WorkspaceList::addShown(QWidget* widget, Qt::Alignment alignment)
{
    m_layout->addWidget(widget, 0, alignment);
    // Shown now, not on the next turn as a layout would: a hidden widget takes no room,
    // and a scroll to a row below it would be measured without it.
    widget->show();
    m_transient.append(widget);
}

void WorkspaceList::addSectionHeader(const QString& title)
{
    m_items.append(Item{title});
}

void WorkspaceList::addNoteRows(const NoteList& notes)
{
    const qsizetype list = m_lists.size();
    m_lists.append(notes);
    m_items.reserve(m_items.size() + notes.size());
    for (qsizetype i = 0; i < notes.size(); ++i)
        m_items.append(Item{std::nullopt, list, i});
}

void WorkspaceList::makeSectionHeader(const QString& title)
{
    auto* header = new QLabel(title.toUpper(), m_inner);
    PlainText::keepPlain(*header);
    header->setObjectName(QStringLiteral("sectionHeader"));
    QFont font = WorkspaceFonts::captionStrong();
    font.setLetterSpacing(QFont::AbsoluteSpacing, 0.6);
    header->setFont(font);
    header->setStyleSheet(Palette::textStyle(Palette::grey128()));
    header->setContentsMargins(10, 12, 10, 2);
    m_layout->insertWidget(m_layout->count() - 1, header);
    header->show();
    m_transient.append(header);
}

void WorkspaceList::makeNoteRow(const Note& note)
{
    // A row built before the refresh is kept; one built later (while scrolling) is new.
    QWidget* row = m_rowsBefore.value(note.id);
    if (note.isMarker()) {
        auto* marker = qobject_cast<MarkerRow*>(row);
        if (!marker)
            marker = new MarkerRow(m_model, note, m_inner);
        else
            marker->setNote(note);
        row = marker;
    } else {
        auto* noteRow = qobject_cast<NoteRow*>(row);
        if (!noteRow)
            noteRow = new NoteRow(m_model, note, m_now, m_inner);
        else
            noteRow->setNote(note);
        row = noteRow;
    }
    m_rows.insert(note.id, row);
    m_layout->insertWidget(m_layout->count() - 1, row);
    row->show();
}

void WorkspaceList::addSections()
{
    m_content = Content::sections;
    m_layout->setSpacing(4);
    for (const WorkspaceViewModel::Section& section : m_model.sections()) {
        if (section.title)
            addSectionHeader(*section.title);
        addNoteRows(section.notes);
    }
}

void WorkspaceList::addBrowse()
{
    m_content = Content::browse;
    m_layout->setSpacing(2);
    const WorkspaceViewModel::BrowseLevel level = m_model.browseTree();
    const NoteScope scope = m_model.store().activeScope();
    const QDateTime now = m_now();
    const BrowseRow::RingTime ringTime{m_now, m_desktop.reduceMotion()};
    QPointer<QObject> guard(&m_model);
    WorkspaceViewModel* model = &m_model;
    const auto show = [model, guard](NoteScope target) {
        return [model, guard, target] {
            if (guard)
                model->showScope(target);
        };
    };
    const auto addRow = [this](BrowseRow* row, const NoteScope& target) {
        row->setPlace(target);
        row->installEventFilter(this);
        addShown(row);
        m_places.append(row);
    };
    const auto addEmptyText = [this](const QString& title, const QString& message) {
        auto* box = new QWidget(m_inner);
        box->setObjectName(QStringLiteral("browseEmpty"));
        auto* column = new QVBoxLayout(box);
        column->setContentsMargins(10, 10, 10, 10);
        column->setSpacing(4);
        auto* t = new QLabel(title, box);
        PlainText::keepPlain(*t);
        t->setFont(WorkspaceFonts::headline());
        t->setStyleSheet(Palette::textStyle(Palette::white()));
        t->setWordWrap(true);
        auto* m = new QLabel(message, box);
        PlainText::keepPlain(*m);
        m->setFont(WorkspaceFonts::body());
        m->setStyleSheet(Palette::textStyle(Palette::grey128()));
        m->setWordWrap(true);
        column->addWidget(t);
        column->addWidget(m);
        addShown(box);
        m_emptyTitle = title;
        m_emptyMessage = message;
    };

    switch (level.kind) {
    case WorkspaceViewModel::BrowseLevel::Kind::apps:
        if (level.apps.isEmpty())
            addEmptyText(QStringLiteral("No apps in the notch yet"),
                         QStringLiteral("Sign in to an assistant and it appears here with its projects."));
        for (const WorkspaceViewModel::AppEntry& app : level.apps) {
            NoteScope target;
            target.providerID = app.id;
            target.providerName = app.name;
            const qsizetype projects = m_model.tree().value(app.id).size();
            addRow(new BrowseRow(app.name, pluralCount(projects, QStringLiteral("project")), m_model.noteCount(target),
                                 app.glyph, {}, show(target), ringTime, m_inner),
                   target);
        }
        break;
    case WorkspaceViewModel::BrowseLevel::Kind::projects:
        if (level.projects.isEmpty())
            addEmptyText(QStringLiteral("No projects yet"),
                         scope.label() + QStringLiteral(" has not worked in a folder on this computer yet. ") +
                             QStringLiteral("Its projects appear here as it does."));
        for (const ProjectEntry& project : level.projects) {
            QString caption = pluralCount(project.threads.size(), QStringLiteral("thread"));
            if (project.lastActive)
                caption += QStringLiteral(" · ") + agoText(*project.lastActive, now);
            const NoteScope target = m_model.projectScope(project);
            BrowseRow::Mark mark = project.hasLiveThread() ? BrowseRow::Mark(BrowseRow::Live{})
                                                           : BrowseRow::Mark(BrowseRow::Symbol{QStringLiteral("folder")});
            addRow(new BrowseRow(project.displayTitle(), caption, m_model.noteCount(target), mark, {}, show(target),
                                 ringTime, m_inner),
                   target);
        }
        break;
    case WorkspaceViewModel::BrowseLevel::Kind::threads:
        if (level.threads.isEmpty())
            addEmptyText(QStringLiteral("No threads yet"),
                         QStringLiteral("Conversations in ") + scope.label() + QStringLiteral(" appear here."));
        for (const ThreadEntry& thread : level.threads) {
            const NoteScope target = m_model.threadScope(thread);
            BrowseRow::Mark mark = thread.session ? BrowseRow::Mark(thread.session->state)
                                                  : BrowseRow::Mark(BrowseRow::Symbol{QStringLiteral("bubble.left")});
            std::function<void()> jump;
            if (thread.session) {
                const AgentSession session = *thread.session;
                jump = [model, guard, session] {
                    if (guard && model->onOpenSession)
                        model->onOpenSession(session);
                };
            }
            addRow(new BrowseRow(thread.name, threadCaption(thread, now), m_model.noteCount(target), mark, jump,
                                 show(target), ringTime, m_inner),
                   target);
        }
        break;
    case WorkspaceViewModel::BrowseLevel::Kind::notes:
        break;
    }
    const NoteList notes = m_model.visibleNotes();
    if (!notes.isEmpty()) {
        addSectionHeader(QStringLiteral("Notes"));
        addNoteRows(notes);
    }
}

void WorkspaceList::addEmpty()
{
    m_content = Content::empty;
    const bool searching = m_model.isSearching();
    const bool needsPermission =
        !searching && m_model.captureStatus() == WorkspaceViewModel::CaptureStatus::needsPermission;
    QString symbol;
    QString button;
    std::function<void()> action;
    QPointer<QObject> guard(&m_model);
    WorkspaceViewModel* model = &m_model;
    if (searching) {
        symbol = QStringLiteral("magnifyingglass");
        m_emptyTitle = QStringLiteral("Nothing matches");
        QString query = m_model.query();
        while (!query.isEmpty() && (query.front() == u' ' || query.front() == u'\t'))
            query.remove(0, 1);
        while (!query.isEmpty() && (query.back() == u' ' || query.back() == u'\t'))
            query.chop(1);
        m_emptyMessage = QStringLiteral("No note contains “") + query + QStringLiteral("”.");
    } else if (needsPermission) {
        symbol = QStringLiteral("figure.stand");
        m_emptyTitle = QStringLiteral("Turn on capture");
        m_emptyMessage = QStringLiteral("Tallyvane needs access to the keyboard to read your selection and hear "
                                        "its shortcuts. Notes typed here work either way.");
        button = QStringLiteral("Check Again");
        action = [model, guard] {
            if (guard && model->onRequestPermission)
                model->onRequestPermission();
        };
    } else {
        symbol = QStringLiteral("text.badge.plus");
        const NoteScope scope = m_model.store().activeScope();
        if (scope.projectPath || scope.threadID || scope.providerID)
            m_emptyTitle = QStringLiteral("Nothing in ") + scope.label() + QStringLiteral(" yet");
        else
            m_emptyTitle = QStringLiteral("Nothing captured yet");
        m_emptyMessage = QStringLiteral("An answer for later, an idea to revisit, the next prompt to try. Type one below") +
                         (m_model.captureStatus() == WorkspaceViewModel::CaptureStatus::ready
                              ? QStringLiteral(", or select text anywhere and tap Left Shift twice.")
                              : QStringLiteral("."));
        if (m_model.onShowWelcome) {
            button = QStringLiteral("Show me");
            action = [model, guard] {
                if (guard && model->onShowWelcome)
                    model->onShowWelcome();
            };
        }
    }

    auto* box = new QWidget(m_inner);
    box->setObjectName(QStringLiteral("emptyState"));
    auto* column = new QVBoxLayout(box);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(10);
    column->addSpacing(80);
    column->addWidget(new SymbolView(symbol, box), 0, Qt::AlignHCenter);
    auto* title = new QLabel(m_emptyTitle, box);
    PlainText::keepPlain(*title);
    title->setObjectName(QStringLiteral("emptyTitle"));
    title->setFont(WorkspaceFonts::headline());
    title->setStyleSheet(Palette::textStyle(Palette::white()));
    title->setAlignment(Qt::AlignHCenter);
    // A long scope name runs onto a second line in a narrow panel rather than off its edge.
    title->setWordWrap(true);
    title->setContentsMargins(28, 0, 28, 0);
    column->addWidget(title);
    auto* message = new QLabel(m_emptyMessage, box);
    PlainText::keepPlain(*message);
    message->setObjectName(QStringLiteral("emptyMessage"));
    message->setFont(WorkspaceFonts::body());
    message->setStyleSheet(Palette::textStyle(Palette::grey128()));
    message->setAlignment(Qt::AlignHCenter);
    message->setWordWrap(true);
    message->setContentsMargins(28, 0, 28, 0);
    column->addWidget(message);
    if (!button.isEmpty()) {
        column->addSpacing(4);
        auto* push = new QPushButton(button, box);
        push->setObjectName(QStringLiteral("emptyButton"));
        connect(push, &QPushButton::clicked, box, [action] { action(); });
        m_emptyButton = push;
        column->addWidget(push, 0, Qt::AlignHCenter);
    }
    column->addSpacing(80);
    addShown(box);
}

int WorkspaceList::toastBand() const
{
    // The toast's height (a line of its font, 6 above and below), the 10 it stands above
    // the bottom edge, and a gap of 4 over it.
    return QFontMetrics(m_toast->font()).height() + 12 + 10 + 4;
}

void WorkspaceList::placeToast()
{
    const double presence = std::clamp(m_toastMotion->value(), 0.0, 1.0);
    if (presence <= 0 && !m_toastMotion->isMoving() && m_toastMotion->target() == 0.0) {
        m_toast->hide();
        return;
    }
    if (m_toast->isHidden())
        return;
    m_toast->adjustSize();
    const QSize size = m_toast->sizeHint();
    // At rest 10 above the bottom edge; on its way in or out, down to just below it.
    const double rest = height() - 10 - size.height();
    const double y = rest + (1 - presence) * (height() - rest);
    m_toast->setGeometry((width() - size.width()) / 2, int(std::lround(y)), size.width(), size.height());
    m_toastOpacity->setOpacity(presence);
    m_toast->raise();
}

void WorkspaceList::resizeEvent(QResizeEvent* event)
{
    const int shrunk = event->oldSize().height() - event->size().height();
    QScrollArea::resizeEvent(event);
    placeToast();
    placeFocusMarks();
    // When the list gets shorter (the send block slides in below it), the anchor's row
    // stays in view if it was in view or on its way there.
    if (shrunk <= 0 || !m_lastAnchor)
        return;
    QWidget* row = rowFor(*m_lastAnchor);
    if (!row)
        return;
    QScrollBar* bar = verticalScrollBar();
    // While a toast shows, the row is kept above it.
    const int view = std::max(row->height(), viewport()->height() - (m_model.toast() ? toastBand() : 0));
    const int bottom = row->y() + row->height() - bar->value();
    const bool wasInView = bottom <= view + shrunk;
    if ((!wasInView && !m_scrollMotion->isMoving()) || bottom <= view)
        return;
    const int from = bar->value();
    const int to = std::clamp(row->y() + row->height() - view, bar->minimum(), bar->maximum());
    bar->setValue(to);
    if (m_scrollMotion->isMoving()) {
        bar->setValue(from);
        m_scrollMotion->animateTo(to, AnimationCurve::easeInOut(0.16));
    } else {
        m_scrollMotion->setValue(to);
    }
}

bool WorkspaceList::eventFilter(QObject* watched, QEvent* event)
{
    if (auto* place = qobject_cast<BrowseRow*>(watched)) {
        if (event->type() == QEvent::KeyPress && placeKey(place, *static_cast<QKeyEvent*>(event)))
            return true;
        if (event->type() == QEvent::FocusIn)
            placeFocused(place);
        return QScrollArea::eventFilter(watched, event);
    }
    if (watched == m_markedRow && (event->type() == QEvent::Move || event->type() == QEvent::Resize))
        placeFocusMarks();
    // A click on the list's own background (no row took it) clears the selection.
    if (watched == m_inner && event->type() == QEvent::MouseButtonPress &&
        static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
        m_model.setSelection({});
        m_model.setAnchor(std::nullopt);
        m_model.setFocus(WorkspaceViewModel::Focus::list);
        return true;
    }
    return QScrollArea::eventFilter(watched, event);
}

QList<BrowseRow*> WorkspaceList::places() const
{
    QList<BrowseRow*> rows;
    for (const QPointer<BrowseRow>& row : m_places)
        if (row)
            rows.append(row);
    return rows;
}

BrowseRow* WorkspaceList::rememberedPlace() const
{
    const QList<BrowseRow*> rows = places();
    if (rows.isEmpty())
        return nullptr;
    if (m_focusedPlace) {
        for (BrowseRow* row : rows)
            if (row->place() == *m_focusedPlace)
                return row;
        for (BrowseRow* row : rows)
            if (leadsTo(row->place(), *m_focusedPlace))
                return row;
    }
    return rows.first();
}

bool WorkspaceList::focusPlace(PlaceChoice choice)
{
    const QList<BrowseRow*> rows = places();
    if (rows.isEmpty())
        return false;
    BrowseRow* row = choice == PlaceChoice::first ? rows.first()
                     : choice == PlaceChoice::last ? rows.last()
                                                   : rememberedPlace();
    row->setFocus(Qt::OtherFocusReason);
    return true;
}

QWidget* WorkspaceList::focusStop() const
{
    const std::optional<QUuid> anchor = m_model.anchor();
    if (anchor && rowFor(*anchor))
        return const_cast<WorkspaceList*>(this);
    if (BrowseRow* row = rememberedPlace())
        return row;
    if (m_emptyButton && m_emptyButton->isVisibleTo(const_cast<WorkspaceList*>(this)))
        return m_emptyButton;
    if (!m_model.visibleNotes().isEmpty())
        return const_cast<WorkspaceList*>(this);
    return nullptr;
}

void WorkspaceList::takeFocus()
{
    QWidget* current = window() ? window()->focusWidget() : nullptr;
    const std::optional<QUuid> anchor = m_model.anchor();
    const bool onNote = anchor && rowFor(*anchor);
    // A place, its button or the empty state's button keeps the keyboard while no note is
    // chosen.
    if (!onNote && current && m_inner->isAncestorOf(current) && current->isVisible())
        return;
    QWidget* target = this;
    if (!onNote)
        if (BrowseRow* place = rememberedPlace())
            target = place;
    if (current != target || !target->hasFocus())
        target->setFocus(Qt::OtherFocusReason);
}

QRect WorkspaceList::focusMark() const
{
    if (m_cursorMark->isVisible())
        return QRect(m_cursorMark->mapTo(this, QPoint()), m_cursorMark->size());
    if (m_areaMark->isVisible())
        return m_areaMark->geometry();
    return {};
}

void WorkspaceList::placeFocusMarks()
{
    const std::optional<QUuid> anchor = m_model.anchor();
    QWidget* row = anchor ? rowFor(*anchor) : nullptr;
    if (row != m_markedRow) {
        if (m_markedRow)
            m_markedRow->removeEventFilter(this);
        m_markedRow = row;
        if (row)
            row->installEventFilter(this);
    }
    const bool focused = hasFocus();
    if (focused && row && row->isVisible()) {
        m_cursorMark->setGeometry(row->geometry());
        m_cursorMark->show();
        m_cursorMark->raise();
    } else {
        m_cursorMark->hide();
    }
    if (focused && !row) {
        m_areaMark->setGeometry(viewport()->geometry());
        m_areaMark->show();
        m_areaMark->raise();
        m_toast->raise();
    } else {
        m_areaMark->hide();
    }
}

bool WorkspaceList::placeKey(BrowseRow* row, const QKeyEvent& event)
{
    const Qt::KeyboardModifiers mods = event.modifiers() & ~Qt::KeypadModifier;
    const QList<BrowseRow*> rows = places();
    const qsizetype at = rows.indexOf(row);
    if (at < 0)
        return false;
    const bool plain = mods == Qt::NoModifier;
    const bool up = (plain && (event.key() == Qt::Key_Backspace || event.key() == Qt::Key_Left)) ||
                    (mods == Qt::AltModifier && event.key() == Qt::Key_Up);
    if (up) {
        // Up a level, as the crumb before the last would.
        if (const std::optional<NoteScope> above = scopeAbove(m_model.store().activeScope()))
            m_model.showScope(*above);
        return true;
    }
    if (!plain)
        return false;
    switch (event.key()) {
    case Qt::Key_Up:
        if (at > 0)
            rows.at(at - 1)->setFocus(Qt::OtherFocusReason);
        return true;
    case Qt::Key_Down:
        if (at + 1 < rows.size()) {
            rows.at(at + 1)->setFocus(Qt::OtherFocusReason);
        } else if (!m_model.visibleNotes().isEmpty()) {
            // On from the last place to the first note below.
            m_model.moveSelection(true, false);
            m_model.setFocus(WorkspaceViewModel::Focus::list);
            setFocus(Qt::OtherFocusReason);
        }
        return true;
    case Qt::Key_Home:
        rows.first()->setFocus(Qt::OtherFocusReason);
        return true;
    case Qt::Key_End:
        rows.last()->setFocus(Qt::OtherFocusReason);
        return true;
    default:
        return false;
    }
}

void WorkspaceList::placeFocused(BrowseRow* row)
{
    m_focusedPlace = row->place();
    ensureWidgetVisible(row, 0, 0);
    // The keyboard is on a place, not on a note: no note stays chosen for it.
    if (!m_model.selection().isEmpty() || m_model.anchor()) {
        m_model.setSelection({});
        m_model.setAnchor(std::nullopt);
    }
    m_model.setFocus(WorkspaceViewModel::Focus::list);
}

void WorkspaceList::keyPressEvent(QKeyEvent* event)
{
    const Qt::KeyboardModifiers mods = event->modifiers() & ~Qt::KeypadModifier;
    const int key = event->key();
    // With no note chosen, the arrows go to the places above the notes first.
    if (mods == Qt::NoModifier && !m_model.anchor() &&
        (key == Qt::Key_Down || key == Qt::Key_Up || key == Qt::Key_Home || key == Qt::Key_End) &&
        focusPlace(key == Qt::Key_Down || key == Qt::Key_Home ? PlaceChoice::first : PlaceChoice::last)) {
        event->accept();
        return;
    }
    // Pages scroll the list; every other key is the panel's keyboard map's.
    if (key == Qt::Key_PageUp || key == Qt::Key_PageDown) {
        QScrollArea::keyPressEvent(event);
        return;
    }
    event->ignore();
}

void WorkspaceList::focusInEvent(QFocusEvent* event)
{
    QScrollArea::focusInEvent(event);
    placeFocusMarks();
}

void WorkspaceList::focusOutEvent(QFocusEvent* event)
{
    QScrollArea::focusOutEvent(event);
    placeFocusMarks();
}

#include "moc_WorkspaceList.cpp"
