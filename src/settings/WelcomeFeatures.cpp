#include "settings/WelcomeFeatures.h"

#include "platform/Paths.h"
#include "settings/SettingsText.h"

#include <QDir>

namespace {

// Our data folder as a person would type it: the home folder shown as "~".
QString shownDataFolder()
{
    const QString folder = platform::dataFolder();
    const QString home = QDir::homePath();
    if (!home.isEmpty() && home != QLatin1String("/") && folder.startsWith(home + QLatin1Char('/')))
        return QStringLiteral("~") + folder.mid(home.size());
    return folder;
}

} // namespace

std::optional<WelcomeFeature> WelcomeFeature::fromRawValue(const QString& raw)
{
    for (const WelcomeFeature feature : allCases()) {
        if (feature.rawValue() == raw)
            return feature;
    }
    return std::nullopt;
}

QString WelcomeFeature::rawValue() const
{
    static const char* const raws[] = {"notch", "capture", "write", "send", "spaces"};
    return QString::fromLatin1(raws[m_case]);
}

QString WelcomeFeature::title() const
{
    static const char* const titles[] = {"Notch", "Capture", "Write", "Send", "Spaces"};
    return QString::fromLatin1(titles[m_case]);
}

QString WelcomeFeature::symbol() const
{
    static const char* const symbols[] = {"circle.dashed", "text.badge.plus", "square.and.pencil", "paperplane",
                                          "rectangle.on.rectangle"};
    return QString::fromLatin1(symbols[m_case]);
}

QString WelcomeFeature::tagline() const
{
    switch (m_case) {
    case Notch:
        return u("How much of each assistant's limit is gone, and whether it is still working.");
    case Capture:
        return u("Save selected text from any app with a double-tap, without breaking your flow.");
    case Write:
        return u("Keep a running backlog of ideas and prompts as they come up.");
    case Send:
        return u("Hand the queued notes to an agent, on the Space where it is running.");
    case Spaces:
        return u("Switch Spaces instantly, from the keyboard or the touchpad.");
    }
    return {};
}

QStringList WelcomeFeature::paragraphs() const
{
    switch (m_case) {
    case Notch:
        return {
            u("A small black notch on a screen edge shows a ring for each coding assistant signed in on this "
              "computer. The ring fills as the limit is used; the colour says how close you are."),
            u("A thin arc spins inside a ring while that agent is working, and turns amber when it is waiting on "
              "you. When a turn finishes, the notch says which conversation is done, so you can be in another app "
              "and still know."),
            u("Tallyvane never signs in anywhere. Each reading is borrowed from the tool that already holds the "
              "account."),
        };
    case Capture:
        return {
            u("Select text in any app and tap Left Shift twice. The selection becomes a note, with the app it came "
              "from, and the notch says so. From an agent's window it lands in that conversation; from anywhere "
              "else, in the conversation you last touched \u2014 and for a few seconds a click on a ring moves it "
              "there instead."),
            u("Or drag: a screenshot's thumbnail, selected text, a file \u2014 onto a ring to file it in that app's "
              "conversation (rest there and its conversations fan out to choose from), or onto the shelf at the head "
              "of the notch to keep for later. Whatever is on the shelf drags out again, onto a ring, into the "
              "notes, or to any app."),
            u("It reads exactly the selection and nothing else. Apps that hide their selection can be copied from "
              "instead, and your clipboard is put back afterwards."),
            u("Capture needs no permission on this desktop: it works as soon as you turn it on."),
        };
    case Write:
        return {
            u("Hover a ring and click Notes under its usage: the card becomes that app's notes, filed the way the "
              "app files its own work \u2014 its projects, each project's conversations, each conversation's notes. "
              "The red dot puts the usage back. Tap Right Shift twice for the notes beside the notch instead."),
            u("Click a project to see its conversations, a conversation to see its notes; the crumbs at the top go "
              "back up. Search at the top, notes in the middle, a composer at the bottom. Return adds a note; "
              "Shift-Return adds a line."),
            u("Tick notes off, group them under sections, search them, merge them, attach files or a screenshot. "
              "Everything is on the keyboard, and Escape always backs out one step."),
            u("Notes live on this computer, in ") + shownDataFolder() + u(", and nowhere else."),
        };
    case Send:
        return {
            u("Select notes and a row of your agents appears. Choose one: the notes are copied as one block, the "
              "Space its session is on comes up, its window comes forward, and the notes are pasted into its chat "
              "box \u2014 or pasted and sent, if you would rather the agent started at once. Settings decides "
              "which."),
            u("A dot beside an agent means something of it is running right now. Ctrl+\u21a9 sends to the same "
              "agent as last time."),
        };
    case Spaces:
        return {
            u("Ctrl+Alt+Super+\u2190 and Ctrl+Alt+Super+\u2192 move one Space over with no sliding animation; "
              "Ctrl+Alt+Super+1 to 0 go straight to a Space. Optionally the three-finger swipe becomes instant "
              "too."),
            u("When the Space changes, the notch says which one. A session in the notch's tooltip shows the Space "
              "it is on, and clicking it goes there."),
            u("Spaces needs no permission on this desktop: it works as soon as you turn it on."),
        };
    }
    return {};
}

QList<QPair<QString, QString>> WelcomeFeature::shortcuts() const
{
    switch (m_case) {
    case Notch:
        return {};
    case Capture:
        return {{u("Capture the selection"), u("Left Shift + Left Shift")}};
    case Write:
        return {{u("Show or hide the workspace"), u("Right Shift + Right Shift")},
                {u("Add a note"), u("\u21a9")},
                {u("New line"), u("Shift+\u21a9")},
                {u("Search"), u("Ctrl+F")}};
    case Send:
        return {{u("Send to the last agent"), u("Ctrl+\u21a9")},
                {u("Copy"), u("Ctrl+C")},
                {u("Copy as a list"), u("Ctrl+Shift+C")}};
    case Spaces:
        return {{u("Left or right"), u("Ctrl+Alt+Super+\u2190 / \u2192")},
                {u("Space 1 to 10"), u("Ctrl+Alt+Super+1 \u2026 0")},
                {u("Last used Space"), u("Ctrl+Alt+Super+\u21a9")}};
    }
    return {};
}
