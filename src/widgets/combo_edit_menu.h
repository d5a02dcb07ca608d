#pragma once
// The right-click menu of an editable history combo box: cut, copy, paste and
// delete of the edit's selected text through the clipboard, "Edit list ...",
// "Clear whole list" (the current text stays) and "Cancel". The items are
// "pmiCut", "pmiCopy", "pmiPaste", "pmiDelete", "pmiEditList",
// "pmiClearList", "pmiCancel" of the menu "pmComboBox". Interface thread only.
#include <functional>

class QMenu;
class THistoryCombo;

// Gives Combo the menu; Changed runs after each change of its text or list.
QMenu* AttachComboEditMenu(THistoryCombo* combo, std::function<void()> changed);
