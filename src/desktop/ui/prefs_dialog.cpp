/*
 * Builds and runs a modal dialog for the program's preferences, with a list of page captions on
 * the left and a stack of pages on the right. The constructor creates the widgets. Execute then
 * opens model_ from the settings, copies model_.C into the controls, shows the requested page and,
 * after OK, copies the controls back and applies the model. Colours, font, proxy password and file
 * types go into model_.C straight from their click handlers, so ReadControls does not collect
 * them. EditPreferences wraps one such run for callers and works out the new INI file name if that
 * folder changed.
 */
#include "desktop/ui/prefs_dialog.h"
#include "editor/ui/backup_editor.h"

#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QColorDialog>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QFileDialog>
#include <QFontDatabase>
#include <QFontDialog>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPainter>
#include <QPrinterInfo>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QStackedWidget>
#include <QVBoxLayout>

#include "desktop/folder_menu.h"
#include "foundation/format.h"
#include "foundation/path_utils.h"
#include "foundation/program_identity.h"
#include "foundation/translation.h"
#include "platform/posix_file.h"
#include "program/program_folders.h"
#include "program/program_texts.h"
#include "program/program_values.h"
#include "widgets/form_placement.h"
#include "widgets/input_text_dialog.h"
#include "widgets/new_password_dialog.h"
#include "widgets/shell_dir_dialog.h"
#include "widgets/show_message_dlg.h"
#include "widgets/translate_component.h"

namespace {

// Indexed by the same page constants as kPageNames. The list in the constructor is also filled in
// this order, so entry n here, list row n and stack page n have to mean the same page.
const char* const kPageCaptions[kPrefsPageCount] = {
    N_("View"),           N_("Program start"), N_("Shutdown"), N_("Copy"),  N_("Security copies"),
    N_("Log"),            N_("Printer"),       N_("Directories"), N_("Other")};
// Object names of the page widgets, in the order of kPageCaptions. A page inserted in one array
// needs an entry at the same place in the other.
const char* const kPageNames[kPrefsPageCount] = {"tsView",     "tsStart",   "tsShutdown", "tsCopy", "tsSecCopies",
                                                 "tsLog",      "tsPrinter", "tsFolders",  "tsOther"};
// Middle or end part of the object names built in BuildFolders: "Task" yields rbDefaultTask,
// rbSelectedTask, edTaskDir and btnTaskDir. The order is that of model_.C.Rows, because one index
// serves both.
const char* const kRowNames[kFolderRowCount] = {"Task", "Temp", "Log", "Ini"};
const char* const kRowCaptions[kFolderRowCount] = {N_("Task folder"), N_("Temporary folder"), N_("Log folder"),
                                                   N_("Folder for ini and log files")};

// 0x00BBGGRR to a colour and back.
QColor ToColor(int c) { return QColor(c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF); }
// Inverse of ToColor, with red in the lowest byte. Red 255, green 128, blue 0 gives 255 + 128 *
// 256 = 33023, or 0x0080FF. Alpha is not carried over.
int FromColor(const QColor& c) { return c.red() | (c.green() << 8) | (c.blue() << 16); }

// Returns the pointer it was given, with its own type, so that a widget can be created, named and
// stored in a typed field in one expression.
template <typename T>
T* Named(T* w, const char* name) {
  w->setObjectName(QLatin1String(name));
  return w;
}

// The spin box pulls values outside lo..hi to the nearer limit. A stored setting beyond the limits
// is therefore shown clamped, and ReadControls takes the clamped value on OK. The step governs
// only the arrows and keys; a typed number need not be a multiple of it.
QSpinBox* Range(QWidget* parent, const char* name, int lo, int hi, int step = 1) {
  auto* s = Named(new QSpinBox(parent), name);
  s->setRange(lo, hi);
  s->setSingleStep(step);
  return s;
}

// One bullet for each UTF-16 unit, so the field reveals the length but not the characters. The
// result cannot be turned back into the password, which is why the real one stays in
// model_.C.ProxyPwd.
QString Bullets(const QString& pwd) { return QString(pwd.size(), QChar(0x25CF)); }

}  // namespace

// model_ has to be set up before the body runs, because BuildPrinter already reads the printer
// names from it. env is moved from here, so the body must go through model_.Env() instead of using
// env.
TPrefsDialog::TPrefsDialog(QWidget* parent, TPrefsEnv env)
    : TCommonDialog(parent, {"ok", "cancel"}), model_(std::move(env)) {
  setObjectName(QStringLiteral("PrefsDialog"));
  setWindowTitle(N_("Program preferences"));
  auto* layout = new QVBoxLayout(this);
  lbVersion = Named(new QLabel(this), "lbVersion");
  // The text is composed at run time in Execute and is not a translatable source string. The same
  // mark is used below for other labels and lists with computed content.
  lbVersion->setProperty("vkNoTranslate", true);
  layout->addWidget(lbVersion);
  auto* body = new QHBoxLayout;
  lbSettings = Named(new QListWidget(this), "lbSettings");
  for (const char* caption : kPageCaptions) lbSettings->addItem(QString::fromUtf8(caption));
  lbSettings->setProperty(kTranslateItemsProperty, true);
  lbSettings->setFixedWidth(150);
  body->addWidget(lbSettings);
  auto* right = new QVBoxLayout;
  lbTitle = Named(new QLabel(this), "lbTitle");
  lbTitle->setProperty("vkNoTranslate", true);
  QFont bold = lbTitle->font();
  bold.setBold(true);
  lbTitle->setFont(bold);
  right->addWidget(lbTitle);
  pcSettings = Named(new QStackedWidget(this), "pcSettings");
  right->addWidget(pcSettings, 1);
  body->addLayout(right, 1);
  layout->addLayout(body, 1);
  // The order of these calls fixes the page numbers: NewPage appends to the stack, so BuildView
  // gets index 0 and BuildOther index 8. ShowPage uses one number for the list row and the stack
  // page, so a swapped pair would show the wrong page for a caption.
  BuildView();
  BuildStart();
  BuildShutdown();
  BuildCopy();
  BuildSecCopies();
  BuildLog();
  BuildPrinter();
  BuildFolders();
  BuildOther();
  layout->addLayout(AddOkCancelRow());
  // The list reports row -1 when it has no current item, which is not a page. The connection is
  // made after the pages are built, so filling the list cannot call ShowPage too early.
  connect(lbSettings, &QListWidget::currentRowChanged, this, [this](int row) {
    if (row >= 0) ShowPage(row);
  });
  FinishCreate(QString(), QString::fromLatin1(kDefaultTextDomain));
}

// Appends an empty page to the stack; its index is the number of pages added before it. The
// untranslated caption is kept in the property vkCaption, from which ShowPage translates the title
// at each page change.
QWidget* TPrefsDialog::NewPage(const QString& name, const char* caption) {
  auto* page = new QWidget(pcSettings);
  page->setObjectName(name);
  page->setProperty("vkCaption", QString::fromUtf8(caption));
  pcSettings->addWidget(page);
  return page;
}

// Screen position of the lower right corner of w, used to open an input or question box next to
// the button that asked for it.
QPoint TPrefsDialog::BelowRight(QWidget* w) const { return w->mapToGlobal(QPoint(w->width(), w->height())); }

