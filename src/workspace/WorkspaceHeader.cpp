#include "workspace/WorkspaceHeader.h"

#include "ui/FocusRing.h"
#include "ui/PlainText.h"
#include "ui/Palette.h"
#include "ui/NotchSymbols.h"
#include "ui/ProviderGlyphView.h"
#include "workspace/CloseDot.h"
#include "workspace/ElidedLabel.h"
#include "workspace/FlowLayout.h"
#include "workspace/MenuButton.h"
#include "workspace/WorkspaceFonts.h"
#include "workspace/WorkspaceKeyMap.h"
#include "workspace/WorkspaceViewModel.h"
#include "notes/NoteCommands.h"
#include "notes/WorkspaceStore.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// A line of the scope bar, as tall as the close dot beside it.
constexpr int kCrumbHeight = 18;

// Header labels and buttons: one colour, no background, no frame.
QString headerStyle(const QColor& colour)
{
    return Palette::textStyle(colour) + QStringLiteral(" border: none;");
}

QIcon symbolIcon(const QString& name, const QColor& colour, int size)
{
    QPixmap pixmap(size * 2, size * 2);
    pixmap.fill(Qt::transparent);
    pixmap.setDevicePixelRatio(2);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    NotchSymbols::paint(painter, name, QRectF(0, 0, size, size), colour);
    return QIcon(pixmap);
}

class SymbolButton : public QAbstractButton {
public:
    SymbolButton(QString symbol, int size, QWidget* parent) : QAbstractButton(parent), m_symbol(std::move(symbol))
    {
        setFixedSize(size + 2, size + 2);
        setCursor(Qt::ArrowCursor);
        setFocusPolicy(Qt::NoFocus);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        NotchSymbols::paint(painter, m_symbol, QRectF(rect()).adjusted(1, 1, -1, -1), Palette::grey128());
    }

private:
    QString m_symbol;
};

class GlyphMark : public QWidget {
public:
    GlyphMark(ProviderGlyph glyph, QWidget* parent) : QWidget(parent), m_glyph(glyph) { setFixedSize(11, kCrumbHeight); }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        paintProviderGlyph(painter, QRectF(0, (height() - 11) / 2.0, 11, 11), m_glyph, Palette::white());
    }

private:
    ProviderGlyph m_glyph;
};

} // namespace

void SearchField::keyPressEvent(QKeyEvent* event)
{
    if (WorkspaceKeyMap::isPanelKey(*event)) {
        event->ignore();
        return;
    }
    QLineEdit::keyPressEvent(event);
}

bool SearchField::event(QEvent* event)
{
    // The panel's keys are not claimed as the field's own shortcuts (Ctrl+K deletes to the
    // end of the line in a plain line edit).
    if (event->type() == QEvent::ShortcutOverride && WorkspaceKeyMap::isPanelKey(*static_cast<QKeyEvent*>(event))) {
        event->ignore();
        return false;
    }
    return QLineEdit::event(event);
}

void SearchField::focusInEvent(QFocusEvent* event)
{
    QLineEdit::focusInEvent(event);
    if (onFocusChange)
        onFocusChange(true);
}

void SearchField::focusOutEvent(QFocusEvent* event)
{
    QLineEdit::focusOutEvent(event);
    if (onFocusChange)
        onFocusChange(false);
}

