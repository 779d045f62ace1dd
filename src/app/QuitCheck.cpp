#include "app/QuitCheck.h"

#include <QMessageBox>
#include <QPushButton>

bool QuitQuestionDialog::confirmQuitWithoutSaving()
{
    QMessageBox box;
    box.setIcon(QMessageBox::Warning);
    box.setText(kMessage);
    box.setInformativeText(kInformative);
    QPushButton* keep = box.addButton(kKeepOpen, QMessageBox::RejectRole);
    QPushButton* quit = box.addButton(kQuitWithoutSaving, QMessageBox::DestructiveRole);
    box.setDefaultButton(keep);
    box.exec();
    return box.clickedButton() == quit;
}

TerminateReply quitCheck(const QuitState& state, QuitQuestion& question)
{
    const auto ask = [&] {
        return question.confirmQuitWithoutSaving() ? TerminateReply::Now : TerminateReply::Cancel;
    };
    if (!state.productsStarted)
        return TerminateReply::Now;
    if (state.pendingDropCount > 0)
        return ask();
    if (state.shelfIsImporting && state.shelfIsImporting())
        return ask();
    if (!state.hasWorkspace)
        return TerminateReply::Now;
    if (state.workspaceIsImporting && state.workspaceIsImporting())
        return ask();
    if (state.flushAndCheckDirty && state.flushAndCheckDirty())
        return ask();
    return TerminateReply::Now;
}
