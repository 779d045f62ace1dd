#pragma once

// The clipboard (X11's CLIPBOARD selection) as a pasteboard: typed representations
// (MIME types) and a count that moves whenever anyone puts something new on it.

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>
#include <utility>

namespace platform {

struct AppWindow;

class Pasteboard {
public:
    using Representation = std::pair<QString, QByteArray>; // MIME type, data

    virtual ~Pasteboard() = default;

    // Grows by at least one with every change of owner or contents, ours included.
    virtual quint64 changeCount() = 0;
    // The MIME types on offer, in the owner's order.
    virtual QStringList formats() = 0;
    // The data of one type; none when it cannot be read.
    virtual std::optional<QByteArray> data(const QString& format) = 0;
    // The plain text, or none when there is no text.
    virtual std::optional<QString> text() = 0;
    // Replaces the contents with these representations (none: clears).
    virtual void write(const QList<Representation>& representations) = 0;
    virtual void setText(const QString& text) = 0;
    // How many times the program of this window has asked for the text of ours so far (each
    // paste of it does); none where that cannot be seen. Another program reading it (a
    // clipboard manager does at once) is not counted.
    virtual std::optional<quint64> textHandedOut(const AppWindow& /*to*/) { return std::nullopt; }
    // How many of those answers the program has read in full so far: it deletes what it was
    // handed once it has read it, and only then inserts the text. None where that cannot be
    // seen.
    virtual std::optional<quint64> textTaken(const AppWindow& /*by*/) { return std::nullopt; }
};

// The application's QClipboard (the X server's CLIPBOARD under xcb).
class QtPasteboard final : public Pasteboard {
public:
    QtPasteboard();
    ~QtPasteboard() override;

    quint64 changeCount() override;
    QStringList formats() override;
    std::optional<QByteArray> data(const QString& format) override;
    std::optional<QString> text() override;
    void write(const QList<Representation>& representations) override;
    void setText(const QString& text) override;

private:
    class Counter;
    std::unique_ptr<Counter> m_counter;
};

} // namespace platform
