// MemServer.cpp - one application served by the in-memory siblings.
#include "MemServer.h"

#include "MemMetadata.h"
#include "MemOrgByPeriod.h"

namespace {

template <class T, class... A>
QxComPtr<IUnknown> MakeUnknown(A&&... args) {
  QxComPtr<IUnknown> unk;
  QxMemMakeUnknown<T>(unk.Put(), std::forward<A>(args)...);
  return unk;
}

}  // namespace

QxMemServer::QxMemServer(std::shared_ptr<CMemApplication> app) : m_app(std::move(app)) {
  m_memberList = MakeUnknown<CMemMemberListHost>(m_app);
  m_metadata = MakeUnknown<CMemMetadata>(m_app);
  m_data = MakeUnknown<CMemData>(m_app);
  m_calcStatus = MakeUnknown<CMemCalcStatus>(m_app);
  m_systemInfo = MakeUnknown<CMemSystemInfo>(m_app);
  m_sql = MakeUnknown<CMemSQL>();
  m_orgByPeriod = MakeUnknown<CMemOrgByPeriod>(m_app);
  m_security = MakeUnknown<CMemSecurity>(m_app);
  m_pElims = MakeUnknown<CMemPElims>(m_app);
  m_errorHandler = QxMemMake<CMemErrorHandler>();
}

QxMemServer::~QxMemServer() = default;

BSTR QxMemServer::NewAppName() const {
  return SysAllocStringLen(m_app->Name().data(), static_cast<UINT>(m_app->Name().size()));
}

QxMemDataUnit QxMemServer::MakeDataUnit(LONG scenario, LONG year, LONG entity, LONG parent, LONG value) const {
  QxMemDataUnit du;
  if (QxMemIsNodeValue(value)) {
    if (parent >= 0) du.nodeCube = MakeUnknown<CMemNodeCube>(m_app, scenario, year, entity, parent);
  } else if (value == kMemValueNone || value >= kMemValueFirstCurrencyGroup) {
    du.currencyCube = MakeUnknown<CMemCurrencyCube>(m_app, scenario, year, entity, value);
  }
  auto buffer = QxMemMake<CMemDataBuffer>();
  du.buffer = buffer.Get();
  buffer->QueryInterface(IID_IUnknown, du.dataBuffer.PutVoid());
  auto cache = QxMemMake<CMemTempCubeCache>(m_app);
  du.cache = cache.Get();
  cache->QueryInterface(IID_IUnknown, du.tempCubeCache.PutVoid());
  return du;
}
