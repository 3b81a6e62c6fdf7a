// FaultsTests.cpp - failure injection, call counting, references and the creatable classes.
#include <algorithm>
#include <stdexcept>
#include <string>
#include <vector>

#include "MemTestHelpers.h"
#include "QMRRulesInfo.h"

using namespace qx_sample;

TEST_F(MemSampleTest, AnArmedFailureAnswersItsCodeWithOutputsPreset) {
  const struct {
    const char* op;
    HRESULT hr;
  } rows[] = {{"IQxvDSMetadata::GetAppCurrency", E_FAIL}, {"IQxvDSMetadata::GetAppCurrency", QXV_E_NOINTERFACE}};
  for (const auto& r : rows) {
    QxMemFailOperation(r.op, r.hr);
    LONG l = 77;
    EXPECT_HR(r.hr, m_metadata->GetAppCurrency(&l));
    EXPECT_EQ(l, -1);
    EXPECT_HR(S_OK, m_metadata->GetAppCurrency(&l));  // armed once
    EXPECT_EQ(l, kUSD);
  }
  // A success code answers it with a null interface: the component's "null object" path.
  QxMemFailOperation("IQxvDSMetadata::GetAccounts", S_OK);
  QxComPtr<IUnknown> unk;
  EXPECT_HR(S_OK, m_metadata->GetAccounts(unk.Put()));
  EXPECT_FALSE(unk);
  // Skip and times: the third and fourth calls fail.
  QxMemFailOperation("IQxvDSData2::ReadCell", E_OUTOFMEMORY, 2, 2);
  std::vector<HRESULT> got;
  for (int i = 0; i < 5; ++i) {
    DOUBLE d = 1;
    LONG status = 0;
    got.push_back(m_data->ReadCell(kActual, k2025, kJan, 2, kEast, -1, kValueUSD, kCash, kQxvICPNone, 0, kClosing, 0, 0,
                                   -1, 0, 0, 0.0, &d, &status));
  }
  EXPECT_EQ(got, (std::vector<HRESULT>{S_OK, S_OK, E_OUTOFMEMORY, E_OUTOFMEMORY, S_OK}));
}

// A name that no fault site has would guard nothing: it is refused at once.
TEST_F(MemSampleTest, AnOperationNameThatNoSiteHasIsRefused) {
  for (const char* name : {"IQxvRulesOMDataCache::LoadDataToCache", "IQxvDSMetadata::GetAppCurrencies",
                           "IQxvDSMetadata::GetAppCurrency[Account]", "IQxvDSTreeInfo::GetItemID[Nowhere]",
                           "IQxvDSTreeInfo::GetItemID[Account", ""}) {
    EXPECT_THROW(QxMemFailOperation(name, E_FAIL), std::invalid_argument) << name;
    EXPECT_THROW(QxMemCallCount(name), std::invalid_argument) << name;
  }
  EXPECT_EQ(QxMemCallCount("IQxvDSTreeInfo::GetItemID[Custom3]"), 0u);
  EXPECT_EQ(QxMemCallCount("IQxvDSCustom::GetSwitchType"), 0u);
}

// What was armed to fire and did not is named, once, whether a reset dropped it or it is armed still.
TEST_F(MemSampleTest, AFailureThatNeverFiredIsNamed) {
  QxMemFailOperation("IQxvDSMetadata::GetAppCurrency", E_FAIL);
  QxMemFailOperation("IQxvDSData2::ReadCell", E_FAIL);
  QxMemFailOperation("IQxvDSMetadata::GetYears", E_FAIL, 1, 0, QxMemFire::MayNot);
  QxMemFailQueryInterface(IID_IQxvDSTreeInfo, E_NOINTERFACE);
  LONG l = 0;
  EXPECT_HR(E_FAIL, m_metadata->GetAppCurrency(&l));
  // In the order of the operations' numbers, which the process's history sets: compared sorted.
  const auto taken = [] {
    std::vector<std::string> names = QxMemTakeUnfiredFaults();
    std::sort(names.begin(), names.end());
    return names;
  };
  EXPECT_EQ(taken(), (std::vector<std::string>{"IQxvDSData2::ReadCell", "QueryInterface"}));
  QxMemFailOperation("IQxvDSMetadata::GetAppCurrency", E_FAIL, 1, 5);  // past every call this test makes
  QxMemResetFaults();
  EXPECT_EQ(taken(),
            (std::vector<std::string>{"IQxvDSData2::ReadCell", "IQxvDSMetadata::GetAppCurrency", "QueryInterface"}));
  EXPECT_EQ(QxMemTakeUnfiredFaults(), std::vector<std::string>{});
}