void TPrefsDialog::BuildView() {
  QWidget* page = NewPage(QLatin1String(kPageNames[ppView]), kPageCaptions[ppView]);
  auto* l = new QVBoxLayout(page);
  auto* progress = new QGroupBox(N_("Show progress"), page);
  auto* pl = new QHBoxLayout(progress);
  rbFileCount = Named(new QRadioButton(N_("from file count"), progress), "rbFileCount");
  rbFileSize = Named(new QRadioButton(N_("from file size"), progress), "rbFileSize");
  pl->addWidget(rbFileCount);
  pl->addWidget(rbFileSize);
  l->addWidget(progress);
  cbStatusOnTop = Named(new QCheckBox(N_("Status window always on top"), page), "cbStatusOnTop");
  cbSound = Named(new QCheckBox(N_("Play sound at end of backup"), page), "cbSound");
  cbShowTips = Named(new QCheckBox(N_("Show tooltips"), page), "cbShowTips");
  cbDarkMode = Named(new QCheckBox(N_("Follow the desktop's dark mode"), page), "cbDarkMode");
  cbNotifications = Named(new QCheckBox(N_("Show notifications"), page), "cbNotifications");
  for (QWidget* w : {cbStatusOnTop, cbSound, cbShowTips, cbDarkMode, cbNotifications}) l->addWidget(w);
  auto* style = Named(new QGroupBox(N_("Icon style"), page), "gbStyle");
  gbStyle = style;
  auto* sl = new QHBoxLayout(style);
  // The button ids 0 and 1 are the values stored in model_.C.Style. The group only manages the
  // buttons; their parent is the group box.
  rgStyle = new QButtonGroup(this);
  const char* const styles[] = {N_("default"), N_("plain")};
  for (int i = 0; i < 2; ++i) {
    auto* rb = new QRadioButton(styles[i], style);
    rb->setObjectName(QStringLiteral("rbStyle%1").arg(i));
    rgStyle->addButton(rb, i);
    sl->addWidget(rb);
  }
  imgStyle = Named(new QLabel(style), "imgStyle");
  sl->addWidget(imgStyle);
  sl->addStretch(1);
  // Previews the icon style with the application icon: id 1 takes the disabled rendering, id 0 the
  // normal one.
  connect(rgStyle, &QButtonGroup::idClicked, this, [this](int id) {
    imgStyle->setPixmap(QApplication::windowIcon().pixmap(24, id == 1 ? QIcon::Disabled : QIcon::Normal));
  });
  l->addWidget(style);
  auto* wait = new QHBoxLayout;
  wait->addWidget(new QLabel(N_("Waiting time before automatic backups (s):"), page));
  reWait = Range(page, "reWait", 1, 20);
  wait->addWidget(reWait);
  wait->addStretch(1);
  l->addLayout(wait);
  auto* colours = new QGroupBox(N_("Comment lines in log"), page);
  auto* cl = new QHBoxLayout(colours);
  pbComment = Named(new QLabel(colours), "pbComment");
  pbComment->setMinimumSize(180, 22);
  cl->addWidget(pbComment, 1);
  auto* bg = Named(new QPushButton(N_("Background color"), colours), "btnBgColor");
  auto* fg = Named(new QPushButton(N_("Font color"), colours), "btnFgColor");
  cl->addWidget(bg);
  cl->addWidget(fg);
  // Lets the user choose a colour and writes it into the model field passed by reference. Both
  // colour buttons share this code. On Cancel the field, the custom colour list and the preview
  // stay as they were.
  auto pick = [this](int& colour) {
    QColorDialog dialog(ToColor(colour), this);
    // Stops at the shorter of the stored list and the number of slots the Qt dialog has. The slots
    // are static in QColorDialog, so they are filled for the whole application.
    for (int i = 0; i < model_.C.CustomColors.size() && i < QColorDialog::customCount(); ++i) {
      const QString& item = model_.C.CustomColors[i];
      bool ok = false;
      // Takes the hex digits after the equals sign: "x=FF8000" gives red 0, green 128, blue 255,
      // as red is the lowest byte. Without an equals sign indexOf returns -1, so mid(0) parses the
      // whole text. Text that is not a hex number leaves its slot unchanged.
      const int value = item.mid(item.indexOf(u'=') + 1).toInt(&ok, 16);
      if (ok) QColorDialog::setCustomColor(i, ToColor(value));
    }
    if (dialog.exec() != QDialog::Accepted) return;
    colour = FromColor(dialog.currentColor());
    AddCustomColor(model_.C.CustomColors, colour, 0);
    PaintComment();
  };
  // The lambda holds a copy of pick, since the local one is gone when BuildView returns. The field
  // is looked up at the click, so the dialog starts from the current colour.
  connect(bg, &QPushButton::clicked, this, [this, pick] { pick(model_.C.ComBgCol); });
  connect(fg, &QPushButton::clicked, this, [this, pick] { pick(model_.C.ComFgCol); });
  l->addWidget(colours);
  l->addStretch(1);
}

// Draws a sample log line in the two colours of the model. It has to be called again after either
// colour changes, because the label holds a finished picture and not live text.
void TPrefsDialog::PaintComment() {
  // Uses the minimum size set in BuildView, 180 by 22, because LoadControls calls this before the
  // first layout may have given the label its real size.
  QPixmap pm(pbComment->minimumSize());
  pm.fill(ToColor(model_.C.ComBgCol));
  QPainter p(&pm);
  QFont f = pbComment->font();
  f.setBold(true);
  p.setFont(f);
  p.setPen(ToColor(model_.C.ComFgCol));
  p.drawText(QRect(1, 1, pm.width() - 2, pm.height() - 2), Qt::AlignLeft | Qt::AlignVCenter,
             QStringLiteral("==> ") + Tr("Comment line"));
  // The painter has to let go of the pixmap before the pixmap is handed to the label.
  p.end();
  pbComment->setPixmap(pm);
}

void TPrefsDialog::BuildStart() {
  QWidget* page = NewPage(QLatin1String(kPageNames[ppStart]), kPageCaptions[ppStart]);
  auto* l = new QVBoxLayout(page);
  cbSplash = Named(new QCheckBox(N_("Do not show splash screen"), page), "cbSplash");
  l->addWidget(cbSplash);
  auto* delay = new QHBoxLayout;
  delay->addWidget(new QLabel(N_("Delay for automatic backups after program start (s):"), page));
  reStartup = Range(page, "reStartup", 5, 3600);
  delay->addWidget(reStartup);
  delay->addStretch(1);
  l->addLayout(delay);
  cbNotify = Named(new QCheckBox(N_("Notification of failed backups"), page), "cbNotify");
  cbScan = Named(new QCheckBox(N_("Scan source folders on program start"), page), "cbScan");
  l->addWidget(cbNotify);
  l->addWidget(cbScan);
  lbEventLog = Named(new QLabel(N_("Event logging enabled"), page), "lbEventLog");
  l->addWidget(lbEventLog);
  auto* updates = new QGroupBox(N_("Program updates"), page);
  auto* ul = new QVBoxLayout(updates);
  cbUpdate = Named(new QCheckBox(N_("Check for updates on program start"), updates), "cbUpdate");
  ul->addWidget(cbUpdate);
  cbProxy = Named(new QCheckBox(N_("Use proxy server"), updates), "cbProxy");
  ul->addWidget(cbProxy);
  auto* form = new QFormLayout;
  edProxy = Named(new QLineEdit(updates), "edProxy");
  rePort = Range(updates, "rePort", 0, 65535);
  edUser = Named(new QLineEdit(updates), "edUser");
  auto* pwdRow = new QHBoxLayout;
  edPassword = Named(new QLineEdit(updates), "edPassword");
  // The field shows only bullets, so typing into it would have no meaning. The button beside it is
  // the way to change the password.
  edPassword->setReadOnly(true);
  auto* pwdBtn = Named(new QPushButton(N_("Change"), updates), "btnProxyPwd");
  pwdRow->addWidget(edPassword, 1);
  pwdRow->addWidget(pwdBtn);
  form->addRow(N_("Server:"), edProxy);
  form->addRow(N_("Port:"), rePort);
  form->addRow(N_("User name:"), edUser);
  form->addRow(N_("Password:"), pwdRow);
  ul->addLayout(form);
  // The new password goes directly into the model and the field gets only its bullets. If
  // NewPasswordAt returns false, the old password and its bullets remain.
  connect(pwdBtn, &QPushButton::clicked, this, [this, pwdBtn] {
    QString pwd;
    if (!NewPasswordAt(pwdBtn->mapToGlobal(QPoint()), windowTitle(), pwd, true, false, 0)) return;
    model_.C.ProxyPwd = pwd;
    edPassword->setText(Bullets(pwd));
  });
  l->addWidget(updates);
  l->addStretch(1);
}

