#pragma once

// An item's context menu on the shelf: preview it, file it under an agent app, one of its
// projects or one of their conversations, or remove it from the shelf. Filing and removal
// go to the model's callbacks.

#include "shelfstore/ShelfStore.h"

#include <functional>

class QMenu;
class QWidget;
class ShelfViewModel;

// Fills menu for the item; preview shows the item's file.
void buildShelfItemMenu(QMenu& menu, const ShelfStore::Item& item, ShelfViewModel& model, std::function<void()> preview);
