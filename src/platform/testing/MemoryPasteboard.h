#pragma once

#include "platform/FrontWindow.h"
#include "platform/Pasteboard.h"

namespace platform {

// An in-memory pasteboard that counts its writes like the real one.
class MemoryPasteboard final : public Pasteboard {
public:
    quint64 changeCount() override { return count; }
    QStringList formats() override;
    std::optional<QByteArray> data(const QString& format) override;
    std::optional<QString> text() override;
    void write(const QList<Representation>& representations) override;
    void setText(const QString& text) override;

    std::optional<quint64> textHandedOut(const AppWindow& to) override
    {
        handedOutAsked.append(to.window);
        return handedOut;
    }
    std::optional<quint64> textTaken(const AppWindow& by) override
    {
        takenAsked.append(by.window);
        return taken;
    }

    quint64 count = 0;
    QList<Representation> contents;
    std::optional<quint64> handedOut; // what textHandedOut() says
    QList<quint64> handedOutAsked;    // the windows it was asked about
    std::optional<quint64> taken;     // what textTaken() says
    QList<quint64> takenAsked;        // the windows it was asked about
    int writes = 0;       // calls of write() and setText()
    int textReads = 0;    // calls of text()
    // Reads find nothing, as when the clipboard's owner answers no request.
    bool unanswered = false;
    // Runs inside text(), between the read and the return (another program racing us).
    std::function<void()> onTextRead;
};

} // namespace platform
