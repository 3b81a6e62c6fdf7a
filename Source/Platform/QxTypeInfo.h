// QxTypeInfo.h - ITypeInfo, the type information an IDispatch hands out.
//
// A script engine or an editor asks an automation object for its type
// information to learn the members it may call: their names, DISPIDs, kinds
// and the arguments a script passes. The component's IDispatch is table-
// driven, so its type information describes its table (QxDispatch.h); there
// are no type libraries. Only what those callers read is described: the
// members' names, DISPIDs, kinds, argument counts and result types, not the
// types of the arguments. The methods that need a type library answer E_NOTIMPL.
// ORDER: the slot numbers in the comments are fixed; never reorder.
#pragma once

#include "QxOleAuto.h"
#include "QxUnknown.h"

struct ITypeComp;
struct ITypeLib;
struct VARDESC;
using HREFTYPE = DWORD;

enum TYPEKIND { TKIND_ENUM, TKIND_RECORD, TKIND_MODULE, TKIND_INTERFACE, TKIND_DISPATCH, TKIND_COCLASS, TKIND_ALIAS,
                TKIND_UNION, TKIND_MAX };
enum INVOKEKIND { INVOKE_FUNC = 1, INVOKE_PROPERTYGET = 2, INVOKE_PROPERTYPUT = 4, INVOKE_PROPERTYPUTREF = 8 };
enum FUNCKIND { FUNC_VIRTUAL, FUNC_PUREVIRTUAL, FUNC_NONVIRTUAL, FUNC_STATIC, FUNC_DISPATCH };
enum CALLCONV { CC_FASTCALL, CC_CDECL, CC_MSCPASCAL, CC_MACPASCAL = CC_MSCPASCAL, CC_STDCALL, CC_MAX = 9 };

struct TYPEDESC {
  void* lptdesc;  // what a pointer, array or user type refers to; never set here
  VARTYPE vt;
};
struct PARAMDESC {
  void* pparamdescex;
  USHORT wParamFlags;
};
struct ELEMDESC {
  TYPEDESC tdesc;
  PARAMDESC paramdesc;
};

struct TYPEATTR {
  GUID guid;  // the interface's IID
  LCID lcid;
  DWORD dwReserved;
  MEMBERID memidConstructor;
  MEMBERID memidDestructor;
  LPOLESTR lpstrSchema;
  ULONG cbSizeInstance;
  TYPEKIND typekind;
  WORD cFuncs;  // the members GetFuncDesc describes, from 0
  WORD cVars;
  WORD cImplTypes;
  WORD cbSizeVft;
  WORD cbAlignment;
  WORD wTypeFlags;
  WORD wMajorVerNum;
  WORD wMinorVerNum;
  TYPEDESC tdescAlias;
};

// One member of a dispatch interface: an [out, retval] parameter is its
// result (elemdescFunc its type: VT_BSTR, VT_I4, VT_DISPATCH for an object,
// VT_VARIANT for a value of any type; VT_VOID without one), not counted in
// cParams, which are the arguments a script passes. lprgelemdescParam is
// null: the arguments' types are not described.
struct FUNCDESC {
  MEMBERID memid;
  SCODE* lprgscode;
  ELEMDESC* lprgelemdescParam;
  FUNCKIND funckind;
  INVOKEKIND invkind;
  CALLCONV callconv;
  SHORT cParams;
  SHORT cParamsOpt;
  SHORT oVft;
  SHORT cScodes;
  ELEMDESC elemdescFunc;
  WORD wFuncFlags;
};

struct ITypeInfo : IUnknown {
  virtual HRESULT GetTypeAttr(TYPEATTR** ppTypeAttr) = 0;                                           // slot 3
  virtual HRESULT GetTypeComp(ITypeComp** ppTComp) = 0;                                             // slot 4
  virtual HRESULT GetFuncDesc(UINT index, FUNCDESC** ppFuncDesc) = 0;                               // slot 5
  virtual HRESULT GetVarDesc(UINT index, VARDESC** ppVarDesc) = 0;                                  // slot 6
  virtual HRESULT GetNames(MEMBERID memid, BSTR* rgBstrNames, UINT cMaxNames, UINT* pcNames) = 0;   // slot 7
  virtual HRESULT GetRefTypeOfImplType(UINT index, HREFTYPE* pRefType) = 0;                         // slot 8
  virtual HRESULT GetImplTypeFlags(UINT index, INT* pImplTypeFlags) = 0;                            // slot 9
  virtual HRESULT GetIDsOfNames(LPOLESTR* rgszNames, UINT cNames, MEMBERID* pMemId) = 0;            // slot 10
  virtual HRESULT Invoke(void* pvInstance, MEMBERID memid, WORD wFlags, DISPPARAMS* pDispParams,
                         VARIANT* pVarResult, EXCEPINFO* pExcepInfo, UINT* puArgErr) = 0;            // slot 11
  virtual HRESULT GetDocumentation(MEMBERID memid, BSTR* pBstrName, BSTR* pBstrDocString,
                                   DWORD* pdwHelpContext, BSTR* pBstrHelpFile) = 0;                 // slot 12
  virtual HRESULT GetDllEntry(MEMBERID memid, INVOKEKIND invKind, BSTR* pBstrDllName, BSTR* pBstrName,
                              WORD* pwOrdinal) = 0;                                                 // slot 13
  virtual HRESULT GetRefTypeInfo(HREFTYPE hRefType, ITypeInfo** ppTInfo) = 0;                       // slot 14
  virtual HRESULT AddressOfMember(MEMBERID memid, INVOKEKIND invKind, void** ppv) = 0;              // slot 15
  virtual HRESULT CreateInstance(IUnknown* pUnkOuter, REFIID riid, void** ppvObj) = 0;              // slot 16
  virtual HRESULT GetMops(MEMBERID memid, BSTR* pBstrMops) = 0;                                     // slot 17
  virtual HRESULT GetContainingTypeLib(ITypeLib** ppTLib, UINT* pIndex) = 0;                        // slot 18
  virtual void ReleaseTypeAttr(TYPEATTR* pTypeAttr) = 0;                                            // slot 19
  virtual void ReleaseFuncDesc(FUNCDESC* pFuncDesc) = 0;                                            // slot 20
  virtual void ReleaseVarDesc(VARDESC* pVarDesc) = 0;                                               // slot 21
};
QX_DECLARE_IID(ITypeInfo, "00020401-0000-0000-C000-000000000046")
