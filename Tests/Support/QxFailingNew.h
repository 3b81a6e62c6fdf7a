// QxFailingNew.h - makes the test program's operator new fail once, for the
// allocation failures that the platform's fault points cannot reach (the
// standard strings and containers).
//
// The replacement allocation functions live in one source file of the
// program (Tests/DataSource/TestFailingNew.cpp). While nothing is armed an
// allocation costs one relaxed atomic load more than malloc.
#pragma once

#include <cstddef>

// The next operator new of at least `bytes` bytes throws std::bad_alloc;
// every later one succeeds again. 0 disarms.
void QxTestFailNextNew(size_t bytes);
// Blocks that operator new made and operator delete has not yet freed.
long QxTestLiveNews();
