#pragma once

// The five features of the welcome tour with their fixed texts.

#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

#include <optional>

class WelcomeFeature {
public:
    enum Case : quint8 { Notch, Capture, Write, Send, Spaces };

    constexpr WelcomeFeature(Case value = Notch) : m_case(value) {}
    constexpr operator Case() const { return m_case; }

    static QList<WelcomeFeature> allCases() { return {Notch, Capture, Write, Send, Spaces}; }
    static std::optional<WelcomeFeature> fromRawValue(const QString& raw);

    QString rawValue() const;
    QString title() const;
    QString symbol() const;
    QString tagline() const;
    QStringList paragraphs() const;
    // Label and keys of each shortcut the page lists (fixed texts, not the user's bindings).
    QList<QPair<QString, QString>> shortcuts() const;

private:
    Case m_case;
};
