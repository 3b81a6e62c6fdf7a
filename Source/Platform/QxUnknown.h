// QxUnknown.h - the base interfaces of the object model.
//
// Interfaces are abstract classes with their virtual methods in slot order
// and no virtual destructor, so that vtable slot n is the n-th method:
// IUnknown 0-2, IDispatch 3-6, an interface's own methods from 7.
// ORDER: the slot numbers in the comments are fixed; never reorder.
#pragma once

#include "QxGuid.h"
#include "QxTypes.h"

struct VARIANT;
using VARIANTARG = VARIANT;
struct ITypeInfo;  // QxTypeInfo.h

// Maps an interface type to its IID, for the smart pointer and QueryInterface helpers.
template <class I>
struct QxUuidOf;
#define QX_DECLARE_IID(Interface, text)                  \
  inline constexpr IID IID_##Interface = QxGuid(text);   \
  template <>                                            \
  struct QxUuidOf<Interface> {                           \
    static constexpr const IID& value = IID_##Interface; \
  };

struct IUnknown {
  virtual HRESULT QueryInterface(REFIID riid, void** ppv) = 0;  // slot 0
  virtual ULONG AddRef() = 0;                                   // slot 1
  virtual ULONG Release() = 0;                                  // slot 2
};
QX_DECLARE_IID(IUnknown, "00000000-0000-0000-C000-000000000046")

struct DISPPARAMS {
  VARIANTARG* rgvarg;  // arguments in reverse order
  DISPID* rgdispidNamedArgs;
  UINT cArgs;
  UINT cNamedArgs;
};

struct EXCEPINFO {
  WORD wCode;
  WORD wReserved;
  BSTR bstrSource;
  BSTR bstrDescription;
  BSTR bstrHelpFile;
  DWORD dwHelpContext;
  void* pvReserved;
  HRESULT (*pfnDeferredFillIn)(EXCEPINFO*);
  SCODE scode;
};

inline constexpr WORD DISPATCH_METHOD = 0x1;
inline constexpr WORD DISPATCH_PROPERTYGET = 0x2;
inline constexpr WORD DISPATCH_PROPERTYPUT = 0x4;
inline constexpr WORD DISPATCH_PROPERTYPUTREF = 0x8;
inline constexpr DISPID DISPID_UNKNOWN = -1;
inline constexpr DISPID DISPID_VALUE = 0;
inline constexpr DISPID DISPID_PROPERTYPUT = -3;

struct IDispatch : IUnknown {
  virtual HRESULT GetTypeInfoCount(UINT* pctinfo) = 0;                               // slot 3
  virtual HRESULT GetTypeInfo(UINT iTInfo, LCID lcid, ITypeInfo** ppTInfo) = 0;      // slot 4
  virtual HRESULT GetIDsOfNames(REFIID riid, LPOLESTR* rgszNames, UINT cNames, LCID lcid,
                                DISPID* rgDispId) = 0;                               // slot 5
  virtual HRESULT Invoke(DISPID dispIdMember, REFIID riid, LCID lcid, WORD wFlags,
                         DISPPARAMS* pDispParams, VARIANT* pVarResult, EXCEPINFO* pExcepInfo,
                         UINT* puArgErr) = 0;                                        // slot 6
};
QX_DECLARE_IID(IDispatch, "00020400-0000-0000-C000-000000000046")

struct IClassFactory : IUnknown {
  virtual HRESULT CreateInstance(IUnknown* pUnkOuter, REFIID riid, void** ppv) = 0;  // slot 3
  virtual HRESULT LockServer(BOOL fLock) = 0;                                        // slot 4
};
QX_DECLARE_IID(IClassFactory, "00000001-0000-0000-C000-000000000046")

struct ISupportErrorInfo : IUnknown {
  virtual HRESULT InterfaceSupportsErrorInfo(REFIID riid) = 0;  // slot 3
};
QX_DECLARE_IID(ISupportErrorInfo, "DF0B3D60-548F-101B-8E65-08002B2BD119")

struct IErrorInfo : IUnknown {
  virtual HRESULT GetGUID(GUID* pGUID) = 0;                // slot 3
  virtual HRESULT GetSource(BSTR* pBstrSource) = 0;        // slot 4
  virtual HRESULT GetDescription(BSTR* pBstrDesc) = 0;     // slot 5
  virtual HRESULT GetHelpFile(BSTR* pBstrHelpFile) = 0;    // slot 6
  virtual HRESULT GetHelpContext(DWORD* pdwHelpCtxt) = 0;  // slot 7
};
QX_DECLARE_IID(IErrorInfo, "1CF2B120-547D-101B-8E65-08002B2BD119")

struct ICreateErrorInfo : IUnknown {
  virtual HRESULT SetGUID(REFGUID rguid) = 0;               // slot 3
  virtual HRESULT SetSource(LPOLESTR szSource) = 0;         // slot 4
  virtual HRESULT SetDescription(LPOLESTR szDesc) = 0;      // slot 5
  virtual HRESULT SetHelpFile(LPOLESTR szHelpFile) = 0;     // slot 6
  virtual HRESULT SetHelpContext(DWORD dwHelpContext) = 0;  // slot 7
};
QX_DECLARE_IID(ICreateErrorInfo, "22F03340-547D-101B-8E65-08002B2BD119")
