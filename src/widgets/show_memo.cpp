/*
 * Puts a text file into a read-only view and lets the user search, step through marks, print, zip
 * or cut it. Execute arranges the buttons and stores the file name; showing the window then
 * triggers showEvent, which loads the file through ShowText and LoadText. A reload or a change of
 * code page takes the same path with an empty name. The find dialog, the F3 keys and the
 * navigation buttons share find_, so each continues where another left off. LoadText records a
 * stamp of the file, which DeleteClicked compares before it rewrites anything. TTextViewer and the
 * free functions at the end decide how long a window lives.
 */
#include "widgets/show_memo.h"

#include <sys/stat.h>

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QFileDialog>
#include <QFont>
#include <QFontDialog>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QList>
#include <QPageLayout>
#include <QPainter>
#include <QPrintDialog>
#include <QPrinter>
#include <QPrinterInfo>
#include <QPushButton>
#include <QResizeEvent>
#include <QRadioButton>
#include <QShortcut>
#include <QSize>
#include <QStatusBar>
#include <QStringList>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <exception>
#include <initializer_list>
#include <utility>

#include "engine/archive/zip_archive.h"
#include "engine/archive/zip_write.h"
#include "engine/core/prompter.h"
#include "foundation/ext_file_stream.h"
#include "foundation/long_path.h"
#include "foundation/path_utils.h"
#include "foundation/system_errors.h"
#include "foundation/text_view_data.h"
#include "foundation/translation.h"
#include "foundation/unicode_ini_file.h"
#include "foundation/window_placement.h"
#include "platform/append_file.h"
#include "platform/file_lock.h"
#include "platform/known_folders.h"
#include "platform/posix_file.h"
#include "platform/replace_file.h"
#include "platform/win_errors.h"
#include "widgets/form_placement.h"
#include "widgets/kt_buttons.h"
#include "widgets/list_select_dialog.h"
#include "widgets/show_message_dlg.h"
#include "widgets/text_view.h"
#include "widgets/translate_component.h"

namespace {

QString Tx(const char* text) { return DGetText(kDialogsTextDomain, QString::fromUtf8(text)); }

// Exclusive limit: LoadText refuses a file of exactly this size, and passes one byte less as the
// largest size to read.
constexpr int64_t kMaxTextFileSize = int64_t(2) * 1024 * 1024 * 1024;
constexpr int kExportBufferSize = 524288;
const QString kViewSection = QStringLiteral("View");

// "Text files|*.txt|All|*" as a file dialog filter.
QString QtFilter(const QString& filter) {
  // Parts are taken in pairs of label and patterns, and a last part without a partner is dropped.
  // Semicolons become the spaces Qt expects: "Logs|*.log;*.txt" gives "Logs (*.log *.txt)". An
  // empty filter splits into one part and so gives an empty result.
  const QStringList parts = filter.split('|');
  QStringList out;
  for (qsizetype i = 0; i + 1 < parts.size(); i += 2)
    out << parts[i] + " (" + QString(parts[i + 1]).replace(';', ' ') + ")";
  return out.join(";;");
}

// Packs the style into one number, used for the stored setting; SetFontStyleBits is the inverse
// and must know the same four flags.
int FontStyleBits(const QFont& font) {
  return (font.bold() ? fsBold : 0) | (font.italic() ? fsItalic : 0) | (font.underline() ? fsUnderline : 0) |
         (font.strikeOut() ? fsStrikeOut : 0);
}

// Sets all four styles, so a bit that is missing switches its style off rather than leaving the
// font as it was.
void SetFontStyleBits(QFont& font, int bits) {
  font.setBold(bits & fsBold);
  font.setItalic(bits & fsItalic);
  font.setUnderline(bits & fsUnderline);
  font.setStrikeOut(bits & fsStrikeOut);
}

// Fmt with each "%u" replaced by the next number.
QString FormatNumbers(QString fmt, std::initializer_list<qsizetype> numbers) {
  // The search goes on behind the inserted digits, so replaced text is not scanned again. "Line:
  // %u of %u" with 3 and 120 becomes "Line: 3 of 120"; numbers beyond the last placeholder are
  // ignored.
  qsizetype from = 0;
  for (qsizetype n : numbers) {
    const qsizetype at = fmt.indexOf("%u", from);
    if (at < 0) break;
    const QString text = QString::number(n);
    fmt.replace(at, 2, text);
    from = at + text.size();
  }
  return fmt;
}

// A file that cannot be examined gives the default stamp with size -1, which differs from the
// stamp of any existing file. The time is joined into nanoseconds, so two writes within one second
// can still be told apart.
TFileStamp StampOf(const QString& name) {
  struct stat st;
  if (StatPath(name, st) != 0) return {};
  return {uint64_t(st.st_dev), uint64_t(st.st_ino), int64_t(st.st_size),
          int64_t(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec};
}

// Searches the memo from its selection; true with the hit selected.
bool SearchMemo(TTextView* memo, bool scrollExtra, const QString& text, bool reverse, const TFindOptions& options) {
  // The comparison yields the "search backwards" flag: Down with reverse false gives false
  // (forwards), Down with reverse true gives true, and with Down off both turn round. The search
  // gets both ends of the selection, which after a find is the previous hit.
  const qsizetype at = FindInText(memo->Lines().Text(), text, memo->SelStart(), memo->SelEnd(),
                                  options.Down == reverse, options.MatchCase, options.WholeWord);
  if (at < 0) return false;
  memo->SetSelection(at, at + text.size());
  // The end is brought into view first and the start last, so the start wins when the hit is too
  // long to show whole.
  memo->EnsureVisible(at + text.size());
  memo->EnsureVisible(at);
  // A few lines below the hit come into view, as long as the hit stays in it.
  const qsizetype row = memo->Lines().RowOf(at);
  // Scrolls down by at most two rows, and never past the hit: with the hit 1 row below the first
  // visible row the view moves 1, with 10 it moves 2. A hit already in the top row leaves the view
  // alone.
  const qsizetype first = memo->FirstVisibleRow();
  if (scrollExtra && row != first) memo->SetFirstVisibleRow(first + std::min<qsizetype>(2, row - first));
  return true;
}

}  // namespace

// The find dialog: text, case, whole words and direction; each find runs
// FindNext(false) of the viewer.
class TFindDialog : public QDialog {
 public:
  // The dialog holds no search state of its own; it copies find_ in with Load and out with Store.
  // Both radio buttons have the same parent, which makes Qt treat them as one exclusive group.
  TFindDialog(TShowTextDialog* viewer) : QDialog(viewer), viewer_(viewer) {
    setObjectName("FindDialog");
    setWindowTitle(Tx("Find"));
    auto* layout = new QVBoxLayout(this);
    edit_ = new QLineEdit(this);
    edit_->setObjectName("FindEdit");
    layout->addWidget(edit_);
    matchCase_ = new QCheckBox(Tx("Match &case"), this);
    matchCase_->setObjectName("MatchCase");
    wholeWord_ = new QCheckBox(Tx("&Whole words only"), this);
    wholeWord_->setObjectName("WholeWord");
    up_ = new QRadioButton(Tx("&Up"), this);
    up_->setObjectName("DirUp");
    down_ = new QRadioButton(Tx("&Down"), this);
    down_->setObjectName("DirDown");
    auto* row = new QHBoxLayout;
    row->addWidget(matchCase_);
    row->addWidget(wholeWord_);
    row->addWidget(up_);
    row->addWidget(down_);
    layout->addLayout(row);
    auto* findBtn = new QPushButton(Tx("&Find next"), this);
    findBtn->setObjectName("FindNextBtn");
    findBtn->setDefault(true);
    layout->addWidget(findBtn);
    connect(findBtn, &QPushButton::clicked, this, [this] {
      // Store has to come first, because FindNext reads the viewer's options and not these
      // controls. False means "in the chosen direction", so Up searches upwards here.
      Store();
      viewer_->FindNext(false);
    });
  }
  // Must run before the dialog is shown and whenever find_ is changed from outside, or the next
  // Store would write stale values back. Checking one radio button unchecks the other.
  void Load() {
    const TFindOptions& o = viewer_->FindOptions();
    edit_->setText(o.Text);
    matchCase_->setChecked(o.MatchCase);
    wholeWord_->setChecked(o.WholeWord);
    (o.Down ? down_ : up_)->setChecked(true);
  }
  void Store() {
    TFindOptions& o = viewer_->FindOptions();
    o.Text = edit_->text();
    o.MatchCase = matchCase_->isChecked();
    o.WholeWord = wholeWord_->isChecked();
    o.Down = down_->isChecked();
  }

