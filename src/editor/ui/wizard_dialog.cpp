/*
 * Leads through five pages that describe a new backup task and writes the result to a TWizardTask.
 * Rules holds the task in progress: Init fills it and the controls from the caller's task and the
 * preferences, Collect copies the controls back into it, and the forward buttons of steps 2 to 4
 * check it before ShowStep moves on. Some values, such as the FTP parameters, the password and the
 * schedule mode, are written to Rules directly when they change. Finishing passes through done,
 * which demands a save name, and then Execute stores the task. Folder choice, FTP settings and
 * prompts come in through services_, so a caller can replace them.
 */
#include "editor/ui/wizard_dialog.h"

#include <QAbstractItemView>
#include <QCheckBox>
#include <QComboBox>
#include <QFileDialog>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QListWidget>
#include <QRadioButton>
#include <QStackedWidget>
#include <QTimeEdit>
#include <QTreeView>
#include <QVBoxLayout>
#include <cmath>

#include "editor/method_rules.h"
#include "editor/task_checks.h"
#include "editor/ui/ftp_dialog.h"
#include "engine/core/prompter.h"
#include "engine/net/ftp_connection.h"
#include "foundation/format.h"
#include "foundation/path_utils.h"
#include "foundation/placeholders.h"
#include "foundation/program_identity.h"
#include "foundation/translation.h"
#include "platform/posix_file.h"
#include "platform/known_folders.h"
#include "program/placeholder_choice.h"
#include "program/program_folders.h"
#include "program/program_texts.h"
#include "program/vk_settings.h"
#include "run/volume_paths.h"
#include "widgets/check_boxes.h"
#include "widgets/form_placement.h"
#include "widgets/kt_buttons.h"
#include "widgets/placeholder_dialog.h"
#include "widgets/shell_dir_dialog.h"

namespace {

// Returns the widget with its own type, so that creating, naming and assigning it to a member fit
// into one expression.
template <class T>
T* Named(T* widget, const char* name) {
  widget->setObjectName(QString::fromLatin1(name));
  return widget;
}

QRadioButton* Radio(QWidget* parent, const char* name, const char* caption) {
  return Named(new QRadioButton(QString::fromUtf8(caption), parent), name);
}

QLabel* Text(QWidget* parent, const char* caption) {
  auto* label = new QLabel(QString::fromUtf8(caption), parent);
  label->setWordWrap(true);
  return label;
}

// The index is the box number shared by UserFolder, cbFolders and FolderPaths, so a change of
// order here has to be made in UserFolder too.
constexpr const char* kFolderCaptions[12] = {
    N_("Documents"), N_("Application Data"), N_("Music"),    N_("Pictures"), N_("Videos"), N_("Desktop"),
    N_("Downloads"), N_("Saved Games"),      N_("Favorites"), N_("Contacts"), N_("Links"),  N_("Searches")};

// The folders of the boxes; the last five have no counterpart here.
QString UserFolder(int box) {
  switch (box) {
    case 0: return GetUserDocumentsDir();
    case 1: return GetRoamingAppDataDir();
    case 2: return GetMusicDir();
    case 3: return GetPicturesDir();
    case 4: return GetVideosDir();
    case 5: return GetDesktopDir();
    case 6: return GetDownloadsDir();
    // An empty path marks a box without a folder; CheckedAtStart leaves such a box unchecked and
    // btMyFilesClick does not add it.
    default: return QString();
  }
}

// The first five user folders come checked, where they are: a missing one
// would only bring an error.
bool CheckedAtStart(int box, const QString& path) { return box < 5 && !path.isEmpty() && DirectoryExists(path); }

// Several folders at once, from the file dialog's own (non-native) views.
QStringList ChooseSeveralFolders(QWidget* parent, const QString& title, const QString& start) {
  QFileDialog dialog(parent, title, start);
  dialog.setFileMode(QFileDialog::Directory);
  dialog.setOption(QFileDialog::ShowDirsOnly);
  // The loop below needs the dialog's list and tree views as child widgets, and a native dialog
  // has none to offer. The option therefore has to be set before findChildren is called.
  dialog.setOption(QFileDialog::DontUseNativeDialog);
  dialog.setLabelText(QFileDialog::Accept, Tr("Select"));
  for (auto* view : dialog.findChildren<QAbstractItemView*>())
    if (qobject_cast<QListView*>(view) || qobject_cast<QTreeView*>(view))
      view->setSelectionMode(QAbstractItemView::ExtendedSelection);
  if (dialog.exec() != QDialog::Accepted) return {};
  QStringList dirs;
  // The selection can also hold a name typed by hand, so entries that are not existing folders are
  // dropped. The result may be empty even after the dialog was accepted, and callers treat that
  // like a cancel.
  for (const QString& d : dialog.selectedFiles())
    if (DirectoryExists(d)) dirs << ExcludeTrailingPathDelimiter(d);
  return dirs;
}

}  // namespace

TWizardDialog::TWizardDialog(const TWizardServices& services, QWidget* parent)
    : TCommonDialog(parent, {"ok", "cancel", "b-right", "add", "delete", "documents", "folder-new", "edit", "network"}),
      services_(services) {
  setObjectName(QStringLiteral("WizardDialog"));
  setWindowTitle(N_("Backup wizard"));
  // services_ is the dialog's own copy, so filling the gaps leaves the caller's object alone.
  // EditFtp and the three choosers get a default and can be called without a test later; Prompts,
  // SelectSaveName and GetFreeAutoTask stay optional and are tested wherever they are used.
  if (!services_.EditFtp)
    services_.EditFtp = [](TFtpParams& ftpPar) { return EditFtpSettings(ftpPar, true, 0, QString()); };
  if (!services_.ChooseFolder)
    services_.ChooseFolder = [](const QString& title, const QString& start) {
      QString dir = start;
      if (!SelectShellDirectoryEx(title, true, true, false, GetUserDocumentsDir(), dir)) return QString();
      // An empty string means cancel to the caller, so the root folder is returned with its slash
      // instead of having its only character stripped.
      return dir == QStringLiteral("/") ? dir : ExcludeTrailingPathDelimiter(dir);
    };
  if (!services_.ChooseFolders)
    services_.ChooseFolders = [this](const QString& title, const QString& start) {
      return ChooseSeveralFolders(this, title, start);
    };
  if (!services_.ChoosePlaceholder)
    services_.ChoosePlaceholder = [](QPoint pos) { return SelectPlaceholder(pos, ptTime, QString()); };
  auto* root = new QVBoxLayout(this);
  pcSteps = Named(new QStackedWidget(this), "pcSteps");
  // The order of the pages defines the step numbers: Step and ShowStep convert between the page
  // index from 0 and the step from 1.
  for (QWidget* page : {BuildStep1(), BuildStep2(), BuildStep3(), BuildStep4(), BuildStep5()}) pcSteps->addWidget(page);
  root->addWidget(pcSteps);
  resize(620, 470);
  FinishCreate(QStringLiteral("dialogs"), QString::fromLatin1(kDefaultTextDomain));
}

