#pragma once

// The sizes the user gave the workspace panel, kept in the user defaults: the docked
// panel's size under "workspace.dockedSize" and the anchored card's content size
// (without its tail) under "workspace.cardSize", each as the text "{width, height}".
// A missing, unreadable or non-positive value reads as the default.

#include <QSizeF>
#include <QString>

#include <optional>

class QSettings;

class WorkspaceFrameMemory {
public:
    // The keys and defaults are those of PreferenceTable.
    static constexpr const char* dockedKey = "workspace.dockedSize";
    static constexpr const char* cardKey = "workspace.cardSize";
    static QSizeF defaultDockedSize();
    static QSizeF defaultCardSize();

    explicit WorkspaceFrameMemory(QSettings* defaults) : m_defaults(defaults) {}

    QSizeF dockedSize() const;
    QSizeF cardSize() const;
    void setDockedSize(QSizeF size);
    void setCardSize(QSizeF size);

    // "{360, 640}"; whole numbers without a fraction.
    static QString sizeText(QSizeF size);
    // The first two numbers of the text; none when there are fewer.
    static std::optional<QSizeF> parseSize(const QString& text);

private:
    QSettings* m_defaults;
};
