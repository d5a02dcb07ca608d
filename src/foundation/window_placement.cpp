/*
 * Computes window positions and shortened texts from plain numbers, touching neither screen nor
 * font. PlaceFormRect settles the two reserved positions first and hands a real one to
 * FitIntoWorkArea, which takes the monitor from MonitorNearestPoint and scales its margins through
 * MulDiv. The fitting functions measure through the caller's width callback, so maxWidth must be
 * in the unit that callback returns.
 */
#include "foundation/window_placement.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>

int MulDiv(int n, int numerator, int denominator) {
  if (denominator == 0) return -1;
  const int64_t product = int64_t(n) * numerator;
  // Division truncates toward zero, so the remainder decides the rounding: 5 * 1 / 2 gives q 2 and
  // r 1, hence 3, and -5 gives -3.
  int64_t q = product / denominator;
  const int64_t r = product % denominator;
  // Round halves away from zero, as the Windows function does.
  if (2 * std::llabs(r) >= std::llabs(int64_t(denominator))) q += ((product < 0) != (denominator < 0)) ? -1 : 1;
  // A quotient that does not fit an int gives -1 too.
  if (q > std::numeric_limits<int>::max() || q < std::numeric_limits<int>::min()) return -1;
  return int(q);
}

const TMonitorInfo* MonitorNearestPoint(const TScreenInfo& screen, QPoint p) {
  const TMonitorInfo* best = nullptr;
  int64_t bestDistance = 0;
  for (const TMonitorInfo& m : screen) {
    const QRect& b = m.Bounds;
    // QRect's right() and bottom() are the last pixels inside, so a point on them has distance 0.
    const int64_t dx = p.x() < b.left() ? b.left() - p.x() : p.x() > b.right() ? p.x() - b.right() : 0;
    const int64_t dy = p.y() < b.top() ? b.top() - p.y() : p.y() > b.bottom() ? p.y() - b.bottom() : 0;
    const int64_t distance = dx * dx + dy * dy;
    // The strict comparison lets the earlier monitor win a tie.
    if (!best || distance < bestDistance) {
      best = &m;
      bestDistance = distance;
    }
  }
  return best;
}

void FitIntoWorkArea(const TScreenInfo& screen, int& x, int& y, int width, int height) {
  const TMonitorInfo* monitor = MonitorNearestPoint(screen, QPoint(x, y));
  if (!monitor) return;
  const QRect& work = monitor->WorkArea;
  const int ppi = monitor->PixelsPerInch;
  // Exclusive right and bottom edges.
  const int right = work.x() + work.width();
  const int bottom = work.y() + work.height();
  // With a work area from 0 to 1920 at 96 ppi, a window 800 wide at 1500 moves to 1100. One 2000
  // wide gets -100 here and then 20 from the left-edge check, which therefore has to come second.
  if (x + width > right) x = right - width - ScaleForPpi(20, ppi);
  if (x < work.x()) x = work.x() + ScaleForPpi(20, ppi);
  if (y + height > bottom) y = bottom - height - ScaleForPpi(30, ppi);
  if (y < work.y()) y = work.y() + ScaleForPpi(20, ppi);
}

TFormPlacement PlaceFormRect(const TScreenInfo& screen, QRect& geometry, QPoint pos, bool bottomPos) {
  // The reserved values hold negative coordinates, so they must be caught before a negative one is
  // taken to mean the current position.
  if (pos == ScreenCenterPos) return TFormPlacement::ScreenCenter;
  if (pos == MainFormCenterPos) return TFormPlacement::MainFormCenter;
  int x = pos.x() < 0 ? geometry.x() : pos.x();
  int y = pos.y() < 0 ? geometry.y() : pos.y();
  if (bottomPos) y -= geometry.height();
  FitIntoWorkArea(screen, x, y, geometry.width(), geometry.height());
  geometry.moveTo(x, y);
  return TFormPlacement::Position;
}

int LineCount(const QString& text) { return int(text.count(QStringLiteral("\r\n"))) + 1; }