QWidget* TWizardDialog::BuildStep1() {
  tsStep1 = Named(new QWidget, "tsStep1");
  auto* l = new QVBoxLayout(tsStep1);
  laProg = Named(new QLabel(tsStep1), "laProg");
  laProg->setProperty("vkNoTranslate", true);
  QFont big = laProg->font();
  big.setBold(true);
  big.setPointSizeF(big.pointSizeF() * 1.3);
  laProg->setFont(big);
  l->addWidget(laProg);
  l->addWidget(Text(tsStep1, N_("Create and configure a new backup task:")));
  l->addWidget(Text(tsStep1, N_("Three things need to be specified for backup:")));
  auto* what = new QGridLayout;
  const char* rows[][2] = {
      {N_("Where:"), N_("the destination: a local or network folder, or an FTP server")},
      {N_("What:"), N_("the folders to be backed up")},
      {N_("How:"), N_("separate files or zip archives, compressed, verified or encrypted as you choose")},
  };
  for (int i = 0; i < 3; ++i) {
    auto* head = Text(tsStep1, rows[i][0]);
    head->setStyleSheet(QStringLiteral("font-weight: bold"));
    what->addWidget(head, i, 0, Qt::AlignTop);
    what->addWidget(Text(tsStep1, rows[i][1]), i, 1);
  }
  what->setColumnStretch(1, 1);
  l->addLayout(what);
  l->addWidget(Text(tsStep1, N_("The wizard leads you through these steps. Experienced users may configure the task "
                                "on the pages of the editor instead.")));
  l->addStretch(1);
  auto* buttons = new QHBoxLayout;
  // The result mrNone leaves the dialog open and lets btnWizardClick go on to step 2. The button
  // next to it has mrNo, which Execute hands to its caller without storing anything.
  btnWizard = AddButton(QStringLiteral("btnWizard"), N_("Start wizard"), QStringLiteral("b-right"), mrNone);
  btnNew = AddButton(QStringLiteral("btnNew"), N_("Configure task"), QStringLiteral("edit"), mrNo);
  auto* cancel = AddButton(QStringLiteral("btnCancel1"), N_("Cancel"), QStringLiteral("cancel"), mrCancel);
  buttons->addStretch(1);
  for (QWidget* b : {static_cast<QWidget*>(btnWizard), static_cast<QWidget*>(btnNew), static_cast<QWidget*>(cancel)})
    buttons->addWidget(b);
  l->addLayout(buttons);
  connect(btnWizard, &QPushButton::clicked, this, [this] { btnWizardClick(); });
  return tsStep1;
}

namespace {
// A step's caption above its controls.
QLabel* StepCaption(QWidget* page, const char* caption) {
  auto* label = new QLabel(QString::fromUtf8(caption), page);
  QFont f = label->font();
  f.setBold(true);
  f.setPointSizeF(f.pointSizeF() * 1.2);
  label->setFont(f);
  return label;
}
}  // namespace

