#pragma once

// Shared fixtures of the notch tests: a pinned font (DejaVu Sans, so line
// heights are stable) and small builders of readings and sessions.

#include "usage/AgentSession.h"
#include "usage/UsageModel.h"

#include "notch/NotchViewModel.h"

#include <gtest/gtest.h>

#include <QDateTime>

namespace notchtest {

// The reference time of every test.
QDateTime referenceNow();

LimitWindow window(const QString& id, std::optional<double> fraction,
                   std::optional<QDateTime> resetsAt = std::nullopt);
ProviderSnapshot snapshot(const QString& id, QList<LimitWindow> windows = {},
                          ProviderStatus status = ProviderStatus::ok());
AgentSession session(const QString& id, AgentSession::State state, qint64 secondsAgo,
                     std::optional<QString> projectPath = std::nullopt, QString threadID = {});

// A view model at the reference time, with a way to show a number of plain rings.
class ModelTest : public testing::Test {
protected:
    NotchViewModel model{referenceNow()};

    void setRings(int count)
    {
        QList<ProviderSnapshot> list;
        for (int i = 0; i < count; ++i)
            list.append(snapshot(QStringLiteral("p%1").arg(i), {window(QStringLiteral("session"), 0.3)}));
        model.setSnapshots(list);
    }
};

} // namespace notchtest
