#pragma once

#include <QList>
#include <QString>

#include <memory>
#include <vector>

class ClaudeProfile;
class QSettings;
class UsageProvider;

// The usage providers in the order the store reads and shows them: one Claude Code
// provider per profile (the default first), then the other agent tools.
std::vector<std::shared_ptr<UsageProvider>> buildUsageProviders(const QList<ClaudeProfile>& profiles,
                                                                QSettings& defaults, const QString& home);