 private:
  TShowTextDialog* viewer_;
  QLineEdit* edit_;
  QCheckBox *matchCase_, *wholeWord_;
  QRadioButton *up_, *down_;
};

// Creates all controls once; which buttons appear, and where, is settled later by Execute. The
// button pointers have no initialisers, so every AddButton call must come before anything that
// uses them.
TShowTextDialog::TShowTextDialog(QWidget* parent) : QDialog(parent) {
  setObjectName("ShowTextDialog");
  resize(973, 512);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  pnTop_ = new QWidget(this);
  pnTop_->setObjectName("pnTop");
  pnTop_->setFixedHeight(51);
  layout->addWidget(pnTop_);

  openBtn_ = AddButton("OpenBtn", 101, Tx("&Open"), QString());
  exportBtn_ = AddButton("ExportBtn", 46, QString(), Tx("Save as zip"));
  updateBtn_ = AddButton("UpdateBtn", 46, QString(), Tx("Update"));
  fontBtn_ = AddButton("FontBtn", 46, QString(), Tx("Select font"));
  encBtn_ = AddButton("EncBtn", 46, QString(), Tx("Select codepage"));
  printBtn_ = AddButton("PrintBtn", 101, Tx("&Print"), QString());
  deleteBtn_ = AddButton("DeleteBtn", 101, Tx("&Delete"), QString());
  searchBtn_ = AddButton("SearchBtn", 101, Tx("&Search"), QString());
  prevSectBtn_ = AddButton("PrevSectBtn", 46, QString(), Tx("Go to previous section"));
  nextSectBtn_ = AddButton("NextSectBtn", 46, QString(), Tx("Go to next section"));
  prevErrBtn_ = AddButton("PrevErrBtn", 46, QString(), Tx("Go to previous error"));
  nextErrBtn_ = AddButton("NextErrBtn", 46, QString(), Tx("Go to next error"));
  endeBtn_ = AddButton("EndeBtn", 131, Tx("Close"), QString());
  // The icons have to be loaded before the loop below hands them to the buttons. A name used in
  // the table must also be listed in the initialiser of imlGlyphs_.
  LoadSvgIconsFromGroup(QStringLiteral("dialogs"), {&imlGlyphs_});
  const std::pair<TKtButton*, const char*> glyphs[] = {
      {endeBtn_, "close"},           {openBtn_, "doc-open"},           {printBtn_, "printer"},
      {deleteBtn_, "doc-delete"},    {searchBtn_, "doc-view"},         {updateBtn_, "refresh"},
      {prevSectBtn_, "goto-prev-sect"}, {nextSectBtn_, "goto-next-sect"}, {prevErrBtn_, "goto-prev-error"},
      {nextErrBtn_, "goto-next-error"}, {fontBtn_, "font"},             {encBtn_, "codepage"},
      {exportBtn_, "doc-save-zip"},
  };
  for (const auto& [button, icon] : glyphs) {
    button->setIconSize(QSize(32, 32));
    button->SetGlyph(imlGlyphs_, QString::fromLatin1(icon));
  }

  memo_ = new TTextView(this);
  memo_->setObjectName("Memo");
  memo_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  memo_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  QFont memoFont(QStringLiteral("Courier New"), 8);
  memoFont.setStyleHint(QFont::TypeWriter);
  memo_->setFont(memoFont);
  // Needed for eventFilter to see the Delete key while the memo has the focus.
  memo_->installEventFilter(this);
  layout->addWidget(memo_, 1);

  statusBar_ = new QStatusBar(this);
  statusBar_->setObjectName("StatusBar");
  statusBar_->setSizeGripEnabled(false);
  linePanel_ = new QLabel(statusBar_);
  linePanel_->setObjectName("LinePanel");
  linePanel_->setMinimumWidth(200);
  navPanel_ = new QLabel(statusBar_);
  navPanel_->setObjectName("NavPanel");
  navPanel_->setMinimumWidth(50);
  statusBar_->addWidget(linePanel_);
  statusBar_->addWidget(navPanel_, 1);
  layout->addWidget(statusBar_);

  listSelectDialog_ = new TListSelectDialog(this);
  // Choosing an entry stores its code page number and decodes the shown file again from disk; the
  // empty name stands for the current file.
  listSelectDialog_->OnSelect = [this](int number) {
    fCodePage_ = number;
    ShowText(QString());
  };
  findDialog_ = new TFindDialog(this);

  connect(openBtn_, &QPushButton::clicked, this, &TShowTextDialog::OpenClicked);
  connect(updateBtn_, &QPushButton::clicked, this, [this] { ShowText(QString()); });
  connect(exportBtn_, &QPushButton::clicked, this, &TShowTextDialog::ExportClicked);
  connect(fontBtn_, &QPushButton::clicked, this, &TShowTextDialog::FontClicked);
  connect(encBtn_, &QPushButton::clicked, this, &TShowTextDialog::CodePageClicked);
  connect(printBtn_, &QPushButton::clicked, this, &TShowTextDialog::PrintClicked);
  connect(deleteBtn_, &QPushButton::clicked, this, &TShowTextDialog::DeleteClicked);
  connect(searchBtn_, &QPushButton::clicked, this, &TShowTextDialog::SearchClicked);
  connect(prevSectBtn_, &QPushButton::clicked, this, &TShowTextDialog::PrevSection);
  connect(nextSectBtn_, &QPushButton::clicked, this, &TShowTextDialog::NextSection);
  connect(prevErrBtn_, &QPushButton::clicked, this, &TShowTextDialog::PrevError);
  connect(nextErrBtn_, &QPushButton::clicked, this, &TShowTextDialog::NextError);
  connect(endeBtn_, &QPushButton::clicked, this, &TShowTextDialog::reject);
  memo_->OnSelectionChanged = [this] { UpdateLineDisplay(); };

  auto* findKey = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_F), this);
  connect(findKey, &QShortcut::activated, this, &TShowTextDialog::SearchClicked);
  auto* f3 = new QShortcut(QKeySequence(Qt::Key_F3), this);
  connect(f3, &QShortcut::activated, this, [this] { FindNext(false); });
  auto* shiftF3 = new QShortcut(QKeySequence(Qt::SHIFT | Qt::Key_F3), this);
  connect(shiftF3, &QShortcut::activated, this, [this] { FindNext(true); });
  auto* f11 = new QShortcut(QKeySequence(Qt::Key_F11), this);
  connect(f11, &QShortcut::activated, this, [this] { ShowFocusedControlHint(this); });

  TranslateComponent(this, kDialogsTextDomain);
  InitPrinterSettings(PrinterSettings);
  // showEvent resizes the window to this width, so it needs a proper value before the first
  // showing.
  lWidth_ = width();
  exportPath_ = IncludeTrailingPathDelimiter(GetDocumentsDir());
}

