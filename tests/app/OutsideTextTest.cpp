// Text from outside (file names, session titles, project and thread names, source
// applications, section titles, a search) is shown as written wherever a view shows it,
// tooltips included: markup in it is never drawn as rich text. Each case puts markup in
// one outside text, opens the views that show it, and reads every label and tooltip the
// way Qt draws it.

#include "workspace/ViewModelFixture.h"

#include "shelf/ShelfChip.h"
#include "workspace/AttachmentViews.h"
#include "workspace/SendBar.h"
#include "workspace/WorkspaceView.h"

#include <QApplication>
#include <QLabel>
#include <QLayout>
#include <QTextDocument>

#include <functional>

namespace {

using namespace vmtest;

// No "/" in either: a file name cannot hold one.
const QString kMarkup = QStringLiteral("<font color=\"red\" size=\"7\">BIG");
const QString kEntity = QStringLiteral("&lt;b&gt;bold");

// What a person reads of a label's or a tooltip's text: plain, or rich when Qt takes it so.
QString readable(const QString& text, Qt::TextFormat format)
{
    const bool rich = format == Qt::RichText || (format == Qt::AutoText && Qt::mightBeRichText(text));
    if (!rich)
        return text;
    QTextDocument document;
    document.setHtml(text);
    return document.toPlainText();
}

// The texts of every label and tooltip under root, as drawn.
QStringList shownTexts(QWidget& root)
{
    QList<QWidget*> widgets = root.findChildren<QWidget*>();
    widgets.prepend(&root);
    QStringList texts;
    for (QWidget* widget : std::as_const(widgets)) {
        if (!widget->toolTip().isEmpty())
            texts.append(readable(widget->toolTip(), Qt::AutoText));
        if (auto* label = qobject_cast<QLabel*>(widget); label && !label->text().isEmpty())
            texts.append(readable(label->text(), label->textFormat()));
    }
    return texts;
}

struct Case {
    const char* what;
    // Puts the outside text into the model (and the store) for the views to show.
    std::function<void(ViewModelFixture&, const QString& outside)> arrange;
    // How many labels and tooltips of the panel show it.
    int places;
};

class OutsideTextTest : public ViewModelFixture {
public:
    void arrange(const Case& c, const QString& outside) { c.arrange(*this, outside); }
    WorkspaceStore& store() { return *m_store; }
    WorkspaceViewModel& model() { return *m_model; }
    DraftStore& draft() { return *m_draft; }
    platform::TestServices& services() { return m_services; }
};

NoteScope threadScope(const QString& project, const QString& thread)
{
    NoteScope scope = scopeAt(QStringLiteral("claude"), QStringLiteral("/src/app"), QStringLiteral("t1"));
    scope.providerName = QStringLiteral("Claude");
    scope.projectName = project;
    scope.threadName = thread;
    return scope;
}

const Case kCases[] = {
    {"file name",
     [](ViewModelFixture& f, const QString& outside) {
         auto& self = static_cast<OutsideTextTest&>(f);
         Note n = note(QStringLiteral("with a file"));
         n.attachments = {attachment(outside + QStringLiteral(".txt"))};
         self.store().commitNotes({n});
         self.model().showToast(QStringLiteral("Added ") + outside + QStringLiteral(".txt"));
     },
     2},  // the chip's tooltip and the toast
    {"session title",
     [](ViewModelFixture& f, const QString& outside) {
         auto& self = static_cast<OutsideTextTest&>(f);
         self.store().commitNotes({note(QStringLiteral("to send"))});
         self.model().setDestinations({capture::SendDestination{QStringLiteral("s1"), outside, ProviderGlyph::Claude,
                                                                true, QStringLiteral("claude"), QStringLiteral("s1")}});
         self.model().select(idOf(QStringLiteral("to send")), false, false);
     },
     1},  // the destination's tooltip
    {"project and thread names",
     [](ViewModelFixture& f, const QString& outside) {
         auto& self = static_cast<OutsideTextTest&>(f);
         const NoteScope scope = threadScope(outside, outside);
         Note n = scoped(QStringLiteral("in the thread"), scope.providerID, scope.projectPath, scope.threadID,
                         scope.threadName);
         self.store().commitNotes({n});
         self.store().setActiveScope(scope);
         self.model().showToast(QStringLiteral("Moved to ") + scope.label());
     },
     2},  // the project crumb's tooltip, the toast
    {"thread name in search results",
     [](ViewModelFixture& f, const QString& outside) {
         auto& self = static_cast<OutsideTextTest&>(f);
         self.store().commitNotes({scoped(QStringLiteral("found"), QStringLiteral("claude"), QStringLiteral("/src/app"),
                                          QStringLiteral("t1"), outside)});
         self.model().setQuery(QStringLiteral("found"));
     },
     1},  // the section header
    {"scope with nothing in it",
     [](ViewModelFixture& f, const QString& outside) {
         auto& self = static_cast<OutsideTextTest&>(f);
         self.store().setActiveScope(threadScope(QStringLiteral("app"), outside));
     },
     1},  // "Nothing in … yet"
    {"search",
     [](ViewModelFixture& f, const QString& outside) {
         auto& self = static_cast<OutsideTextTest&>(f);
         self.store().commitNotes({note(QStringLiteral("plain"))});
         self.model().setQuery(outside);
     },
     1},  // "No note contains …"
    {"source application",
     [](ViewModelFixture& f, const QString& outside) {
         auto& self = static_cast<OutsideTextTest&>(f);
         Note n = note(QStringLiteral("captured"));
         n.captureMetadata = CaptureMetadata{outside, std::nullopt, CaptureMetadata::Method::accessibility};
         self.store().commitNotes({n});
     },
     1},  // the row's caption
    {"section title",
     [](ViewModelFixture& f, const QString& outside) {
         auto& self = static_cast<OutsideTextTest&>(f);
         self.store().commitNotes({note(QStringLiteral("first"))});
         self.model().addSection(outside);
     },
     1},  // "Adding to …" (the marker's own title is shown in capitals)
};

TEST_F(OutsideTextTest, markupInEveryOutsideTextIsShownAsWritten)
{
    for (const QString& outside : {kMarkup, kEntity}) {
        for (const Case& c : kCases) {
            SCOPED_TRACE(std::string(c.what) + " " + outside.toStdString());
            open();
            store().setActiveScope(NoteScope{});
            arrange(c, outside);
            WorkspaceView view(model(), [] { return at(600); }, *services().desktopSettings);
            view.resize(360, 640);
            view.show();
            for (int round = 0; round < 3; ++round) {
                QApplication::processEvents();
                view.layout()->activate();
            }
            int places = 0;
            for (const QString& text : shownTexts(view)) {
                if (text.contains(outside, Qt::CaseInsensitive))
                    ++places;
                // Drawn rich, the markup would be gone and only its words left.
                EXPECT_FALSE(text.contains(QStringLiteral("BIG")) && !text.contains(kMarkup, Qt::CaseInsensitive))
                    << text.toStdString();
                EXPECT_FALSE(text.contains(QStringLiteral("<b>bold"))) << text.toStdString();
            }
            EXPECT_GE(places, c.places);
        }
    }
}

// The shelf's chips name their file in the tooltip.
TEST_F(OutsideTextTest, aShelfChipsTooltipShowsTheFileNameAsWritten)
{
    for (const QString& outside : {kMarkup, kEntity}) {
        ShelfStore::Item item;
        item.id = QUuid::createUuid();
        item.filename = outside + QStringLiteral(".pdf");
        ShelfChip chip(item, QString());
        const QString shown = readable(chip.toolTip(), Qt::AutoText);
        EXPECT_TRUE(shown.startsWith(outside + QStringLiteral(".pdf"))) << shown.toStdString();
    }
}

} // namespace
