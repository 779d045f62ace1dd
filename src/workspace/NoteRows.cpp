#include "workspace/NoteRows.h"

#include "ui/PlainText.h"
#include "ui/Palette.h"
#include "ui/NotchSymbols.h"
#include "ui/ProviderGlyphView.h"
#include "workspace/AttachmentViews.h"
#include "workspace/BrowseCaptions.h"
#include "workspace/ComposerTextView.h"
#include "workspace/WorkspaceFonts.h"
#include "workspace/WorkspaceActions.h"
#include "workspace/WorkspaceViewModel.h"
#include "notes/AttachmentStore.h"
#include "notes/NoteCommands.h"
#include "notes/WorkspaceStore.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPaintEvent>
#include <QPainterPath>
#include <QTextLayout>
#include <QVBoxLayout>

namespace {

QColor withAlpha(QColor colour, double alpha)
{
    colour.setAlphaF(float(alpha));
    return colour;
}

} // namespace

// A provider's mark at 10 points in grey, for a note captured from an agent's app.
class SourceMark : public QWidget {
public:
    explicit SourceMark(QWidget* parent) : QWidget(parent) { setFixedSize(10, 10); }
    std::optional<ProviderGlyph> glyph;

protected:
    void paintEvent(QPaintEvent*) override
    {
        if (!glyph)
            return;
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        paintProviderGlyph(painter, QRectF(rect()), *glyph, Palette::grey128());
    }
};

// --- NoteTextBlock

NoteTextBlock::NoteTextBlock(QWidget* parent)
    : QWidget(parent)
{
    QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    setFont(WorkspaceFonts::body());
}

void NoteTextBlock::setContent(const QString& text, bool done, int maxLines)
{
    // A long note's text is compared only when it is not the same string.
    const bool sameText = text.isSharedWith(m_text) || text == m_text;
    if (sameText && done == m_done && maxLines == m_maxLines)
        return;
    m_text = text;
    m_done = done;
    m_maxLines = maxLines;
    m_measuredWidth = -1;
    updateGeometry();
    QWidget::update();
}

namespace {

// The first `limit` lines (all of them when limit is 0) of a text laid out at a width,
// paragraph by paragraph, and whether more follow. A limited layout reads only the
// beginning of a long paragraph: no line holds more characters than the width has
// pixels, so the first limit lines lie within limit + 1 widths' worth of characters.
struct LaidOut {
    QList<QString> lines;
    bool more = false;
};

LaidOut layoutLines(const QString& text, const QFont& font, int width, int limit)
{
    LaidOut result;
    width = std::max(1, width);
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    qsizetype start = 0;
    for (;;) {
        // With a limit, no line break is looked for past what the lines left can hold
        // (a character is at least a pixel wide): a long note is never read whole.
        const qsizetype rest = text.size() - start;
        const qsizetype window =
            limit > 0 ? std::min(rest, qsizetype(limit - result.lines.size() + 1) * width) : rest;
        const qsizetype found = QStringView(text).sliced(start, window).indexOf(u'\n');
        const qsizetype end = found < 0 ? -1 : start + found;
        const qsizetype length = found < 0 ? window : found;
        const bool cut = found < 0 && window < rest;
        const QString paragraph = text.mid(start, length);
        QTextLayout layout(paragraph, font);
        layout.setTextOption(option);
        layout.beginLayout();
        for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
            line.setLineWidth(width);
            if (limit > 0 && result.lines.size() == limit) {
                result.more = true;
                break;
            }
            result.lines.append(paragraph.mid(line.textStart(), line.textLength()));
        }
        layout.endLayout();
        if (result.more)
            return result;
        if (cut) {
            result.more = true;
            return result;
        }
        if (end < 0)
            return result;
        if (limit > 0 && result.lines.size() == limit) {
            result.more = true;
            return result;
        }
        start = end + 1;
    }
}

} // namespace

int NoteTextBlock::shownLines(int width) const
{
    if (width != m_measuredWidth) {
        m_measuredLines = int(layoutLines(m_text, font(), width, m_maxLines).lines.size());
        m_measuredWidth = width;
    }
    return m_measuredLines;
}

int NoteTextBlock::heightForWidth(int width) const
{
    const QFontMetricsF metrics(font());
    return int(std::ceil(shownLines(width) * metrics.lineSpacing()));
}

QSize NoteTextBlock::sizeHint() const
{
    return {200, heightForWidth(width() > 0 ? width() : 200)};
}

