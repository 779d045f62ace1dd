#pragma once

#include <QList>
#include <QString>

#include <optional>

// One Claude Code configuration folder: "~/.claude" (the default profile) or a
// "~/.claude-<slug>" folder that Claude Code was pointed at with CLAUDE_CONFIG_DIR.
// Everything that works on Claude Code (usage provider, login item, session monitor,
// catalog and ledger sources) works once per profile.
class ClaudeProfile {
public:
    // The profiles below a home folder: the default profile first (whether or not its
    // folder exists), then every ".claude-<slug>" folder that holds one of Claude Code's
    // marker entries, sorted by slug. Never fails; an unreadable home gives the default only.
    static QList<ClaudeProfile> discover(const QString& home);

    // The default profile of a home folder, without looking at the disk.
    static ClaudeProfile defaultProfile(const QString& home);

    // First 8 lower-case hex digits of the SHA-256 of the path's UTF-8 bytes.
    static QString keychainServiceSuffix(const QString& path);

    // The service name Claude Code's own login item of the default profile carries.
    static constexpr const char* defaultKeychainService = "Claude Code-credentials";

    std::optional<QString> slug() const { return isDefault() ? std::nullopt : std::optional<QString>(m_slug); }
    bool isDefault() const { return m_slug.isNull(); }
    // Absolute path of the configuration folder, without a trailing "/".
    const QString& configDirectory() const { return m_configDirectory; }

    // "claude" or "claude-<slug>": the provider, ledger, catalog and monitor id.
    QString id() const;
    // "Claude" or "Claude (<slug>)".
    QString providerDisplayName() const;
    // "Claude Code" or "Claude Code in ~/.claude-<slug>".
    QString displayName() const;
    // "claude" or "CLAUDE_CONFIG_DIR=~/.claude-<slug> claude".
    QString loginCommand() const;
    // "Claude Code-credentials" or "Claude Code-credentials-<suffix>".
    QString keychainService() const;
    // Where Claude Code keeps that login on Linux: ".credentials.json" in the folder.
    QString credentialsFile() const;

    friend bool operator==(const ClaudeProfile& a, const ClaudeProfile& b)
    {
        return a.m_slug.isNull() == b.m_slug.isNull() && a.m_slug == b.m_slug && a.m_configDirectory == b.m_configDirectory;
    }
    friend bool operator!=(const ClaudeProfile& a, const ClaudeProfile& b) { return !(a == b); }

private:
    ClaudeProfile(QString slug, QString configDirectory, QString home);
    // The folder's path with the home folder written as "~".
    QString abbreviatedPath() const;

    QString m_slug; // null for the default profile, never empty otherwise
    QString m_configDirectory;
    QString m_home; // only for the "~" abbreviation; not part of the identity
};

size_t qHash(const ClaudeProfile& profile, size_t seed = 0);