int MaxLineWidth(const QString& text, const std::function<int(const QString&)>& width) {
  if (text.isEmpty()) return 0;
  int result = 0;
  for (const QString& line : text.split(QStringLiteral("\r\n"))) result = std::max(result, width(line));
  return result;
}

QString FitTextWidth(const QString& text, const std::function<int(const QString&)>& width, int maxWidth) {
  if (text.size() <= 3) return text;
  const QString dots = QStringLiteral("...");
  const QString shortest = text.left(3) + dots;
  if (width(shortest) >= maxWidth) return shortest;
  if (width(text) <= maxWidth) return text;
  // At one unit per character and maxWidth 7, "abcdefgh" ends as "abcd...". Three characters with
  // dots are already known to fit.
  QString result = text;
  while (result.size() > 3 && width(result + dots) > maxWidth) result.chop(1);
  return result + dots;
}

QString MinimizeName(const QString& path, const std::function<int(const QString&)>& width, int maxWidth) {
  const qsizetype slash = path.lastIndexOf(u'/');
  const QString name = path.mid(slash + 1);
  QString dir = path.left(slash + 1);
  QString result = path;
  while (!dir.isEmpty() && width(result) > maxWidth) {
    if (dir == u"/.../") {
      dir = QStringLiteral(".../");
    } else if (dir == u".../") {
      dir.clear();
    } else {
      // Each round strips the dots of the round before and drops one more folder: "/a/b/c/"
      // becomes "/.../b/c/", then "/.../c/".
      const QString root = dir.startsWith(u'/') ? QStringLiteral("/") : QString();
      QString rest = dir.mid(root.size());
      if (rest.startsWith(u".../")) rest.remove(0, 4);
      rest.remove(0, rest.indexOf(u'/') + 1);
      dir = root + QStringLiteral(".../") + rest;
    }
    result = dir + name;
  }
  return result;
}

QString ElideFolderMiddle(const QString& path, const std::function<int(const QString&)>& width, int maxWidth) {
  if (width(path) <= maxWidth) return path;
  const QString dots = QStringLiteral("...");
  const qsizetype slash = path.lastIndexOf(u'/');
  const QString name = path.mid(slash + 1);
  const QString folder = path.left(slash + 1);
  // The most of Most characters that Shown fits in (its width grows with them).
  auto mostThatFit = [&](qsizetype most, const auto& shown) {
    qsizetype lo = 0, hi = most;
    while (lo < hi) {
      // Rounding up makes lo advance; with lo 0 and hi 1, rounding down would repeat forever.
      const qsizetype mid = (lo + hi + 1) / 2;
      if (width(shown(mid)) <= maxWidth)
        lo = mid;
      else
        hi = mid - 1;
    }
    return shown(lo);
  };
  if (!folder.isEmpty() && width(dots + name) <= maxWidth)
    return mostThatFit(folder.size(), [&](qsizetype n) { return folder.left((n + 1) / 2) + dots + folder.right(n / 2) + name; });
  return mostThatFit(name.size(), [&](qsizetype n) { return dots + name.right(n); });
}

int FilterIndexOfExt(const QString& filter, const QString& ext) {
  if (filter.isEmpty()) return 1;
  const QStringList parts = filter.split(u'|');
  int index = 0;
  for (qsizetype i = 0; i < parts.size(); i += 2) {
    ++index;
    const QString mask = i + 1 < parts.size() ? parts[i + 1] : QString();
    // A plain substring test: "htm" also finds "*.html".
    if (!ext.isEmpty() && mask.contains(ext, Qt::CaseInsensitive)) return index;
  }
  return index;
}

int ColorDistance(unsigned a, unsigned b) {
  if (a == b) return 0;
  if ((a >> 24 == 0) != (b >> 24 == 0)) return 255;
  const int dr = int(a & 0xFF) - int(b & 0xFF);
  const int dg = int((a >> 8) & 0xFF) - int((b >> 8) & 0xFF);
  const int db = int((a >> 16) & 0xFF) - int((b >> 16) & 0xFF);
  // Dividing by 3 keeps the result within 255: black to white gives 255, black to pure red 147.
  return int(std::nearbyint(std::sqrt((dr * dr + dg * dg + db * db) / 3.0)));
}
