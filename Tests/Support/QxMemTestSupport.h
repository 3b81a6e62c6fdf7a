// QxMemTestSupport.h - a fixture base for tests that run against the in-memory
// siblings: the creatable classes registered, reports and faults cleared, calls
// of the siblings counted, the registry empty, and at the end no sibling
// object left alive and no armed failure that never fired (a failure that may
// not fire is armed with QxMemFire::MayNot).
#pragma once

#include <memory>
#include <string>

#include "MemReports.h"
#include "QxTestSupport.h"

class QxMemTest : public ::testing::Test {
 protected:
  void SetUp() override {
    QxTestRegistryReset();
    QxMemResetFaults();
    QxMemTakeUnfiredFaults();  // what an earlier test left is its own
    QxMemCountCalls(true);
    QxMemClearReports();
    QxTestClearFaults();
    QxTestClearCoCreateFailures();
    m_liveAtStart = QxMemLiveObjects();
    m_registration = std::make_unique<QxMemClassRegistration>();
  }
  void TearDown() override {
    m_registration.reset();
    QxTestClearFaults();
    QxTestClearCoCreateFailures();
    QxMemResetFaults();
    QxMemCountCalls(false);
    for (const std::string& op : QxMemTakeUnfiredFaults())
      ADD_FAILURE() << "the failure armed for " << op << " never fired: the test guards nothing there";
    if (m_checkLiveObjects) {
      EXPECT_EQ(QxMemLiveObjects(), m_liveAtStart) << "in-memory objects leaked or over-released";
    }
  }

  // Reports received since SetUp (or the last ClearReports).
  std::vector<QxMemReport> Reports() const { return QxMemReports(); }
  std::vector<QxMemLogEntry> LogEntries() const { return QxMemLogEntries(); }
  void ClearReports() { QxMemClearReports(); }

  bool m_checkLiveObjects = true;

 private:
  long m_liveAtStart = 0;
  std::unique_ptr<QxMemClassRegistration> m_registration;
};