void TPrefsDialog::BuildShutdown() {
  QWidget* page = NewPage(QLatin1String(kPageNames[ppShutdown]), kPageCaptions[ppShutdown]);
  auto* l = new QVBoxLayout(page);
  auto* mode = new QGroupBox(N_("Shutdown after backup"), page);
  auto* ml = new QVBoxLayout(mode);
  rbPowerOff = Named(new QRadioButton(N_("Power off"), mode), "rbPowerOff");
  rbRestart = Named(new QRadioButton(N_("Restart"), mode), "rbRestart");
  rbHybrid = Named(new QRadioButton(N_("Allow hybrid sleep"), mode), "rbHybrid");
  for (QWidget* w : {rbPowerOff, rbRestart, rbHybrid}) ml->addWidget(w);
  l->addWidget(mode);
  cbLock = Named(new QCheckBox(N_("Lock computer during backups on logoff/shutdown"), page), "cbLock");
  l->addWidget(cbLock);
  // Runs on a click by the user, not when LoadControls sets the box. The lock setting and the
  // shutdown mode are linked in the model, so the mode on screen is stored first, SetLock is
  // called, and the result is read back.
  connect(cbLock, &QCheckBox::clicked, this, [this](bool on) {
    model_.C.Down = rbRestart->isChecked() ? dcRestart : rbHybrid->isChecked() ? dcHybrid : dcPowerOff;
    model_.SetLock(on);
    rbHybrid->setEnabled(model_.C.HybridEnabled);
    // If hybrid sleep was chosen and SetLock left the mode at dcPowerOff, the selection has to
    // move along. Otherwise ReadControls would find rbHybrid still checked and store dcHybrid
    // again.
    if (model_.C.Down == dcPowerOff && rbHybrid->isChecked()) rbPowerOff->setChecked(true);
  });
  auto* delay = new QHBoxLayout;
  delay->addWidget(new QLabel(N_("Delay before shutdown (s):"), page));
  reDownDelay = Range(page, "reDownDelay", 0, 600);
  delay->addWidget(reDownDelay);
  delay->addStretch(1);
  l->addLayout(delay);
  l->addStretch(1);
}

void TPrefsDialog::BuildCopy() {
  QWidget* page = NewPage(QLatin1String(kPageNames[ppCopy]), kPageCaptions[ppCopy]);
  auto* l = new QVBoxLayout(page);
  auto* label = Named(new QLabel(N_("File types not to be compressed"), page), "lbFileTypes");
  l->addWidget(label);
  auto* row = new QHBoxLayout;
  lvFileTypes = Named(new QListWidget(page), "lvFileTypes");
  // Several types can be selected at once, which the remove handler relies on; the edit handler
  // uses only the current row.
  lvFileTypes->setSelectionMode(QAbstractItemView::ExtendedSelection);
  lvFileTypes->setFlow(QListView::TopToBottom);
  lvFileTypes->setWrapping(true);
  lvFileTypes->setResizeMode(QListView::Adjust);
  lvFileTypes->setGridSize(QSize(56, 18));
  lvFileTypes->setProperty("vkNoTranslate", true);
  row->addWidget(lvFileTypes, 1);
  auto* buttons = new QVBoxLayout;
  auto* add = Named(new QPushButton(N_("Add"), page), "btnAddType");
  auto* edit = Named(new QPushButton(N_("Change"), page), "btnEditType");
  auto* remove = Named(new QPushButton(N_("Remove"), page), "btnRemoveType");
  auto* reset = Named(new QPushButton(N_("Default"), page), "btnDefaultTypes");
  for (QWidget* w : {add, edit, remove, reset}) buttons->addWidget(w);
  buttons->addStretch(1);
  row->addLayout(buttons);
  l->addLayout(row, 1);
  // Rebuilds the list from the model and selects the given row; a number outside the list selects
  // nothing. Filling it in model order keeps row n equal to FileTypes[n], on which editing and
  // removing depend. The handlers below change the model first and then call this.
  auto refill = [this](int select) {
    lvFileTypes->clear();
    lvFileTypes->addItems(model_.C.FileTypes);
    if (select >= 0 && select < lvFileTypes->count()) lvFileTypes->setCurrentRow(select);
  };
  // Blank input counts as Cancel. Otherwise the text is passed on as typed, without trimming, and
  // AddFileType returns the row to select.
  connect(add, &QPushButton::clicked, this, [this, add, label, refill] {
    QString text;
    if (!InputText(BelowRight(add), Tr("Add file type"), label->text(), false, text) || text.trimmed().isEmpty())
      return;
    refill(model_.AddFileType(text));
  });
  // With no current row there is nothing to edit. The entry is replaced at its place, so the same
  // row number can be selected again after the refill.
  connect(edit, &QPushButton::clicked, this, [this, edit, label, refill] {
    const int row = lvFileTypes->currentRow();
    if (row < 0) return;
    QString text = model_.C.FileTypes[row];
    if (!InputText(BelowRight(edit), Tr("Edit file type"), label->text(), false, text) || text.isEmpty()) return;
    model_.C.FileTypes[row] = text;
    refill(row);
  });
  connect(remove, &QPushButton::clicked, this, [this, remove, label, refill] {
    // The row numbers are collected before anything is removed, because they are both indices into
    // FileTypes and the argument of RemoveFileTypes. With one row the question names the type;
    // with more it speaks of all selected ones.
    QList<int> selected;
    for (QListWidgetItem* item : lvFileTypes->selectedItems()) selected << lvFileTypes->row(item);
    if (selected.isEmpty()) return;
    const QString question = selected.size() == 1
                                 ? Tr("Remove file type \"%1\" from list?").arg(model_.C.FileTypes[selected[0]])
                                 : Tr("Remove all selected file types from list?");
    if (!ConfirmDialogAt(BelowRight(remove), label->text() + u'\n' + question)) return;
    refill(model_.RemoveFileTypes(selected));
  });
  connect(reset, &QPushButton::clicked, this, [this, reset, label, refill] {
    if (!ConfirmDialogAt(BelowRight(reset), label->text() + u'\n' + Tr("Reset to default values?"))) return;
    // Replaces only the list in the model. The settings are not touched until Execute applies the
    // model after OK.
    model_.C.FileTypes = DefaultFileTypes();
    refill(0);
  });
  auto* form = new QFormLayout;
  // In KiB, from 64 KiB to 16 MiB. The arrows move in steps of 64, but other values can be typed.
  reBufSize = Range(page, "reBufSize", 64, 16384, 64);
  reFtpBufSize = Range(page, "reFtpBufSize", 64, 16384, 64);
  form->addRow(N_("Copy buffer (KiB):"), reBufSize);
  form->addRow(N_("FTP buffer (KiB):"), reFtpBufSize);
  l->addLayout(form);
  auto* comp = new QGroupBox(N_("Compression"), page);
  auto* cl = new QHBoxLayout(comp);
  rbNoCompress = Named(new QRadioButton(N_("No compression"), comp), "rbNoCompress");
  rbZip = Named(new QRadioButton(N_("Compress as zip"), comp), "rbZip");
  rbGz = Named(new QRadioButton(N_("Compress as gz"), comp), "rbGz");
  for (QWidget* w : {rbNoCompress, rbZip, rbGz}) cl->addWidget(w);
  l->addWidget(comp);
}

