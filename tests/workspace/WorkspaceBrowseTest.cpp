#include "ViewModelFixture.h"
#include "workspace/WorkspacePrinters.h"

using namespace vmtest;

namespace {

const QString cx = QStringLiteral("codex");

ThreadEntry thread(const QString& id, const QString& name, qint64 last = 0)
{
    ThreadEntry t;
    t.threadID = id;
    t.name = name;
    t.lastActive = at(last);
    return t;
}

ProjectEntry project(const QString& path, QList<ThreadEntry> threads, std::optional<QString> title = std::nullopt)
{
    ProjectEntry p;
    p.path = path;
    p.threads = std::move(threads);
    p.title = std::move(title);
    return p;
}

QStringList pathsOf(const QList<ProjectEntry>& projects)
{
    QStringList paths;
    for (const ProjectEntry& p : projects)
        paths.append(p.path + (p.title ? QStringLiteral(" [") + *p.title + QStringLiteral("]") : QString()) +
                     (p.threads.isEmpty() ? QString() : QStringLiteral(" +threads")));
    return paths;
}

QStringList threadsOf(const QList<ThreadEntry>& threads)
{
    QStringList names;
    for (const ThreadEntry& t : threads)
        names.append(t.threadID + QLatin1Char('=') + t.name);
    return names;
}

QStringList titlesOf(const QList<WorkspaceViewModel::Section>& sections)
{
    QStringList titles;
    for (const auto& section : sections)
        titles.append(section.title.value_or(QStringLiteral("<none>")) + QLatin1Char(':') +
                      textsOf(section.notes).join(QLatin1Char(',')));
    return titles;
}

using BrowseTest = ViewModelFixture;

} // namespace

TEST_F(BrowseTest, BrowseListPerScope)
{
    seed({scoped("z1", cx, "/w/zeta"), scoped("a1", cx, "/w/alpha", "t-known"), scoped("a2", cx, "/w/alpha", "t2", "Two"),
          scoped("a3", cx, "/w/alpha", "t2", "Other name"), scoped("a4", cx, "/w/alpha", "t3"),
          scoped("k1", cx, "/w/kept"), marker(QStringLiteral("m")), scoped("other", QStringLiteral("claude"), "/w/c")});
    Note scopedMarker = scoped("mk", cx, "/w/marker-only", "t9");
    scopedMarker.kind = Note::Kind::marker;
    NoteList notes = m_store->notes();
    notes.append(scopedMarker);
    seed(notes);
    m_model->setApps({{cx, QStringLiteral("Codex"), ProviderGlyph::OpenAI}});
    m_model->setTree({{cx, {project(QStringLiteral("/w/kept"), {thread("t-k", "K")}, QStringLiteral("Kept")),
                            project(QStringLiteral("/w/alpha"), {thread("t-known", "Known")})}}});

    using Kind = WorkspaceViewModel::BrowseLevel::Kind;
    struct Case {
        const char* name;
        NoteScope scope;
        Kind kind;
        QStringList entries;
    };
    const std::vector<Case> cases{
        {"top level lists the apps", NoteScope{}, Kind::apps, {cx}},
        {"thread without provider", scopeAt(std::nullopt, std::nullopt, QStringLiteral("t2")), Kind::notes, {}},
        {"project without provider", scopeAt(std::nullopt, QStringLiteral("/w/alpha")), Kind::notes, {}},
        {"catalog projects first, then the notes' other folders sorted",
         scopeAt(cx),
         Kind::projects,
         {"/w/kept [Kept] +threads", "/w/alpha +threads", "/w/zeta"}},
        {"provider without catalog entry", scopeAt(QStringLiteral("claude")), Kind::projects, {"/w/c"}},
        {"catalog threads, then each unknown thread once, named by its first note",
         scopeAt(cx, QStringLiteral("/w/alpha")),
         Kind::threads,
         {"t-known=Known", "t2=Two", "t3=Thread"}},
        {"a thread scope shows notes", scopeAt(cx, QStringLiteral("/w/alpha"), QStringLiteral("t2")), Kind::notes, {}},
    };
    for (const Case& c : cases) {
        m_model->showScope(c.scope);
        const WorkspaceViewModel::BrowseLevel level = m_model->browseTree();
        EXPECT_EQ(level.kind, c.kind) << c.name;
        QStringList entries;
        if (level.kind == Kind::apps)
            for (const auto& app : level.apps)
                entries.append(app.id);
        if (level.kind == Kind::projects)
            entries = pathsOf(level.projects);
        if (level.kind == Kind::threads)
            entries = threadsOf(level.threads);
        EXPECT_EQ(entries, c.entries) << c.name;
    }
}

