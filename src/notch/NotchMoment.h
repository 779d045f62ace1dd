#pragma once

// A moment: the short message the notch shows in place of its rings for a
// second or two (a Space number, a provider signed in, where a drop went).

#include "usage/UsageModel.h"

#include <QString>
#include <QUuid>

#include <optional>

struct NotchMoment {
    // The picture at the moment's leading end.
    struct Mark {
        enum class Kind { Symbol, Provider, Numeral };
        Kind kind = Kind::Symbol;
        QString text;  // Symbol: the symbol's name; Numeral: the short number
        ProviderGlyph glyph = ProviderGlyph::Claude;  // Provider only

        static Mark symbol(const QString& name) { return {Kind::Symbol, name, ProviderGlyph::Claude}; }
        static Mark provider(ProviderGlyph glyph) { return {Kind::Provider, {}, glyph}; }
        static Mark numeral(const QString& number) { return {Kind::Numeral, number, ProviderGlyph::Claude}; }
        bool operator==(const Mark& other) const;
    };

    QUuid id;
    Mark mark;
    QString title;
    std::optional<QString> detail;

    // A new moment with a fresh identity; identities are never reused, so a
    // moment built again with the same texts plays its transition again.
    static NotchMoment make(const Mark& mark, const QString& title, const std::optional<QString>& detail = std::nullopt);

    // The second line, when there is one to show (none and "" show none).
    bool hasDetail() const { return detail.has_value() && !detail->isEmpty(); }
    bool operator==(const NotchMoment&) const = default;
};
