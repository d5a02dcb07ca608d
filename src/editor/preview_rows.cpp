/*
 * Filters the lines of a selection listing into preview rows and searches those rows. A line's
 * first character is its marker: "#" and "*" steer the folder filter, and a blank marks a line
 * that may carry date and size. PreviewRows gives positions in the listing, so FindNextPreviewRow
 * needs the same listing those rows were made from.
 */
#include "editor/preview_rows.h"

#include "foundation/path_utils.h"

std::vector<int> PreviewRows(const std::vector<TSelectionLine>& lines, TPreviewDirs dirs) {
  std::vector<int> rows;
  rows.reserve(lines.size());
  for (size_t i = 0; i < lines.size(); ++i) {
    const TSelectionLine& line = lines[i];
    const QChar marker = line.Text.isEmpty() ? QChar(u' ') : line.Text.at(0);
    if (dirs != pdAll && marker == u'#') continue;
    if (dirs == pdNotEmpty && marker == u'*' && line.Files == 0) continue;
    rows.push_back(int(i));
  }
  return rows;
}

QString PreviewSearchMask(const QString& text) {
  if (text.contains(u'*') || text.contains(u'?')) return text;
  return QLatin1Char('*') + text + QLatin1Char('*');
}

void SplitPreviewLine(const QString& line, QString& name, QString& date, QString& size) {
  date.clear();
  size.clear();
  const QString text = line.mid(1);
  if (!line.startsWith(u' ')) {
    name = text;
    return;
  }
  // A name may hold "|" itself: the date and the size are cut from the end.
  const qsizetype sizeBar = text.lastIndexOf(u'|');
  // With sizeBar 0 the search would start at -1, which Qt takes as the last character, and find
  // the same bar again. " a|b|D|7" gives name "a|b", date "D", size "7".
  const qsizetype dateBar = sizeBar > 0 ? text.lastIndexOf(u'|', sizeBar - 1) : -1;
  if (dateBar < 0) {
    name = text;
    return;
  }
  name = text.left(dateBar);
  date = text.mid(dateBar + 1, sizeBar - dateBar - 1);
  size = text.mid(sizeBar + 1);
}

bool PreviewLineMatches(const QString& line, const QString& mask) {
  if (MatchesMask(line, mask)) return true;
  if (!line.startsWith(u' ')) return false;
  QString name, date, size;
  SplitPreviewLine(line, name, date, size);
  return MatchesMask(name, mask);
}

int FindNextPreviewRow(const std::vector<TSelectionLine>& lines, const std::vector<int>& rows, const QString& mask,
                       int& findIndex) {
  if (findIndex < 0) findIndex = 0;
  while (findIndex < int(rows.size())) {
    // Advancing before the test lets the next call resume behind a hit.
    const int row = findIndex++;
    const int line = rows[size_t(row)];
    if (line >= 0 && line < int(lines.size()) && PreviewLineMatches(lines[size_t(line)].Text, mask)) return row;
  }
  return -1;
}