void NoteTextBlock::paintEvent(QPaintEvent* event)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::TextAntialiasing);
    QFont shown = font();
    shown.setStrikeOut(m_done);
    painter.setFont(shown);
    painter.setPen(m_done ? Palette::grey128() : Palette::white());
    const QFontMetricsF metrics(font());
    // Only the lines down to the bottom of what is painted are laid out.
    const int exposed = int(std::ceil((event->rect().bottom() + 1) / metrics.lineSpacing()));
    const int limit = m_maxLines > 0 ? m_maxLines : exposed;
    const LaidOut laidOut = layoutLines(m_text, font(), width(), limit);
    const qsizetype count = laidOut.lines.size();
    for (qsizetype i = 0; i < count; ++i) {
        QString text = laidOut.lines.at(i);
        if (m_maxLines > 0 && i == count - 1 && laidOut.more)
            text = metrics.elidedText(text + QStringLiteral(" …"), Qt::ElideRight, width());
        painter.drawText(QPointF(0, double(i) * metrics.lineSpacing() + metrics.ascent()), text);
    }
}

// --- DoneToggle

DoneToggle::DoneToggle(QWidget* parent)
    : QAbstractButton(parent)
{
    setFixedSize(18, 20);
    setFocusPolicy(Qt::NoFocus);
    setCursor(Qt::PointingHandCursor);
    setDone(false);
}

void DoneToggle::setDone(bool done)
{
    m_done = done;
    setToolTip(done ? QStringLiteral("Mark as not done (Space)") : QStringLiteral("Mark as done (Space)"));
    QWidget::update();
}

void DoneToggle::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF symbol(1.5, 3.5, 15, 15);
    if (m_done)
        NotchSymbols::paint(painter, QStringLiteral("checkmark.circle.fill"), symbol, Palette::green());
    else
        NotchSymbols::paint(painter, QStringLiteral("circle"), symbol, Palette::grey128());
}

// --- NoteRow

NoteRow::NoteRow(WorkspaceViewModel& model, const Note& note, std::function<QDateTime()> now, QWidget* parent)
    : QWidget(parent), m_model(model), m_note(note), m_now(std::move(now))
{
    setObjectName(QStringLiteral("NoteRow"));
    setAttribute(Qt::WA_Hover);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(10, 10, 10, 10);
    row->setSpacing(10);
    row->setAlignment(Qt::AlignTop);

    m_done = new DoneToggle(this);
    connect(m_done, &QAbstractButton::clicked, this, [this] { toggleDone(); });
    row->addWidget(m_done, 0, Qt::AlignTop);

    m_column = new QVBoxLayout;
    m_column->setSpacing(5);
    m_column->setContentsMargins(0, 0, 0, 0);
    m_text = new NoteTextBlock(this);
    m_column->addWidget(m_text);
    m_strip = new AttachmentStrip(&m_model.attachments(), 220, this);
    const QUuid id = note.id;
    QPointer<NoteRow> self(this);
    m_strip->onRemove = [self, id](const NoteAttachment& attachment) {
        if (self)
            WorkspaceActions::removeAttachment(self->m_model, attachment.id, id);
    };
    m_column->addWidget(m_strip);

    m_caption = new QWidget(this);
    auto* caption = new QHBoxLayout(m_caption);
    caption->setContentsMargins(0, 0, 0, 0);
    caption->setSpacing(6);
    m_mark = new SourceMark(m_caption);
    m_source = new QLabel(m_caption);
    PlainText::keepPlain(*m_source);
    m_source->setFont(WorkspaceFonts::caption());
    m_source->setStyleSheet(Palette::textStyle(Palette::grey128()));
    m_age = new QLabel(m_caption);
    m_age->setFont(WorkspaceFonts::caption());
    m_age->setStyleSheet(Palette::textStyle(withAlpha(Palette::grey128(), 0.7)));
    caption->addWidget(m_mark, 0, Qt::AlignVCenter);
    caption->addWidget(m_source, 0, Qt::AlignVCenter);
    caption->addWidget(m_age, 0, Qt::AlignVCenter);
    caption->addStretch(1);
    m_column->addWidget(m_caption);
    row->addLayout(m_column, 1);
    refresh();
}

bool NoteRow::isEditing() const
{
    return m_model.editingID() == m_note.id;
}

bool NoteRow::isSelected() const
{
    return m_model.selection().contains(m_note.id);
}

void NoteRow::setNote(const Note& note)
{
    m_note = note;
    refresh();
}