TShowTextDialog::~TShowTextDialog() {
  // fIniName_ is set only by LoadViewSettings, so a viewer that never loaded settings, such as the
  // one PrintTextFile makes, leaves the stored ones untouched.
  if (fIniName_.isEmpty() || !FileExistsXL(fIniName_)) return;
  try {
    TUnicodeIniFile ini = TUnicodeIniFile::CreateForWrite(fIniName_, false);
    ini.WriteInteger(kViewSection, "Top", y());
    ini.WriteInteger(kViewSection, "Left", x());
    ini.WriteInteger(kViewSection, "Height", height());
    ini.WriteInteger(kViewSection, "Width", width());
    ini.WriteString(kViewSection, "ExportPath", exportPath_);
    ini.WriteString(kViewSection, "FontName", memo_->font().family());
    // A font sized in pixels reports -1 here; LoadViewSettings ignores sizes outside 1 to 200 when
    // it reads the value back.
    ini.WriteInteger(kViewSection, "FontSize", memo_->font().pointSize());
    ini.WriteInteger(kViewSection, "FontStyle", FontStyleBits(memo_->font()));
    ini.Save();
  } catch (const std::exception& e) {
    qWarning("%s", e.what());  // a destructor must not raise; the settings file stays as it was
  }
}

// The horizontal position is provisional: Execute lines the buttons up and resizeEvent places the
// close button. Without an icon-only caption the hint stays empty, and the other way round.
TKtButton* TShowTextDialog::AddButton(const char* name, int width, const QString& caption, const QString& hint) {
  auto* button = new TKtButton(pnTop_);
  button->setText(caption);
  button->setObjectName(QString::fromLatin1(name));
  button->setToolTip(hint);
  button->setGeometry(0, 2, width, 46);
  // Push buttons in a QDialog are auto-default unless told otherwise, and Enter would then press
  // one of them.
  button->setAutoDefault(false);
  return button;
}

