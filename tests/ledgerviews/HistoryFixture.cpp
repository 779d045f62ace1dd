#include "HistoryFixture.h"

#include "ui/Palette.h"
#include "ledgerviews/HistoryForm.h"

#include <QAbstractButton>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

#include <chrono>

namespace historytest {
namespace {

void writeFile(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    if (file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        file.write(bytes);
}

void copyTree(const QString& source, const QString& target)
{
    QDirIterator it(source, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString file = it.next();
        const QString to = target + file.mid(source.size());
        QDir().mkpath(QFileInfo(to).path());
        QFile::copy(file, to);
    }
}

// A small deterministic generator, so every run writes the same history.
struct Random {
    quint64 state;
    quint32 next()
    {
        state = state * 6364136223846793005ULL + 1442695040888963407ULL;
        return quint32(state >> 33);
    }
    int below(int n) { return int(next() % quint32(n)); }
};

QByteArray stamp(const QDate& day, int minute)
{
    return QDateTime(day, QTime(8, 0).addSecs(60 * minute), Qt::UTC).toString(Qt::ISODateWithMs).toUtf8();
}

QByteArray claudeLine(const QByteArray& session, const QByteArray& id, const QByteArray& when, const QByteArray& model,
                      qint64 input, qint64 cacheWrite, qint64 cacheRead, qint64 output)
{
    return R"({"parentUuid":"p","isSidechain":false,"userType":"external","cwd":"/work/app","sessionId":")" + session
           + R"(","version":"2.0.0","message":{"id":")" + id + R"(","type":"message","role":"assistant","model":")" + model
           + R"(","content":[{"type":"text","text":"ok"}],"usage":{"input_tokens":)" + QByteArray::number(input)
           + R"(,"cache_creation_input_tokens":)" + QByteArray::number(cacheWrite)
           + R"(,"cache_read_input_tokens":)" + QByteArray::number(cacheRead) + R"(,"output_tokens":)"
           + QByteArray::number(output) + R"(}},"type":"assistant","uuid":"u","timestamp":")" + when + "\"}\n";
}

QByteArray codexUsage(qint64 input, qint64 cached, qint64 output)
{
    return R"({"input_tokens":)" + QByteArray::number(input) + R"(,"cached_input_tokens":)" + QByteArray::number(cached)
           + R"(,"output_tokens":)" + QByteArray::number(output) + R"(,"reasoning_output_tokens":0,"total_tokens":)"
           + QByteArray::number(input + output) + "}";
}

} // namespace

void writeYearOfTranscripts(const QString& home, const QDate& today, const QString& scanFixtures)
{
    copyTree(scanFixtures + QStringLiteral("/home/claude"), home + QStringLiteral("/.claude"));
    copyTree(scanFixtures + QStringLiteral("/home/claude-work"), home + QStringLiteral("/.claude-work"));
    copyTree(scanFixtures + QStringLiteral("/home/codex"), home + QStringLiteral("/.codex"));

    Random random{20261216};
    const QByteArray claudeModels[] = {"claude-opus-4-5-20251101", "claude-opus-4-5-20251101", "claude-sonnet-4-5",
                                       "claude-haiku-4-5"};
    const QByteArray codexModels[] = {"gpt-5.5", "gpt-5.5", "gpt-5.3-codex", "acme-coder-1"};
    for (int back = 0; back < 365; ++back) {
        const QDate day = today.addDays(-back);
        // Busier lately, quieter at weekends, with some idle stretches.
        const int chance = back < 120 ? 85 : 55;
        if (random.below(100) >= (day.dayOfWeek() >= 6 ? chance / 2 : chance))
            continue;
        const QByteArray tag = day.toString(QStringLiteral("yyyyMMdd")).toUtf8();
        const int sessions = 1 + random.below(3);
        for (int s = 0; s < sessions; ++s) {
            const QByteArray session = "s-" + tag + "-" + QByteArray::number(s);
            QByteArray lines;
            const int replies = 3 + random.below(30);
            const QByteArray model = claudeModels[random.below(4)];
            for (int r = 0; r < replies; ++r) {
                const qint64 output = 200 + random.below(back < 60 ? 9000 : 4000);
                lines += claudeLine(session, "msg_" + session + "_" + QByteArray::number(r), stamp(day, s * 90 + r), model,
                                    5 + random.below(50), random.below(20000), 20000 + random.below(200000), output);
            }
            writeFile(home + QStringLiteral("/.claude/projects/-work-app/") + QString::fromUtf8(session) + QStringLiteral(".jsonl"),
                      lines);
        }
        if (random.below(100) < 45) {
            const QByteArray id = "0199" + tag + "-0000-7000-8000-" + QByteArray::number(100000000000LL + back);
            const QByteArray model = codexModels[random.below(4)];
            QByteArray lines = R"({"timestamp":")" + stamp(day, 600) + R"(","type":"session_meta","payload":{"id":")" + id
                               + R"(","cwd":"/work/app"}})" + "\n";
            lines += R"({"timestamp":")" + stamp(day, 601) + R"(","type":"turn_context","payload":{"cwd":"/work/app","model":")"
                     + model + R"("}})" + "\n";
            qint64 input = 0, cached = 0, output = 0;
            const int turns = 2 + random.below(12);
            for (int t = 0; t < turns; ++t) {
                const qint64 in = 2000 + random.below(40000), ca = random.below(int(in)), out = 300 + random.below(6000);
                input += in;
                cached += ca;
                output += out;
                lines += R"({"timestamp":")" + stamp(day, 602 + t)
                         + R"(","type":"event_msg","payload":{"type":"token_count","info":{"total_token_usage":)"
                         + codexUsage(input, cached, output) + R"(,"last_token_usage":)" + codexUsage(in, ca, out)
                         + R"(,"model_context_window":400000},"rate_limits":null}})" + "\n";
            }
            const QString folder = home + QStringLiteral("/.codex/sessions/") + day.toString(QStringLiteral("yyyy/MM/dd"));
            writeFile(folder + QStringLiteral("/rollout-") + day.toString(QStringLiteral("yyyy-MM-dd")) + QStringLiteral("T18-00-00-")
                          + QString::fromUtf8(id) + QStringLiteral(".jsonl"),
                      lines);
        }
    }
}

