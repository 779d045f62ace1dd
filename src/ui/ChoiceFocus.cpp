#include "ui/ChoiceFocus.h"

#include <QAbstractButton>
#include <QButtonGroup>

namespace {

void followChoice(QButtonGroup& group)
{
    const QAbstractButton* chosen = group.checkedButton();
    for (QAbstractButton* button : group.buttons()) {
        const Qt::FocusPolicy policy = button->focusPolicy();
        const bool stop = !chosen || button == chosen;
        button->setFocusPolicy(stop ? Qt::FocusPolicy(policy | Qt::TabFocus)
                                    : Qt::FocusPolicy(policy & ~Qt::TabFocus));
    }
}

} // namespace

namespace ChoiceFocus {

void tabToChosen(QButtonGroup& group)
{
    // The arrows move only to choices that are Tab stops, unless the choices are exclusive by
    // themselves (as radio buttons are); within a group that changes nothing else.
    for (QAbstractButton* button : group.buttons())
        button->setAutoExclusive(true);
    followChoice(group);
    QObject::connect(&group, &QButtonGroup::buttonToggled, &group, [&group](QAbstractButton*, bool on) {
        if (on)
            followChoice(group);
    });
}

} // namespace ChoiceFocus
