// QxvCellWriteConstants.h - numbers every cell-writing topic file shares.
#pragma once

#include <cmath>

#include "QxTypes.h"

// The status word of every rules write; the cell writer lowers it to 0x10
// where the data unit asks, QX.Con's direct node-cube writes never.
inline constexpr LONG kQxvStatusRulesWrite = 0x20;

// The account type of an exchange-rate account: never translated, never
// signed, read as a rate.
inline constexpr SHORT kQxvAccountTypeCurrencyRate = 7;

// A write that adds can carry a finite amount past the largest double only
// when the added amount is at least half the spacing of the doubles at the
// top of the range: a smaller one added to any finite amount rounds to a
// finite sum, so only such an amount needs the target read to test the sum.
inline constexpr double kQxvSmallestOverflowingAddend = 0x1p970;
inline bool QxvCanOverflow(double dAmount) { return std::fabs(dAmount) >= kQxvSmallestOverflowingAddend; }
