#include "ledgerviews/HistoryTexts.h"

#include "core/CompactCount.h"
#include "ledgerscan/APIPricing.h"
#include "ledgerviews/HistoryStyle.h"

#include <QLocale>
#include <QStringList>

#include <algorithm>
#include <cmath>

namespace HistoryTexts {
namespace {

const QString kDot = QStringLiteral(" · ");

// "1 minute", "5 minutes".
QString units(qint64 n, const char* unit)
{
    return QString::number(n) + QLatin1Char(' ') + QLatin1String(unit) + (n == 1 ? QString() : QStringLiteral("s"));
}

// "1 reply", "1,204 replies": a count and its noun, singular for one; grouped as the locale
// groups digits unless plain.
QString counted(qint64 n, const QString& one, const QString& many, bool plain = false)
{
    return (plain ? QString::number(n) : QLocale().toString(n)) + QLatin1Char(' ') + (n == 1 ? one : many);
}

QString replies(qint64 n, bool plain = false)
{
    return counted(n, QStringLiteral("reply"), QStringLiteral("replies"), plain);
}

QString conversations(qint64 n, bool plain = false)
{
    return counted(n, QStringLiteral("conversation"), QStringLiteral("conversations"), plain);
}

} // namespace

QString calendarTooltipTitle(qint64 output, double dollars)
{
    if (output == 0)
        return QStringLiteral("No tokens");
    return compactCount(output) + QStringLiteral(" tokens out · ") + APIPricing::formatDollars(dollars);
}

QString calendarTooltipDate(const QDate& day)
{
    return HistoryStyle::abbreviatedDate(day, true);
}

QString daySubtitle(const DayDetail& detail)
{
    if (detail.totals.replies == 0)
        return QStringLiteral("No agent work this day");
    return replies(detail.totals.replies) + kDot + conversations(detail.conversations, true);
}

QString providerCardCounts(const DayDetail::Provider& provider)
{
    return replies(provider.totals.replies, true) + kDot + conversations(provider.conversations, true);
}

QString dayDollarsCaption(bool estimated)
{
    return estimated ? QStringLiteral("API value (est.)") : QStringLiteral("API value");
}

QString factsLine(const LedgerSummary::Provider& provider)
{
    QStringList pieces{
        replies(provider.totals.replies),
        conversations(provider.conversations),
        counted(provider.activeDays, QStringLiteral("day"), QStringLiteral("days"), true),
    };
    if (provider.firstDay.isValid())
        pieces << QStringLiteral("since ") + HistoryStyle::abbreviatedDate(provider.firstDay, false);
    return pieces.join(kDot);
}

QString tokenLine(const LedgerSummary::Provider& provider)
{
    return compactCount(provider.totals.input + provider.totals.cacheWrite) + QStringLiteral(" fresh input · ")
           + compactCount(provider.totals.cacheRead) + QStringLiteral(" cached context re-read");
}

QString modelsLine(const LedgerSummary::Provider& provider)
{
    QStringList pieces;
    for (const auto& [model, dollars] : provider.modelDollars) {
        if (pieces.size() == 4)
            break;
        pieces << APIPricing::modelLabel(model) + QLatin1Char(' ') + APIPricing::formatDollars(dollars);
    }
    return pieces.join(kDot);
}

QString pricingNote(const LedgerSummary& summary)
{
    QString note = QStringLiteral("Dollars are what the same tokens would cost bought from Anthropic's and OpenAI's APIs at ")
                   + QStringLiteral("standard list prices, as checked ") + QStringLiteral("Oct 15, 2026")
                   + QStringLiteral(" — OpenRouter lists the same per-token ")
                   + QStringLiteral("prices. Input, cache writes, cache reads and output are each priced at their own rate, per model.");
    QStringList unpriced;
    for (const LedgerSummary::Provider& provider : summary.providers)
        unpriced << provider.unpricedModels;
    unpriced.removeDuplicates();
    std::sort(unpriced.begin(), unpriced.end());
    if (!unpriced.isEmpty()) {
        note += QStringLiteral(" Not priced, as no price is published: ") + unpriced.join(QStringLiteral(", "))
                + QStringLiteral(" (") + compactCount(summary.unpricedOutput) + QStringLiteral(" output tokens).");
    }
    note += QStringLiteral(" Only Claude Code and Codex record their tokens on this computer; the other integrations don't, ")
            + QStringLiteral("so their usage can't be counted here.");
    return note;
}

QString countingNote()
{
    return QStringLiteral(
        "Counted from each tool's own history on this computer, once per reply, and kept here after the tools "
        "delete theirs. Nothing leaves this computer. Cached context — a long conversation re-sending what it "
        "already said — is shown apart, since it is most of every total and measures how long chats run rather "
        "than how much was done.");
}

QString emptyText(bool scanning)
{
    if (scanning) {
        return QStringLiteral("Reading your agents' history. The first read goes through every conversation on this "
                              "computer and takes a few minutes; later ones only read what is new.");
    }
    return QStringLiteral("Press refresh to read what Claude Code and Codex have spent on this computer.");
}

QString lifetimeCaption(bool estimated)
{
    return estimated ? QStringLiteral("at API list prices, lifetime (partly estimated)")
                     : QStringLiteral("at API list prices, lifetime");
}

QString activeDaysLabel(int activeDays)
{
    return activeDays == 1 ? QStringLiteral("active day") : QStringLiteral("active days");
}

qint64 yearOutput(const LedgerSummary& summary, const QDateTime& now, const LedgerCalendar& calendar)
{
    const QDateTime local = now.toTimeZone(calendar.timeZone);
    QDateTime cutoff = local.addDays(-365);
    if (!cutoff.isValid())
        cutoff = local;
    // The span ends today: a reply dated ahead counts in the lifetime figures only.
    const QDate today = local.date();
    qint64 total = 0;
    for (auto it = summary.details.lowerBound(cutoff.date()); it != summary.details.cend() && it.key() <= today; ++it) {
        if (it.key().startOfDay(calendar.timeZone) >= cutoff)
            total += it->totals.output;
    }
    return total;
}

QString relativePhrase(const QDateTime& date, const QDateTime& now)
{
    const qint64 seconds = date.secsTo(now);
    const bool past = seconds >= 0;
    const qint64 s = std::llabs(seconds);
    auto phrase = [past](const QString& amount) -> QString {
        return past ? amount + QStringLiteral(" ago") : QStringLiteral("in ") + amount;
    };
    // The named forms of one day, week, month and year.
    auto named = [past](const char* unit) -> QString {
        if (QLatin1String(unit) == QLatin1String("day"))
            return past ? QStringLiteral("yesterday") : QStringLiteral("tomorrow");
        return (past ? QStringLiteral("last ") : QStringLiteral("next ")) + QLatin1String(unit);
    };
    if (s < 1)
        return QStringLiteral("now");
    if (s < 60)
        return phrase(units(s, "second"));
    if (s < 3600)
        return phrase(units(s / 60, "minute"));
    if (s < 86400)
        return phrase(units(s / 3600, "hour"));
    const qint64 days = s / 86400;
    if (days < 7)
        return days == 1 ? named("day") : phrase(units(days, "day"));
    if (days < 30)
        return days / 7 == 1 ? named("week") : phrase(units(days / 7, "week"));
    if (days < 365)
        return days / 30 == 1 ? named("month") : phrase(units(days / 30, "month"));
    return days / 365 == 1 ? named("year") : phrase(units(days / 365, "year"));
}

} // namespace HistoryTexts
