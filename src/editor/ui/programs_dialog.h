#pragma once
// "External programs": the programs a backup task runs before and after the
// backup, and whether the task file stores their command lines enciphered.
// Controls, with the prefix "Pre" or "Post" for each program: the group
// "gb<P>" headed by the box "cb<P>Active", the editable history combo
// "cb<P>Cmd", "sb<P>Browse",
// "sb<P>Placeholder", "rb<P>WaitEnd", "rb<P>WaitMax", "sp<P>Seconds",
// "cb<P>IgnoreTimeout", "cb<P>Admin", "cb<P>Console"; "spPreErrorLevel";
// "cbPostCancelled", "cbPostErrors", "cbPostNoFiles", "cbPostIgnore";
// "cbEncrypt", "OKBtn", "CancelBtn". The file chooser is "ProgramFileDialog".
// Its rules are in editor/program_rules.h. Interface thread only.
#include <QString>

#include "editor/program_rules.h"
#include "widgets/common_dialog.h"

class QCheckBox;
class QComboBox;
class QGroupBox;
class QRadioButton;
class QSpinBox;

class TAddProgramsDialog : public TCommonDialog {
 public:
  explicit TAddProgramsDialog(QWidget* parent = nullptr);
  ~TAddProgramsDialog() override;

  // Loads the histories of the program INI IniName, which the dialog writes back when it goes.
  void Init(const QString& iniName);
  // APath: the task folder. Encrypt -1 hides the encryption box and stays
  // unchanged, 0 or 1 show it and give the choice. True on OK; only then are
  // the records changed.
  bool Execute(const QString& aPath, TExternalProg& preCmd, TExternalProg& postCmd, int& encrypt);
  bool Execute(const QString& aPath, TExternalProg& preCmd, TExternalProg& postCmd);

 protected:
  void keyPressEvent(QKeyEvent* event) override;

 private:
  struct TProgControls {
    QGroupBox* Group = nullptr;
    QCheckBox* Active = nullptr;
    QComboBox* Command = nullptr;
    QRadioButton* WaitEnd = nullptr;
    QRadioButton* WaitMax = nullptr;
    QSpinBox* Seconds = nullptr;
    QCheckBox* IgnoreTimeout = nullptr;
    QCheckBox* Admin = nullptr;
    QCheckBox* Console = nullptr;
  };
  QGroupBox* NewProgramGroup(bool post, TProgControls& c);
  void ShowProgram(const TProgControls& c, const TProgFields& f);
  TProgFields ProgramFields(const TProgControls& c) const;
  void UpdateConsole(const TProgControls& c);
  void BrowseClick(bool post);
  void EditHistory(QComboBox* combo);

  TProgControls pre_;
  TProgControls post_;
  QSpinBox* spPreErrorLevel;
  QCheckBox* cbPostCancelled;
  QCheckBox* cbPostErrors;
  QCheckBox* cbPostNoFiles;
  QCheckBox* cbPostIgnore;
  QCheckBox* cbEncrypt;
  QString iniName_;
  QString taskDir_;
};

// The task folder APath; the records and Encrypt change only on OK (true).
bool EditExternalPrograms(const QString& aPath, TExternalProg& preCmd, TExternalProg& postCmd, int& encrypt);
bool EditExternalPrograms(const QString& aPath, TExternalProg& preCmd, TExternalProg& postCmd);