bool NoteRow::showsSourceMark() const
{
    const auto& meta = m_note.captureMetadata;
    return meta && meta->method != CaptureMetadata::Method::typed && meta->sourceBundleIdentifier &&
           glyphForBundleIdentifier(*meta->sourceBundleIdentifier).has_value();
}

QString NoteRow::captionText() const
{
    QStringList parts;
    if (!m_source->text().isEmpty())
        parts.append(m_source->text());
    parts.append(m_age->text());
    return parts.join(u' ');
}

void NoteRow::refresh()
{
    const bool editing = isEditing();
    m_done->setDone(m_note.isDone());
    if (editing && !m_editor) {
        m_editor = new ComposerTextView(this);
        m_editor->setMinimumHeight(40);
        m_editor->setMaximumHeight(200);
        m_editor->setText(m_model.editText(m_note.id));
        const QUuid id = m_note.id;
        QPointer<NoteRow> self(this);
        m_editor->onTextChanged = [self, id](const QString& text) {
            if (self)
                self->m_model.setEditText(id, text);
        };
        m_editor->onSubmit = [self, id] {
            if (self)
                self->m_model.commitEdit(id, self->m_editor->text());
            return true;
        };
        m_editor->onEscape = [self] {
            if (!self)
                return;
            self->m_model.setEditingID(std::nullopt);
            self->m_model.setFocus(WorkspaceViewModel::Focus::list);
        };
        m_column->insertWidget(0, m_editor);
        // Shown now, not when the layout gets to it: the keyboard is given to a shown editor
        // only, and it goes there also while the window is not yet active (an edit opened
        // again as the panel shows), to be its focus once the window is.
        m_editor->show();
        m_editor->setFocus(Qt::OtherFocusReason);
        m_editor->setFocused(true);
    } else if (!editing && m_editor) {
        m_editor->hide();
        m_editor->deleteLater();
        m_editor = nullptr;
    }
    const bool expanded = m_model.expanded().contains(m_note.id);
    m_text->setContent(m_note.text, m_note.isDone(), expanded ? 0 : 6);
    m_text->setVisible(!editing && !m_note.text.isEmpty());
    m_strip->setAttachments(m_note.attachments);

    std::optional<ProviderGlyph> glyph;
    if (showsSourceMark())
        glyph = glyphForBundleIdentifier(*m_note.captureMetadata->sourceBundleIdentifier);
    m_mark->glyph = glyph;
    m_mark->setVisible(glyph.has_value());
    QString source;
    if (m_note.captureMetadata) {
        if (m_note.captureMetadata->method == CaptureMetadata::Method::typed)
            source = QStringLiteral("Typed");
        else if (m_note.captureMetadata->sourceApp)
            source = *m_note.captureMetadata->sourceApp;
    }
    m_source->setText(source);
    m_source->setVisible(!source.isEmpty());
    m_age->setText(agoText(m_note.createdAt, m_now()));
    QWidget::update();
}

void NoteRow::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF frame(rect());
    QColor fill = Qt::transparent;
    if (isSelected())
        fill = withAlpha(Palette::white(), 0.12);
    else if (m_hovering)
        fill = withAlpha(Palette::white(), 0.05);
    if (fill.alpha() > 0) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(fill);
        painter.drawRoundedRect(frame, 10, 10);
    }
    if (isEditing()) {
        painter.setPen(QPen(withAlpha(Palette::green(), 0.8), 1));
        painter.setBrush(Qt::NoBrush);
        painter.drawRoundedRect(frame.adjusted(0.5, 0.5, -0.5, -0.5), 10, 10);
    }
}

void NoteRow::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton) {
        QWidget::mousePressEvent(event);
        return;
    }
    const Qt::KeyboardModifiers mods = event->modifiers();
    if (mods & Qt::ControlModifier)
        m_model.select(m_note.id, false, true);
    else if (mods & Qt::ShiftModifier)
        m_model.select(m_note.id, true, false);
    else
        m_model.select(m_note.id, false, false);
    event->accept();
}

void NoteRow::mouseDoubleClickEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton) {
        m_model.beginEditing(m_note.id);
        event->accept();
        return;
    }
    QWidget::mouseDoubleClickEvent(event);
}

void NoteRow::enterEvent(QEnterEvent* event)
{
    m_hovering = true;
    QWidget::update();
    QWidget::enterEvent(event);
}

