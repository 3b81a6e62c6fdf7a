// SampleMemberLists.h - the sample application's member lists for a test's
// in-memory server: made by the sample's member-list script through a rules
// object of their own, as the server makes them.
#pragma once

#include <string>

#include "RulesObject/CQxvDSRulesOM.h"
#include "MemMemberListScript.h"
#include "MemServer.h"
#include "QxMemTestSupport.h"

inline void QxTestLoadSampleMemberLists(QxMemServer& server) {
  std::string error;
  auto lists = QxvMakeObject<CQxvDSRulesOM>();
  ASSERT_HR(S_OK, server.LoadMemberListScript(static_cast<IQxvDSRulesOMInit*>(lists.Get()),
                                              QxMemSampleMemberListScript(), &error))
      << error;
  QxMemResetFaults();  // what the script asked is not the tests' to count
}
