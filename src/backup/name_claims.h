#pragma once
// The names taken in one destination folder in a run, as stored: each with
// the source name that took it first and the root folder of its entry.
#include <QHash>
#include <QString>

struct TNameClaim {
  QString Own;
  QString Root;
};
using TNameClaims = QHash<QString, TNameClaim>;
