// DataUnitClassRegistration.h - the component's data-unit class, made
// available to CoCreateInstance in this process for a test's scope, as
// registering the component makes it for the server.
#pragma once

#include "QxTestSupport.h"
#include "Module/QxvDSRulesOM.h"
#include "QxvDSRulesOMInterfaces.h"

class DataUnitClassRegistration {
 public:
  DataUnitClassRegistration() {
    QxComPtr<IUnknown> factory;
    EXPECT_HR(S_OK, DllGetClassObject(CLSID_QxvRulesDataUnit, IID_IUnknown, factory.PutVoid()));
    EXPECT_HR(S_OK, CoRegisterClassObject(CLSID_QxvRulesDataUnit, factory.Get(), CLSCTX_INPROC_SERVER,
                                          REGCLS_MULTIPLEUSE, &m_cookie));
  }
  ~DataUnitClassRegistration() { CoRevokeClassObject(m_cookie); }
  DataUnitClassRegistration(const DataUnitClassRegistration&) = delete;
  DataUnitClassRegistration& operator=(const DataUnitClassRegistration&) = delete;

 private:
  DWORD m_cookie = 0;
};
