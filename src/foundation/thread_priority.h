#pragma once
// The class library's thread priorities: the copy workers take them, and
// scheduled tasks store them as the service's priority numbers.
enum TThreadPriority { tpIdle, tpLowest, tpLower, tpNormal, tpHigher, tpHighest, tpTimeCritical };
