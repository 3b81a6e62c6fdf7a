// QMRException.h - the component's one exception type, message reporting to
// the server's error-handler component, and the catch ladder of every COM method.
//
// A failure travels as a thrown CQMRException (or a thrown LONG) until a COM
// method catches it; the method reports it once to the error handler and
// returns its HRESULT. The component never sets COM error information.
#pragma once

#include <memory>
#include <new>
#include <string>

#include "QxPlatform.h"

// The version text sent with every message.
inline constexpr const char16_t* kQxComponentVersion = u"9.2.1.0.1723";

// Message kinds.
inline constexpr LONG QX_MSG_ERROR = 0;           // a new error-handler instance for this message
inline constexpr LONG QX_MSG_ERROR_HANDLER = 1;   // the caller's error handler
inline constexpr LONG QX_MSG_WARNING = 2;         // a new instance
inline constexpr LONG QX_MSG_INFORMATION = 3;     // a new instance

// Thrown by value, caught by value; copies share the texts.
class CQMRException {
 public:
  // No first-text argument: S0 is always empty, so callers pass file, message and parameter only.
  CQMRException(HRESULT hr, LONG line, LONG flag1, LONG flag2, const OLECHAR* file, const OLECHAR* message,
                const OLECHAR* param) noexcept;

  // Sends this failure to the error handler: kind 1 through errorHandler, or
  // kind 0 to a new instance when errorHandler is null.
  void Report(IUnknown* errorHandler) const noexcept;

  // The texts; empty where a copy failed.
  const std::u16string& S0() const noexcept;
  const std::u16string& File() const noexcept;
  const std::u16string& Message() const noexcept;
  const std::u16string& Param() const noexcept;

  HRESULT m_hr;
  LONG m_lLine;
  LONG m_lFlag1;
  LONG m_lFlag2;

 private:
  using Text = std::shared_ptr<const std::u16string>;
  Text m_s0, m_file, m_msg, m_param;
};

// One message to the error handler (see ReportToErrorHandler); never throws.
void ReportError(HRESULT hr, LONG line, LONG flag1, LONG flag2, const OLECHAR* text0, const OLECHAR* file,
                 const OLECHAR* message, const OLECHAR* param, IUnknown* errorHandler) noexcept;

// Kinds 1, 4 and 5 go through errorHandler (none is sent without one); kinds
// 0, 2 and 3 go to a new error-handler instance (none is sent when a handler
// is given). Only the file name after the last backslash is sent, cut to 260
// characters. Every failure inside is swallowed.
void ReportToErrorHandler(LONG kind, HRESULT hr, LONG line, LONG flag1, LONG flag2, const OLECHAR* text0,
                          const OLECHAR* file, const OLECHAR* message, const OLECHAR* param,
                          IUnknown* errorHandler) noexcept;

// Takes the thread's pending error information and writes its description
// (the caller frees it); with none, or on any failure, leaves *description.
void GetErrorInfoDescription(BSTR* description) noexcept;
// Leaves the thread without pending error information.
void DiscardErrorInfo() noexcept;

// Each source file names itself, as its reports must.
#define QX_SOURCE_FILE(name) static constexpr const char16_t* kQxSourceFile = u"" name

// Raises a failure the component detected itself (flags 1, 1) or passes a
// callee's HRESULT on (flags 0, 0).
#define QX_RAISE(hr, param) throw CQMRException((hr), __LINE__, 1, 1, kQxSourceFile, u"", (param))
#define QX_RAISE_FLAGS(hr, f1, f2, param) throw CQMRException((hr), __LINE__, (f1), (f2), kQxSourceFile, u"", (param))
#define QX_PASS_ON(hr) throw CQMRException((hr), __LINE__, 0, 0, kQxSourceFile, u"", u"")

// QX_PASS_ON of a failing hr for the small helpers that test a callee's
// result: the report names the line of the call that failed, which a helper
// takes as its own defaulted argument (whereLine = __builtin_LINE()) and
// hands on here.
inline void QxPassOnFailure(HRESULT hr, const OLECHAR* file, LONG whereLine = __builtin_LINE()) {
  if (FAILED(hr)) throw CQMRException(hr, whereLine, 0, 0, file, u"", u"");
}

// How a method's catch ladder behaves.
struct QxCatchLadder {
  const OLECHAR* file;          // the method's own source file
  LONG line;                    // line reported for an unexpected failure
  bool catchLong = false;       // a thrown LONG is the result, without a report
  HRESULT unexpected = QXV_E_UNEXPECTED;
  const std::u16string* context = nullptr;  // POV or expression text: reported as the message
  bool contextOnUnexpected = false;          // the context is also the message of the unexpected failure
};

namespace qx_detail {
void ReportWithContext(const CQMRException& e, const QxCatchLadder& ladder, IUnknown* errorHandler) noexcept;
}

// Lacks of memory that the component answered under another code on the
// calling thread: a std::bad_alloc that a catch ladder answered as its
// unexpected code, or a sibling's lack answered as the one code that call
// gives every failure.
unsigned long& QxCaughtLacksOfMemory() noexcept;

// Whether a code itself says that memory or an array could not be had.
inline bool QxIsLackOfResources(HRESULT hr) noexcept {
  return hr == E_OUTOFMEMORY || hr == QXV_E_OUTOFMEMORY || hr == QXV_E_SAFEARRAY_CREATE || hr == QXV_E_SAFEARRAY_ACCESS;
}
// For a routine that answers whatever escaped it with one code (called in
// its catch block): counts a lack of memory among the caught ones, and
// answers code.
HRESULT QxEscapedAs(HRESULT code) noexcept;

// Tells, for the calls made while it lives, a refusal for want of resources
// (memory or an array, whatever code a callee's ladder answered) from a
// refusal of the input: a caller that turns refusals into findings fails
// with the first kind instead, since it says nothing of the input.
class QxResourceWatch {
 public:
  bool Lacked(HRESULT hr) const noexcept {
    return FAILED(hr) && (QxIsLackOfResources(hr) || QxCaughtLacksOfMemory() != m_caught);
  }

 private:
  unsigned long m_caught = QxCaughtLacksOfMemory();
};

// Runs a method's body under the catch ladder. The body gets the method's
// HRESULT to set; a failing HRESULT it holds is returned in place of the
// unexpected code when something other than a CQMRException escapes.
// errorHandler is read when a failure is caught, as the body may change it.
template <class Body>
HRESULT QxRunMethod(IUnknown* const& errorHandler, const QxCatchLadder& ladder, Body&& body) noexcept {
  HRESULT hr = S_OK;
  try {
    body(hr);
    return hr;
  } catch (LONG thrown) {
    if (ladder.catchLong) return thrown;
  } catch (const CQMRException& e) {
    if (ladder.context)
      qx_detail::ReportWithContext(e, ladder, errorHandler);
    else
      e.Report(errorHandler);
    return e.m_hr;
  } catch (const std::bad_alloc&) {
    ++QxCaughtLacksOfMemory();
  } catch (...) {
  }
  const OLECHAR* message = ladder.contextOnUnexpected && ladder.context ? ladder.context->c_str() : u"";
  ReportError(ladder.unexpected, ladder.line, 1, 1, u"", ladder.file, message, u"", errorHandler);
  return FAILED(hr) ? hr : ladder.unexpected;
}

#define QX_CATCH_LADDER(...) QxCatchLadder{kQxSourceFile, __LINE__, __VA_ARGS__}