void TPrefsDialog::BuildSecCopies() {
  QWidget* page = NewPage(QLatin1String(kPageNames[ppSecCopies]), kPageCaptions[ppSecCopies]);
  auto* l = new QVBoxLayout(page);
  auto* form = new QFormLayout;
  edBakPrefix = Named(new QLineEdit(page), "edBakPrefix");
  edBakSuffix = Named(new QLineEdit(page), "edBakSuffix");
  edSyncPrefix = Named(new QLineEdit(page), "edSyncPrefix");
  edSyncSuffix = Named(new QLineEdit(page), "edSyncSuffix");
  form->addRow(N_("Prefix of security copies when overwriting:"), edBakPrefix);
  form->addRow(N_("Suffix of security copies when overwriting:"), edBakSuffix);
  form->addRow(N_("Prefix of security copies when synchronizing:"), edSyncPrefix);
  form->addRow(N_("Suffix of security copies when synchronizing:"), edSyncSuffix);
  l->addLayout(form);
  l->addStretch(1);
}

void TPrefsDialog::BuildLog() {
  QWidget* page = NewPage(QLatin1String(kPageNames[ppLog]), kPageCaptions[ppLog]);
  auto* l = new QVBoxLayout(page);
  auto* levelRow = new QHBoxLayout;
  levelRow->addWidget(new QLabel(N_("Log mode:"), page));
  cbLogMode = Named(new QComboBox(page), "cbLogMode");
  // The position in the list is the value of LogLevel: 0 is Off, 1 Short, 2 Long and 3 Verbose.
  // Reordering the entries would change the meaning of stored settings.
  for (const char* level : {N_("Off"), N_("Short"), N_("Long"), N_("Verbose")}) cbLogMode->addItem(level);
  levelRow->addWidget(cbLogMode);
  levelRow->addStretch(1);
  l->addLayout(levelRow);
  // Created without a caption, because text, visibility and tick all depend on the log choices and
  // are set in ShowLogControls.
  cbWarning = Named(new QCheckBox(page), "cbWarning");
  cbWarning->setProperty("vkNoTranslate", true);
  l->addWidget(cbWarning);
  cbPrint = Named(new QCheckBox(N_("Print log after backup"), page), "cbPrint");
  cbVerify = Named(new QCheckBox(N_("Log during verification"), page), "cbVerify");
  cbRestore = Named(new QCheckBox(N_("Log during restore"), page), "cbRestore");
  cbCleanup = Named(new QCheckBox(N_("Log during cleanup"), page), "cbCleanup");
  for (QWidget* w : {cbPrint, cbVerify, cbRestore, cbCleanup}) l->addWidget(w);
  auto* file = new QGroupBox(N_("Log file for new tasks"), page);
  auto* fl = new QHBoxLayout(file);
  rbDefaultLog = Named(new QRadioButton(N_("Default log file"), file), "rbDefaultLog");
  rbTaskLog = Named(new QRadioButton(N_("Task specific log file"), file), "rbTaskLog");
  cbDelLog = Named(new QCheckBox(N_("Delete previous log entries"), file), "cbDelLog");
  // The list type is spelled out because radio buttons and a check box are mixed; the compiler can
  // deduce it only when the elements have one type, as in the loops above.
  for (QWidget* w : std::initializer_list<QWidget*>{rbDefaultLog, rbTaskLog, cbDelLog}) fl->addWidget(w);
  l->addWidget(file);
  // The activated signal comes only from the user, so LoadControls can set the index without
  // running this. The task log and delete choices are stored first, since ShowLogControls writes
  // both back from the model and would otherwise undo clicks not yet stored.
  connect(cbLogMode, &QComboBox::activated, this, [this](int level) {
    model_.C.TaskLog = rbTaskLog->isChecked();
    model_.C.DelLog = cbDelLog->isChecked();
    model_.SetLogLevel(level);
    ShowLogControls();
  });
  connect(rbDefaultLog, &QRadioButton::clicked, this, [this] {
    model_.SetTaskLog(false);
    ShowLogControls();
  });
  // Stores the delete tick before the switch for the same reason as above: ShowLogControls sets
  // cbDelLog from the model.
  connect(rbTaskLog, &QRadioButton::clicked, this, [this] {
    model_.C.DelLog = cbDelLog->isChecked();
    model_.SetTaskLog(true);
    ShowLogControls();
  });
  auto* sizeRow = new QHBoxLayout;
  sizeRow->addWidget(new QLabel(N_("Maximum size of log file:"), page));
  reSize = Range(page, "reSize", 50, 10000, 100);
  sizeRow->addWidget(reSize);
  lbSizeUnit = Named(new QLabel(page), "lbSizeUnit");
  lbSizeUnit->setProperty("vkNoTranslate", true);
  sizeRow->addWidget(lbSizeUnit);
  // These two sit directly on the page, and Qt makes radio buttons with the same parent exclude
  // each other. The other pairs on this page have group boxes of their own; another radio button
  // placed on the page itself would join this pair.
  rbBinary = Named(new QRadioButton(N_("Binary (KiB, MiB)"), page), "rbBinary");
  rbDecimal = Named(new QRadioButton(N_("Decimal (kB, MB)"), page), "rbDecimal");
  sizeRow->addWidget(rbBinary);
  sizeRow->addWidget(rbDecimal);
  sizeRow->addStretch(1);
  l->addLayout(sizeRow);
  // Keeps the unit next to the size in step with the choice. Setting a button from code sends no
  // clicked signal, so LoadControls sets the label itself. The number is not converted: 500 KiB
  // becomes 500 kb.
  for (QRadioButton* rb : {rbBinary, rbDecimal})
    connect(rb, &QRadioButton::clicked, this,
            [this] { lbSizeUnit->setText(rbDecimal->isChecked() ? QStringLiteral("kb") : QStringLiteral("KiB")); });
  auto* prefixRow = new QHBoxLayout;
  prefixRow->addWidget(new QLabel(N_("Name prefix of mailed log:"), page));
  edMailPrefix = Named(new QLineEdit(page), "edMailPrefix");
  prefixRow->addWidget(edMailPrefix);
  prefixRow->addStretch(1);
  l->addLayout(prefixRow);
  auto* del = new QGroupBox(N_("Delete old log entries"), page);
  auto* dl = new QHBoxLayout(del);
  dl->addWidget(new QLabel(N_("older than"), del));
  reCount = Range(del, "reCount", 1, 999);
  dl->addWidget(reCount);
  cbTimeUnit = Named(new QComboBox(del), "cbTimeUnit");
  // The index is stored as TimeUnit: 0 for days, 1 for weeks, 2 for months, 3 for years.
  for (const char* unit : {N_("day(s)"), N_("week(s)"), N_("month(s)"), N_("year(s)")}) cbTimeUnit->addItem(unit);
  dl->addWidget(cbTimeUnit);
  // Connected after the entries are added, so filling the box does not run it. Unlike activated,
  // this signal also comes when code changes the index, so LoadControls updates the tooltip too if
  // the index differs.
  connect(cbTimeUnit, &QComboBox::currentIndexChanged, this,
          [this] { reCount->setToolTip(Tr("Number of ") + cbTimeUnit->currentText()); });
  rbOnDemand = Named(new QRadioButton(N_("On demand"), del), "rbOnDemand");
  rbAutoDelete = Named(new QRadioButton(N_("Automatically on startup"), del), "rbAutoDelete");
  dl->addWidget(rbOnDemand);
  dl->addWidget(rbAutoDelete);
  l->addWidget(del);
  l->addStretch(1);
}