QWidget* TWizardDialog::BuildStep2() {
  tsStep2 = Named(new QWidget, "tsStep2");
  auto* l = new QVBoxLayout(tsStep2);
  l->addWidget(StepCaption(tsStep2, N_("Backup destination")));
  auto* gbDest = Named(new QGroupBox(N_("Backup destination on"), tsStep2), "gbDest");
  auto* kinds = new QHBoxLayout(gbDest);
  rbWindows = Radio(gbDest, "rbWindows", N_("Local drive or network share"));
  rbFtp = Radio(gbDest, "rbFtp", N_("FTP server"));
  rbWindows->setChecked(true);
  kinds->addWidget(rbWindows);
  kinds->addWidget(rbFtp);
  kinds->addStretch(1);
  l->addWidget(gbDest);
  pcDest = Named(new QStackedWidget(tsStep2), "pcDest");
  tsDir = Named(new QWidget, "tsDir");
  auto* dir = new QGridLayout(tsDir);
  dir->addWidget(new QLabel(N_("Destination directory:"), tsDir), 0, 0, 1, 4);
  edTargetDir = Named(new QLineEdit(tsDir), "edTargetDir");
  edTargetDir->setProperty("vkNoTranslate", true);
  btnTargetDir = AddButton(QStringLiteral("btnTargetDir"), QString(), QStringLiteral("documents"), mrNone);
  btnTargetDir->setToolTip(N_("Select destination directory"));
  btnVolume = AddButton(QStringLiteral("btnVolume"), QString(), QStringLiteral("network"), mrNone);
  btnVolume->setToolTip(N_("Use volume label instead of mount folder"));
  // No glyph: the button is as wide as its caption needs.
  btnTargetPh = Named(new TKtButton(tsDir), "btnTargetPh");
  btnTargetPh->setText(QStringLiteral("%"));
  btnTargetPh->setAutoDefault(false);
  btnTargetPh->setProperty("vkNoTranslate", true);
  btnTargetPh->setToolTip(N_("Insert placeholder"));
  dir->addWidget(edTargetDir, 1, 0);
  dir->addWidget(btnTargetDir, 1, 1);
  dir->addWidget(btnVolume, 1, 2);
  dir->addWidget(btnTargetPh, 1, 3);
  dir->setColumnStretch(0, 1);
  dir->setRowStretch(2, 1);
  tsFtp = Named(new QWidget, "tsFtp");
  auto* ftp = new QGridLayout(tsFtp);
  ftp->addWidget(new QLabel(N_("FTP server:"), tsFtp), 0, 0, 1, 2);
  edFtp = Named(new QLineEdit(tsFtp), "edFtp");
  // The address is derived from Rules.FtpPar. Making it read-only keeps the display from differing
  // from the parameters, which change through the settings dialog.
  edFtp->setReadOnly(true);
  edFtp->setProperty("vkNoTranslate", true);
  btnFtpSettings = AddButton(QStringLiteral("btnFtpSettings"), N_("FTP settings"), QStringLiteral("network"), mrNone);
  ftp->addWidget(edFtp, 1, 0);
  ftp->addWidget(btnFtpSettings, 1, 1);
  ftp->setColumnStretch(0, 1);
  ftp->setRowStretch(2, 1);
  pcDest->addWidget(tsDir);
  pcDest->addWidget(tsFtp);
  l->addWidget(pcDest);
  laDir = Named(Text(tsStep2, N_("Choose a new, empty folder for the backup, preferably on another drive (an external "
                                 "disk or a network share).")),
                "laDir");
  laFtp = Named(Text(tsStep2, N_("The backup goes to a folder of the FTP server; enter the server, the user and the "
                                 "folder in the FTP settings.")),
                "laFtp");
  l->addWidget(laDir);
  l->addWidget(laFtp);
  l->addStretch(1);
  auto* buttons = new QHBoxLayout;
  btnNext2 = AddButton(QStringLiteral("btnNext2"), N_("Next"), QStringLiteral("b-right"), mrNone);
  buttons->addStretch(1);
  buttons->addWidget(btnNext2);
  buttons->addWidget(AddButton(QStringLiteral("btnCancel2"), N_("Cancel"), QStringLiteral("cancel"), mrCancel));
  l->addLayout(buttons);
  // These handlers are bound to clicked, which setChecked does not emit. Code that switches the
  // kind itself, such as Init, must also set the page and the hint texts.
  connect(rbWindows, &QRadioButton::clicked, this, [this] { rbWindowsClick(); });
  connect(rbFtp, &QRadioButton::clicked, this, [this] { rbFtpClick(); });
  connect(btnFtpSettings, &QPushButton::clicked, this, [this] { btnFtpSettingsClick(); });
  connect(btnTargetDir, &QPushButton::clicked, this, [this] { btnTargetDirClick(); });
  connect(btnVolume, &QPushButton::clicked, this, [this] { btnVolumeClick(); });
  connect(btnTargetPh, &QPushButton::clicked, this, [this] { btnTargetPhClick(); });
  connect(btnNext2, &QPushButton::clicked, this, [this] { btnNext2Click(); });
  return tsStep2;
}

QWidget* TWizardDialog::BuildStep3() {
  tsStep3 = Named(new QWidget, "tsStep3");
  auto* l = new QVBoxLayout(tsStep3);
  l->addWidget(StepCaption(tsStep3, N_("Directories to be backed up")));
  auto* body = new QHBoxLayout;
  lbDirectories = Named(new QListWidget(tsStep3), "lbDirectories");
  lbDirectories->setSelectionMode(QAbstractItemView::ExtendedSelection);
  lbDirectories->setProperty("vkNoTranslate", true);
  lbDirectories->setTextElideMode(Qt::ElideMiddle);
  body->addWidget(lbDirectories, 1);
  auto* side = new QVBoxLayout;
  btFolder = AddButton(QStringLiteral("btFolder"), N_("Add directory"), QStringLiteral("add"), mrNone);
  side->addWidget(btFolder);
  auto* paFolder = Named(new QGroupBox(N_("User directories"), tsStep3), "paFolder");
  auto* boxes = new QGridLayout(paFolder);
  for (int i = 0; i < 12; ++i) {
    FolderPaths[i] = UserFolder(i);
    // Translated here: "Desktop" is a text the dialogs' own domain translates otherwise.
    cbFolders[i] = new QCheckBox(Tr(kFolderCaptions[i]), paFolder);
    cbFolders[i]->setProperty("vkNoTranslate", true);
    cbFolders[i]->setObjectName(QStringLiteral("cbFolder%1").arg(i));
    cbFolders[i]->setToolTip(FolderPaths[i]);
    cbFolders[i]->setChecked(CheckedAtStart(i, FolderPaths[i]));
    // A box without a folder of its kind on this system is not offered.
    cbFolders[i]->setVisible(i <= 6);
    // Fills two columns of six: box 5 goes to row 5 of column 0 and box 6 to row 0 of column 1.
    // The button below takes row 6 across both columns.
    boxes->addWidget(cbFolders[i], i % 6, i / 6);
  }
  btMyFiles = AddButton(QStringLiteral("btMyFiles"), N_("Add selected user directories"), QStringLiteral("add"), mrNone);
  boxes->addWidget(btMyFiles, 6, 0, 1, 2);
  side->addWidget(paFolder);
  btProgData = AddButton(QStringLiteral("btProgData"), N_("Add program data"), QStringLiteral("add"), mrNone);
  btRemove = AddButton(QStringLiteral("btRemove"), N_("Remove"), QStringLiteral("delete"), mrNone);
  side->addWidget(btProgData);
  side->addWidget(btRemove);
  side->addStretch(1);
  body->addLayout(side);
  l->addLayout(body, 1);
  auto* buttons = new QHBoxLayout;
  btnBack3 = AddButton(QStringLiteral("btnBack3"), N_("Back"), QString(), mrNone);
  btnNext3 = AddButton(QStringLiteral("btnNext3"), N_("Next"), QStringLiteral("b-right"), mrNone);
  buttons->addStretch(1);
  buttons->addWidget(btnBack3);
  buttons->addWidget(btnNext3);
  buttons->addWidget(AddButton(QStringLiteral("btnCancel3"), N_("Cancel"), QStringLiteral("cancel"), mrCancel));
  l->addLayout(buttons);
  connect(btFolder, &QPushButton::clicked, this, [this] { btFolderClick(); });
  connect(btMyFiles, &QPushButton::clicked, this, [this] { btMyFilesClick(); });
  connect(btProgData, &QPushButton::clicked, this, [this] { btProgDataClick(); });
  connect(btRemove, &QPushButton::clicked, this, [this] { btRemoveClick(); });
  connect(btnBack3, &QPushButton::clicked, this, [this] { ShowStep(2); });
  connect(btnNext3, &QPushButton::clicked, this, [this] { btnNext3Click(); });
  return tsStep3;
}