TEST_F(BrowseTest, EachLevelShowsTheNotesOfNoDeeperLevelAndSearchesItsWholeScope)
{
    seed({note(QStringLiteral("loose")), scoped("provider only", cx), scoped("in project", cx, "/w/p"),
          scoped("in thread", cx, "/w/p", "t1"), scoped("elsewhere", QStringLiteral("claude"))});
    struct Case {
        const char* name;
        NoteScope scope;
        QString query;
        QStringList visible;
    };
    const std::vector<Case> cases{
        {"top", NoteScope{}, {}, {"loose"}},
        {"provider", scopeAt(cx), {}, {"provider only"}},
        {"project", scopeAt(cx, QStringLiteral("/w/p")), {}, {"in project"}},
        {"thread", scopeAt(cx, QStringLiteral("/w/p"), QStringLiteral("t1")), {}, {"in thread"}},
        {"blank query is not a search", scopeAt(cx), QStringLiteral("  \t "), {"provider only"}},
        {"search at the provider covers its projects", scopeAt(cx), QStringLiteral(" IN "), {"in project", "in thread"}},
        {"search at the top covers everything", NoteScope{}, QStringLiteral("o"),
         {"loose", "provider only", "in project"}},
    };
    for (const Case& c : cases) {
        m_model->showScope(c.scope);
        m_model->setQuery(c.query);
        EXPECT_EQ(visibleTexts(), c.visible) << c.name;
    }
}

TEST_F(BrowseTest, SearchGroupsAreTitledByLevel)
{
    seed({scoped("x one", cx, "/w/unlisted", "t1", "First"), scoped("x two", cx, "/w/listed"),
          scoped("x three", cx, "/w/unlisted", "t1", "Renamed"), scoped("x four", cx, "/w/listed", "t5"),
          scoped("x five", cx)});
    m_model->setTree({{cx, {project(QStringLiteral("/w/listed"), {thread("t9", "N")}, QStringLiteral("Listed"))}}});
    struct Case {
        const char* name;
        NoteScope scope;
        QString query;
        QStringList sections;
    };
    const std::vector<Case> cases{
        {"no search: one untitled section", scopeAt(cx), QStringLiteral(" "), {"<none>:x five"}},
        {"provider level names the project",
         scopeAt(cx),
         QStringLiteral("x"),
         {QStringLiteral("unlisted \u203A First:x one,x three"), QStringLiteral("Listed \u203A No thread:x two"),
          QStringLiteral("Listed \u203A Thread:x four"), QStringLiteral("No thread:x five")}},
        {"top level: names only", NoteScope{}, QStringLiteral("x"),
         {"First:x one,x three", "No thread:x two", "Thread:x four", "No thread:x five"}},
        {"thread level: one untitled section", scopeAt(cx, QStringLiteral("/w/unlisted"), QStringLiteral("t1")),
         QStringLiteral("x"), {"<none>:x one,x three"}},
    };
    for (const Case& c : cases) {
        m_model->showScope(c.scope);
        m_model->setQuery(c.query);
        EXPECT_EQ(titlesOf(m_model->sections()), c.sections) << c.name;
    }
}

TEST_F(BrowseTest, ShowingTheActiveScopeKeepsTheSelection)
{
    seed({scoped("a", cx), scoped("b", cx, "/w/p")});
    m_model->showScope(scopeAt(cx));
    m_model->select(idOf(QStringLiteral("a")), false, false);
    m_model->beginEditing(idOf(QStringLiteral("a")));
    m_model->showScope(scopeAt(cx));
    EXPECT_EQ(m_model->selection(), ids({"a"}));
    EXPECT_TRUE(m_model->editingID());

    const NoteScope project = m_model->projectScope(m_model->browseTree().projects.value(0));
    EXPECT_EQ(project, scopeAt(cx, QStringLiteral("/w/p")));
    m_model->showScope(project);
    EXPECT_TRUE(m_model->selection().isEmpty());
    EXPECT_FALSE(m_model->anchor());
    EXPECT_FALSE(m_model->editingID());
    EXPECT_EQ(m_store->activeScope(), project);
    EXPECT_EQ(m_model->noteCount(scopeAt(cx)), 2);
}