// Brings the linked log controls in line with the model after a load or after one of the choices
// changed. Calling setChecked sends no clicked signal, so the handlers that call this are not
// started again.
void TPrefsDialog::ShowLogControls() {
  const TPrefsControls& c = model_.C;
  cbWarning->setVisible(c.WarningVisible);
  cbWarning->setText(c.WarningCaption);
  cbWarning->setChecked(c.Warning);
  for (QWidget* w : {static_cast<QWidget*>(cbPrint), static_cast<QWidget*>(rbDefaultLog),
                     static_cast<QWidget*>(rbTaskLog)})
    w->setEnabled(c.LogChoicesEnabled);
  (c.TaskLog ? rbTaskLog : rbDefaultLog)->setChecked(true);
  // Two conditions must hold: log choices are possible at all, and the delete option applies to
  // the present choice. The tick is shown even while the box is disabled.
  cbDelLog->setEnabled(c.LogChoicesEnabled && c.DelLogEnabled);
  cbDelLog->setChecked(c.DelLog);
}

void TPrefsDialog::BuildPrinter() {
  QWidget* page = NewPage(QLatin1String(kPageNames[ppPrinter]), kPageCaptions[ppPrinter]);
  auto* l = new QVBoxLayout(page);
  auto* row = new QHBoxLayout;
  row->addWidget(new QLabel(N_("Printer:"), page));
  cbPrinter = Named(new QComboBox(page), "cbPrinter");
  cbPrinter->setProperty("vkNoTranslate", true);
  // The names come from the environment given to the constructor and are not refreshed later. If
  // the list is empty, ShowPage refuses to open this page.
  cbPrinter->addItems(model_.Env().Printers);
  row->addWidget(cbPrinter, 1);
  l->addLayout(row);
  auto* margins = new QGroupBox(N_("Margins (cm)"), page);
  auto* ml = new QFormLayout(margins);
  // All four margins get the same limits, 0 to 10 cm. Two decimals are kept, so a stored 1.236 is
  // shown and read back as 1.24.
  auto margin = [margins](const char* name) {
    auto* e = Named(new QDoubleSpinBox(margins), name);
    e->setRange(0, 10);
    e->setDecimals(2);
    e->setSingleStep(0.1);
    return e;
  };
  edLeft = margin("edLeft");
  edTop = margin("edTop");
  edRight = margin("edRight");
  edBottom = margin("edBottom");
  ml->addRow(N_("Left:"), edLeft);
  ml->addRow(N_("Top:"), edTop);
  ml->addRow(N_("Right:"), edRight);
  ml->addRow(N_("Bottom:"), edBottom);
  l->addWidget(margins);
  auto* fontRow = new QHBoxLayout;
  fontRow->addWidget(new QLabel(N_("Font:"), page));
  edFont = Named(new QLineEdit(page), "edFont");
  edFont->setReadOnly(true);
  fontRow->addWidget(edFont, 1);
  auto* fontBtn = Named(new QPushButton(N_("Select"), page), "btnFont");
  fontRow->addWidget(fontBtn);
  l->addLayout(fontRow);
  // FontStyle is a set of bits. The dialog starts with the model's name, size, bold and italic,
  // and on OK the mask is built anew from the chosen font.
  connect(fontBtn, &QPushButton::clicked, this, [this] {
    QFont font(model_.C.FontName, model_.C.FontSize);
    font.setBold(model_.C.FontStyle & fsBold);
    font.setItalic(model_.C.FontStyle & fsItalic);
    QFontDialog dialog(font, this);
    dialog.setOption(QFontDialog::ScalableFonts);
    if (dialog.exec() != QDialog::Accepted) return;
    const QFont chosen = dialog.selectedFont();
    model_.C.FontName = chosen.family();
    // Limits the size to 6 to 24 points: 30 becomes 24. A font measured in pixels reports -1 as
    // its point size and becomes 6.
    model_.C.FontSize = std::clamp(chosen.pointSize(), 6, 24);
    model_.C.FontStyle = (chosen.bold() ? fsBold : 0) | (chosen.italic() ? fsItalic : 0) |
                         (chosen.underline() ? fsUnderline : 0) | (chosen.strikeOut() ? fsStrikeOut : 0);
    ShowFontText();
  });
  auto* orient = new QGroupBox(N_("Orientation"), page);
  auto* ol = new QHBoxLayout(orient);
  rbPortrait = Named(new QRadioButton(N_("Portrait"), orient), "rbPortrait");
  rbLandscape = Named(new QRadioButton(N_("Landscape"), orient), "rbLandscape");
  ol->addWidget(rbPortrait);
  ol->addWidget(rbLandscape);
  l->addWidget(orient);
  l->addStretch(1);
}

// Shows the font in its own face as well as by name, for instance "Sans - 10pt". To be called
// after any change of the font fields in the model, as ReadControls never reads this text back.
void TPrefsDialog::ShowFontText() {
  QFont font(model_.C.FontName, model_.C.FontSize);
  font.setBold(model_.C.FontStyle & fsBold);
  font.setItalic(model_.C.FontStyle & fsItalic);
  edFont->setFont(font);
  edFont->setText(QStringLiteral("%1 - %2pt").arg(model_.C.FontName).arg(model_.C.FontSize));
}

