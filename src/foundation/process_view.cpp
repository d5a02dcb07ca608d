/*
 * Prints captured output and error messages as UTF-8 to a stream; the free ShowText drops an empty
 * text before it reaches the view.
 */
#include "foundation/process_view.h"

namespace {
void WriteText(std::FILE* out, const QString& text) {
  QByteArray bytes = text.toUtf8();
  std::fwrite(bytes.constData(), 1, size_t(bytes.size()), out);
}
}  // namespace

void THeadlessProcessView::ShowText(const QString& title, const QString& text, int delaySeconds) {
  if (!title.isEmpty()) WriteText(out_, title + u'\n');
  WriteText(out_, text.endsWith(u'\n') ? text : text + u'\n');
  // Flushed at once, so that the text does not wait in the buffer of a redirected stream.
  std::fflush(out_);
}

void THeadlessProcessView::ErrorMessageBox(const QString& title, const QString& text) {
  WriteText(out_, (title.isEmpty() ? text : title + QStringLiteral(": ") + text) + u'\n');
  std::fflush(out_);
}

void ShowText(TProcessView& view, const QString& title, const QString& text, int delaySeconds) {
  if (text.isEmpty()) return;
  view.ShowText(title, text, delaySeconds);
}