void TShowTextDialog::Execute(const QString& title, const QString& textDatei, const QString& prevCap1,
                              const QString& nextCap1, const QString& srchText1, const QString& prevCap2,
                              const QString& nextCap2, const QString& srchText2, const QString& filter,
                              QPoint aPos, int line, TShowDlgType dlgType, TShowDlgButtons buttons,
                              const TPrinterSettings& prtSettings, int codePage) {
  // Stored before the call, so that a viewer already on screen also prints with the new settings
  // although the other overload returns early for it.
  PrinterSettings = prtSettings;
  Execute(title, textDatei, prevCap1, nextCap1, srchText1, prevCap2, nextCap2, srchText2, filter, aPos, line,
          dlgType, buttons, codePage);
}

void TShowTextDialog::Execute(const QString& title, const QString& textDatei, const QString& prevCap1,
                              const QString& nextCap1, const QString& srchText1, const QString& prevCap2,
                              const QString& nextCap2, const QString& srchText2, const QString& filter,
                              QPoint aPos, int line, TShowDlgType dlgType, TShowDlgButtons buttons, int codePage) {
  // An open viewer keeps its title, buttons, marks and line; only the file changes. A missing file
  // leaves the shown text in place and the window merely comes to the front.
  if (isVisible()) {
    if (FileExistsXL(textDatei)) ShowText(textDatei);
    raise();
    activateWindow();
    return;
  }
  // A position restored from the settings takes precedence over the one the caller asks for.
  if (!posFromIni_) PlaceForm(this, aPos, false);
  fTitle_ = title;
  setWindowTitle(title + " [" + textDatei + "]");
  fFilter_ = filter;
  // One-based line for ShowText to go to; zero or a negative number means the end of the text. It
  // stays in force for later reloads.
  lPos_ = line;

  auto has = [buttons](TShowDlgBtn b) { return (buttons & ShowDlgButton(b)) != 0; };
  // Buttons are packed from the left and share a one-pixel border, and a hidden one leaves no gap.
  // With Open (101 wide) at 2 the next goes to 102; a 46 wide Export button there puts the one
  // after it at 147.
  int x = 2;
  openBtn_->setVisible(has(sbOpen));
  if (has(sbOpen)) {
    openBtn_->move(x, 2);
    x = openBtn_->width() + 1;
  }
  auto place = [&x](QPushButton* button, bool shown) {
    button->setVisible(shown);
    if (!shown) return;
    button->move(x, 2);
    x += button->width() - 1;
  };
  place(exportBtn_, has(sbExport));
  place(updateBtn_, has(sbOpen));
  place(fontBtn_, has(sbFont));
  place(encBtn_, has(sbCodepage));
  place(printBtn_, has(sbPrint));
  place(deleteBtn_, has(sbErase));
  place(searchBtn_, has(sbSearch));
  if (has(sbSection)) {
    sectText_ = srchText1;
    prevSectBtn_->setToolTip(prevCap1);
    nextSectBtn_->setToolTip(nextCap1);
  }
  place(prevSectBtn_, has(sbSection));
  place(nextSectBtn_, has(sbSection));
  if (has(sbError)) {
    errText_ = srchText2;
    prevErrBtn_->setToolTip(prevCap2);
    nextErrBtn_->setToolTip(nextCap2);
  }
  place(prevErrBtn_, has(sbError));
  place(nextErrBtn_, has(sbError));

  // The list is built once per window and only when the button for it is shown; CodePageClicked
  // relies on it.
  if (has(sbCodepage) && codePageList_.empty()) codePageList_ = GetCodePageList(Tx("Automatic"));
  // The caller's code page counts only while none is set, so one the user has picked survives
  // hiding and showing the window again.
  if (fCodePage_ == 0) fCodePage_ = codePage;
  fDlgType_ = dlgType;

  if (!FileExistsXL(textDatei)) {
    ShowError(Tx("File: ") + Tx("\"%s\" not found!").replace("%s", textDatei));
    return;
  }
  // Only the name is stored here. The text is read by showEvent, so the window must actually
  // become visible for the file to load.
  textName_ = textDatei;
  if (dlgType == stModal) {
    setModal(true);
    exec();
  } else {
    setModal(false);
    ShowAboveModal(this);
  }
}