QWidget* TWizardDialog::BuildStep4() {
  tsStep4 = Named(new QWidget, "tsStep4");
  auto* l = new QVBoxLayout(tsStep4);
  l->addWidget(StepCaption(tsStep4, N_("Backup method")));
  auto* gbxDestMode = Named(new QGroupBox(N_("Back up data"), tsStep4), "gbxDestMode");
  auto* g = new QVBoxLayout(gbxDestMode);
  auto* kinds = new QHBoxLayout;
  rbSingleFiles = Radio(gbxDestMode, "rbSingleFiles", N_("As separate files"));
  rbZipFiles = Radio(gbxDestMode, "rbZipFiles", N_("Into zip archive(s)"));
  rbSingleFiles->setChecked(true);
  kinds->addWidget(rbSingleFiles);
  kinds->addWidget(rbZipFiles);
  kinds->addStretch(1);
  g->addLayout(kinds);
  pcMethod = Named(new QStackedWidget(gbxDestMode), "pcMethod");
  tsSingle = Named(new QWidget, "tsSingle");
  auto* single = new QHBoxLayout(tsSingle);
  auto* layouts = new QVBoxLayout;
  rbDrives = Radio(tsSingle, "rbDrives", N_("Separate directories for drives"));
  rbOrigin = Radio(tsSingle, "rbOrigin", N_("Full original directory structure"));
  rbOneDir = Radio(tsSingle, "rbOneDir", N_("One directory without full path"));
  rbRoot = Radio(tsSingle, "rbRoot", N_("Separated by root directory"));
  auto* recommended = new QHBoxLayout;
  recommended->addWidget(rbDrives);
  recommended->addWidget(new QLabel(N_("(recommended)"), tsSingle));
  recommended->addStretch(1);
  layouts->addLayout(recommended);
  for (QRadioButton* b : {rbOrigin, rbOneDir, rbRoot}) layouts->addWidget(b);
  layouts->addStretch(1);
  auto* layoutGroup = new QWidget(tsSingle);  // the layouts and the processing are two radio groups
  layoutGroup->setLayout(layouts);
  single->addWidget(layoutGroup, 1);
  auto* gbFileProc = Named(new QGroupBox(N_("File processing"), tsSingle), "gbFileProc");
  auto* proc = new QVBoxLayout(gbFileProc);
  rbNoCompress = Radio(gbFileProc, "rbNoCompress", N_("Copy without compression"));
  rbZipCompress = Radio(gbFileProc, "rbZipCompress", N_("Compress as zip"));
  rbGzCompress = Radio(gbFileProc, "rbGzCompress", N_("Compress as gz"));
  for (QRadioButton* b : {rbNoCompress, rbZipCompress, rbGzCompress}) proc->addWidget(b);
  single->addWidget(gbFileProc);
  tsZip = Named(new QWidget, "tsZip");
  auto* zip = new QVBoxLayout(tsZip);
  rbZip = Radio(tsZip, "rbZip", N_("All files into one zip archive"));
  rbZipDir = Radio(tsZip, "rbZipDir", N_("Separated by drive and subdirectory"));
  rbZipRoot = Radio(tsZip, "rbZipRoot", N_("Separated by root directory"));
  rbZipOrg = Radio(tsZip, "rbZipOrg", N_("Separated by subdirectory"));
  for (QRadioButton* b : {rbZip, rbZipDir, rbZipRoot, rbZipOrg}) zip->addWidget(b);
  auto* name = new QHBoxLayout;
  name->addWidget(new QLabel(N_("Name of zip archive:"), tsZip));
  edZipName = Named(new QLineEdit(tsZip), "edZipName");
  edZipName->setProperty("vkNoTranslate", true);
  // No glyph: the button is as wide as its caption needs.
  btnPhZip = Named(new TKtButton(tsZip), "btnPhZip");
  btnPhZip->setText(QStringLiteral("%"));
  btnPhZip->setAutoDefault(false);
  btnPhZip->setProperty("vkNoTranslate", true);
  btnPhZip->setToolTip(N_("Insert placeholder"));
  name->addWidget(edZipName, 1);
  name->addWidget(btnPhZip);
  zip->addLayout(name);
  zip->addStretch(1);
  pcMethod->addWidget(tsSingle);
  pcMethod->addWidget(tsZip);
  g->addWidget(pcMethod);
  l->addWidget(gbxDestMode, 1);
  cbVerify = Named(new QCheckBox(N_("Verify files after backup"), tsStep4), "cbVerify");
  cbEncrypt = Named(new QCheckBox(N_("Encrypt files"), tsStep4), "cbEncrypt");
  l->addWidget(cbVerify);
  l->addWidget(cbEncrypt);
  auto* buttons = new QHBoxLayout;
  btnBack4 = AddButton(QStringLiteral("btnBack4"), N_("Back"), QString(), mrNone);
  btnNext4 = AddButton(QStringLiteral("btnNext4"), N_("Next"), QStringLiteral("b-right"), mrNone);
  buttons->addStretch(1);
  buttons->addWidget(btnBack4);
  buttons->addWidget(btnNext4);
  buttons->addWidget(AddButton(QStringLiteral("btnCancel4"), N_("Cancel"), QStringLiteral("cancel"), mrCancel));
  l->addLayout(buttons);
  // The page follows clicks alone; ShowMethod, which checks these buttons from code, selects the
  // page itself.
  connect(rbSingleFiles, &QRadioButton::clicked, this, [this] { pcMethod->setCurrentWidget(tsSingle); });
  connect(rbZipFiles, &QRadioButton::clicked, this, [this] { pcMethod->setCurrentWidget(tsZip); });
  // Here toggled is used so that ShowMethod also triggers ZipKindClick when it changes the kind by
  // code. A switch emits the signal for the button going off and for the one going on, and the
  // test on the state lets just the second through.
  for (QRadioButton* b : {rbZip, rbZipDir, rbZipRoot, rbZipOrg})
    connect(b, &QRadioButton::toggled, this, [this](bool on) {
      if (on) ZipKindClick();
    });
  connect(btnPhZip, &QPushButton::clicked, this, [this] {
    // insert puts the word at the cursor and replaces selected text. Focus then returns to the
    // field so that typing can go on there.
    const QString word = services_.ChoosePlaceholder(ScreenBottomRight(btnPhZip));
    if (!word.isEmpty()) edZipName->insert(word);
    edZipName->setFocus();
  });
  connect(btnBack4, &QPushButton::clicked, this, [this] { ShowStep(3); });
  connect(btnNext4, &QPushButton::clicked, this, [this] { btnNext4Click(); });
  return tsStep4;
}

