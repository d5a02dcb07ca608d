#pragma once
// Translating windows from the message catalogues: every visible text of a
// window and its children (title, labels, buttons, group boxes, tool tips,
// placeholders, actions, menus, tabs, the choices of lists that take no
// typing, column titles, and the rows of a list marked with
// kTranslateItemsProperty) is looked up in the window's text domain.
// The untranslated text is kept with each object, so that a window can be
// translated again into another language. Interface thread only.
#include <QString>

class QWidget;

// Set to true on a QListWidget whose rows are the program's own texts (a
// list of pages), or on an editable QComboBox whose choices are (sizes with
// "unlimited"); the rows of other lists are user data and stay as they are.
inline constexpr char kTranslateItemsProperty[] = "vkTranslateItems";

// A text of the common windows, translated in their domain "dialogs-svg".
QString DialogsText(const char* msgId);
// Translates Root and its children in Domain and remembers the domain.
void TranslateComponent(QWidget* root, const QString& domain);
// Translates Root again from the texts kept by TranslateComponent.
void RetranslateComponent(QWidget* root);
// SwitchLanguage, then retranslates every top-level window; a window that
// fails is left as it is and the next one is done. Raises EWriteError when the
// choice cannot be stored.
void ChangeLanguage(const QString& langCode);