void TPrefsDialog::BuildFolders() {
  QWidget* page = NewPage(QLatin1String(kPageNames[ppFolders]), kPageCaptions[ppFolders]);
  auto* l = new QVBoxLayout(page);
  // One index i ties together the four controls, the hint and model_.C.Rows[i]. The lambdas
  // capture i by value, so each keeps its own row after the loop ends.
  for (int i = 0; i < kFolderRowCount; ++i) {
    auto* box = new QGroupBox(kRowCaptions[i], page);
    auto* g = new QGridLayout(box);
    const QString n = QLatin1String(kRowNames[i]);
    rbDefault[i] = new QRadioButton(N_("Default"), box);
    rbDefault[i]->setObjectName(QStringLiteral("rbDefault") + n);
    rbSelected[i] = new QRadioButton(N_("Selected"), box);
    rbSelected[i]->setObjectName(QStringLiteral("rbSelected") + n);
    edFolder[i] = new QLineEdit(box);
    edFolder[i]->setObjectName(QStringLiteral("ed") + n + QStringLiteral("Dir"));
    btnFolder[i] = new QPushButton(QStringLiteral("..."), box);
    btnFolder[i]->setObjectName(QStringLiteral("btn") + n + QStringLiteral("Dir"));
    btnFolder[i]->setProperty("vkNoTranslate", true);
    lbFolderHint[i] = new QLabel(N_("The path was specified in the command line and cannot be changed"), box);
    g->addWidget(rbDefault[i], 0, 0);
    g->addWidget(rbSelected[i], 1, 0);
    g->addWidget(edFolder[i], 0, 1, 2, 1);
    g->addWidget(btnFolder[i], 0, 2, 2, 1);
    g->addWidget(lbFolderHint[i], 2, 0, 1, 3);
    g->setColumnStretch(1, 1);
    l->addWidget(box);
    // What the user typed is put into the row before switching, because ShowFolderRow then
    // overwrites the field with the text the model gives.
    connect(rbDefault[i], &QRadioButton::clicked, this, [this, i] {
      model_.C.Rows[i].Text = edFolder[i]->text();
      model_.SelectDefault(i);
      ShowFolderRow(i);
    });
    // Switches to a folder chosen earlier if the model has one. Otherwise a folder has to be
    // picked at once; if the user cancels or the result is empty, the row goes back to its
    // default, so this handler does not leave it on Selected without a folder.
    connect(rbSelected[i], &QRadioButton::clicked, this, [this, i] {
      // The flag is set while ShowFolderRow changes the radio buttons, so that such a change
      // cannot open the folder chooser.
      if (settingFolder_) return;
      if (!model_.SelectRemembered(i)) {
        const TFolderRow& r = model_.C.Rows[i];
        // dir goes in as the folder to start from and comes out as the one chosen.
        QString dir = NearestExistingDir(r.Start, r.Home);
        if (SelectShellDirectory(r.Title, true, false, r.Home, dir) && !dir.isEmpty())
          model_.ChooseFolder(i, dir);
        else
          model_.SelectDefault(i);
      }
      ShowFolderRow(i);
    });
    connect(btnFolder[i], &QPushButton::clicked, this, [this, i] { ChooseFolderFor(i); });
  }
  btnFolder[frTask]->setToolTip(Tr("Select folder for backup tasks"));
  btnFolder[frLog]->setToolTip(Tr("Select log directory"));
  btnFolder[frTemp]->setToolTip(Tr("Select folder for temporary files"));
  btnFolder[frIni]->setToolTip(Tr("Select folder for ini and log files"));
  lbIniNote = Named(new QLabel(page), "lbIniNote");
  lbIniNote->setProperty("vkNoTranslate", true);
  lbIniNote->setWordWrap(true);
  l->addWidget(lbIniNote);
  l->addStretch(1);
}

// Handles the "..." button. In contrast to the radio button, Cancel here leaves the row's mode as
// it is and does not fall back to the default.
void TPrefsDialog::ChooseFolderFor(int row) {
  // A typed path is stored first so that ChooserStart can take it into account. With Default
  // active the field holds the model's own text, so there is nothing to store.
  if (model_.C.Rows[row].Selected) model_.C.Rows[row].Text = edFolder[row]->text();
  QString dir = model_.ChooserStart(row);
  const TFolderRow& r = model_.C.Rows[row];
  if (!SelectShellDirectory(r.Title, true, false, r.Home, dir) || dir.isEmpty()) return;
  model_.ChooseFolder(row, dir);
  ShowFolderRow(row);
}

// Shows one row as the model has it: mode, text, and whether it may be changed. Callers must store
// typed text in the model first, or it is lost here.
void TPrefsDialog::ShowFolderRow(int row) {
  const TFolderRow& r = model_.C.Rows[row];
  settingFolder_ = true;
  (r.Selected ? rbSelected[row] : rbDefault[row])->setChecked(true);
  settingFolder_ = false;
  edFolder[row]->setText(r.Text);
  // The path can be typed only if the row is set to Selected and not fixed. A fixed row also hides
  // its buttons.
  edFolder[row]->setReadOnly(r.Fixed || !r.Selected);
  for (QWidget* w : {static_cast<QWidget*>(rbDefault[row]), static_cast<QWidget*>(rbSelected[row]),
                     static_cast<QWidget*>(btnFolder[row])})
    w->setVisible(!r.Fixed);
  // The INI row does not show this hint, because LoadControls puts the same sentence into
  // lbIniNote below the rows.
  lbFolderHint[row]->setVisible(r.Fixed && row != frIni);
}

void TPrefsDialog::BuildOther() {
  QWidget* page = NewPage(QLatin1String(kPageNames[ppOther]), kPageCaptions[ppOther]);
  auto* l = new QVBoxLayout(page);
  auto* taskRow = new QHBoxLayout;
  taskRow->addWidget(new QLabel(N_("Default task:"), page));
  edDefaultTask = Named(new QLineEdit(page), "edDefaultTask");
  taskRow->addWidget(edDefaultTask, 1);
  auto* taskBtn = Named(new QPushButton(QStringLiteral("..."), page), "btnDefaultTask");
  taskBtn->setProperty("vkNoTranslate", true);
  taskRow->addWidget(taskBtn);
  l->addLayout(taskRow);
  connect(taskBtn, &QPushButton::clicked, this, [this] { ChooseDefaultTask(); });
  cbContextMenu = Named(new QCheckBox(N_("Add \"Backup this folder\" to the folder context menu"), page),
                        "cbContextMenu");
  l->addWidget(cbContextMenu);
  // Ticking the box asks for a default task if the field does not name an existing file. This
  // concerns only clicks in the visible dialog; LoadControls sets the box without it.
  connect(cbContextMenu, &QCheckBox::clicked, this, [this](bool on) {
    if (on && isVisible() && !FileExists(edDefaultTask->text())) ChooseDefaultTask();
  });
  auto* form = new QFormLayout;
  edDriveId = Named(new QLineEdit(page), "edDriveId");
  reMinPwd = Range(page, "reMinPwd", 5, 64);
  reMaxWait = Range(page, "reMaxWait", 1, 60);
  form->addRow(N_("Drive identifier of new tasks:"), edDriveId);
  form->addRow(N_("Minimum password length:"), reMinPwd);
  form->addRow(N_("Maximum waiting time for locked files (s):"), reMaxWait);
  l->addLayout(form);
  cbWizard = Named(new QCheckBox(N_("Use wizard for new tasks"), page), "cbWizard");
  cbVssLog = Named(new QCheckBox(N_("Log snapshot actions"), page), "cbVssLog");
  cbSmtpLog = Named(new QCheckBox(N_("Log mail server dialog"), page), "cbSmtpLog");
  for (QWidget* w : {cbWizard, cbVssLog, cbSmtpLog}) l->addWidget(w);
  l->addStretch(1);
}

