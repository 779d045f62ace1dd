#pragma once

// The top block of the workspace panel. Its first row closes the panel, shows the scope
// as breadcrumbs (a click on one widens the scope to it) and holds the options menu
// (clear done notes, the section new notes go into, a new section, close); the row is
// also the handle by which the panel is dragged. Its second row is the search field.

#include "workspace/WindowDragRegion.h"

#include <QLineEdit>
#include <QPointer>
#include <QToolButton>
#include <QWidget>

#include <functional>

class CloseDot;
class QFrame;
class FlowLayout;
class QMenu;
class WorkspaceViewModel;

// A line edit that leaves the panel's own keys to the panel.
class SearchField : public QLineEdit {
    Q_OBJECT
public:
    using QLineEdit::QLineEdit;

    // Told when the field takes or loses the keyboard.
    std::function<void(bool focused)> onFocusChange;

protected:
    void keyPressEvent(QKeyEvent* event) override;
    bool event(QEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
};

class WorkspaceHeader : public QWidget {
    Q_OBJECT
public:
    explicit WorkspaceHeader(WorkspaceViewModel& model, QWidget* parent = nullptr);

    void refresh();
    void openOptionsMenu();

    CloseDot* closeDot() const { return m_close; }
    SearchField* searchField() const { return m_search; }
    QToolButton* optionsButton() const { return m_options; }
    QAbstractButton* clearButton() const { return m_clear; }
    // The crumbs as shown, the last one disabled.
    QList<QAbstractButton*> crumbs() const { return m_crumbs; }
    // The options menu with its items for the current state (built on every opening).
    QMenu* optionsMenu() const { return m_menu; }
    void rebuildOptionsMenu();
    // The new-section form; none while closed.
    QWidget* newSectionForm() const { return m_form; }
    void openNewSectionForm();
    QString newSectionTitle() const { return m_newTitle; }

private:
    void rebuildCrumbs();
    // The search row's frame: the focus ring's green while the field has the keyboard.
    void styleSearchRow(bool focused);

    WorkspaceViewModel& m_model;
    CloseDot* m_close;
    QWidget* m_scopeArea;
    FlowLayout* m_scopeBar;
    QToolButton* m_options;
    QMenu* m_menu;
    QFrame* m_searchRow;
    SearchField* m_search;
    QAbstractButton* m_clear;
    QList<QAbstractButton*> m_crumbs;
    QList<QWidget*> m_scopeWidgets;
    QPointer<QFrame> m_form;
    QString m_newTitle;
    QString m_crumbKey;
};