ProviderNames names()
{
    return {{QStringLiteral("claude"), {QStringLiteral("Claude Code"), ProviderGlyph::Claude}},
            {QStringLiteral("codex"), {QStringLiteral("Codex"), ProviderGlyph::OpenAI}}};
}

LedgerCalendar calendar()
{
    return LedgerCalendar{QTimeZone::utc(), Qt::Monday};
}

LedgerStore::Options storeOptions(const QString& worker, [[maybe_unused]] const platform::Clock& clock)
{
    LedgerStore::Options options;
    options.workerExecutable = worker;
    options.timeLimit = std::chrono::seconds(120);
    options.calendar = [] { return calendar(); };
    return options;
}

UsagePageHost::UsagePageHost(LedgerStore& store, const platform::Clock& clock, QWidget* parent)
    : QWidget(parent)
{
    UsageHistorySection::Environment environment;
    environment.clock = &clock;
    environment.calendar = calendar();
    environment.openUrl = [this](const QUrl& url) { m_opened << url; };
    m_activity = new UsageHistorySection(store, names(), UsageHistorySection::Part::Activity, environment);
    m_breakdown = new UsageHistorySection(store, names(), UsageHistorySection::Part::Breakdown, environment);

    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(8, 0, 8, 0);
    row->setSpacing(0);
    auto* left = new HistoryFormColumn(this);
    auto* right = new HistoryFormColumn(this);
    left->addSection(m_activity);
    right->addSection(m_breakdown);
    left->setMinimumWidth(560);
    right->setMinimumWidth(320);
    right->setMaximumWidth(420);
    right->setFixedWidth(380);
    row->addWidget(left, 1);
    row->addWidget(right, 0);
}

void UsagePageHost::paintEvent(QPaintEvent*)
{
    QPainter(this).fillRect(rect(), Palette::surfaceBlack());
}

QImage renderImage(QWidget& widget)
{
    QImage image(widget.size() * 2, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(2);
    image.fill(Palette::surfaceBlack());
    QPainter painter(&image);
    widget.render(&painter);
    painter.end();
    return image;
}

namespace {

bool isLeaf(const QWidget* w)
{
    return qobject_cast<const QLabel*>(w) || qobject_cast<const QAbstractButton*>(w)
           || w->findChildren<QWidget*>(Qt::FindDirectChildrenOnly).isEmpty();
}

QString describe(const QWidget* w)
{
    const auto* label = qobject_cast<const QLabel*>(w);
    return QString::fromLatin1(w->metaObject()->className())
           + (label ? QStringLiteral(" \"") + label->text().left(40) + QLatin1Char('"') : QString());
}

} // namespace

QStringList layoutFaults(QWidget* root)
{
    QStringList faults;
    QList<std::pair<QWidget*, QRect>> leaves;
    for (QWidget* w : root->findChildren<QWidget*>()) {
        if (!w->isVisibleTo(root) || qobject_cast<QScrollBar*>(w) || w->inherits("QScrollBar"))
            continue;
        if (w->parentWidget() && w->parentWidget()->inherits("QScrollBar"))
            continue;
        const QRect rect(w->mapTo(root, QPoint(0, 0)), w->size());
        if (!isLeaf(w) || rect.isEmpty())
            continue;
        if (rect.left() < 0 || rect.right() >= root->width())
            faults << describe(w) + QStringLiteral(" reaches outside the page horizontally");
        if (const auto* label = qobject_cast<const QLabel*>(w)) {
            if (!label->wordWrap() && label->sizeHint().width() > label->width())
                faults << describe(w) + QStringLiteral(" is cut short");
            if (label->wordWrap() && label->heightForWidth(label->width()) > label->height())
                faults << describe(w) + QStringLiteral(" is cut short vertically");
        }
        leaves.append({w, rect});
    }
    for (qsizetype i = 0; i < leaves.size(); ++i) {
        for (qsizetype j = i + 1; j < leaves.size(); ++j) {
            const auto& [a, ra] = leaves.at(i);
            const auto& [b, rb] = leaves.at(j);
            if (a->isAncestorOf(b) || b->isAncestorOf(a))
                continue;
            if (ra.intersects(rb))
                faults << describe(a) + QStringLiteral(" overlaps ") + describe(b);
        }
    }
    return faults;
}

} // namespace historytest