void TShowTextDialog::LoadViewSettings(const QString& aIniName) {
  if (aIniName.isEmpty() || !FileExistsXL(aIniName)) return;
  // Remembering the name makes the destructor write the settings back to this file.
  fIniName_ = aIniName;
  const TUnicodeIniFile ini = TUnicodeIniFile::CreateForRead(aIniName);
  // A place never stored (a first showing): placed as the caller asks.
  posFromIni_ =
      ini.ValueExists(kViewSection, QStringLiteral("Top")) && ini.ValueExists(kViewSection, QStringLiteral("Left"));
  const int h = ini.ReadInteger(kViewSection, "Height", height());
  const int w = ini.ReadInteger(kViewSection, "Width", width());
  if (posFromIni_) move(ini.ReadInteger(kViewSection, "Left", x()), ini.ReadInteger(kViewSection, "Top", y()));
  // Limits damaged or extreme values to a usable window: a stored width of 50 becomes 200, a
  // height of 20000 becomes 16384.
  resize(qBound(200, w, 16384), qBound(150, h, 16384));
  exportPath_ = ini.ReadString(kViewSection, "ExportPath", exportPath_);
  QFont font = memo_->font();
  font.setFamily(ini.ReadString(kViewSection, "FontName", font.family()));
  const int size = ini.ReadInteger(kViewSection, "FontSize", font.pointSize());
  if (size >= 1 && size <= 200) font.setPointSize(size);
  SetFontStyleBits(font, ini.ReadInteger(kViewSection, "FontStyle", 0));
  memo_->setFont(font);
  // Without this, showEvent would set the width back to the one recorded in the constructor.
  lWidth_ = width();
}

void TShowTextDialog::ReloadText() {
  if (isVisible()) ShowText(QString());
}

void TShowTextDialog::showEvent(QShowEvent* event) {
  listSelectDialog_->SetSorted(false);
  listSelectDialog_->SetWishedWidth(listSelectDialog_->width() / 4);
  // Printers can come and go between showings, so the choice and the state of the print button are
  // refreshed each time.
  SelectPrinter();
  // Restores the width noted at the last close, then corrects the placement, before the base class
  // handles the event. The text is loaded afterwards, so each showing reads the file afresh.
  resize(lWidth_, height());
  KeepFormOnScreen(this);
  QDialog::showEvent(event);
  ShowText(QString());
  raise();
  memo_->setFocus();
}

void TShowTextDialog::closeEvent(QCloseEvent* event) {
  // Noted while the window still has its size. QDialog then calls reject() for a visible dialog,
  // so closing by the title bar also hides the find dialog.
  lWidth_ = width();
  QDialog::closeEvent(event);
}

void TShowTextDialog::resizeEvent(QResizeEvent* event) {
  QDialog::resizeEvent(event);
  // Qt delays the resize event of a hidden widget until it is shown, so the constructor's resize
  // does not reach this line before endeBtn_ exists.
  endeBtn_->move(width() - endeBtn_->width() - 2, 2);  // anchored top right
}

void TShowTextDialog::reject() {
  lWidth_ = width();
  // The find dialog is a window of its own that does not block this one, so it is put away
  // explicitly.
  findDialog_->hide();
  QDialog::reject();
}

bool TShowTextDialog::eventFilter(QObject* watched, QEvent* event) {
  if (watched == memo_ && event->type() == QEvent::KeyRelease) {
    auto* key = static_cast<QKeyEvent*>(event);
    // Requires a selection, because DeleteClicked without one offers to delete the whole file;
    // that is left to the button. The event is passed on in either case.
    if (key->key() == Qt::Key_Delete && memo_->HasSelection()) DeleteClicked();
  }
  return QDialog::eventFilter(watched, event);
}

void TShowTextDialog::ShowText(const QString& fileName) {
  if (!LoadText(fileName)) {
    // The message takes the place of the text in the memo, and the caret and line display are not
    // set up from lPos_.
    memo_->SetText(Tx("*** ") + Tx("Error loading file: \"%s\"").replace("%s", fileName.isEmpty() ? textName_
                                                                                                         : fileName));
    return;
  }
  const TTextLines& lines = memo_->Lines();
  if (lPos_ > 0 && lPos_ < lines.LineCount()) {
    memo_->SetCaret(lines.RowStart(lPos_ - 1));
    memo_->EnsureVisible(memo_->Position());
  } else {
    memo_->SetCaret(lines.Size());
    memo_->SetFirstVisibleRow(lines.RowCount());
  }
  UpdateLineDisplay();
  // After each load F3 searches upwards, until the find dialog or a navigation button sets another
  // direction.
  find_.Down = false;
}

bool TShowTextDialog::LoadText(const QString& fileName) {
  // Taken over before the checks, so after a failure the name still denotes the requested file and
  // a later reload tries that one again.
  if (!fileName.isEmpty()) textName_ = fileName;
  if (textName_.isEmpty() || !FileExistsXL(textName_)) return false;
  // Only a regular file: a pipe would block the window, a device never end.
  struct stat st;
  if (StatPath(textName_, st) != 0 || !S_ISREG(st.st_mode) || st.st_size >= kMaxTextFileSize) return false;
  // Taken before reading: a file that grows meanwhile then differs from it.
  loadedStamp_ = StampOf(textName_);
  QByteArray data;
  // The limit is given again because the file can grow after its size was checked above.
  if (ReadSmallFile(textName_, data, kMaxTextFileSize - 1) != 0) return false;
  TDecodedText decoded = DecodeTextFile(data, fCodePage_);
  // Frees the raw bytes before the memo takes the text, since both can be very large.
  data = QByteArray();
  memo_->SetText(std::move(decoded.Text));
  if (decoded.InvalidCodePage) {
    // Keeps the code page actually used, so the next reload does not start from the invalid one.
    // The message appears at the lower right corner of the code page button.
    fCodePage_ = decoded.CodePage;
    ShowError(Tx("Invalid code page - Windows default is used!"),
              encBtn_->mapToGlobal(QPoint(encBtn_->width(), encBtn_->height())));
  }
  return true;
}