QWidget* TWizardDialog::BuildStep5() {
  tsStep5 = Named(new QWidget, "tsStep5");
  auto* l = new QVBoxLayout(tsStep5);
  l->addWidget(StepCaption(tsStep5, N_("Schedule")));
  auto* gbAutoTask = Named(new QGroupBox(N_("Start this task automatically"), tsStep5), "gbAutoTask");
  auto* kinds = new QVBoxLayout(gbAutoTask);
  rbNot = Radio(gbAutoTask, "rbNot", N_("No"));
  rbSched = Radio(gbAutoTask, "rbSched", N_("Using following time schedule"));
  rbNot->setChecked(true);
  kinds->addWidget(rbNot);
  kinds->addWidget(rbSched);
  l->addWidget(gbAutoTask);
  gbAutoStart = Named(new QGroupBox(N_("Time schedule"), tsStep5), "gbAutoStart");
  auto* g = new QGridLayout(gbAutoStart);
  cbAutoStart = Named(new QComboBox(gbAutoStart), "cbAutoStart");
  // The index of an entry is cast to TAutoStart, and TAutoStart values are used as the current
  // index, so the entries must stay in the order of that enumeration.
  for (const char* item : {N_("Never"), N_("Always on logon"), N_("Daily on logon"), N_("Daily at selected time"),
                           N_("Always on logoff"), N_("On first logon"), N_("On first logoff"), N_("By request")})
    cbAutoStart->addItem(QString::fromUtf8(item));
  laAutoTime = Named(new QLabel(gbAutoStart), "laAutoTime");
  laAutoTime->setProperty("vkNoTranslate", true);  // set translated by the mode
  dtpAutoTime = Named(new QTimeEdit(gbAutoStart), "dtpAutoTime");
  dtpAutoTime->setDisplayFormat(QStringLiteral("HH:mm"));
  laWeekdays = Named(new QLabel(N_("on these days of the week"), gbAutoStart), "laWeekdays");
  ccWeekdays = Named(new TCheckComboBox(gbAutoStart), "ccWeekdays");
  for (const char* day : {N_("Monday|Mo"), N_("Tuesday|Tu"), N_("Wednesday|We"), N_("Thursday|Th"), N_("Friday|Fr"),
                          N_("Saturday|Sa"), N_("Sunday|Su")})
    ccWeekdays->AddChecked(Tr(day), true);
  ccWeekdays->setProperty("vkNoTranslate", true);
  cbRunIfMissed = Named(new QCheckBox(N_("Run on next logon if scheduled start was missed"), gbAutoStart),
                        "cbRunIfMissed");
  g->addWidget(cbAutoStart, 0, 0, 1, 2);
  g->addWidget(laAutoTime, 1, 0);
  g->addWidget(dtpAutoTime, 1, 1);
  g->addWidget(laWeekdays, 2, 0);
  g->addWidget(ccWeekdays, 2, 1);
  g->addWidget(cbRunIfMissed, 3, 0, 1, 2);
  g->setColumnStretch(2, 1);
  g->setRowStretch(4, 1);
  l->addWidget(gbAutoStart, 1);
  auto* buttons = new QHBoxLayout;
  btnBack5 = AddButton(QStringLiteral("btnBack5"), N_("Back"), QString(), mrNone);
  btnFinish = AddButton(QStringLiteral("btnFinish"), N_("Done"), QStringLiteral("ok"), mrYes);
  buttons->addStretch(1);
  buttons->addWidget(btnBack5);
  buttons->addWidget(btnFinish);
  buttons->addWidget(AddButton(QStringLiteral("btnCancel5"), N_("Cancel"), QStringLiteral("cancel"), mrCancel));
  l->addLayout(buttons);
  connect(rbNot, &QRadioButton::clicked, this, [this] { rbAutoStartClick(); });
  connect(rbSched, &QRadioButton::clicked, this, [this] { rbAutoStartClick(); });
  // activated reports choices made by the user, not calls of setCurrentIndex. That is why Init and
  // rbAutoStartClick call UpdateAutoStart in addition to setting the index.
  connect(cbAutoStart, &QComboBox::activated, this, [this](int index) { UpdateAutoStart(TAutoStart(index)); });
  connect(btnBack5, &QPushButton::clicked, this, [this] { ShowStep(4); });
  return tsStep5;
}

// Without Prompts the message is dropped, and the calling handler still takes its error path.
void TWizardDialog::Error(const QString& text) {
  if (services_.Prompts) services_.Prompts->ShowError(text, 0);
}

// Without Prompts the answer is no, so a step that needs consent, such as removing folders from
// the list, does not happen.
bool TWizardDialog::Ask(const QString& text) {
  return services_.Prompts && services_.Prompts->Confirm(QString(), text, false);
}

int TWizardDialog::Step() const { return pcSteps->currentIndex() + 1; }

void TWizardDialog::ShowStep(int step) {
  // Values out of range end at the nearest page: step 7 becomes 5 and shows index 4, step 0
  // becomes 1 and shows index 0.
  step = std::clamp(step, 1, 5);
  pcSteps->setCurrentIndex(step - 1);
  // Return goes on as the step's forward button does; the first step offers a choice.
  TKtButton* const forward[] = {nullptr, btnNext2, btnNext3, btnNext4, btnFinish};
  // Each forward button is set on or off, so the default of the page just left does not remain. On
  // step 1 the table holds a null pointer that equals none of the buttons, and all of them lose
  // the default.
  for (TKtButton* button : forward)
    if (button) button->setDefault(button == forward[step - 1]);
}