WorkspaceHeader::WorkspaceHeader(WorkspaceViewModel& model, QWidget* parent)
    : QWidget(parent), m_model(model)
{
    setObjectName(QStringLiteral("WorkspaceHeader"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(12, 12, 12, 12);
    column->setSpacing(8);

    auto* top = new WindowDragRegion(this);
    top->setObjectName(QStringLiteral("headerDragRegion"));
    auto* row = new QHBoxLayout(top);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);
    m_close = new CloseDot(top);
    QPointer<QObject> guard(&m_model);
    WorkspaceViewModel* vm = &m_model;
    connect(m_close, &QAbstractButton::clicked, this, [vm, guard] {
        if (guard && vm->onClose)
            vm->onClose();
    });
    row->addWidget(m_close, 0, Qt::AlignTop);
    // The crumbs run on to a second line rather than shorten one another: in a narrow
    // card every name stays readable. Only a name wider than the whole bar is shortened.
    m_scopeArea = new QWidget(top);
    m_scopeArea->setObjectName(QStringLiteral("scopeBar"));
    QSizePolicy area(QSizePolicy::Expanding, QSizePolicy::Preferred);
    area.setHeightForWidth(true);
    m_scopeArea->setSizePolicy(area);
    m_scopeBar = new FlowLayout(m_scopeArea, 4);
    row->addWidget(m_scopeArea, 1);
    row->addSpacing(4);
    auto* options = new MenuButton(top);
    m_options = options;
    m_options->setObjectName(QStringLiteral("optionsButton"));
    m_options->setAutoRaise(true);
    m_options->setIcon(symbolIcon(QStringLiteral("ellipsis.circle"), Palette::grey128(), 18));
    m_options->setIconSize(QSize(18, 18));
    m_options->setToolTip(QStringLiteral("Options (Ctrl+K)"));
    m_options->setPopupMode(QToolButton::InstantPopup);
    // Room around the symbol for the focus ring.
    m_options->setStyleSheet(QStringLiteral("QToolButton { border: none; background: transparent; padding: 2px; } "
                                            "QToolButton::menu-indicator { image: none; width: 0; }"));
    options->onOpen = [this] { openOptionsMenu(); };
    m_menu = new QMenu(m_options);
    m_menu->setObjectName(QStringLiteral("optionsMenu"));
    connect(m_menu, &QMenu::aboutToShow, this, &WorkspaceHeader::rebuildOptionsMenu);
    m_options->setMenu(m_menu);
    row->addWidget(m_options, 0, Qt::AlignTop);
    column->addWidget(top);

    auto* searchRow = new QFrame(this);
    searchRow->setObjectName(QStringLiteral("searchRow"));
    m_searchRow = searchRow;
    styleSearchRow(false);
    auto* search = new QHBoxLayout(searchRow);
    // Inside the frame's 2 px line (clear while the field does not have the keyboard).
    search->setContentsMargins(8, 4, 8, 4);
    search->setSpacing(6);
    auto* glass = new QLabel(searchRow);
    glass->setPixmap(symbolIcon(QStringLiteral("magnifyingglass"), Palette::grey128(), 13).pixmap(13, 13));
    search->addWidget(glass);
    m_search = new SearchField(searchRow);
    m_search->setObjectName(QStringLiteral("searchField"));
    m_search->setPlaceholderText(QStringLiteral("Search"));
    m_search->setFont(WorkspaceFonts::body());
    m_search->setFrame(false);
    QPalette colours = m_search->palette();
    colours.setColor(QPalette::Text, Palette::white());
    colours.setColor(QPalette::Base, Qt::transparent);
    colours.setColor(QPalette::PlaceholderText, Palette::grey128());
    m_search->setPalette(colours);
    m_search->setStyleSheet(QStringLiteral("QLineEdit { background: transparent; color: white; border: none; }"));
    m_search->onFocusChange = [this](bool focused) { styleSearchRow(focused); };
    connect(m_search, &QLineEdit::textEdited, this, [vm, guard](const QString& text) {
        if (guard)
            vm->setQuery(text);
    });
    connect(m_search, &QLineEdit::returnPressed, this, [vm, guard] {
        if (guard)
            vm->setFocus(WorkspaceViewModel::Focus::list);
    });
    search->addWidget(m_search, 1);
    m_clear = new SymbolButton(QStringLiteral("xmark.circle.fill"), 13, searchRow);
    m_clear->setObjectName(QStringLiteral("clearSearch"));
    connect(m_clear, &QAbstractButton::clicked, this, [vm, guard] {
        if (guard)
            vm->clearSearch();
    });
    search->addWidget(m_clear);
    column->addWidget(searchRow);
    refresh();
}

void WorkspaceHeader::styleSearchRow(bool focused)
{
    const QColor line = focused ? FocusRing::colourOver(Palette::grey45()) : QColor(Qt::transparent);
    m_searchRow->setStyleSheet(
        QStringLiteral("QFrame#searchRow { background: %1; border-radius: 9px; border: 2px solid %2; }")
            .arg(Palette::grey45().name(), line.name(QColor::HexArgb)));
}

void WorkspaceHeader::refresh()
{
    if (m_search->text() != m_model.query())
        m_search->setText(m_model.query());
    m_clear->setVisible(m_model.isSearching());
    rebuildCrumbs();
}

void WorkspaceHeader::rebuildCrumbs()
{
    const NoteScope scope = m_model.store().activeScope();
    // The whole workspace, "Notes", comes first: from any scope it is the way back to
    // all notes, and on its own it is the whole workspace's one crumb.
    QList<NoteScope::Breadcrumb> crumbs{{QStringLiteral("Notes"), NoteScope{}}};
    crumbs.append(scope.breadcrumbs());
    std::optional<ProviderGlyph> glyph;
    if (scope.providerID)
        if (auto it = m_model.providerGlyphs.constFind(*scope.providerID); it != m_model.providerGlyphs.constEnd())
            glyph = it.value();
    QString key = glyph ? rawValue(*glyph) : QString();
    for (const auto& crumb : crumbs)
        key += u'\x1f' + crumb.label;
    if (key == m_crumbKey && !m_scopeWidgets.isEmpty())
        return;
    m_crumbKey = key;
    // A crumb going away with the keyboard leaves it with the panel, not with the next
    // control in line.
    if (QWidget* focused = window()->focusWidget(); focused && m_scopeArea->isAncestorOf(focused))
        window()->setFocus(Qt::OtherFocusReason);
    for (QWidget* widget : std::as_const(m_scopeWidgets)) {
        widget->hide();
        widget->deleteLater();
    }
    m_scopeWidgets.clear();
    m_crumbs.clear();
    QWidget* owner = m_scopeArea;
    QPointer<QObject> guard(&m_model);
    WorkspaceViewModel* vm = &m_model;
    for (qsizetype i = 0; i < crumbs.size(); ++i) {
        const bool last = i == crumbs.size() - 1;
        // The agent's glyph stands before its own crumb.
        if (i == 1 && glyph) {
            auto* mark = new GlyphMark(*glyph, owner);
            m_scopeBar->addWidget(mark);
            m_scopeWidgets.append(mark);
        }
        // The last crumb is disabled and keeps its white.
        auto* button = new ElidedTextButton(crumbs.at(i).label,
                                            last ? WorkspaceFonts::captionStrong() : WorkspaceFonts::caption(),
                                            last ? Palette::white() : Palette::grey128(), owner);
        button->setObjectName(QStringLiteral("crumb"));
        button->setFixedHeight(kCrumbHeight);
        // The way back is short and always whole; the names after it give way.
        if (i == 0)
            button->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
        // Reached by Tab (the last one, where the panel is, is disabled); a click does not
        // take the keyboard.
        button->setFocusPolicy(Qt::TabFocus);
        button->setCursor(last ? Qt::ArrowCursor : Qt::PointingHandCursor);
        button->setEnabled(!last);
        button->setToolTip(last ? QString() : PlainText::toolTip(QStringLiteral("Show everything under ") + crumbs.at(i).label));
        const NoteScope target = crumbs.at(i).scope;
        QPointer<QAbstractButton> self(button);
        connect(button, &QAbstractButton::clicked, this, [vm, guard, target, self] {
            if (!guard)
                return;
            // Opened from the keyboard, the keyboard goes on into the list, to the place
            // that leads back to where it was.
            if (self && self->hasFocus())
                vm->setFocus(WorkspaceViewModel::Focus::list);
            vm->showScope(target);
        });
        m_scopeBar->addWidget(button);
        m_scopeWidgets.append(button);
        m_crumbs.append(button);
        if (!last) {
            auto* separator = new QLabel(QStringLiteral("›"), owner);
            separator->setFont(WorkspaceFonts::caption());
            separator->setFixedHeight(kCrumbHeight);
            separator->setAlignment(Qt::AlignCenter);
            separator->setStyleSheet(headerStyle(Palette::grey128()));
            m_scopeBar->addWidget(separator);
            m_scopeWidgets.append(separator);
        }
    }
}

void WorkspaceHeader::rebuildOptionsMenu()
{
    m_menu->clear();
    QPointer<QObject> guard(&m_model);
    WorkspaceViewModel* vm = &m_model;
    QAction* clear = m_menu->addAction(QStringLiteral("Clear Done"), this, [vm, guard] {
        if (guard)
            vm->clearDone();
    });
    clear->setEnabled(m_model.hasDoneNotes());
    m_menu->addSeparator();
    m_menu->addSection(QStringLiteral("Add new notes to"));
    WorkspaceStore& store = m_model.store();
    const std::optional<QUuid> active = store.activeSectionID();
    const bool hasActive = m_model.activeSection().has_value();
    QAction* none = m_menu->addAction(QStringLiteral("No section"), this, [vm, guard] {
        if (guard)
            vm->store().setActiveSection(std::nullopt);
    });
    none->setCheckable(true);
    none->setChecked(!hasActive);
    for (const Note& marker : NoteCommands::sectionMarkers(store.notesInScope(store.activeScope()))) {
        const QUuid id = marker.id;
        QAction* item = m_menu->addAction(PlainText::menuText(marker.text), this, [vm, guard, id] {
            if (guard)
                vm->store().setActiveSection(id);
        });
        item->setCheckable(true);
        item->setChecked(active == id);
    }
    m_menu->addAction(QStringLiteral("New Section…"), this, &WorkspaceHeader::openNewSectionForm);
    m_menu->addSeparator();
    QAction* close = m_menu->addAction(QStringLiteral("Close"), this, [vm, guard] {
        if (guard && vm->onClose)
            vm->onClose();
    });
    close->setShortcut(QKeySequence(QStringLiteral("Ctrl+W")));
    close->setShortcutContext(Qt::WidgetShortcut);
}

void WorkspaceHeader::openOptionsMenu()
{
    // Not the button's own showMenu(), which waits in a loop of its own until the menu closes.
    rebuildOptionsMenu();
    m_menu->popup(m_options->mapToGlobal(QPoint(m_options->width() - m_menu->sizeHint().width(), m_options->height())));
}

void WorkspaceHeader::openNewSectionForm()
{
    if (m_form) {
        m_form->show();
        return;
    }
    auto* form = new QFrame(this, Qt::Popup);
    form->setObjectName(QStringLiteral("newSectionForm"));
    form->setAttribute(Qt::WA_DeleteOnClose);
    form->setFixedWidth(240);
    auto* column = new QVBoxLayout(form);
    column->setContentsMargins(14, 14, 14, 14);
    column->setSpacing(8);
    auto* title = new QLabel(QStringLiteral("New section"), form);
    title->setFont(WorkspaceFonts::headline());
    column->addWidget(title);
    auto* field = new QLineEdit(form);
    field->setObjectName(QStringLiteral("newSectionTitle"));
    field->setPlaceholderText(QStringLiteral("Title"));
    field->setText(m_newTitle);
    connect(field, &QLineEdit::textChanged, this, [this](const QString& text) { m_newTitle = text; });
    column->addWidget(field);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    auto* cancel = new QPushButton(QStringLiteral("Cancel"), form);
    auto* add = new QPushButton(QStringLiteral("Add"), form);
    add->setObjectName(QStringLiteral("addSection"));
    add->setDefault(true);
    buttons->addWidget(cancel);
    buttons->addWidget(add);
    column->addLayout(buttons);
    QPointer<QObject> guard(&m_model);
    WorkspaceViewModel* vm = &m_model;
    connect(cancel, &QPushButton::clicked, form, &QWidget::close);
    const auto submit = [this, form, vm, guard] {
        if (guard)
            vm->addSection(m_newTitle);
        m_newTitle.clear();
        form->close();
    };
    connect(add, &QPushButton::clicked, form, submit);
    connect(field, &QLineEdit::returnPressed, form, submit);
    m_form = form;
    form->adjustSize();
    form->move(m_options->mapToGlobal(QPoint(m_options->width() - form->width(), m_options->height())));
    form->show();
    field->setFocus();
}

#include "moc_WorkspaceHeader.cpp"