TEST_F(MemSampleTest, SharedOperationsCountAndFailPerDimension) {
  TestBstr label(u"Sales");
  LONG id = 0;
  auto accounts = Tree(kMemDimAccount);
  auto entities = Tree(kMemDimEntity);
  QxMemResetFaults();
  EXPECT_HR(S_OK, accounts->GetItemID(label.Get(), &id));
  EXPECT_HR(S_OK, accounts->GetItemID(label.Get(), &id));
  EXPECT_HR(S_OK, entities->GetItemID(label.Get(), &id));
  EXPECT_EQ(QxMemCallCount("IQxvDSTreeInfo::GetItemID"), 3u);
  EXPECT_EQ(QxMemCallCount("IQxvDSTreeInfo::GetItemID[Account]"), 2u);
  EXPECT_EQ(QxMemCallCount("IQxvDSTreeInfo::GetItemID[Entity]"), 1u);
  // Failing only the Period tree leaves the others alone.
  QxMemFailOperation("IQxvDSTreeInfo::GetItemID[Period]", E_UNEXPECTED, 5);
  EXPECT_HR(S_OK, accounts->GetItemID(label.Get(), &id));
  EXPECT_HR(E_UNEXPECTED, Tree(kMemDimPeriod)->GetItemID(label.Get(), &id));
  EXPECT_EQ(id, -1);
  // Custom operations are scoped by their dimension too.
  VARIANT_BOOL vb = 0;
  QxMemFailOperation("IQxvDSCustom::GetSwitchType[Custom2]", E_FAIL);
  EXPECT_HR(S_OK, Dimension<IQxvDSCustom>(kMemDimCustom1)->GetSwitchType(kWidgets, &vb));
  EXPECT_HR(E_FAIL, Dimension<IQxvDSCustom>(kMemDimCustom2)->GetSwitchType(kOpening, &vb));
}

TEST_F(MemSampleTest, QueryInterfaceFaultsAndIdentity) {
  QxComPtr<IUnknown> unk;
  ASSERT_HR(S_OK, m_metadata->GetEntities(unk.Put()));
  QxMemFailQueryInterface(IID_IQxvDSTreeInfo, E_NOINTERFACE);
  QxComPtr<IQxvDSTreeInfo> tree;
  EXPECT_HR(E_NOINTERFACE, unk->QueryInterface(IID_IQxvDSTreeInfo, tree.PutVoid()));
  EXPECT_FALSE(tree);
  EXPECT_HR(S_OK, unk->QueryInterface(IID_IQxvDSTreeInfo, tree.PutVoid()));  // armed once
  // Every interface of the object answers the same IUnknown; foreign interfaces are refused.
  QxComPtr<IUnknown> again;
  ASSERT_HR(S_OK, tree->QueryInterface(IID_IUnknown, again.PutVoid()));
  EXPECT_EQ(again.Get(), unk.Get());
  QxComPtr<IQxvDSAccounts> wrong;
  EXPECT_HR(E_NOINTERFACE, unk->QueryInterface(IID_IQxvDSAccounts, wrong.PutVoid()));
  QxComPtr<IDispatch> disp;
  EXPECT_HR(S_OK, unk->QueryInterface(IID_IDispatch, disp.PutVoid()));
  UINT count = 9;
  EXPECT_HR(E_NOTIMPL, disp->GetTypeInfoCount(&count));  // siblings are called by slot only
}

TEST_F(MemSampleTest, ObjectsHandedOutAreCountedAndFreed) {
  long before = QxMemLiveObjects();
  {
    QxComPtr<IUnknown> unk;
    ASSERT_HR(S_OK, m_metadata->GetScenarios(unk.Put()));
    auto scenarios = Query<IQxvDSScenarios>(unk.Get());
    auto tree = Query<IQxvDSTreeInfo>(unk.Get());
    EXPECT_EQ(QxMemLiveObjects(), before + 1);  // one object behind both interfaces
    QxMemDataUnit du = m_server->MakeDataUnit(kActual, k2025, kEast, -1, kValueUSD);
    EXPECT_EQ(QxMemLiveObjects(), before + 4);  // cube, buffer, cache
  }
  EXPECT_EQ(QxMemLiveObjects(), before);
}

TEST_F(MemSampleTest, CreatableClassesAreRegisteredForCoCreateInstance) {
  QxComPtr<IQxvMDDataBuffer> buffer;
  EXPECT_HR(S_OK, CoCreateInstance(CLSID_QxvMDDataBuffer, nullptr, CLSCTX_INPROC_SERVER, IID_IQxvMDDataBuffer,
                                   buffer.PutVoid()));
  EXPECT_TRUE(buffer);

  QxMemClearRulesInfoRecords();
  QxComPtr<IQMRRulesInfo> info;
  ASSERT_HR(S_OK, CoCreateInstance(CLSID_QMRRulesInfo, nullptr, CLSCTX_INPROC_SERVER | CLSCTX_INPROC_HANDLER,
                                   IID_IQMRRulesInfo, info.PutVoid()));
  VARIANT cols[8];
  for (int i = 0; i < 8; ++i) QxMemPutIds({kActual + i, 100 + i}, &cols[i]);
  EXPECT_HR(S_OK, CallSlot(info.Get(), 7, cols[0], cols[1], cols[2], cols[3], cols[4], cols[5], cols[6], cols[7]));
  for (VARIANT& c : cols) VariantClear(&c);  // the object copied what it needed
  VARIANT empty;
  VariantInit(&empty);
  EXPECT_HR(S_OK, info->SetICTransDetailCells(empty, empty, empty, empty, empty, empty, empty, empty));
  auto records = QxMemRulesInfoRecords();
  ASSERT_EQ(records.size(), 2u);
  EXPECT_EQ(records[0].columns[3], (std::vector<LONG>{kActual + 3, 103}));
  EXPECT_FALSE(records[0].allEmpty);
  EXPECT_TRUE(records[1].allEmpty);
  QxMemClearRulesInfoRecords();
}
