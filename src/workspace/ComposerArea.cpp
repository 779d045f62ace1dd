#include "workspace/ComposerArea.h"

#include "ui/PlainText.h"
#include "ui/Palette.h"
#include "ui/NotchSymbols.h"
#include "platform/DesktopSettings.h"
#include "workspace/AttachmentViews.h"
#include "workspace/ComposerTextView.h"
#include "workspace/MenuButton.h"
#include "workspace/PanelMotion.h"
#include "workspace/WorkspaceFonts.h"
#include "workspace/WorkspaceActions.h"
#include "workspace/WorkspaceViewModel.h"
#include "notes/DraftStore.h"
#include "notes/WorkspaceStore.h"

#include <QApplication>
#include <QClipboard>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QMimeData>
#include <QPainter>
#include <QPointer>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

ComposerArea::ComposerArea(WorkspaceViewModel& model, platform::DesktopSettings& desktop, QWidget* parent)
    : QWidget(parent), m_model(model), m_desktop(desktop)
{
    setObjectName(QStringLiteral("ComposerArea"));
    m_focusMotion = new PanelMotion(hasFocusBorder() ? 1.0 : 0.0, this);
    connect(m_focusMotion, &PanelMotion::valueChanged, this, [this] { update(); });
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(12, 12, 12, 12);
    auto* column = new QVBoxLayout;
    column->setContentsMargins(1, 1, 1, 1);
    column->setSpacing(0);
    outer->addLayout(column);

    auto* row = new QHBoxLayout;
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    auto* attach = new MenuButton(this);
    m_attach = attach;
    m_attach->setObjectName(QStringLiteral("attachButton"));
    m_attach->setAutoRaise(true);
    QPixmap plus(30, 30);
    plus.fill(Qt::transparent);
    plus.setDevicePixelRatio(2);
    {
        QPainter painter(&plus);
        painter.setRenderHint(QPainter::Antialiasing);
        NotchSymbols::paint(painter, QStringLiteral("plus.circle"), QRectF(0, 0, 15, 15), Palette::grey128());
    }
    m_attach->setIcon(QIcon(plus));
    m_attach->setIconSize(QSize(15, 15));
    m_attach->setToolTip(QStringLiteral("Attach files, or a screenshot from the clipboard. Files can also be dropped here."));
    m_attach->setPopupMode(QToolButton::InstantPopup);
    // Room around the symbol for the focus ring, inside the margin that sets it in.
    m_attach->setStyleSheet(QStringLiteral("QToolButton { border: none; background: transparent; margin: 6px 0 0 6px; "
                                           "padding: 2px; } QToolButton::menu-indicator { image: none; width: 0; }"));
    attach->setRingMargins(QMargins(6, 6, 0, 0));
    m_menu = new QMenu(m_attach);
    m_menu->setObjectName(QStringLiteral("attachMenu"));
    connect(m_menu, &QMenu::aboutToShow, this, &ComposerArea::rebuildAttachMenu);
    m_attach->setMenu(m_menu);
    attach->onOpen = [this] {
        m_menu->popup(m_attach->mapToGlobal(QPoint(6, m_attach->height())));
    };
    row->addWidget(m_attach, 0, Qt::AlignTop);

    m_composer = new ComposerTextView(this);
    m_composer->setObjectName(QStringLiteral("composer"));
    m_composer->setPlaceholder(QStringLiteral("Add a note or a prompt"));
    m_composer->setFixedHeight(76);
    QPointer<QObject> guard(&m_model);
    WorkspaceViewModel* vm = &m_model;
    m_composer->onTextChanged = [vm, guard](const QString& text) {
        if (guard)
            vm->draft().setText(text);
    };
    m_composer->onSubmit = [vm, guard] {
        if (!guard || !vm->submit())
            return false;
        vm->addTypedNote();
        return true;
    };
    m_composer->onEscape = [vm, guard] {
        if (guard)
            vm->handleEscape();
    };
    m_composer->onMoveOut = [vm, guard](bool up) {
        if (!guard || !up || !vm->draft().text().isEmpty())
            return;
        vm->moveSelection(false, false);
        vm->setFocus(WorkspaceViewModel::Focus::list);
    };
    m_composer->onFocusChange = [vm, guard](bool focused) {
        if (guard && focused)
            vm->setFocus(WorkspaceViewModel::Focus::composer);
    };
    m_composer->onPasteImage = [vm, guard] {
        return guard && WorkspaceActions::pasteImage(*vm);
    };
    row->addWidget(m_composer, 1);
    column->addLayout(row);

    m_strip = new AttachmentStrip(&m_model.attachments(), 90, this);
    m_strip->onRemove = [vm, guard](const NoteAttachment& attachment) {
        if (guard)
            WorkspaceActions::removeAttachment(*vm, attachment.id, std::nullopt);
    };
    auto* stripBox = new QHBoxLayout;
    stripBox->setContentsMargins(10, 0, 10, 8);
    stripBox->addWidget(m_strip);
    column->addLayout(stripBox);

    m_section = new QLabel(this);
    PlainText::keepPlain(*m_section);
    m_section->setObjectName(QStringLiteral("addingTo"));
    m_section->setFont(WorkspaceFonts::caption());
    m_section->setStyleSheet(QStringLiteral("color: %1; background: transparent; padding: 0 10px 6px 10px;")
                                 .arg(Palette::grey128().name()));
    column->addWidget(m_section);
    refresh();
}

