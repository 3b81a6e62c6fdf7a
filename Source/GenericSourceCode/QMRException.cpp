// QMRException.cpp - the exception type and the reporting routines.
#include "QMRException.h"

#include "QMRErrorHandler.h"

namespace {

// Null text becomes an empty string. A null result means the copy failed for lack of memory;
// swallowing that here lets the noexcept constructor below finish instead of ending the process.
std::shared_ptr<const std::u16string> CopyText(const OLECHAR* text) noexcept {
  try {
    return std::make_shared<const std::u16string>(text ? text : u"");
  } catch (...) {
    return nullptr;
  }
}

const std::u16string& TextOf(const std::shared_ptr<const std::u16string>& t) {
  static const std::u16string empty;
  return t ? *t : empty;
}

// Owns the BSTRs of one message on every path.
struct MessageTexts {
  // Starts as nulls, so the destructor is correct even when only some strings were allocated:
  // SysFreeString ignores null.
  BSTR parts[6] = {};
  ~MessageTexts() {
    for (BSTR b : parts) SysFreeString(b);
  }
};

}  // namespace

CQMRException::CQMRException(HRESULT hr, LONG line, LONG flag1, LONG flag2, const OLECHAR* file,
                             const OLECHAR* message, const OLECHAR* param) noexcept
    : m_hr(hr), m_lLine(line), m_lFlag1(flag1), m_lFlag2(flag2) {
  // A text that cannot be copied (memory) is left empty; the value is still made.
  m_file = CopyText(file);
  m_msg = CopyText(message);
  m_param = CopyText(param);
  m_s0 = CopyText(u"");
}

const std::u16string& CQMRException::S0() const noexcept { return TextOf(m_s0); }
const std::u16string& CQMRException::File() const noexcept { return TextOf(m_file); }
const std::u16string& CQMRException::Message() const noexcept { return TextOf(m_msg); }
const std::u16string& CQMRException::Param() const noexcept { return TextOf(m_param); }

void CQMRException::Report(IUnknown* errorHandler) const noexcept {
  ReportError(m_hr, m_lLine, m_lFlag1, m_lFlag2, S0().c_str(), File().c_str(), Message().c_str(),
              Param().c_str(), errorHandler);
}

void ReportError(HRESULT hr, LONG line, LONG flag1, LONG flag2, const OLECHAR* text0, const OLECHAR* file,
                 const OLECHAR* message, const OLECHAR* param, IUnknown* errorHandler) noexcept {
  // The kind follows from whether a handler was passed, so the pairing test in
  // ReportToErrorHandler holds for both outcomes.
  ReportToErrorHandler(errorHandler ? QX_MSG_ERROR_HANDLER : QX_MSG_ERROR, hr, line, flag1, flag2, text0, file,
                       message, param, errorHandler);
}

void ReportToErrorHandler(LONG kind, HRESULT hr, LONG line, LONG flag1, LONG flag2, const OLECHAR* text0,
                          const OLECHAR* file, const OLECHAR* message, const OLECHAR* param,
                          IUnknown* errorHandler) noexcept {
  try {
    // The file name after the last backslash, at most 260 characters.
    OLECHAR name[261] = {};
    if (file) {
      const OLECHAR* start = file;
      // For u"a\\b\\c.cpp" start moves to b, then to c, leaving "c.cpp"; without a backslash it
      // stays at the beginning.
      for (const OLECHAR* p = file; *p; ++p)
        if (*p == u'\\') start = p + 1;
      // The buffer is zeroed and one longer than the limit, so a name cut at 260 still ends in a
      // null.
      for (int i = 0; i < 260 && start[i]; ++i) name[i] = start[i];
    }

    QxComPtr<IQMRErrorHandler> handler;
    // A kind of neither group, or one that does not match the presence of errorHandler, falls
    // through to the return below and sends nothing.
    bool ownHandler = kind == 0 || kind == 2 || kind == 3;
    bool callersHandler = kind == 1 || kind == 4 || kind == 5;
    if (callersHandler && errorHandler) {
      if (FAILED(errorHandler->QueryInterface(IID_IQMRErrorHandler, handler.PutVoid()))) return;
    } else if (ownHandler && !errorHandler) {
      if (FAILED(CoCreateInstance(CLSID_QMRErrorHandler, nullptr, CLSCTX_INPROC_SERVER, IID_IQMRErrorHandler,
                                  handler.PutVoid())))
        return;
    } else {
      return;
    }
    if (!handler) return;

    MessageTexts t;
    t.parts[0] = SysAllocString(param ? param : u"");
    t.parts[1] = SysAllocString(message ? message : u"");
    t.parts[2] = SysAllocString(kQxComponentVersion);
    t.parts[3] = SysAllocString(name);
    t.parts[4] = SysAllocString(text0 ? text0 : u"");
    t.parts[5] = SysAllocString(u"");
    // The texts go out in the reverse of their index order, parts[5] first; keep both ends in step
    // when adding one.
    handler->HandleError(kind, hr, line, flag1, flag2, t.parts[5], t.parts[4], t.parts[3], t.parts[2], t.parts[1],
                         t.parts[0], 0);
  } catch (...) {
  }
}

void GetErrorInfoDescription(BSTR* description) noexcept {
  if (!description) return;
  try {
    IErrorInfo* info = nullptr;
    // GetErrorInfo answers S_FALSE, a success code, when nothing is pending, hence the test for
    // S_OK. The call also clears the thread's error object, which DiscardErrorInfo relies on.
    if (GetErrorInfo(0, &info) == S_OK && info) {
      BSTR text = nullptr;
      if (SUCCEEDED(info->GetDescription(&text))) *description = text;
      info->Release();
    }
  } catch (...) {
  }
}

void DiscardErrorInfo() noexcept {
  BSTR text = nullptr;
  GetErrorInfoDescription(&text);
  SysFreeString(text);
}

unsigned long& QxCaughtLacksOfMemory() noexcept {
  // One count per thread, so QxResourceWatch can compare two readings without locking or seeing
  // another thread's failures.
  thread_local unsigned long caught = 0;
  return caught;
}

HRESULT QxEscapedAs(HRESULT code) noexcept {
  try {
    // Rethrows the exception being handled to learn its type; outside a catch block this would
    // terminate the process.
    throw;
  } catch (const std::bad_alloc&) {
    ++QxCaughtLacksOfMemory();
  } catch (...) {
  }
  return code;
}

namespace qx_detail {

void ReportWithContext(const CQMRException& e, const QxCatchLadder& ladder, IUnknown* errorHandler) noexcept {
  try {
    std::u16string message = ladder.context ? *ladder.context : std::u16string();
    // Context "A" and message "B" give "A; B"; with an empty message the context stands alone.
    if (!message.empty() && !e.Message().empty()) message += u"; " + e.Message();
    ReportError(e.m_hr, e.m_lLine, e.m_lFlag1, e.m_lFlag2, e.S0().c_str(), ladder.file, message.c_str(),
                e.Param().c_str(), errorHandler);
  } catch (...) {
  }
}

}  // namespace qx_detail