void TShowTextDialog::UpdateLineDisplay() {
  const TTextLines& lines = memo_->Lines();
  // Rows count from 0 and the display from 1. The start of the selection decides, so a hit
  // spanning rows is reported where it begins.
  const qsizetype line = lines.RowOf(memo_->SelStart()) + 1;
  linePanel_->setText(FormatNumbers(Tx(" Line: %u of %u"), {line, lines.RowCount()}));
}

bool TShowTextDialog::FindNext(bool reverse) {
  if (SearchMemo(memo_, false, find_.Text, reverse, find_)) {
    UpdateLineDisplay();
    return true;
  }
  ShowError(Tx("\"%s\" not found!").replace("%s", find_.Text));
  return false;
}

// Writes the mark and the direction into find_, so F3 afterwards repeats the same jump. The case
// and whole word options remain as the user set them and apply here too.
void TShowTextDialog::Navigate(const QString& text, bool next, bool scrollExtra, bool sections) {
  find_.Text = text;
  find_.Down = next;
  findDialog_->Load();
  // Reverse is false because find_.Down already holds the direction.
  if (SearchMemo(memo_, scrollExtra, text, false, find_)) {
    navPanel_->clear();
  } else {
    // With no further hit the caret goes to the end or the start of the text, and the notice
    // appears in the status bar rather than in a message box.
    memo_->SetCaret(next ? memo_->Lines().Size() : 0);
    if (!next || sections) memo_->EnsureVisible(memo_->Position());  // the next-error button moves only the caret
    navPanel_->setText(sections ? Tx("No further sections!") : Tx("No further errors!"));
  }
  UpdateLineDisplay();
}

void TShowTextDialog::ShowError(const QString& text, QPoint at) {
  // A prompter takes every message and the position is then dropped; otherwise a position other
  // than the default one moves the message box.
  if (prompter_)
    prompter_->ShowError(text, 0);
  else if (at != MainFormCenterPos)
    ErrorDialogAt(at, text);
  else
    ErrorDialog(text);
}

bool TShowTextDialog::Confirm(const QString& text, bool besideViewer) {
  if (prompter_) return prompter_->Confirm(windowTitle(), text, true);
  if (besideViewer) return ConfirmDialogAt(QPoint(x() + 200, y() + 100), text, mbYes, dmActiveForm);
  return ConfirmDialog(text);
}

void TShowTextDialog::DeleteClicked() {
  if (!memo_->HasSelection()) {
    if (Confirm(Tx("Delete file \"%s\"?").replace("%s", textName_), true)) {
      const int code = DeleteFileXL(textName_, false);
      if (code != 0)
        ShowError(SystemErrorMessage(code));
      else
        memo_->Clear();
    }
    if (fDlgType_ == stModal) reject();
    return;
  }
  if (!Confirm(Tx("Delete selected text?"), true)) return;
  // The rest replaces the file only when it is still the file shown and no
  // run writes it: lines written since would be lost, and a run would go on
  // writing into the replaced file.
  if (StampOf(textName_) != loadedStamp_) {
    ShowError(Tx("The file has changed since it was loaded - nothing was deleted."));
    return;
  }
  int code = CheckAppendUnheld(textName_);
  // The lock's own code is turned into a system error, so that SystemErrorMessage below can put it
  // into words.
  if (code == kLockHeld) code = ERROR_SHARING_VIOLATION;
  if (code == 0) {
    // Works on a copy: the memo changes only once the file has been replaced, so a failed write
    // leaves both in step.
    TTextLines rest = memo_->Lines();
    rest.Remove(memo_->SelStart(), memo_->SelEnd());
    code = ReplaceFileBytes(textName_, rest.Encoded());
  }
  if (code != 0) {
    ShowError(SystemErrorMessage(code));
    return;  // the file and the view stay as they were
  }
  memo_->RemoveSelection();
  // Rewriting changed the file's stamp. Without the new one the next deletion would be refused as
  // if someone else had altered the file.
  loadedStamp_ = StampOf(textName_);
}

QString TShowTextDialog::ProposedExportName() const {
  QString name = ExtractFileName(textName_);
  const qsizetype dot = name.lastIndexOf('.');
  // A dot in first place is no extension: "run.old.log" proposes "run.old.zip", while ".profile"
  // gives ".profile.zip".
  if (dot > 0) name.truncate(dot);
  return IncludeTrailingPathDelimiter(exportPath_) + name + ".zip";
}

bool TShowTextDialog::ExportTo(const QString& zipName) {
  // Remembered even when writing fails; it becomes the folder of the next proposal and is stored
  // with the view settings.
  exportPath_ = ExtractFilePath(zipName);
  try {
    TZipWrite zip(zipName, ExtractFilePath(textName_), QByteArray(), 0, kExportBufferSize);
    zip.AddFile(textName_, true);
    zip.WriteDirectory();
    return true;
  } catch (const EInOutError& e) {
    ShowError(e.Message());
  } catch (const std::exception& e) {
    ShowError(QString::fromLocal8Bit(e.what()));
  }
  return false;
}

