#pragma once
// The preview of a source entry's selection: the listing lines of
// TBackupTask::ListSelection with a folder filter and a search, its geometry
// kept in the program INI section "Preview". Controls: "lblBase",
// "lvwFiles", "lblHinweis1", "rgDirs" with "rbAll", "rbSelected",
// "rbNotEmpty", "edSearch", "btSearch", "btSearchNext", "OKBtn".
// Interface thread only.
#include <QString>
#include <vector>

#include "editor/preview_rows.h"
#include "widgets/common_dialog.h"

class QButtonGroup;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTreeView;
class TPreviewModel;

class TShowFilePreview : public TCommonDialog {
 public:
  explicit TShowFilePreview(QWidget* parent = nullptr);
  // Writes the geometry back when Init named a file.
  ~TShowFilePreview() override;

  // The first call with a name reads the geometry from IniName.
  void Init(const QString& iniName);
  // Fills the window without showing it; Lines must outlive it.
  void Prepare(const QString& title, const QString& base, const QString& hint, TPreviewOptions options,
               const std::vector<TSelectionLine>& lines);
  // Prepare, then modal.
  void Execute(const QString& title, const QString& base, const QString& hint, TPreviewOptions options,
               const std::vector<TSelectionLine>& lines);
  // The shown rows again; the row Index (>= 0) scrolled into view.
  void BuildRowIndex(int index);
  // From FindIndex on: the next matching row selected; false (and the
  // information "No more matches found!") when none.
  bool FindNextMatch();
  TPreviewDirs Dirs() const;
  // The rows shown: their lines' texts as the view shows them (name, time or count, size).
  QStringList RowTexts(int row) const;
  int RowCount() const;
  int CurrentRow() const;

  QLabel *lblBase, *lblHinweis1;
  QTreeView* lvwFiles;
  QGroupBox* rgDirs;
  QButtonGroup* dirs_;
  QLineEdit* edSearch;
  QPushButton *btSearch, *btSearchNext, *OKBtn;
  int FindIndex = 0;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void SetColumnWidths();

  QString FIniName;
  TPreviewModel* model_;
};

// Creates the preview, reads its geometry from IniName, shows Lines modally
// and frees it.
void ShowSelectionPreview(const QString& iniName, const QString& title, const QString& base, const QString& hint,
                          TPreviewOptions options, const std::vector<TSelectionLine>& lines);
