#include "ViewModelFixture.h"

#include "workspace/ComposerArea.h"
#include "workspace/ComposerTextView.h"
#include "workspace/WorkspaceAppearance.h"
#include "workspace/WorkspaceHeader.h"
#include "workspace/WorkspacePanel.h"
#include "workspace/WorkspacePlacement.h"
#include "workspace/WorkspaceView.h"
#include "workspace/WorkspaceWindowController.h"

#include "core/UserDefaults.h"
#include "workspace/WorkspacePrinters.h"

#include <QApplication>
#include <QMenu>
#include <QScreen>
#include <QSettings>
#include <QTest>
#include <QVariantAnimation>

namespace {

using namespace vmtest;

// A notch on the right edge of a 1440 × 875 usable area below a 25-point bar.
const QRectF kVisible(0, 25, 1440, 875);
const QRectF kNotch(1400, 400, 40, 200);

class ControllerTest : public ViewModelFixture {
protected:
    ControllerTest()
    {
        m_defaults = openUserDefaults(m_dir.filePath(QStringLiteral("defaults.json")));
        m_controller = std::make_unique<WorkspaceWindowController>(*m_model, WorkspaceFrameMemory(m_defaults.get()),
                                                                   *m_services.overlay, *m_services.desktopSettings);
        m_controller->notchGeometry = [this]() -> std::optional<WorkspaceWindowController::NotchGeometry> {
            if (!m_notchPlaced)
                return std::nullopt;
            return WorkspaceWindowController::NotchGeometry{NotchEdge::Right, kNotch, nullptr, kVisible};
        };
        m_controller->visibleFrameOf = [](QScreen*) { return kVisible; };
        m_controller->onVisibilityChange = [this](bool visible) { m_visibility.append(visible); };
    }

    ~ControllerTest() override { m_controller.reset(); }

    QVariant stored(const char* key) const { return m_defaults->value(QLatin1String(key)); }

    // Runs the panel's running fades to their ends on Qt's animation clock, as if their time
    // had passed, and lets what they finish take effect.
    void finishFades()
    {
        for (QVariantAnimation* fade : m_controller->findChildren<QVariantAnimation*>())
            if (fade->state() == QAbstractAnimation::Running)
                fade->setCurrentTime(fade->duration());
        QCoreApplication::processEvents();
    }

    std::unique_ptr<QSettings> m_defaults;
    std::unique_ptr<WorkspaceWindowController> m_controller;
    bool m_notchPlaced = true;
    QList<bool> m_visibility;
};

TEST_F(ControllerTest, showsDockedBesideTheNotchAndOnlyWithANotch)
{
    m_notchPlaced = false;
    m_controller->show();
    EXPECT_FALSE(m_controller->isShowing());
    EXPECT_EQ(m_controller->panel(), nullptr);

    m_notchPlaced = true;
    m_model->setFocus(WorkspaceViewModel::Focus::list);
    m_controller->show();
    ASSERT_TRUE(m_controller->isShowing());
    EXPECT_EQ(m_controller->placedFrame(), QRectF(1400 - 12 - 360, 180, 360, 640));
    EXPECT_EQ(m_controller->panel()->geometry(), QRect(1028, 180, 360, 640));
    EXPECT_FALSE(m_controller->appearance().tail());
    EXPECT_TRUE(m_controller->appearance().isShown());
    EXPECT_EQ(m_model->focus(), WorkspaceViewModel::Focus::composer);
    EXPECT_EQ(m_visibility, QList<bool>{true});
}

TEST_F(ControllerTest, anAnchoredScopeGetsACardWithATailAtTheRing)
{
    const QPointF tip(1400, 300);
    m_controller->anchorFor = [tip](const NoteScope& scope) -> std::optional<NotesAnchor> {
        if (scope.providerID != QStringLiteral("codex"))
            return std::nullopt;
        return NotesAnchor{NotchEdge::Right, tip, nullptr};
    };
    m_controller->show(scopeAt(QStringLiteral("codex")));
    EXPECT_EQ(m_store->activeScope().providerID, QStringLiteral("codex"));
    const QRectF expected = placeTailedPanel(NotchEdge::Right, kVisible, tip, WorkspaceFrameMemory::defaultCardSize(),
                                             QSizeF(240, 320));
    EXPECT_EQ(m_controller->placedFrame(), expected);
    EXPECT_DOUBLE_EQ(expected.width(), 29216.0 / 117.0 + tailDepth);
    ASSERT_TRUE(m_controller->appearance().tail());
    EXPECT_EQ(*m_controller->appearance().tail(), tailFor(NotchEdge::Right, expected, tip));
}

TEST_F(ControllerTest, ownPlacementsNeitherDetachNorStoreOnlyTheUsersMovesDo)
{
    m_controller->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(m_controller->panel()));
    // The window system reports the controller's own placement after the fact.
    m_controller->rememberFrame();
    QApplication::processEvents();
    EXPECT_FALSE(m_controller->isDetached());
    EXPECT_FALSE(stored(WorkspaceFrameMemory::dockedKey).isValid());