void NoteRow::leaveEvent(QEvent* event)
{
    m_hovering = false;
    QWidget::update();
    QWidget::leaveEvent(event);
}

void NoteRow::selectFirst()
{
    if (!m_model.selection().contains(m_note.id))
        m_model.select(m_note.id, false, false);
}

void NoteRow::toggleDone()
{
    WorkspaceStore& store = m_model.store();
    try {
        store.commitNotes(NoteCommands::togglingDone(store.notes(), NoteSelection{m_note.id}, m_now()));
    } catch (const NoteCommandFailure&) {
        // The note is gone or is a marker: nothing changes and nothing is shown.
    }
}

QMenu* NoteRow::makeContextMenu()
{
    auto* menu = new QMenu(this);
    menu->setObjectName(QStringLiteral("NoteContextMenu"));
    QPointer<NoteRow> self(this);
    const auto act = [self](auto body) {
        return [self, body] {
            if (self)
                body(*self);
        };
    };
    menu->addAction(QStringLiteral("Copy"), this, act([](NoteRow& row) {
        row.selectFirst();
        WorkspaceActions::copySelection(row.m_model, false);
    }));
    menu->addAction(QStringLiteral("Copy as List"), this, act([](NoteRow& row) {
        row.selectFirst();
        WorkspaceActions::copySelection(row.m_model, true);
    }));
    if (!m_note.attachments.isEmpty())
        menu->addAction(QStringLiteral("Copy Files"), this, act([](NoteRow& row) {
            row.selectFirst();
            WorkspaceActions::copyFiles(row.m_model);
        }));
    menu->addAction(QStringLiteral("Attach Files…"), this, act([](NoteRow& row) {
        row.selectFirst();
        WorkspaceViewModel* model = &row.m_model;
        QPointer<QObject> guard(model);
        chooseAttachmentFiles(row.window(), [model, guard](const QStringList& paths) {
            if (guard)
                WorkspaceActions::attachFiles(*model, paths);
        });
    }));
    menu->addSeparator();
    menu->addAction(m_note.isDone() ? QStringLiteral("Mark as Not Done") : QStringLiteral("Mark as Done"), this,
                    act([](NoteRow& row) { row.toggleDone(); }));
    menu->addAction(QStringLiteral("Edit"), this, act([](NoteRow& row) { row.m_model.beginEditing(row.m_note.id); }));
    const NoteSelection selected = m_model.resolvedSelection();
    if (selected.size() >= 2 && selected.contains(m_note.id))
        menu->addAction(QStringLiteral("Merge Notes"), this, act([](NoteRow& row) { row.m_model.mergeSelection(); }));
    WorkspaceStore& store = m_model.store();
    const NoteList markers = NoteCommands::sectionMarkers(store.notesInScope(store.activeScope()));
    if (!markers.isEmpty()) {
        QMenu* move = menu->addMenu(QStringLiteral("Move to Section"));
        const auto moveTo = [act](std::optional<QUuid> section) {
            return act([section](NoteRow& row) {
                row.selectFirst();
                const NoteSelection ids = row.m_model.resolvedSelection();
                if (!ids.isEmpty())
                    row.m_model.store().moveNotesToSection(ids, section);
            });
        };
        move->addAction(QStringLiteral("No section"), this, moveTo(std::nullopt));
        for (const Note& marker : markers)
            move->addAction(PlainText::menuText(marker.text), this, moveTo(marker.id));
    }
    menu->addSeparator();
    QAction* remove = menu->addAction(QStringLiteral("Delete"), this, act([](NoteRow& row) {
        row.selectFirst();
        row.m_model.deleteSelection();
    }));
    remove->setObjectName(QStringLiteral("destructive"));
    return menu;
}

void NoteRow::contextMenuEvent(QContextMenuEvent* event)
{
    QMenu* menu = makeContextMenu();
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->popup(event->globalPos());
    event->accept();
}

// --- MarkerRow

