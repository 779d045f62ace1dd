#pragma once

// Readable failure messages for the ledger's records: the counters and keys that tell one
// from another.

#include "ledgerscan/APIPricing.h"
#include "ledgerscan/LedgerData.h"
#include "ledgerscan/LedgerStringSet.h"

#include <ostream>

inline void PrintTo(const TokenTotals& t, std::ostream* out)
{
    *out << "{in " << t.input << ", out " << t.output << ", cache write " << t.cacheWrite << " (1h "
         << t.cacheWrite1h << "), cache read " << t.cacheRead << ", replies " << t.replies << '}';
}

inline void PrintTo(const LedgerStringSet& set, std::ostream* out)
{
    *out << '{';
    const QStringList values = set.values();
    for (qsizetype i = 0; i < values.size(); ++i)
        *out << (i ? ", " : "") << '"' << values.at(i).toStdString() << '"';
    *out << '}';
}

inline void PrintTo(const LedgerDay& day, std::ostream* out)
{
    PrintTo(day.totals, out);
    *out << " in " << day.conversations.size() << " conversations";
    for (auto it = day.byModel.cbegin(); it != day.byModel.cend(); ++it) {
        *out << ", " << it.key().toStdString() << ' ';
        PrintTo(it.value(), out);
    }
}

inline void PrintTo(const LedgerData::Cursor::CodexMark& mark, std::ostream* out)
{
    *out << "{session \"" << mark.session.toStdString() << "\", read " << mark.read << ", counted "
         << mark.counted << '}';
}

inline void PrintTo(const LedgerData::Cursor& cursor, std::ostream* out)
{
    *out << "{offset " << cursor.offset;
    if (cursor.codexTotal) {
        *out << ", codex total ";
        PrintTo(*cursor.codexTotal, out);
    }
    if (cursor.model)
        *out << ", model \"" << cursor.model->toStdString() << '"';
    if (cursor.codexCounted) {
        *out << ", counted ";
        PrintTo(*cursor.codexCounted, out);
    }
    if (cursor.codexReplayUntil)
        *out << ", replay until " << *cursor.codexReplayUntil;
    if (cursor.file)
        *out << ", file " << cursor.file->device << ':' << cursor.file->inode << " changed " << cursor.file->changed
             << " head " << cursor.file->head << " tail " << cursor.file->tail;
    *out << '}';
}

inline void PrintTo(const LedgerData::Booked& booked, std::ostream* out)
{
    *out << "{at " << booked.date << ", ";
    PrintTo(booked.tokens, out);
    *out << '}';
}

inline void PrintTo(const LedgerData& data, std::ostream* out)
{
    *out << "{version " << data.version;
    for (auto provider = data.days.cbegin(); provider != data.days.cend(); ++provider)
        for (auto day = provider.value().cbegin(); day != provider.value().cend(); ++day) {
            *out << ", " << provider.key().toStdString() << ' ' << day.key().toStdString() << ' ';
            PrintTo(day.value(), out);
        }
    for (auto cursor = data.cursors.cbegin(); cursor != data.cursors.cend(); ++cursor) {
        *out << ", cursor " << cursor.key().toStdString() << ' ';
        PrintTo(cursor.value(), out);
    }
    for (auto booked = data.booked.cbegin(); booked != data.booked.cend(); ++booked) {
        *out << ", booked " << booked.key().toStdString() << ' ';
        PrintTo(booked.value(), out);
    }
    *out << ", seen ";
    PrintTo(data.seen, out);
    if (!data.unreadable.isEmpty())
        *out << ", unreadable \"" << data.unreadable.join(QStringLiteral("\", \"")).toStdString() << '"';
    if (data.rebuiltFrom)
        *out << ", rebuilt from \"" << data.rebuiltFrom->toStdString() << '"';
    *out << '}';
}

inline void PrintTo(const APIPricing::Rates& r, std::ostream* out)
{
    *out << "{in " << r.input << ", cache write 5m " << r.cacheWrite5m << " 1h " << r.cacheWrite1h << ", cache read "
         << r.cacheRead << ", out " << r.output << '}';
}
