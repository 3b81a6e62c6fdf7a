// QxFailingNew.h - makes the test program's operator new fail, for the
// allocation failures that the platform's fault points cannot reach (the
// standard strings and containers): once for the next allocation of a size,
// or, for a sweep over every allocation of a call, at the n-th call from
// now, with the calls counted.
//
// The replacement allocation functions live in Support/QxFailingNew.cpp,
// which the programs that use these hooks link (the QxFailingNew object
// library). While nothing is armed or counted an allocation costs two
// relaxed atomic loads more than malloc. The counting and the failure by
// index are for single-threaded tests.
#pragma once

#include <cstddef>
#include <cstdint>

// The next operator new of at least `bytes` bytes throws std::bad_alloc;
// every later one succeeds again. 0 disarms.
void QxTestFailNextNew(size_t bytes);
// Blocks that operator new made and operator delete has not yet freed.
long QxTestLiveNews();

// Starts or stops counting the calls of operator new (every form, size and
// alignment); starting sets the count to 0.
void QxTestCountNews(bool on);
uint64_t QxTestNewCalls();
// After `skip` further calls of operator new pass, the next one fails
// (std::bad_alloc, or null for the nothrow forms); the ones after it succeed.
void QxTestFailNewAfter(uint64_t skip);
// Whether the failure armed by QxTestFailNewAfter has fired.
bool QxTestNewFailureFired();
// While paused, operator new neither counts nor fails by index (the armed
// index waits): for a test's own allocations between the calls it sweeps.
void QxTestPauseNews(bool paused);
// Disarms both kinds of failure, stops counting and ends a pause.
void QxTestClearNewFaults();

// Starts or stops measuring the bytes that operator new holds: starting sets
// the peak to 0, and QxTestPeakNewBytes then answers the most bytes held at
// once since, above those held when it started (blocks made before it and
// freed meanwhile count against it). Measuring costs a size lookup for each
// block made or freed.
void QxTestMeasureNewBytes(bool on);
int64_t QxTestPeakNewBytes();
// The bytes held now above those held when measuring started.
int64_t QxTestHeldNewBytes();