void TShowTextDialog::ExportClicked() {
  const QString name = QFileDialog::getSaveFileName(this, Tx("Save text file as zip archive"), ProposedExportName(),
                                                    Tx("Zip archives") + " (*.zip)");
  if (name.isEmpty()) return;
  // The ending is compared without regard to case, so "a.ZIP" stays and "a" becomes "a.zip".
  ExportTo(name.endsWith(".zip", Qt::CaseInsensitive) ? name : name + ".zip");
}

void TShowTextDialog::OpenClicked() {
  const QString dir = textName_.isEmpty() ? QString() : ExtractFilePath(textName_);
  const QString name = QFileDialog::getOpenFileName(this, fTitle_, dir, QtFilter(fFilter_));
  if (name.isEmpty()) return;
  ShowText(name);
  // Comes after ShowText, which puts the new name into textName_.
  setWindowTitle(fTitle_ + " [" + textName_ + "]");
}

void TShowTextDialog::FontClicked() {
  bool ok = false;
  QFont font = QFontDialog::getFont(&ok, memo_->font(), this, QString(), QFontDialog::MonospacedFonts);
  if (!ok) return;
  // Confines the choice to 6 to 24 points. A font sized in pixels reports -1 and is left as it is.
  if (font.pointSize() > 0) font.setPointSize(qBound(6, font.pointSize(), 24));
  memo_->setFont(font);
}

void TShowTextDialog::CodePageClicked() {
  QStringList texts;
  QList<int> numbers;
  // Stays -1 when the current code page is not in the list, so no entry is marked.
  int current = -1;
  for (const TCodePageEntry& entry : codePageList_) {
    if (entry.Number == fCodePage_) current = int(texts.size());
    texts << entry.Text;
    numbers << entry.Number;
  }
  listSelectDialog_->Assign(texts, numbers, current);
  listSelectDialog_->ShowList(encBtn_->mapToGlobal(QPoint(0, encBtn_->height() + 2)), memo_->height());
}

void TShowTextDialog::SearchClicked() {
  // Navigation buttons and loads alter find_, so the controls are filled again at every opening.
  findDialog_->Load();
  findDialog_->move(searchBtn_->mapToGlobal(QPoint(searchBtn_->width(), 0)));
  findDialog_->show();
  findDialog_->raise();
}

void TShowTextDialog::SelectPrinter() {
  const QStringList printers = QPrinterInfo::availablePrinterNames();
  if (printers.isEmpty()) {
    PrinterSettings.PrtName.clear();
  } else if (!printers.contains(PrinterSettings.PrtName)) {
    // The system may have no default printer; the name is then empty and the print button is
    // disabled as well.
    PrinterSettings.PrtName = QPrinterInfo::defaultPrinterName();
  }
  printBtn_->setEnabled(!PrinterSettings.PrtName.isEmpty());
}

void TShowTextDialog::PrintClicked() {
  bool selectionOnly = false;
  // Declining does not cancel: the whole text is printed, unless the print dialog is cancelled.
  if (memo_->HasSelection()) selectionOnly = Confirm(Tx("Print selected lines?"), false);
  PrintText(false, selectionOnly);
  memo_->setFocus();
}

bool TShowTextDialog::PrintText(bool silent, bool selectionOnly, QPrinter* printer) {
  QPrinter selected(QPrinter::HighResolution);
  if (!printer) {
    if (PrinterSettings.PrtName.isEmpty()) return false;
    selected.setPrinterName(PrinterSettings.PrtName);
    printer = &selected;
  }
  if (!silent) {
    QPrintDialog dialog(printer, this);
    if (dialog.exec() != QDialog::Accepted) return false;
  }
  const TPrinterSettings& ps = PrinterSettings;
  // Every way out from here on has to restore the cursor, or the wait cursor stays.
  QApplication::setOverrideCursor(Qt::WaitCursor);
  printer->setPageOrientation(ps.Orientation == poLandscape ? QPageLayout::Landscape : QPageLayout::Portrait);
  printer->setDocName(windowTitle());
  QPainter painter;
  if (!painter.begin(printer)) {
    QApplication::restoreOverrideCursor();
    ShowError(Tx("The printer cannot be used."));
    return false;
  }
  // Logical units of a tenth of a millimetre, y growing downwards.
  const double scale = printer->resolution() / 254.0;
  painter.scale(scale, scale);
  const QRectF printable = printer->pageLayout().paintRect(QPageLayout::Millimeter);
  // A printable height of 287 mm gives 2870 units. The fixed values serve when the page layout
  // reports no usable area.
  const int pageHeight = printable.height() > 0 ? int(std::lround(printable.height() * 10)) : 2900;
  const int pageWidth = printable.width() > 0 ? int(std::lround(printable.width() * 10)) : 2000;
  const int bottom = pageHeight - ps.Margins.Bottom;
  const int right = pageWidth - ps.Margins.Right;
  const int textWidth = right - ps.Margins.Left;
  const int lineHeight = PrintLineHeight(ps.FontSize);
  const int step = lineHeight + 3;

  QFont font(ps.FontName);
  font.setStyleHint(QFont::TypeWriter);
  // Qt does not accept a pixel size of zero or less.
  font.setPixelSize(qMax(1, lineHeight));
  SetFontStyleBits(font, ps.FontStyle);
  painter.setFont(font);
  painter.setBrush(Qt::white);
  auto width = [&painter](const QString& s) { return painter.fontMetrics().horizontalAdvance(s); };
  auto print = [&painter](int x, int y, const QString& s) {
    // drawText expects the baseline; adding the ascent lets callers give the top of the line.
    painter.drawText(QPointF(x, y + painter.fontMetrics().ascent()), s);
  };

  int y = ps.Margins.Top;
  unsigned page = 1;
  // Must run before each printed piece. It starts a new page once y has reached the bottom, and
  // draws the header only while y is exactly at the top margin. With a top of 100 and a step of 38
  // the header leaves y at 196, so the next call does not repeat it.
  auto pageStep = [&] {
    if (y >= bottom) {
      y = ps.Margins.Top;
      printer->newPage();
      ++page;
    }
    if (y != ps.Margins.Top) return;
    QFont bold = font;
    bold.setBold(true);
    painter.setFont(bold);
    print(ps.Margins.Left, y, fTitle_);
    const QString pageText = FormatNumbers(Tx("Page: %u"), {qsizetype(page)});
    print(right - width(pageText), y, pageText);
    y += step;
    const QString label = Tx("File: ");
    print(ps.Margins.Left, y, label + ShortenPath(textName_, 80 - int(label.size())));
    y += step;
    painter.drawLine(ps.Margins.Left, y, right, y);
    painter.setFont(font);
    y += 20;
  };

  const TTextLines& lines = memo_->Lines();
  // An empty text gives last = -1 and the loop does not run.
  qsizetype first = 0, last = lines.LineCount() - 1;
  if (selectionOnly) {
    first = lines.RowOf(memo_->SelStart());
    // Whole rows are printed, even where the selection covers only part of the first or last one.
    last = lines.RowOf(memo_->SelEnd());
  }
  for (qsizetype row = first; row <= last; ++row) {
    const QString line = lines.Row(row).toString();
    pageStep();
    // The code below needs at least one piece, for an empty line too, since it calls last(). Each
    // further piece gets its own page check because a long line can cross a page end.
    const QStringList pieces = WrapPrintLine(line, textWidth, width);
    for (qsizetype i = 0; i + 1 < pieces.size(); ++i) {
      print(ps.Margins.Left, y, pieces[i]);
      y += step;
      pageStep();
    }
    print(ps.Margins.Left, y, pieces.last());
    y += step;
  }
  const bool ok = painter.end();
  QApplication::restoreOverrideCursor();
  return ok;
}

