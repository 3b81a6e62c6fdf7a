// QxErrorInfo.cpp - the per-thread error information object.
//
// Each thread holds at most one pending IErrorInfo with a reference;
// GetErrorInfo hands it out and takes it off the thread, as callers expect.
#include <string>

#include "QxCom.h"
#include "QxComObject.h"
#include "QxOleAuto.h"
#include "QxPlatformInternal.h"

namespace {

class CErrorInfo : public IErrorInfo, public ICreateErrorInfo {
 public:
  QX_BEGIN_INTERFACE_TABLE(CErrorInfo)
  QX_INTERFACE(IErrorInfo)
  QX_INTERFACE(ICreateErrorInfo)
  QX_END_INTERFACE_TABLE()

  HRESULT GetGUID(GUID* p) override { return p ? (*p = m_guid, S_OK) : E_INVALIDARG; }
  HRESULT GetSource(BSTR* p) override { return Hand(m_source, p); }
  HRESULT GetDescription(BSTR* p) override { return Hand(m_description, p); }
  HRESULT GetHelpFile(BSTR* p) override { return Hand(m_helpFile, p); }
  HRESULT GetHelpContext(DWORD* p) override { return p ? (*p = m_helpContext, S_OK) : E_INVALIDARG; }

  HRESULT SetGUID(REFGUID g) override {
    m_guid = g;
    return S_OK;
  }
  HRESULT SetSource(LPOLESTR s) override { return Keep(m_source, s); }
  HRESULT SetDescription(LPOLESTR s) override { return Keep(m_description, s); }
  HRESULT SetHelpFile(LPOLESTR s) override { return Keep(m_helpFile, s); }
  HRESULT SetHelpContext(DWORD c) override {
    m_helpContext = c;
    return S_OK;
  }

 private:
  static HRESULT Hand(const std::u16string& s, BSTR* p) {
    if (!p) return E_INVALIDARG;
    *p = SysAllocStringLen(s.data(), static_cast<UINT>(s.size()));
    return *p ? S_OK : E_OUTOFMEMORY;
  }
  // A text that cannot be copied leaves the field as it was.
  static HRESULT Keep(std::u16string& field, LPOLESTR s) {
    return qx_internal::Answer(E_OUTOFMEMORY, [&] {
      field = s ? s : u"";
      return S_OK;
    });
  }

  GUID m_guid{};
  std::u16string m_source, m_description, m_helpFile;
  DWORD m_helpContext = 0;
};

// Releases the thread's pending object when the thread ends.
struct ThreadErrorSlot {
  IErrorInfo* info = nullptr;
  ~ThreadErrorSlot() {
    if (info) info->Release();
  }
};
thread_local ThreadErrorSlot t_errorSlot;

}  // namespace

HRESULT GetErrorInfo(ULONG, IErrorInfo** pperrinfo) {
  if (!pperrinfo) return E_INVALIDARG;
  *pperrinfo = t_errorSlot.info;
  t_errorSlot.info = nullptr;
  return *pperrinfo ? S_OK : S_FALSE;
}

HRESULT SetErrorInfo(ULONG, IErrorInfo* perrinfo) {
  if (perrinfo) perrinfo->AddRef();
  IErrorInfo* old = t_errorSlot.info;
  t_errorSlot.info = perrinfo;
  if (old) old->Release();
  return S_OK;
}

HRESULT CreateErrorInfo(ICreateErrorInfo** pperrinfo) {
  if (!pperrinfo) return E_INVALIDARG;
  *pperrinfo = nullptr;
  auto obj = QxMakeObject<CErrorInfo>();
  if (!obj) return E_OUTOFMEMORY;
  *pperrinfo = static_cast<ICreateErrorInfo*>(obj.Detach());
  return S_OK;
}
