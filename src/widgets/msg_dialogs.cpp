#include "widgets/msg_dialogs.h"

#include <QAbstractButton>
#include <QApplication>
#include <QEventLoop>
#include <QFontMetrics>
#include <QGridLayout>
#include <QHash>
#include <QMessageBox>
#include <QPushButton>
#include <QSpacerItem>
#include <QTimer>
#include <chrono>

#include "foundation/translation.h"
#include "widgets/form_placement.h"
#include "widgets/translate_component.h"

namespace {

struct TButtonMap {
  TMsgDlgBtn button;
  QMessageBox::StandardButton standard;
  TModalResult result;
  const char* caption;  // ours, in the windows' language
};

const TButtonMap kButtons[] = {
    {mbYes, QMessageBox::Yes, mrYes, DN_("&Yes")},
    {mbNo, QMessageBox::No, mrNo, DN_("&No")},
    {mbOK, QMessageBox::Ok, mrOk, DN_("OK")},
    {mbCancel, QMessageBox::Cancel, mrCancel, DN_("Cancel")},
    {mbAbort, QMessageBox::Abort, mrAbort, DN_("&Abort")},
    {mbRetry, QMessageBox::Retry, mrRetry, DN_("&Retry")},
    {mbIgnore, QMessageBox::Ignore, mrIgnore, DN_("&Ignore")},
    {mbAll, QMessageBox::NoButton, mrAll, DN_("&All")},
    {mbNoToAll, QMessageBox::NoToAll, mrNoToAll, DN_("N&o to All")},
    {mbYesToAll, QMessageBox::YesToAll, mrYesToAll, DN_("Yes to &All")},
    {mbHelp, QMessageBox::Help, mrHelp, DN_("&Help")},
    {mbClose, QMessageBox::Close, mrClose, DN_("&Close")},
};

QMessageBox::Icon IconOf(TMsgDlgType type) {
  switch (type) {
    case mtWarning:
      return QMessageBox::Warning;
    case mtError:
      return QMessageBox::Critical;
    case mtInformation:
      return QMessageBox::Information;
    case mtConfirmation:
      return QMessageBox::Question;
    case mtCustom:
      break;
  }
  return QMessageBox::NoIcon;
}

const char* const kKindTitles[] = {DN_("Warning"), DN_("Error"), DN_("Information"), DN_("Confirm")};

}  // namespace

QString KindTitle(TMsgDlgType dlgType) { return dlgType == mtCustom ? QString() : DialogsText(kKindTitles[dlgType]); }

TMsgDlgBtn DefaultButtonOf(TMsgDlgButtons buttons) {
  if (buttons & (1u << mbOK)) return mbOK;
  if (buttons & (1u << mbYes)) return mbYes;
  return mbRetry;
}

TModalResult MessageBoxDialog(const QString& aTitle, const QString& aText, TMsgDlgType dlgType, TMsgDlgButtons buttons,
                              TMsgDlgBtn defaultButton, QPoint aPos, int delay, TDefaultMonitor aMonitor) {
  (void)aMonitor;
  const QString title = aTitle.isEmpty() ? KindTitle(dlgType) : aTitle;
  QMessageBox box(IconOf(dlgType), title, aText, QMessageBox::NoButton, QApplication::activeWindow());
  box.setObjectName(QStringLiteral("MessageBoxDialog"));
  box.setWindowFlag(Qt::WindowStaysOnTopHint);
  QHash<const QAbstractButton*, TModalResult> results;
  for (const TButtonMap& map : kButtons) {
    if (!(buttons & (1u << map.button))) continue;
    // Qt has no standard "All" button.
    QPushButton* b = map.standard == QMessageBox::NoButton
                             ? box.addButton(DialogsText(map.caption), QMessageBox::AcceptRole)
                             : box.addButton(map.standard);
    b->setText(DialogsText(map.caption));
    b->setObjectName(QStringLiteral("mb%1").arg(int(map.button)));
    results.insert(b, map.result);
    if (map.button == defaultButton) box.setDefaultButton(b);
  }
  // A long title widens the box; Qt's message box keeps its own minimum width
  // unless its layout holds something that wide.
  if (auto* grid = qobject_cast<QGridLayout*>(box.layout())) {
    const int titleWidth = QFontMetrics(box.font()).horizontalAdvance(title) + 50;
    grid->addItem(new QSpacerItem(titleWidth, 0, QSizePolicy::Minimum, QSizePolicy::Fixed), grid->rowCount(), 0, 1,
                  grid->columnCount());
  }
  box.adjustSize();
  PlaceForm(&box, aPos, false);
  if (delay <= 0) {
    box.exec();
  } else {
    box.setModal(true);
    QEventLoop loop;
    QObject::connect(&box, &QMessageBox::finished, &loop, &QEventLoop::quit);
    QTimer::singleShot(std::chrono::seconds(delay), &loop, &QEventLoop::quit);
    box.show();
    loop.exec();
    // Time is up while the box is still open: it closes with OK.
    if (!box.clickedButton() && box.isVisible()) {
      box.close();
      return mrOk;
    }
  }
  return results.value(box.clickedButton(), mrCancel);
}

TModalResult MessageBoxButtons(const QString& aTitle, const QString& aText, TMsgDlgType dlgType, TMsgDlgButtons buttons,
                               QPoint aPos, int delay, TDefaultMonitor aMonitor) {
  return MessageBoxDialog(aTitle, aText, dlgType, buttons, DefaultButtonOf(buttons), aPos, delay, aMonitor);
}

TModalResult ErrorMessageBoxAt(QPoint aPos, const QString& aTitle, const QString& aText, TDefaultMonitor aMonitor) {
  return MessageBoxButtons(aTitle, aText, mtError, MsgButtons({mbOK}), aPos, 0, aMonitor);
}

TModalResult ErrorMessageBox(const QString& aTitle, const QString& aText, TDefaultMonitor aMonitor) {
  return ErrorMessageBoxAt(MainFormCenterPos, aTitle, aText, aMonitor);
}