void TWizardDialog::Init(TWizardTask& buTa) {
  // This has to come first, because the controls below are filled from Rules. Prefs is
  // dereferenced without a test, so the caller must supply it.
  Rules.Start(buTa, *services_.Prefs);
  laProg->setText(ProgramNameVersion(2));
  ShowStep(1);
  lbDirectories->clear();
  for (int i = 0; i < 12; ++i) cbFolders[i]->setChecked(CheckedAtStart(i, FolderPaths[i]));
  LastPath.clear();
  edTargetDir->setText(Rules.TargetDir);
  edFtp->setText(GetFtpUrl(Rules.FtpPar));
  (Rules.Ftp ? rbFtp : rbWindows)->setChecked(true);
  // Checking the radio button above emits no clicked signal, so the page and the two hints are set
  // by hand, as rbWindowsClick and rbFtpClick would do.
  pcDest->setCurrentWidget(Rules.Ftp ? tsFtp : tsDir);
  laDir->setVisible(!Rules.Ftp);
  laFtp->setVisible(Rules.Ftp);
  ShowMethod();
  rbNot->setChecked(true);
  gbAutoStart->setEnabled(false);
  // Runs before the time and the weekdays are set below, since it overwrites the weekday selection
  // and may overwrite the time with what belongs to the mode.
  UpdateAutoStart(asNone);
  cbAutoStart->setCurrentIndex(asNone);
  // Seconds are left out, since the field shows and Collect stores whole minutes.
  dtpAutoTime->setTime(QTime(QTime::currentTime().hour(), QTime::currentTime().minute()));
  // 127 has the lowest seven bits set, one for each entry of the weekday list, so the whole week
  // is selected.
  ccWeekdays->SetSelected(127);
}

// Writes the method held in Rules to the controls of step 4. Init uses it for the starting values,
// and btnNext4Click uses it after certain errors to show the page again from Rules.
void TWizardDialog::ShowMethod() {
  rbSingleFiles->setChecked(!Rules.ZipFiles);
  rbZipFiles->setChecked(Rules.ZipFiles);
  pcMethod->setCurrentWidget(Rules.ZipFiles ? tsZip : tsSingle);
  QRadioButton* single[] = {rbDrives, rbOrigin, rbOneDir, rbRoot};
  // This order follows the mode numbers, not the screen, where rbZipDir stands before rbZipRoot.
  QRadioButton* zip[] = {rbZip, rbZipRoot, rbZipDir, rbZipOrg};
  single[std::clamp(Rules.SingleMode, 0, 3)]->setChecked(true);
  // The modes for archives are counted from dmOneZip, so the difference is the index. A mode below
  // that range gives a negative number, which clamp turns into 0, selecting the single archive.
  zip[std::clamp(Rules.ZipMode - dmOneZip, 0, 3)]->setChecked(true);
  (Rules.Compression == wcNone ? rbNoCompress : Rules.Compression == wcGz ? rbGzCompress : rbZipCompress)
      ->setChecked(true);
  // The name comes after the radio buttons on purpose: checking one of them can run ZipKindClick,
  // which may put another text into this field.
  edZipName->setText(Rules.ZipName);
  cbVerify->setChecked(Rules.Verify);
  cbEncrypt->setChecked(Rules.Encrypt);
}

// Reads the controls of all steps, whichever page is showing, so it can run at any time before a
// check. FtpPar, AtNr, AutoMode, Pwd and FName are not touched, because their handlers write them
// to Rules directly.
void TWizardDialog::Collect() {
  Rules.TargetDir = edTargetDir->text();
  Rules.Ftp = rbFtp->isChecked();
  Rules.Dirs.clear();
  // The list is rebuilt from the widget, which makes the widget the master copy: folders removed
  // there vanish from Rules here. The path is read from the item data that AddDirs stored.
  for (int i = 0; i < lbDirectories->count(); ++i) Rules.Dirs << lbDirectories->item(i)->data(Qt::UserRole).toString();
  Rules.ZipFiles = rbZipFiles->isChecked();
  // With none of the three named buttons checked, the result is dmDriveFolders, the layout marked
  // as recommended on the page. The two choices below end in a default in the same way.
  Rules.SingleMode = rbOrigin->isChecked() ? dmFullPath : rbOneDir->isChecked() ? dmOneFolder
                     : rbRoot->isChecked() ? dmRootFolders : dmDriveFolders;
  Rules.ZipMode = rbZipDir->isChecked() ? dmZipPerDriveDir : rbZipRoot->isChecked() ? dmZipPerRoot
                  : rbZipOrg->isChecked() ? dmZipPerDir : dmOneZip;
  Rules.Compression = rbNoCompress->isChecked() ? wcNone : rbGzCompress->isChecked() ? wcGz : wcZip;
  Rules.ZipName = edZipName->text();
  Rules.Verify = cbVerify->isChecked();
  Rules.Encrypt = cbEncrypt->isChecked();
  const QTime t = dtpAutoTime->time();
  // The time is stored as a fraction of a day: 18:00 is 1080 minutes, and 1080 / 1440 gives 0.75.
  // UpdateAutoStart converts in the other direction.
  Rules.AutoTime = (t.hour() * 60 + t.minute()) / 1440.0;
  Rules.AutoDays = int(ccWeekdays->Selected() & 0x7F);
  // isHidden tells whether the box itself was hidden by UpdateAutoStart. isVisible would not do,
  // because it is also false while another page is showing or once the dialog has closed, which is
  // when Store calls this.
  Rules.Resume = !cbRunIfMissed->isHidden() && cbRunIfMissed->isChecked();
}

// Collects once more because the finish button runs no check of its own, so the time and weekdays
// of step 5 may have changed since the last call.
void TWizardDialog::Store(TWizardTask& buTa) {
  Collect();
  Rules.Store(buTa);
}

// Init resets the controls on each call, so nothing typed in an earlier run carries over. Results
// other than mrYes are returned with buTa not stored, and the caller tells them apart by the
// value.
TModalResult TWizardDialog::Execute(TWizardTask& buTa) {
  Init(buTa);
  const auto result = TModalResult(exec());
  if (result == mrYes) Store(buTa);
  return result;
}

