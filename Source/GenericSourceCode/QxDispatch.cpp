// QxDispatch.cpp - name lookup and invocation over a dispatch table.
#include "QxDispatch.h"

#include "QxStringUtils.h"

HRESULT QxDispGetIDsOfNames(const QxDispTable& table, LPOLESTR* names, UINT count, DISPID* ids) {
  if (!names || !ids) return E_POINTER;
  if (count == 0) return S_OK;
  for (UINT i = 0; i < count; ++i) ids[i] = DISPID_UNKNOWN;
  if (!names[0]) return DISP_E_UNKNOWNNAME;
  for (size_t e = 0; e < table.count; ++e)
    if (CompareNoCaseN(table.entries[e].name, names[0], 0xFFFFFFFFu) == 0) {  // the whole names
      ids[0] = table.entries[e].DispId();
      return count == 1 ? S_OK : DISP_E_UNKNOWNNAME;
    }
  return DISP_E_UNKNOWNNAME;
}

HRESULT QxDispInvoke(const QxDispTable& table, void* itf, DISPID id, WORD flags, DISPPARAMS* params,
                     VARIANT* result, EXCEPINFO* excepInfo, UINT* argErr) {
  DISPPARAMS none = {nullptr, nullptr, 0, 0};
  if (!params) params = &none;
  if (result) VariantInit(result);
  const QxDispEntry* entry = nullptr;
  for (size_t e = 0; e < table.count && !entry; ++e) {
    const QxDispEntry& candidate = table.entries[e];
    if (candidate.DispId() == id && (candidate.kind & flags)) entry = &candidate;
  }
  if (!entry) return DISP_E_MEMBERNOTFOUND;
  if (params->cNamedArgs > 0) {
    bool putValue = entry->kind == DISPATCH_PROPERTYPUT && params->cNamedArgs == 1 && params->rgdispidNamedArgs &&
                    params->rgdispidNamedArgs[0] == DISPID_PROPERTYPUT;
    if (!putValue) return DISP_E_NONAMEDARGS;
  }
  if (params->cArgs > 0 && !params->rgvarg) return E_INVALIDARG;
  HRESULT methodHr = S_OK;
  HRESULT hr = entry->thunk(itf, params, result, argErr, &methodHr);
  if (FAILED(hr)) return hr;
  if (FAILED(methodHr)) {
    if (excepInfo) {
      *excepInfo = EXCEPINFO{};
      excepInfo->bstrSource = SysAllocString(u"QxvDSRulesOM");
      if (const char* meaning = QxHResultMeaning(methodHr)) {
        std::u16string text = QxFromUtf8(meaning);
        excepInfo->bstrDescription = SysAllocStringLen(text.data(), static_cast<UINT>(text.size()));
      }
      excepInfo->scode = methodHr;
    }
    return DISP_E_EXCEPTION;
  }
  return S_OK;
}
