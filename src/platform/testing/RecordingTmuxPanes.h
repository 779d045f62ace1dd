#pragma once

#include "platform/Tmux.h"

#include <QList>

namespace platform {

// tmux panes that record each paste and answer it at once with the outcome set.
class RecordingTmuxPanes final : public TmuxPanes {
public:
    struct Paste {
        qint32 serverPID = 0;
        quint32 pty = 0;
        QString text;
        bool submit = false;
        friend bool operator==(const Paste&, const Paste&) = default;
    };
    // What a paste answers (an unset outcome leaves the caller waiting, held in pending).
    std::optional<Outcome> outcome = Outcome::submitted;
    QList<Paste> pastes;
    QList<Completion> pending;

    void paste(qint32 serverPID, quint32 pty, const QString& text, bool submit, Completion done) override
    {
        pastes.append({serverPID, pty, text, submit});
        if (outcome)
            done(*outcome);
        else
            pending.append(std::move(done));
    }
};

} // namespace platform
