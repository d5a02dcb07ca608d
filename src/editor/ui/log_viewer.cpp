/*
 * Opens a log file in the given text viewer, modal or not, with buttons for opening, printing,
 * searching and moving between sections and errors; the erase button is added only when editing is
 * allowed.
 */
#include "editor/ui/log_viewer.h"

#include "foundation/format.h"
#include "foundation/translation.h"
#include "foundation/window_placement.h"
#include "program/program_texts.h"
#include "program/vk_settings.h"
#include "widgets/show_memo.h"

void ShowLogViewer(TTextViewer& viewer, const QString& logFile, bool modal, bool allowEdit) {
  TShowDlgButtons buttons = ShowDlgButton(sbOpen) | ShowDlgButton(sbPrint) | ShowDlgButton(sbSearch) |
                            ShowDlgButton(sbSection) | ShowDlgButton(sbError);
  if (allowEdit) buttons |= ShowDlgButton(sbErase);
  // The file filter is made of caption and pattern pairs joined by bars; untranslated it reads
  // "Log files|*.log|all|*".
  viewer.ShowEx(WindowCaption(Tr("Show log file"), QString()), logFile, Tr("Previous section"), Tr("Next section"),
                QStringLiteral("Vaultkeep -"), Tr("Previous error"), Tr("Next error"), QStringLiteral("  *** "),
                TryFormat(Tr("Log files|*.%s"), {QStringLiteral("log")}) + u'|' + Tr("all") + QStringLiteral("|*"),
                MainFormCenterPos, -1, modal ? stModal : stShow, buttons, VkSettings.PrinterSettings, 0);
}