// file carries the current name in and the chosen one out. If GetDefaultTask returns false, the
// field keeps its text.
void TPrefsDialog::ChooseDefaultTask() {
  QString file = edDefaultTask->text();
  if (GetDefaultTask(file, this)) edDefaultTask->setText(file);
}

// Both the list and Execute come through here. Numbers outside the pages are ignored, so a bad
// start index leaves the display as it was.
void TPrefsDialog::ShowPage(int index) {
  if (index < 0 || index >= kPrefsPageCount) return;
  if (index == ppPrinter && cbPrinter->count() == 0) {
    InfoDialogAt(lbSettings->mapToGlobal(QPoint(lbSettings->width(), 0)),
                 Tr("No printers available on this system!"));
    // The list has already moved to the printer row and must go back to the page still on display,
    // or to row 0 if there was none. Signals are blocked because setCurrentRow would otherwise
    // call ShowPage again.
    const QSignalBlocker block(lbSettings);
    lbSettings->setCurrentRow(oldPageIndex_ < 0 ? 0 : oldPageIndex_);
    return;
  }
  pcSettings->setCurrentIndex(index);
  {
    // Needed when the call comes from Execute: moving the row would report a change and start
    // ShowPage a second time. When the user clicked the list, the row is already right and nothing
    // changes.
    const QSignalBlocker block(lbSettings);
    lbSettings->setCurrentRow(index);
  }
  // The temporary UTF-8 buffer lives until the end of this statement, long enough for the call of
  // Tr. Its pointer must not be kept.
  lbTitle->setText(Tr(pcSettings->currentWidget()->property("vkCaption").toString().toUtf8().constData()));
  if (index == ppCopy && lvFileTypes->count() > 0) {
    lvFileTypes->clearSelection();
    lvFileTypes->setCurrentRow(0);
  }
  // Recorded only after the page was really shown, so a refused printer page never becomes the one
  // to return to.
  oldPageIndex_ = index;
}

// Fills the controls from model_.C, so the model has to be opened first. The handlers bound to
// clicked and activated do not run here, which is why dependent parts such as the colour sample,
// bullets, log controls and folder rows are refreshed by explicit calls.
void TPrefsDialog::LoadControls() {
  const TPrefsControls& c = model_.C;
  (c.FromFileSize ? rbFileSize : rbFileCount)->setChecked(true);
  cbStatusOnTop->setChecked(c.StatusOnTop);
  cbSound->setChecked(c.Sound);
  cbShowTips->setChecked(c.ShowTips);
  cbDarkMode->setChecked(c.DarkMode);
  cbNotifications->setChecked(c.Notifications);
  // An unknown style number has no button, and the selection is then left alone instead of
  // following a null pointer.
  if (QAbstractButton* b = rgStyle->button(c.Style)) b->setChecked(true);
  gbStyle->setEnabled(c.StyleEnabled);
  reWait->setValue(c.Wait);
  PaintComment();

  cbSplash->setChecked(c.NoSplash);
  reStartup->setValue(c.Startup);
  cbNotify->setChecked(c.Notify);
  cbScan->setChecked(c.Scan);
  lbEventLog->setVisible(EventSourceRegistered);
  cbUpdate->setChecked(c.Update);
  edProxy->setText(c.ProxyServer);
  // Clears the mark so that a set flag in ReadControls means the user edited the field. The same
  // holds for the user name below.
  edProxy->setModified(false);
  rePort->setValue(c.ProxyPort);
  edUser->setText(c.ProxyUser);
  edUser->setModified(false);
  edPassword->setText(Bullets(c.ProxyPwd));
  cbProxy->setChecked(c.Proxy);

  rbHybrid->setVisible(c.HybridVisible);
  (c.Down == dcRestart ? rbRestart : c.Down == dcHybrid ? rbHybrid : rbPowerOff)->setChecked(true);
  cbLock->setChecked(c.Lock);
  rbHybrid->setEnabled(c.HybridEnabled);
  reDownDelay->setValue(c.DownDelay);

  lvFileTypes->clear();
  lvFileTypes->addItems(c.FileTypes);
  reBufSize->setValue(c.BufKiB);
  reFtpBufSize->setValue(c.FtpBufKiB);
  (c.Compression == 0 ? rbNoCompress : c.Compression == 2 ? rbGz : rbZip)->setChecked(true);

  edBakPrefix->setText(c.BakPrefix);
  edSyncPrefix->setText(c.SyncPrefix);
  edBakSuffix->setText(c.BakSuffix);
  edSyncSuffix->setText(c.SyncSuffix);

  // Without printer data in the model, the margins, font and orientation stay untouched.
  // ReadControls tests the same flag, so the blank controls do not overwrite the model's values.
  if (c.PrinterFilled) {
    cbPrinter->setCurrentText(c.Printer);
    edLeft->setValue(c.MarginLeft);
    edTop->setValue(c.MarginTop);
    edRight->setValue(c.MarginRight);
    edBottom->setValue(c.MarginBottom);
    ShowFontText();
    (c.Portrait ? rbPortrait : rbLandscape)->setChecked(true);
  }

  cbLogMode->setCurrentIndex(c.LogLevel);
  ShowLogControls();
  cbPrint->setChecked(c.Print);
  cbRestore->setChecked(c.Restore);
  cbCleanup->setChecked(c.Cleanup);
  cbVerify->setChecked(c.Verify);
  reSize->setValue(c.LogSize);
  (c.Decimal ? rbDecimal : rbBinary)->setChecked(true);
  lbSizeUnit->setText(c.Decimal ? QStringLiteral("kb") : QStringLiteral("KiB"));
  edMailPrefix->setText(c.MailPrefix);
  cbTimeUnit->setCurrentIndex(c.TimeUnit);
  reCount->setValue(c.DelCount);
  (c.AutoDelete ? rbAutoDelete : rbOnDemand)->setChecked(true);

  edDefaultTask->setText(c.DefaultTask);
  edDriveId->setText(c.DriveId);
  cbContextMenu->setEnabled(c.ContextMenuEnabled);
  cbContextMenu->setChecked(c.ContextMenu);
  reMinPwd->setValue(c.MinPwd);
  reMaxWait->setValue(c.MaxWait);
  cbWizard->setChecked(c.Wizard);
  cbVssLog->setChecked(c.VssLog);
  cbSmtpLog->setChecked(c.SmtpLog);

  // Sets the mode, text and visibility of all folder rows; the note below then tells either that
  // the INI path is fixed or in which file a chosen INI folder will be stored.
  for (int i = 0; i < kFolderRowCount; ++i) ShowFolderRow(i);
  lbIniNote->setText(c.Rows[frIni].Fixed ? Tr("The path was specified in the command line and cannot be changed")
                                         : TryFormat(Tr("Note: a user selected ini directory will be stored in \"%s\""), {RegistryIniFile()}));
}

