// The header's first row as it shows in the panel: the header laid out at the panel's
// real width in a shown window, and each crumb checked on screen (visible, inside the
// row, clear of the close dot and the options button, and actually drawn), not only in
// the header's own lists.

#include "ViewModelFixture.h"

#include "ui/Palette.h"
#include "workspace/CloseDot.h"
#include "workspace/ElidedLabel.h"
#include "workspace/WorkspaceHeader.h"
#include "workspace/WorkspaceView.h"
#include "workspace/WorkspacePrinters.h"

#include <QApplication>
#include <QImage>
#include <QLayout>
#include <QTest>
#include <QToolButton>

namespace {

using namespace vmtest;

struct CrumbCase {
    const char* name;
    NoteScope scope;
    QStringList labels;
};

void PrintTo(const CrumbCase& c, std::ostream* os)
{
    *os << c.name;
}

NoteScope named(NoteScope scope, std::optional<QString> project, std::optional<QString> thread)
{
    scope.projectName = std::move(project);
    scope.threadName = std::move(thread);
    return scope;
}

class HeaderFixtureTest : public ViewModelFixture {
protected:
    void showAt(int width)
    {
        m_view = std::make_unique<WorkspaceView>(*m_model, [] { return at(0); }, *m_services.desktopSettings);
        m_view->resize(width, 640);
        m_view->show();
        QApplication::processEvents();
        m_view->layout()->activate();
        QApplication::processEvents();
    }

    QRect inView(const QWidget* widget) const { return QRect(widget->mapTo(m_view.get(), QPoint()), widget->size()); }

    // Whether any pixel of the rectangle is drawn close to the colour.
    bool drawsIn(const QRect& area, const QColor& colour) const
    {
        const QImage image = m_view->grab(area).toImage().convertToFormat(QImage::Format_ARGB32);
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x) {
                const QColor pixel = image.pixelColor(x, y);
                if (pixel.alpha() > 200 && std::abs(pixel.red() - colour.red()) < 40 &&
                    std::abs(pixel.green() - colour.green()) < 40 && std::abs(pixel.blue() - colour.blue()) < 40)
                    return true;
            }
        return false;
    }

    std::unique_ptr<WorkspaceView> m_view;
};

class HeaderOnScreenTest : public HeaderFixtureTest, public ::testing::WithParamInterface<CrumbCase> {};

TEST_P(HeaderOnScreenTest, everyCrumbShowsBetweenTheCloseDotAndTheOptions)
{
    const CrumbCase& c = GetParam();
    m_store->setActiveScope(c.scope);
    showAt(360);
    WorkspaceHeader* header = m_view->header();
    const QList<QAbstractButton*> crumbs = header->crumbs();
    QStringList labels;
    for (QAbstractButton* crumb : crumbs)
        labels.append(crumb->text());
    ASSERT_EQ(labels, c.labels);

    const QRect close = inView(header->closeDot());
    const QRect options = inView(header->optionsButton());
    int left = close.right();
    for (qsizetype i = 0; i < crumbs.size(); ++i) {
        QAbstractButton* crumb = crumbs.at(i);
        const bool last = i == crumbs.size() - 1;
        SCOPED_TRACE(crumb->text().toStdString());
        EXPECT_TRUE(crumb->isVisible());
        const QRect shown = inView(crumb);
        EXPECT_GT(shown.width(), 8);
        EXPECT_GT(shown.left(), left);
        EXPECT_LT(shown.right(), options.left());
        EXPECT_TRUE(inView(header).contains(shown));
        left = shown.right();
        // Drawn in its colour: white for the last crumb, grey for the ones above it.
        EXPECT_TRUE(drawsIn(shown, last ? Palette::white() : Palette::grey128()));
        EXPECT_EQ(crumb->isEnabled(), !last);
    }

    // From any scope, a click on "Notes" goes back to all notes.
    if (crumbs.size() > 1) {
        QTest::mouseClick(crumbs.constFirst(), Qt::LeftButton);
        EXPECT_EQ(m_store->activeScope(), NoteScope{});
    }
}

INSTANTIATE_TEST_SUITE_P(
    Scopes, HeaderOnScreenTest,
    ::testing::Values(
        CrumbCase{"wholeWorkspace", NoteScope{}, {QStringLiteral("Notes")}},
        CrumbCase{"agent", scopeAt(QStringLiteral("codex")), {QStringLiteral("Notes"), QStringLiteral("codex")}},
        CrumbCase{"conversation",
                  named(scopeAt(QStringLiteral("codex"), QStringLiteral("/src/app"), QStringLiteral("t1")), std::nullopt,
                        QStringLiteral("Fix the tests")),
                  {QStringLiteral("Notes"), QStringLiteral("codex"), QStringLiteral("app"),
                   QStringLiteral("Fix the tests")}}),
    [](const ::testing::TestParamInfo<CrumbCase>& info) { return std::string(info.param.name); });

TEST_F(HeaderFixtureTest, longCrumbsAreShortenedInTheMiddleAndLeaveTheOptionsInPlace)
{
    const QString project = QStringLiteral("a-project-with-a-very-long-name-that-never-fits-in-the-header");
    const QString thread = QStringLiteral("A conversation about something that takes many words to say");
    m_store->setActiveScope(named(scopeAt(QStringLiteral("codex"), QStringLiteral("/src/x"), QStringLiteral("t1")),
                                  project, thread));
    showAt(360);
    WorkspaceHeader* header = m_view->header();
    const QRect options = inView(header->optionsButton());
    EXPECT_EQ(options.right(), inView(header).right() - 12);
    const QList<QAbstractButton*> crumbs = header->crumbs();
    ASSERT_EQ(crumbs.size(), 4);
    for (QAbstractButton* crumb : crumbs)
        EXPECT_LT(inView(crumb).right(), options.left());
    EXPECT_EQ(static_cast<ElidedTextButton*>(crumbs.at(0))->shownText(), QStringLiteral("Notes"));
    for (int i : {2, 3}) {
        const QString full = crumbs.at(i)->text();
        const QString shown = static_cast<ElidedTextButton*>(crumbs.at(i))->shownText();
        SCOPED_TRACE(shown.toStdString());
        ASSERT_TRUE(shown.contains(QChar(0x2026)));
        // Both ends of the name stay.
        EXPECT_TRUE(full.startsWith(shown.left(shown.indexOf(QChar(0x2026)))));
        EXPECT_TRUE(full.endsWith(shown.mid(shown.indexOf(QChar(0x2026)) + 1)));
        EXPECT_GT(shown.indexOf(QChar(0x2026)), 0);
        EXPECT_LT(shown.indexOf(QChar(0x2026)), shown.size() - 1);
    }
}

} // namespace