    // The user moves it.
    m_controller->panel()->setGeometry(QRect(900, 200, 400, 600));
    m_controller->rememberFrame();
    EXPECT_TRUE(m_controller->isDetached());
    EXPECT_EQ(stored(WorkspaceFrameMemory::dockedKey).toString(), QStringLiteral("{400, 600}"));

    // Redock leaves a detached panel alone; a new show places it again from the memory.
    m_controller->redock();
    EXPECT_EQ(m_controller->panel()->geometry(), QRect(900, 200, 400, 600));
    m_controller->show();
    EXPECT_FALSE(m_controller->isDetached());
    EXPECT_EQ(m_controller->panel()->geometry(), QRect(1400 - 12 - 400, 200, 400, 600));
    m_controller->rememberFrame();
    EXPECT_FALSE(m_controller->isDetached());
}

TEST_F(ControllerTest, aCardDraggedAlongTheTipKeepsItsTailFurtherItDetaches)
{
    const QPointF tip(1400, 400);
    m_controller->anchorFor = [tip](const NoteScope&) -> std::optional<NotesAnchor> {
        return NotesAnchor{NotchEdge::Right, tip, nullptr};
    };
    m_controller->show(scopeAt(QStringLiteral("codex")));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(m_controller->panel()));
    const QRect placed = m_controller->panel()->geometry();
    m_controller->panel()->setGeometry(placed.translated(0, 40).adjusted(0, 0, 0, 20));
    m_controller->rememberFrame();
    EXPECT_FALSE(m_controller->isDetached());
    ASSERT_TRUE(m_controller->appearance().tail());
    EXPECT_DOUBLE_EQ(m_controller->appearance().tail()->offset, 400.0 - (placed.top() + 40));
    EXPECT_TRUE(stored(WorkspaceFrameMemory::cardKey).isValid());

    m_controller->panel()->setGeometry(placed.translated(-50, 0));
    m_controller->rememberFrame();
    EXPECT_TRUE(m_controller->isDetached());
    EXPECT_FALSE(m_controller->appearance().tail());
}

TEST_F(ControllerTest, hideAbandonsTheEditSavesBothStoresAndAShowDuringTheFadeKeepsThePanel)
{
    seed({note(QStringLiteral("first"))});
    m_controller->show();
    m_model->beginEditing(idOf(QStringLiteral("first")));
    m_draft->setText(QStringLiteral("half a thought"));
    m_controller->hide();
    EXPECT_FALSE(m_controller->isShowing());
    EXPECT_FALSE(m_model->editingID());
    EXPECT_EQ(textsOf(notesOnDisk()), QStringList{QStringLiteral("first")});
    EXPECT_TRUE(m_draft->isSavedCleanly());
    EXPECT_EQ(m_visibility, (QList<bool>{true, false}));

    // Shown again while the fade-out runs: that fade no longer orders the panel out.
    m_controller->show();
    finishFades();
    EXPECT_TRUE(m_controller->panel()->isVisible());
    m_controller->hide();
    finishFades();
    EXPECT_FALSE(m_controller->panel()->isVisible());
}

