/*
 * Passes the run log's error-list calls straight on to the string list window's functions; the
 * object itself keeps no state.
 */
#include "desktop/ui/error_list_views.h"

#include "editor/ui/string_list_dialog.h"

void TErrorListViews::OpenErrorList(const QString& title, const QString& description) {
  OpenStringListWindow(spTopRight, title, description);
}

void TErrorListViews::AddErrorListItem(const QString& text) { AddStringListItem(text); }

void TErrorListViews::CloseErrorList() { CloseStringListWindow(); }