// Finishing needs a name for the task. If the selection is missing, declined or yields an empty
// name, the return keeps the dialog open with its entries. The name is placed in Rules before the
// dialog closes, so that Store, which runs afterwards, finds it there.
void TWizardDialog::done(int result) {
  if (result == mrYes) {
    QString name;
    if (!services_.SelectSaveName || !services_.SelectSaveName(name) || name.isEmpty()) return;
    Rules.FName = name;
  }
  TCommonDialog::done(result);
}

void TWizardDialog::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_F1 && event->modifiers() == Qt::NoModifier) {
    ShowHelp(QStringLiteral("vk-intro.html"), [this](const QString& text) { Error(text); });
    return;
  }
  TCommonDialog::keyPressEvent(event);
}

// The page changes first, so step 2 is already in place when the folder choice opens. With a
// destination already filled in or an FTP server selected, that choice is not forced on the user.
void TWizardDialog::btnWizardClick() {
  ShowStep(2);
  if (rbWindows->isChecked() && edTargetDir->text().isEmpty()) btnTargetDirClick();
}

void TWizardDialog::rbWindowsClick() {
  pcDest->setCurrentWidget(tsDir);
  laDir->show();
  laFtp->hide();
}

void TWizardDialog::rbFtpClick() {
  pcDest->setCurrentWidget(tsFtp);
  laFtp->show();
  laDir->hide();
  // Without a host there is nothing to show, so the settings open at once. The test for visibility
  // prevents a dialog from popping up while the wizard itself is not on screen.
  if (isVisible() && Rules.FtpPar.Host.isEmpty()) btnFtpSettingsClick();
}

void TWizardDialog::btnFtpSettingsClick() {
  // The settings are edited in a copy, so a cancel leaves Rules.FtpPar as it was.
  TFtpParams par = Rules.FtpPar;
  if (services_.EditFtp(par)) {
    Rules.FtpPar = par;
    edFtp->setText(GetFtpUrl(par));
    return;
  }
  // Cancelling the settings also gives up FTP as the destination, even if a server had been
  // entered earlier. The handler is called directly because setChecked emits no clicked signal.
  rbWindows->setChecked(true);
  rbWindowsClick();
}

void TWizardDialog::btnTargetDirClick() {
  const QString documents = GetUserDocumentsDir();
  QString start = PathBeforePlaceholders(edTargetDir->text());
  // Declared outside the branches because MakeVolumePathFor needs it with the chosen folder at the
  // end. For a path without a volume label it stays empty.
  QString label;
  if (IsVolumeLabelPath(start)) {
    // The medium is asked for while it is missing; an unknown label starts nowhere.
    start = ResolveVolumePath(start, label, services_.Prompts) == kVolumeResolved ? NearestExistingDir(start, documents)
                                                                                   : QString();
  } else {
    start = NearestExistingDir(start, documents);
  }
  const QString dir = services_.ChooseFolder(Tr("Select destination directory"), start);
  // An empty result means cancel, and the destination entered before is kept.
  if (dir.isEmpty()) return;
  edTargetDir->setText(Rules.ChosenDestination(MakeVolumePathFor(dir, label)));
}

void TWizardDialog::btnVolumeClick() {
  // With no destination there is nothing to convert, so the user is asked for a folder instead.
  // The click ends there; converting the new path takes another one.
  if (edTargetDir->text().isEmpty()) {
    Error(WizardErrorText(weNoDestination));
    btnTargetDirClick();
    return;
  }
  const QString path = MakeVolumePath(edTargetDir->text(), services_.Prompts);
  // An empty result leaves the field as it was, so a failed conversion does not erase the
  // destination.
  if (!path.isEmpty()) edTargetDir->setText(path);
}

// Unlike btnVolumeClick, this goes on after the folder choice, so a folder and a placeholder can
// be entered with one click.
void TWizardDialog::btnTargetPhClick() {
  if (edTargetDir->text().isEmpty()) {
    Error(WizardErrorText(weNoDestination));
    btnTargetDirClick();
  }
  // Read after the possible folder choice, which replaces the text and with it the cursor
  // position.
  const int caret = edTargetDir->cursorPosition();
  const QString word = services_.ChoosePlaceholder(ScreenBottomRight(btnTargetPh));
  if (word.isEmpty()) return;
  // A cursor at the very start with nothing selected is taken as not placed by the user, and the
  // word goes to the end: "/data" and "%bdate%" become "/data%bdate%". At any other position, or
  // over a selection, the word is inserted there.
  if (caret == 0 && !edTargetDir->hasSelectedText())
    edTargetDir->setText(edTargetDir->text() + word);
  else
    edTargetDir->insert(word);
}

void TWizardDialog::btnNext2Click() {
  // The check works on Rules, so the controls have to be copied first. The other forward buttons
  // do the same.
  Collect();
  switch (Rules.CheckDestination()) {
    case weNoDestination: Error(WizardErrorText(weNoDestination)); return;
    // This result is a question, not an error: a yes goes on to step 3 and a no stays on the page.
    // An answer of no is also what Ask gives without Prompts.
    case weRootQuestion:
      if (!Ask(WizardErrorText(weRootQuestion))) return;
      break;
    default: break;
  }
  ShowStep(3);
}

// Collect runs first so that Rules.Dirs matches the list on screen, including earlier removals,
// which change the widget alone. Rules then decides on each folder; one that AddDir refuses gets
// no list entry and no message.
void TWizardDialog::AddDirs(const QStringList& dirs) {
  Collect();
  for (const QString& dir : dirs) {
    if (!Rules.AddDir(dir)) continue;
    auto* item = new QListWidgetItem(dir, lbDirectories);
    // Collect reads the path from here, so an entry without this data would reach the task as an
    // empty folder name.
    item->setData(Qt::UserRole, dir);
    item->setToolTip(dir);
  }
}

void TWizardDialog::btFolderClick() {
  const QString start = NearestExistingDir(LastPath, GetUserDocumentsDir());
  const QStringList dirs = services_.ChooseFolders(Tr("Select directory to be backed up"), start);
  if (dirs.isEmpty()) return;
  // The next choice starts from the first folder picked now. Init clears the value, and the start
  // then falls back to the documents folder.
  LastPath = dirs.front();
  AddDirs(dirs);
}

