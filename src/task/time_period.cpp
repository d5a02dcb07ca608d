/*
 * Fills a default period; fields not set here keep their initialisers.
 */
#include "task/time_period.h"

TTimePeriod NewPeriod() {
  TTimePeriod p;
  p.DayTime = EncodeTime(6, 0, 0, 0);
  p.Dat2 = Date();
  p.Dat1 = p.Dat2 - 1461;
  return p;
}