TEST_F(ControllerTest, keysNoViewTookGoThroughTheMapIncludingCtrlKForTheOptions)
{
    m_controller->show();
    WorkspacePanel* panel = m_controller->panel();
    QTest::keyClick(panel, Qt::Key_K, Qt::ControlModifier);
    QMenu* menu = m_controller->view()->header()->optionsMenu();
    ASSERT_TRUE(QTest::qWaitFor([&] { return menu->isVisible(); }, 2000));
    const QStringList titles = [&] {
        QStringList t;
        for (QAction* a : menu->actions())
            if (!a->isSeparator() && !a->text().isEmpty())
                t.append(a->text());
        return t;
    }();
    EXPECT_EQ(titles, (QStringList{QStringLiteral("Clear Done"),
                                   QStringLiteral("No section"), QStringLiteral("New Section…"),
                                   QStringLiteral("Close")}));
    menu->close();

    // Ctrl+W from the composer hides the panel.
    ComposerTextView* composer = m_controller->view()->composerArea()->composer();
    QTest::keyClick(composer, Qt::Key_W, Qt::ControlModifier);
    EXPECT_FALSE(m_controller->isShowing());
}

TEST_F(ControllerTest, typingAndReturnInTheComposerAddsATypedNote)
{
    m_controller->show();
    ComposerTextView* composer = m_controller->view()->composerArea()->composer();
    QTest::keyClicks(composer, QStringLiteral("buy milk"));
    EXPECT_EQ(m_draft->text(), QStringLiteral("buy milk"));
    QTest::keyClick(composer, Qt::Key_Return);
    EXPECT_EQ(textsOf(notesOnDisk()), QStringList{QStringLiteral("buy milk")});
    EXPECT_TRUE(m_draft->text().isEmpty());
    QApplication::processEvents();
    EXPECT_TRUE(composer->text().isEmpty());

    // Shift-Return breaks the line instead.
    QTest::keyClicks(composer, QStringLiteral("a"));
    QTest::keyClick(composer, Qt::Key_Return, Qt::ShiftModifier);
    EXPECT_EQ(m_draft->text(), QStringLiteral("a\n"));
}

TEST_F(ControllerTest, aTypedNoteNamesTheApplicationInFrontWhenThePanelOpenedUnlessItWasThisOne)
{
    using Front = WorkspaceWindowController::FrontApplication;
    std::optional<Front> front;
    m_controller->frontmostApplication = [&] { return front; };
    const auto typed = [&](const QString& text) {
        m_draft->setText(text);
        m_model->addTypedNote();
        return m_store->notes().last().captureMetadata;
    };
    const Front terminal{QStringLiteral("XTerm"), QStringLiteral("XTerm"), 4242};
    const CaptureMetadata fromTerminal{QStringLiteral("XTerm"), QStringLiteral("XTerm"), CaptureMetadata::Method::typed};

    // Nothing in front: the note is typed and names no application.
    m_controller->show();
    EXPECT_EQ(typed(QStringLiteral("first")), CaptureMetadata{});

    struct Case {
        const char* name;
        std::optional<Front> front;
        std::optional<CaptureMetadata> source;
    };
    const Case cases[] = {
        {"another application", terminal, fromTerminal},
        {"this application keeps the last", Front{QStringLiteral("Tallyvane"), std::nullopt,
                                                  QCoreApplication::applicationPid()}, fromTerminal},
        {"nothing in front keeps the last", std::nullopt, fromTerminal},
        {"a window without a process or class", Front{}, CaptureMetadata{}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        front = c.front;
        m_controller->hide();
        m_controller->show();
        EXPECT_EQ(typed(QString::fromUtf8(c.name)), c.source);
    }
}

} // namespace