void TWizardDialog::btMyFilesClick() {
  for (int i = 0; i < 12; ++i) {
    // isHidden skips the boxes without a folder of their kind, which the constructor hid. It looks
    // at the box alone, so the state of the page around it does not matter.
    if (cbFolders[i]->isHidden() || !cbFolders[i]->isChecked()) continue;
    if (FolderPaths[i].isEmpty() || !DirectoryExists(FolderPaths[i])) {
      Error(Format(Tr("Directory for \"%s\" not found!"), {cbFolders[i]->text()}));
      // A missing folder is reported and the loop goes on, so the remaining checked folders are
      // still added.
      continue;
    }
    AddDirs({FolderPaths[i]});
  }
}

void TWizardDialog::btProgDataClick() {
  const QStringList dirs = services_.ChooseFolders(Tr("Select directory to be backed up"), GetCommonAppDataDir());
  AddDirs(dirs);
}

void TWizardDialog::btRemoveClick() {
  const QList<QListWidgetItem*> selected = lbDirectories->selectedItems();
  if (selected.isEmpty() || !Ask(Tr("Remove selected directories from list?"))) return;
  // Deleting an item also takes it out of the list widget. The loop runs over a separate list of
  // pointers, so the removal does not disturb it. Rules.Dirs catches up at the next Collect.
  for (QListWidgetItem* item : selected) delete item;
}

void TWizardDialog::btnNext3Click() {
  Collect();
  const TWizardError error = Rules.CheckDirectories();
  if (error != weNone) {
    Error(WizardErrorText(error));
    return;
  }
  ShowStep(4);
}

// One archive per root directory has no single name, so the field shows a fixed text and is
// locked. On the way back, a text starting with "<" is taken for that fixed one and replaced by
// the default name, while a name the user typed survives a change between the other kinds.
void TWizardDialog::ZipKindClick() {
  const bool root = rbZipRoot->isChecked();
  if (root) {
    edZipName->setText(kRootDirText);
  } else if (edZipName->text().startsWith(QLatin1Char('<'))) {
    edZipName->setText(kDefaultZipName);
  }
  edZipName->setEnabled(!root);
  btnPhZip->setEnabled(!root);
}

void TWizardDialog::btnNext4Click() {
  Collect();
  const TWizardError error = Rules.CheckMethod();
  if (error != weNone) {
    Error(WizardErrorText(error));
    // Collect has just copied the controls into Rules, so showing them again makes visible
    // whatever CheckMethod changed there for these two errors.
    if (error == weRootNames || error == weDrives) ShowMethod();
    return;
  }
  ShowStep(5);
  // Cleared on each pass, so a password from an earlier visit does not stay in the task after the
  // user goes back and unchecks encryption.
  Rules.Pwd.clear();
  if (cbEncrypt->isChecked() && services_.Prompts) {
    QString pwd;
    if (services_.Prompts->InputNewPassword(Tr("File encryption"), Tr("Password:"),
                                            services_.Prefs->OtherSettings.MinPwdLength, pwd))
      Rules.Pwd = pwd;
  }
}

void TWizardDialog::rbAutoStartClick() {
  gbAutoStart->setEnabled(rbSched->isChecked());
  // Starts from the neutral state for either button, so the fields of a mode chosen earlier are
  // gone before a new one is set.
  UpdateAutoStart(asNone);
  if (rbSched->isChecked()) {
    // A negative number means that no schedule is free. Without the callback the result is -1 as
    // well, so automatic start is refused in that case too.
    Rules.AtNr = services_.GetFreeAutoTask ? services_.GetFreeAutoTask() : -1;
    if (Rules.AtNr < 0) {
      Error(Tr("The maximum number of 16 backup schedules is exceeded!"));
      // Checking this button from code does not run the handler again, so the group and the list
      // are put back by hand. The mode is already asNone from the call above.
      rbNot->setChecked(true);
      gbAutoStart->setEnabled(false);
      cbAutoStart->setCurrentIndex(asNone);
      return;
    }
    cbAutoStart->setCurrentIndex(asDailyAt);
    UpdateAutoStart(asDailyAt);
  } else {
    cbAutoStart->setCurrentIndex(asNone);
    // Gives up the schedule number fetched earlier, so that a task without automatic start does
    // not carry one.
    Rules.AtNr = -1;
  }
}

// Applies a start mode to the controls of step 5 and records it in Rules. AutoStartLayout supplies
// which fields show and their starting values, so a change of mode replaces the weekdays the user
// had selected, and also the time if the mode brings one.
void TWizardDialog::UpdateAutoStart(TAutoStart mode) {
  Rules.AutoMode = mode;
  const TAutoStartLayout l = AutoStartLayout(mode, Now());
  if (l.Time) {
    // Rounding matters because a fraction of a day is seldom exact, and cutting it off could lose
    // a minute: 0.75 gives 1080 and thus 18:00. A value just below 1 rounds to 1440, and the
    // remainder by 24 turns that into 0:00 instead of an invalid hour 24.
    const int minutes = int(std::lround(*l.Time * 1440));
    dtpAutoTime->setTime(QTime(minutes / 60 % 24, minutes % 60));
  }
  laAutoTime->setText(l.TimeLabel);
  laAutoTime->setVisible(l.TimeVisible);
  dtpAutoTime->setVisible(l.TimeVisible);
  // Init calls this before the dialog is on screen, when taking the focus would be pointless.
  if (l.TimeVisible && isVisible()) dtpAutoTime->setFocus();
  ccWeekdays->SetSelected(unsigned(l.WeekDays));
  laWeekdays->setVisible(l.WeekdaysVisible);
  ccWeekdays->setVisible(l.WeekdaysVisible);
  cbRunIfMissed->setVisible(l.RunIfMissedVisible);
  // The box is checked whenever a mode offers it and cleared when hidden, so each change of mode
  // resets the user's choice.
  cbRunIfMissed->setChecked(l.RunIfMissedVisible);
}

// Builds a new dialog for one run and destroys it on return, so the functions and pointers in
// services need to stay valid just for the duration of this call.
TModalResult RunBackupWizard(TWizardTask& buTa, const TWizardServices& services, QWidget* parent) {
  TWizardDialog dialog(services, parent);
  return dialog.Execute(buTa);
}