// Counterpart of LoadControls, called only after OK. A setting with a control of its own needs a
// line in both. File types, colours, font and proxy password are absent because their handlers
// have already stored them.
void TPrefsDialog::ReadControls() {
  TPrefsControls& c = model_.C;
  c.FromFileSize = rbFileSize->isChecked();
  c.StatusOnTop = cbStatusOnTop->isChecked();
  c.Sound = cbSound->isChecked();
  c.ShowTips = cbShowTips->isChecked();
  c.DarkMode = cbDarkMode->isChecked();
  c.Notifications = cbNotifications->isChecked();
  // checkedId returns -1 when no button is checked, for instance after an unknown style was
  // loaded; that is stored as 0.
  c.Style = std::max(0, rgStyle->checkedId());
  c.Wait = reWait->value();

  c.NoSplash = cbSplash->isChecked();
  c.Startup = reStartup->value();
  c.Notify = cbNotify->isChecked();
  c.Scan = cbScan->isChecked();
  c.Update = cbUpdate->isChecked();
  c.ProxyServer = edProxy->text();
  // Passes on whether the user edited the field, which the text alone cannot tell.
  c.ProxyServerModified = edProxy->isModified();
  c.ProxyPort = rePort->value();
  c.ProxyUser = edUser->text();
  c.ProxyUserModified = edUser->isModified();
  c.Proxy = cbProxy->isChecked();

  // Power off is the fallback when neither of the other two is checked, matching the choice in
  // LoadControls.
  c.Down = rbRestart->isChecked() ? dcRestart : rbHybrid->isChecked() ? dcHybrid : dcPowerOff;
  c.Lock = cbLock->isChecked();
  c.DownDelay = reDownDelay->value();

  c.BufKiB = reBufSize->value();
  c.FtpBufKiB = reFtpBufSize->value();
  // 0 is none, 1 zip and 2 gz. LoadControls shows any number other than 0 and 2 as zip, so a
  // stored 3 comes back as 1 after OK.
  c.Compression = rbNoCompress->isChecked() ? 0 : rbGz->isChecked() ? 2 : 1;

  c.BakPrefix = edBakPrefix->text();
  c.SyncPrefix = edSyncPrefix->text();
  c.BakSuffix = edBakSuffix->text();
  c.SyncSuffix = edSyncSuffix->text();

  // Read even if PrinterFilled is false; with no printers in the box the name is empty.
  c.Printer = cbPrinter->currentText();
  if (c.PrinterFilled) {
    c.MarginLeft = edLeft->value();
    c.MarginTop = edTop->value();
    c.MarginRight = edRight->value();
    c.MarginBottom = edBottom->value();
    c.Portrait = rbPortrait->isChecked();
  }

  c.LogLevel = cbLogMode->currentIndex();
  c.Warning = cbWarning->isChecked();
  c.Print = cbPrint->isChecked();
  c.Restore = cbRestore->isChecked();
  c.Cleanup = cbCleanup->isChecked();
  c.Verify = cbVerify->isChecked();
  c.TaskLog = rbTaskLog->isChecked();
  c.DelLog = cbDelLog->isChecked();
  c.LogSize = reSize->value();
  c.Decimal = rbDecimal->isChecked();
  c.MailPrefix = edMailPrefix->text();
  c.TimeUnit = cbTimeUnit->currentIndex();
  c.DelCount = reCount->value();
  c.AutoDelete = rbAutoDelete->isChecked();

  c.DefaultTask = edDefaultTask->text();
  c.DriveId = edDriveId->text();
  c.ContextMenu = cbContextMenu->isChecked();
  c.MinPwd = reMinPwd->value();
  c.MaxWait = reMaxWait->value();
  c.Wizard = cbWizard->isChecked();
  c.VssLog = cbVssLog->isChecked();
  c.SmtpLog = cbSmtpLog->isChecked();

  // Only rows that the user may edit take the text of the field. For fixed and default rows the
  // model's own text stands.
  for (int i = 0; i < kFolderRowCount; ++i)
    if (!c.Rows[i].Fixed && c.Rows[i].Selected) c.Rows[i].Text = edFolder[i]->text();
}

// Returns false on Cancel, before ReadControls and Apply, so settings get nothing from the dialog.
// The order matters: the model is opened before the controls are filled, and ShowPage comes after
// LoadControls because it selects the first entry of the filled file type list.
bool TPrefsDialog::Execute(int index, TVkSettings& settings) {
  lbVersion->setText(ProgramNameVersion(3));
  model_.Open(settings);
  LoadControls();
  ShowPage(index);
  PlaceForm(this, MainFormCenterPos);
  // Runs after the placement, so that a position near the edge given by PlaceForm can still be
  // corrected before the dialog opens.
  KeepFormOnScreen(this);
  if (RunModal() != mrOk) return false;
  ReadControls();
  // A chosen INI folder that cannot take the INI is said; the folder stays
  // as it was and the rest is taken.
  if (!model_.Apply(settings)) ErrorDialogAt(edFolder[frIni]->mapToGlobal(QPoint()), model_.Error);
  // True also if Apply reported a failure: it means that the user pressed OK, not that each
  // setting was accepted.
  return true;
}

TPrinterList SystemPrinters() {
  return TPrinterList{QPrinterInfo::availablePrinterNames(), QPrinterInfo::defaultPrinterName()};
}

// Gathers what the dialog's model needs from the running program: folders, printer names and the
// state of the folder menu. File tests and the actions that change the system are passed as
// functions, so another environment can be supplied in their place.
TPrefsEnv SystemPrefsEnv(const QStringList& printers) {
  TPrefsEnv env;
  env.Printers = printers;
  env.FolderMenuExists = FolderMenuExists();
  env.FolderMenuForAllUsers = FolderMenuForAllUsers();
  // The call fills three folders, but only documents is used here, for the default task folder and
  // as a value of its own.
  QString appData, documents, programs;
  GetProgramFolders(appData, documents, programs);
  env.IniDir = IniDir;
  env.DefTaskDir = DefaultTaskDir(documents);
  env.DefaultTempDir = DefaultTempDir;
  env.TaskFolder = TaskFolder;
  env.DocumentsDir = documents;
  ReadIniPathFromRegistry(QString(), env.RegistryIniPath);
  env.FileExists = [](const QString& f) { return FileExists(f); };
  env.DirExists = [](const QString& d) { return DirectoryExists(d); };
  // Binds the path of the running executable, so the caller has only to say whether the menu entry
  // is to be removed or added.
  env.SetFolderContextMenu = [](bool remove) { SetFolderContextMenu(remove, QCoreApplication::applicationFilePath()); };
  env.WriteIniDir = StoreIniDir;
  return env;
}

// Runs the dialog once over the active window, or without a parent if there is none. Returns false
// on Cancel. iniName is written only if the INI folder changed; otherwise the caller's value
// stays.
bool EditPreferences(int index, TVkSettings& settings, QString& iniName, const QStringList& printers) {
  QWidget* owner = QApplication::activeWindow();
  TPrefsDialog dialog(owner, SystemPrefsEnv(printers));
  if (!dialog.Execute(index, settings)) return false;
  if (dialog.IniDirChanged()) {
    QString appData, documents, programs;
    GetProgramFolders(appData, documents, programs);
    // An empty new folder means a return to the default, the application data folder. With the
    // folder /home/x/conf and the program name P, iniName becomes /home/x/conf/P.ini.
    const QString dir = dialog.NewIniDir().isEmpty() ? appData : dialog.NewIniDir();
    iniName = AddTrailingDelimiter(dir) + ProgramName + QStringLiteral(".ini");
  }
  return true;
}