// The QPointer becomes null when the window is destroyed elsewhere, and deleting null does
// nothing.
TTextViewer::~TTextViewer() { delete window_.data(); }

void TTextViewer::ShowEx(const QString& title, const QString& textDatei, const QString& prevCap1,
                         const QString& nextCap1, const QString& srchText1, const QString& prevCap2,
                         const QString& nextCap2, const QString& srchText2, const QString& filter, QPoint aPos,
                         int line, TShowDlgType dlgType, TShowDlgButtons buttons, const TPrinterSettings& prtSettings,
                         int codePage) {
  if (!window_) {
    window_ = new TShowTextDialog;
    // Skipping this also keeps the window from writing settings when it is deleted, since it then
    // knows no settings file.
    if (aPos != NoStoredViewPos) window_->LoadViewSettings(ViewerIniName);
  }
  window_->Execute(title, textDatei, prevCap1, nextCap1, srchText1, prevCap2, nextCap2, srchText2, filter, aPos, line,
                   dlgType, buttons, prtSettings, codePage);
  // Execute returns after a modal showing has ended. Deleting the window saves its settings and
  // clears the pointer, so the next call makes a new one.
  if (dlgType == stModal) delete window_.data();
}

void TTextViewer::Show(const QString& title, const QString& textDatei, QPoint aPos, TShowDlgType dlgType,
                       TShowDlgButtons buttons, const TPrinterSettings& prtSettings, bool atEnd, int codePage) {
  ShowEx(title, textDatei, QString(), QString(), QString(), QString(), QString(), QString(), QString(), aPos,
         atEnd ? -1 : 1, dlgType, buttons, prtSettings, codePage);
}

void TTextViewer::CloseShown() {
  // Closing only hides the window; it is kept and used again by the next ShowEx.
  if (window_ && window_->isVisible()) window_->close();
}

void TTextViewer::Reload() {
  // A hidden window is skipped by ReloadText, and reads its file anyway when shown again.
  if (window_) window_->ReloadText();
}

void ShowTextFile(const QString& title, const QString& textDatei, QPoint aPos, TShowDlgButtons buttons,
                  const TPrinterSettings& prtSettings, bool atEnd, int codePage) {
  // The temporary viewer lives until this statement ends, which is long enough because a modal
  // showing returns only after closing.
  TTextViewer().Show(title, textDatei, aPos, stModal, buttons, prtSettings, atEnd, codePage);
}

bool PrintTextFile(const QString& fileName, const TPrinterSettings& prtSettings, int codePage, QPrinter* printer) {
  if (!FileExistsXL(fileName)) return false;
  // A viewer of its own, so that an open viewer keeps what it shows.
  TShowTextDialog viewer;
  viewer.PrinterSettings = prtSettings;
  if (!printer) {
    const QStringList printers = QPrinterInfo::availablePrinterNames();
    if (printers.isEmpty()) return false;
    if (!printers.contains(viewer.PrinterSettings.PrtName))
      viewer.PrinterSettings.PrtName = QPrinterInfo::defaultPrinterName();
  }
  // Negative numbers become 0, the value that Execute treats as "none set".
  viewer.SetCodePage(codePage > 0 ? codePage : 0);
  viewer.ShowText(fileName);
  // PrintText uses the window title as the name of the print job, so it is set before printing.
  viewer.setWindowTitle(ExtractFileName(fileName));
  return viewer.PrintText(true, false, printer);
}