void ComposerArea::rebuildAttachMenu()
{
    m_menu->clear();
    QPointer<QObject> guard(&m_model);
    WorkspaceViewModel* vm = &m_model;
    QPointer<ComposerArea> self(this);
    m_menu->addAction(QStringLiteral("Attach Files…"), this, [vm, guard, self] {
        chooseAttachmentFiles(self ? self->window() : nullptr, [vm, guard](const QStringList& paths) {
            if (guard)
                WorkspaceActions::attachFiles(*vm, paths);
        });
    });
    QAction* paste = m_menu->addAction(QStringLiteral("Paste Image"), this, [vm, guard] {
        if (guard)
            WorkspaceActions::pasteImage(*vm);
    });
    const QMimeData* clipboard = QApplication::clipboard()->mimeData();
    paste->setEnabled(clipboard && clipboard->hasImage());
}

bool ComposerArea::hasFocusBorder() const
{
    return m_model.focus() == WorkspaceViewModel::Focus::composer;
}

void ComposerArea::refresh()
{
    const DraftStore& draft = m_model.draft();
    m_composer->setText(draft.text());
    m_composer->setFocused(m_model.focus() == WorkspaceViewModel::Focus::composer);
    m_strip->setAttachments(draft.attachments());
    const std::optional<Note> section = m_model.activeSection();
    m_section->setText(section ? QStringLiteral("Adding to ") + section->text : QString());
    m_section->setVisible(section.has_value());
    const bool usable = !m_model.store().loadError() && !draft.loadError();
    setEnabled(usable);
    const double focused = hasFocusBorder() ? 1.0 : 0.0;
    if (m_focusMotion->target() != focused)
        m_focusMotion->animateTo(focused, m_desktop.reduceMotion() ? AnimationCurve::none() : AnimationCurve::easeInOut(0.16));
    update();
}

QColor ComposerArea::borderColor() const
{
    // Grey while the focus is elsewhere, green at 80 % while the composer has it.
    const double t = std::clamp(m_focusMotion->value(), 0.0, 1.0);
    QColor green = Palette::green();
    green.setAlphaF(0.8f);
    const QColor grey = Palette::grey48();
    const auto at = [t](float a, float b) { return a + (b - a) * float(t); };
    return QColor::fromRgbF(at(grey.redF(), green.redF()), at(grey.greenF(), green.greenF()),
                            at(grey.blueF(), green.blueF()), at(grey.alphaF(), green.alphaF()));
}

void ComposerArea::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(borderColor(), 1));
    painter.setBrush(Qt::NoBrush);
    painter.drawRoundedRect(QRectF(rect()).adjusted(12.5, 12.5, -12.5, -12.5), 14, 14);
}

#include "moc_ComposerArea.cpp"
