#pragma once

// What the parts of the workspace panel's model (the attachment list, the paste handling
// and the send model) ask of the panel they serve: its clock, its selection and whether a
// note still exists, its toast, and the one import flag they share. The view model is
// the only implementation.

#include "notes/NoteCommands.h"

#include <QDateTime>
#include <QString>
#include <QUuid>

class WorkspacePanelHost {
public:
    virtual QDateTime now() const = 0;
    virtual const NoteSelection& selection() const = 0;
    // The selection becomes this one note, which is also the anchor.
    virtual void selectOnly(const QUuid& id) = 0;
    virtual bool hasNote(const QUuid& id) const = 0;
    // The notes or the draft failed to load: nothing may be added.
    virtual bool eitherStoreFailedToLoad() const = 0;
    virtual void showToast(const QString& text) = 0;
    virtual bool isImporting() const = 0;
    virtual void setImporting(bool importing) = 0;

protected:
    ~WorkspacePanelHost() = default;
};
