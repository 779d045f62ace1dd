#pragma once

#include <QString>

#include <functional>

// What the quit check needs to know about components that may hold unsaved work.
// Components that do not exist leave their fields at the defaults.
struct QuitState {
    bool productsStarted = false;
    int pendingDropCount = 0;
    std::function<bool()> shelfIsImporting;     // reading it may create the shelf store
    bool hasWorkspace = false;
    std::function<bool()> workspaceIsImporting;
    // Flushes the notes and the draft synchronously; answers whether anything is still dirty.
    std::function<bool()> flushAndCheckDirty;
};

enum class TerminateReply { Now, Cancel };

// The question asked before quitting would lose work. Answers true for "Quit Without Saving".
class QuitQuestion {
public:
    virtual ~QuitQuestion() = default;
    virtual bool confirmQuitWithoutSaving() = 0;

    static inline const QString kMessage = QStringLiteral("Some notes have not been saved");
    static inline const QString kInformative = QStringLiteral(
        "Keep Tallyvane open to finish file imports, retry saving or copy your unsaved changes. "
        "Quitting now will lose changes that are only in memory.");
    static inline const QString kKeepOpen = QStringLiteral("Keep Open");
    static inline const QString kQuitWithoutSaving = QStringLiteral("Quit Without Saving");
};

// The modal warning box; "Keep Open" is the default button.
class QuitQuestionDialog final : public QuitQuestion {
public:
    bool confirmQuitWithoutSaving() override;
};

TerminateReply quitCheck(const QuitState& state, QuitQuestion& question);
