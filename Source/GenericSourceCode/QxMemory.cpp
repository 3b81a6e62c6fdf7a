// QxMemory.cpp - the heap holder and its failure reports.
#include "QxMemory.h"

#include "QMRException.h"
#include "QxDiagnosticReport.h"
#include "WideString.h"

// Hands out, resizes and releases zero-filled blocks from the process heap, turning every failure
// into diagnostic reports and a plain return. Alloc and ReAlloc fetch the heap handle through Init
// when it is missing, try once, compact the heap and try again. First failures go out through Warn
// and final ones through Fail. The inner try blocks report a failure, while the outer ones swallow
// whatever the reporting itself throws, which keeps the noexcept promise.
QX_SOURCE_FILE("QxMemory");

namespace {

constexpr LONG kCategory = 11;
constexpr LONG kFlag = 0;

// The caller builds the message, so an exception from building it lands in the caller's try block
// and not in this noexcept function.
void Warn(LONG line, const CWideString& message) noexcept {
  QxLogDiagnostic(QxDiagnosticLevel::Warning, kCategory, kQxSourceFile, line, message.c_str(), kFlag,
                  message.c_str());
}

void Fail(LONG line, const CWideString& message) noexcept {
  QxLogDiagnostic(QxDiagnosticLevel::Error, kCategory, kQxSourceFile, line, message.c_str(), kFlag, message.c_str());
}

// The system's text for an error code, its line break kept; empty when it has none.
CWideString SystemText(DWORD code) {
  CWideString text;
  LPWSTR buffer = nullptr;
  // With ALLOCATE_BUFFER the system allocates the text and stores its address in buffer, hence the
  // cast. IGNORE_INSERTS leaves marks such as %1 alone, as no arguments are passed for them.
  DWORD n = FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                           nullptr, code, MAKELANGID(LANG_NEUTRAL, SUBLANG_DEFAULT),
                           reinterpret_cast<LPWSTR>(&buffer), 0, nullptr);
  if (n && buffer) text = CWideString(buffer, n);
  if (buffer) LocalFree(buffer);
  return text;
}

CWideString AllocMessage(size_t size) {
  CWideString m;
  m.Format(u"Failed in HeapAlloc() while allocating %llu Bytes", static_cast<unsigned long long>(size));
  return m;
}

// Taking the code by value fixes it before Format or SystemText can change the thread's last
// error.
CWideString ReAllocMessage(size_t size, DWORD lastError) {
  CWideString m;
  m.Format(u"Failed in HeapReAlloc() while allocating %llu Bytes.  GetLastError() returned: ",
           static_cast<unsigned long long>(size));
  m += SystemText(lastError);
  return m;
}

}  // namespace

CQxMemory::~CQxMemory() noexcept { Reset(); }

void CQxMemory::Init() noexcept {
  m_hHeap = nullptr;
  m_hHeap = GetProcessHeap();
}

void* CQxMemory::Alloc(size_t size) noexcept {
  try {
    // The handle is fetched before the size is tested, so even Alloc(0) makes an empty holder take
    // the process heap.
    if (!m_hHeap) Init();
    if (!m_hHeap) {
      Fail(__LINE__, u"Failed in CreateHeap()");
      return nullptr;
    }
    if (size == 0) return nullptr;
    if (void* p = HeapAlloc(m_hHeap, HEAP_ZERO_MEMORY, size)) return p;
    Warn(__LINE__, AllocMessage(size));
    // A failed compaction is only a warning; the second attempt runs either way.
    if (HeapCompact(m_hHeap, 0) == 0) Warn(__LINE__, SystemText(GetLastError()));
    try {
      if (void* p = HeapAlloc(m_hHeap, HEAP_ZERO_MEMORY, size)) return p;
      Fail(__LINE__, AllocMessage(size));
      // Jumps to the handler below, so a final failure is reported twice.
      throw LONG(0);
    } catch (...) {
      Fail(__LINE__, AllocMessage(size));
    }
  } catch (...) {
  }
  return nullptr;
}

void* CQxMemory::ReAlloc(void* p, size_t size) noexcept {
  if (!p) return Alloc(size);
  if (size == 0) {
    // Nulls only this function's copy of the pointer; the caller must drop its own.
    Free(p);
    return nullptr;
  }
  try {
    try {
      if (!m_hHeap) Init();
      if (!m_hHeap) {
        Fail(__LINE__, u"Failed in CreateHeap()");
        throw LONG(0);
      }
      // The result goes into q, so on failure p still names the old, valid block.
      if (void* q = HeapReAlloc(m_hHeap, HEAP_ZERO_MEMORY, p, size)) return q;
      Warn(__LINE__, ReAllocMessage(size, GetLastError()));
      if (HeapCompact(m_hHeap, 0) == 0) Warn(__LINE__, SystemText(GetLastError()));
      if (void* q = HeapReAlloc(m_hHeap, HEAP_ZERO_MEMORY, p, size)) return q;
      Fail(__LINE__, ReAllocMessage(size, GetLastError()));
      throw LONG(0);
    } catch (...) {
      Fail(__LINE__, AllocMessage(size));
    }
  } catch (...) {
  }
  return nullptr;
}

void CQxMemory::Free(void*& p) noexcept {
  if (!p || !m_hHeap) {
    p = nullptr;
    return;
  }
  try {
    try {
      // The pointer is nulled only after the heap accepts the release.
      if (HeapFree(m_hHeap, 0, p)) {
        p = nullptr;
        return;
      }
      Fail(__LINE__, u"Failed in HeapFree()");
      throw LONG(0);
    } catch (...) {
      Fail(__LINE__, u"Failed in HeapFree()");
    }
  } catch (...) {
  }
}
