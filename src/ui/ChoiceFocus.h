#pragma once

// Where Tab lands in a group of choices (radio buttons, segments): on the chosen one, not
// the first, as a person expects of a choice group; the arrows still move along the group and
// choose as they go. With nothing chosen every choice is a Tab stop, as before.

class QButtonGroup;

namespace ChoiceFocus {

// Keeps Tab on the group's chosen button from now on, whenever the choice changes. Call it
// once the group holds all its buttons.
void tabToChosen(QButtonGroup& group);

} // namespace ChoiceFocus
