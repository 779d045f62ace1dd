#pragma once

// A look at an attached or shelved file without leaving the panel: a small window of the
// application that shows a picture or the start of a text file. Anything else is named
// with a button "Open with default application", so another program runs only when the
// user asks for it, never on a plain click.

#include <QPointer>
#include <QStringList>
#include <QUrl>

#include <functional>

class QWidget;

class QuickLook {
public:
    static constexpr qint64 textPreviewLimit = 512 * 1024;
    static constexpr int picturePixelSize = 2048;

    // The one instance of the process.
    static QuickLook& shared();

    // Remembers the files and shows the first one (reusing the window).
    void preview(const QStringList& paths);
    const QStringList& paths() const { return m_paths; }
    // The preview window; none before the first preview.
    QWidget* window() const { return m_window; }

    // Opens a file in its default application (the desktop's opener unless set).
    std::function<bool(const QUrl&)> openExternally;

    // What the preview shows for a file.
    enum class Kind { picture, text, other };
    static Kind kindOf(const QString& path);

private:
    QuickLook() = default;
    QStringList m_paths;
    QPointer<QWidget> m_window;
};