MarkerRow::MarkerRow(WorkspaceViewModel& model, const Note& marker, QWidget* parent)
    : QWidget(parent), m_model(model), m_note(marker)
{
    setObjectName(QStringLiteral("MarkerRow"));
    auto* row = new QHBoxLayout(this);
    row->setSpacing(8);
    m_title = new QLabel(this);
    PlainText::keepPlain(*m_title);
    m_title->setFont(WorkspaceFonts::captionStrong());
    m_editor = new QLineEdit(this);
    m_editor->setPlaceholderText(QStringLiteral("Section"));
    m_editor->setFont(WorkspaceFonts::captionStrong());
    m_editor->setFrame(false);
    m_editor->setStyleSheet(QStringLiteral("QLineEdit { color: %1; background: transparent; }")
                                .arg(Palette::white().name()));
    QPointer<MarkerRow> self(this);
    connect(m_editor, &QLineEdit::returnPressed, this, [self] {
        if (self)
            self->m_model.commitEdit(self->m_note.id, self->m_editor->text());
    });
    m_editor->installEventFilter(this);
    m_pencil = new QLabel(this);
    m_pencil->setFixedSize(12, 12);
    m_pencil->setToolTip(QStringLiteral("New notes go here"));
    row->addWidget(m_title);
    row->addWidget(m_editor);
    row->addStretch(1);
    row->addWidget(m_pencil);
    refresh();
}

bool MarkerRow::eventFilter(QObject* watched, QEvent* event)
{
    // Escape in the title field ends the edit and keeps the old title.
    if (watched == m_editor && event->type() == QEvent::KeyPress &&
        static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape) {
        m_model.setEditingID(std::nullopt);
        m_model.setFocus(WorkspaceViewModel::Focus::list);
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

bool MarkerRow::isActiveSection() const
{
    return m_model.store().activeSectionID() == m_note.id;
}

QString MarkerRow::shownTitle() const
{
    return m_title->text();
}

void MarkerRow::setNote(const Note& marker)
{
    m_note = marker;
    refresh();
}

void MarkerRow::refresh()
{
    const bool editing = m_model.editingID() == m_note.id;
    const bool active = isActiveSection();
    layout()->setContentsMargins(10, m_note.isSubheading ? 6 : 14, 10, 4);
    QFont font = WorkspaceFonts::captionStrong();
    font.setLetterSpacing(QFont::AbsoluteSpacing, 0.6);
    m_title->setFont(font);
    m_title->setText(m_note.text.toUpper());
    m_title->setStyleSheet(Palette::textStyle(active ? Palette::white() : Palette::grey128()));
    if (editing && !m_wasEditing)
        m_editor->setText(m_note.text);
    m_wasEditing = editing;
    m_title->setVisible(!editing);
    m_editor->setVisible(editing);
    QPixmap pencil(24, 24);
    pencil.fill(Qt::transparent);
    pencil.setDevicePixelRatio(2);
    {
        QPainter painter(&pencil);
        NotchSymbols::paint(painter, QStringLiteral("pencil.line"), QRectF(0, 0, 12, 12), Palette::grey128());
    }
    m_pencil->setPixmap(pencil);
    m_pencil->setVisible(active);
    QWidget::update();
}

void MarkerRow::paintEvent(QPaintEvent*)
{
    if (!m_model.selection().contains(m_note.id))
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(withAlpha(Palette::white(), 0.12));
    painter.drawRoundedRect(QRectF(rect()), 8, 8);
}

void MarkerRow::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton) {
        m_model.select(m_note.id, false, false);
        event->accept();
        return;
    }
    QWidget::mousePressEvent(event);
}

void MarkerRow::mouseDoubleClickEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton) {
        m_model.beginEditing(m_note.id);
        event->accept();
        return;
    }
    QWidget::mouseDoubleClickEvent(event);
}

QMenu* MarkerRow::makeContextMenu()
{
    auto* menu = new QMenu(this);
    menu->setObjectName(QStringLiteral("MarkerContextMenu"));
    QPointer<MarkerRow> self(this);
    const QUuid id = m_note.id;
    const bool active = isActiveSection();
    menu->addAction(active ? QStringLiteral("Stop adding here") : QStringLiteral("Add new notes here"), this,
                    [self, id, active] {
                        if (self)
                            self->m_model.store().setActiveSection(active ? std::nullopt : std::optional<QUuid>(id));
                    });
    menu->addAction(QStringLiteral("Rename"), this, [self, id] {
        if (self)
            self->m_model.beginEditing(id);
    });
    menu->addSeparator();
    QAction* remove = menu->addAction(QStringLiteral("Delete Section"), this, [self, id] {
        if (self)
            self->m_model.store().deleteNotes(NoteSelection{id});
    });
    remove->setObjectName(QStringLiteral("destructive"));
    return menu;
}

void MarkerRow::contextMenuEvent(QContextMenuEvent* event)
{
    QMenu* menu = makeContextMenu();
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->popup(event->globalPos());
    event->accept();
}

#include "moc_NoteRows.cpp"
