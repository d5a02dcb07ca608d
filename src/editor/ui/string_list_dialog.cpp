/*
 * Shows a list of texts in one shared window that has two forms: a modal dialog with a status line
 * and button, and a live list that stays open while the caller goes on working. The free functions
 * reach the window through g_window; those that show something create it if needed, while adding
 * and closing use what is there. Since the same object serves both forms, Execute and ShowList
 * each set the window flags, the texts and the bottom panel anew and empty the list.
 */
#include "editor/ui/string_list_dialog.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPointer>
#include <QScreen>
#include <QVBoxLayout>

#include "foundation/translation.h"
#include "widgets/form_placement.h"
#include "widgets/kt_buttons.h"

namespace {

// Becomes null by itself when Qt destroys the window, so the functions below don't follow a
// dangling pointer.
QPointer<TShowStringListDialog> g_window;

// Owned by the application: Qt deletes it with the other top-level windows.
TShowStringListDialog* TheWindow() {
  if (!g_window) g_window = new TShowStringListDialog;
  return g_window;
}

}  // namespace

TShowStringListDialog::TShowStringListDialog(QWidget* parent) : TCommonDialog(parent, {"ok"}) {
  setObjectName(QStringLiteral("ShowStringListDialog"));
  auto* layout = new QVBoxLayout(this);
  laDesc = new QLabel(this);
  laDesc->setObjectName(QStringLiteral("laDesc"));
  laDesc->setProperty("vkNoTranslate", true);
  // Plain text keeps Qt from reading a text with angle brackets as markup.
  laDesc->setTextFormat(Qt::PlainText);
  layout->addWidget(laDesc);
  lbList = new QListWidget(this);
  lbList->setObjectName(QStringLiteral("lbList"));
  lbList->setMinimumSize(360, 160);
  layout->addWidget(lbList, 1);
  paBottom = new QWidget(this);
  paBottom->setObjectName(QStringLiteral("paBottom"));
  auto* bottom = new QHBoxLayout(paBottom);
  bottom->setContentsMargins(0, 0, 0, 0);
  laStatus = new QLabel(paBottom);
  laStatus->setObjectName(QStringLiteral("laStatus"));
  laStatus->setProperty("vkNoTranslate", true);
  laStatus->setTextFormat(Qt::PlainText);
  bottom->addWidget(laStatus, 1);
  TKtButton* close = AddButton(QStringLiteral("CloseBtn"), DN_("Close"), QStringLiteral("ok"), mrOk);
  // As a child of paBottom the button disappears with the panel when ShowList hides it.
  close->setParent(paBottom);
  close->setDefault(true);
  bottom->addWidget(close);
  layout->addWidget(paBottom);
  resize(420, 300);
  FinishCreate();
}

void TShowStringListDialog::Execute(QPoint aPos, const QString& titel, const QString& desc,
                                    const QStringList& strList, const QString& status) {
  // The window may still be open as the live list; it has to be hidden before it can come back as
  // a modal dialog.
  if (isVisible()) hide();
  // Replaces the flags ShowList may have left, which give the window no close box.
  setWindowFlags(Qt::Dialog);
  setWindowTitle(titel);
  laDesc->setText(desc);
  laStatus->setText(status);
  lbList->clear();
  lbList->addItems(strList);
  paBottom->show();
  PlaceAt(aPos);
  RunModal();
}

// Changing the flags hides a visible window in Qt, so a call while the list is open starts it
// over: empty, placed again and shown again.
void TShowStringListDialog::ShowList(TStatusListPos pos, const QString& titel, const QString& desc) {
  // No close box: the run closes the list when it ends.
  setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
  setWindowTitle(titel);
  laDesc->setText(desc);
  lbList->clear();
  paBottom->hide();
  layout()->activate();  // the size it will show with
  QScreen* screen = this->screen() ? this->screen() : QGuiApplication::primaryScreen();
  move(StatusListTopLeft(pos, screen->availableGeometry(), screen->geometry(), frameGeometry().size()));
  show();
  // A window manager may add its frame only now.
  const QPoint place = StatusListTopLeft(pos, screen->availableGeometry(), screen->geometry(), frameGeometry().size());
  // Moves again only if the frame changed the result; otherwise the window stays where it was
  // first put.
  if (place != frameGeometry().topLeft()) move(place);
}

void TShowStringListDialog::AddListItem(const QString& text) {
  lbList->addItem(text);
  // Keeps the newest entry in view while the list grows.
  lbList->scrollToBottom();
}

// The entries stay in the closed window, and Items can still read them, until the next Execute or
// ShowList clears the list.
void TShowStringListDialog::CloseList() { close(); }

QStringList TShowStringListDialog::Items() const {
  QStringList items;
  for (int i = 0; i < lbList->count(); ++i) items << lbList->item(i)->text();
  return items;
}

// Runs for both forms, after the base class has handled the event, so a position partly off the
// screen is corrected in either case.
void TShowStringListDialog::showEvent(QShowEvent* event) {
  TCommonDialog::showEvent(event);
  KeepFormOnScreen(this);
}

void ShowStringListModal(QPoint aPos, const QString& titel, const QString& desc, const QStringList& strList,
                         const QString& status) {
  TheWindow()->Execute(aPos, titel, desc, strList, status);
}

// Returns at once, unlike ShowStringListModal. The caller then feeds the list with
// AddStringListItem and ends it with CloseStringListWindow.
void OpenStringListWindow(TStatusListPos aPos, const QString& titel, const QString& desc) {
  TheWindow()->ShowList(aPos, titel, desc);
}

void AddStringListItem(const QString& text) {
  if (g_window) g_window->AddListItem(text);
}

void CloseStringListWindow() {
  if (g_window) g_window->CloseList();
}

TShowStringListDialog* StringListWindow() { return g_window; }
