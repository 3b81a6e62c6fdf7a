// MemBuilder.h - builds applications for the in-memory siblings: the sample
// application and the small ones that tests make for a special shape.
//
// A builder adds members with their IDs, labels and parents and hands out the
// member to set its attributes on; Build() completes what the component fixes
// (the view members, the value members of the currencies, the fifteen system
// accounts, the system ICP members and one ICP member per partner entity, the
// currency members of Custom1 and Custom2, default message texts), checks the
// model and hands it over. Mistakes in a test's application throw
// std::invalid_argument naming the fault.
#pragma once

#include <initializer_list>
#include <memory>
#include <string>

#include "MemModel.h"

class CMemAppBuilder {
 public:
  explicit CMemAppBuilder(std::u16string appName);
  CMemAppBuilder(const CMemAppBuilder&) = delete;
  CMemAppBuilder& operator=(const CMemAppBuilder&) = delete;

  // The model being built, for what the helpers below do not cover.
  CMemApplication& App() { return *m_app; }

  // A member of any dimension, linked below the given parents in order.
  CMemMember& Member(LONG dim, LONG id, std::u16string label, std::initializer_list<LONG> parents = {});
  CMemAppBuilder& Link(LONG dim, LONG parent, LONG child);

  CMemMember& Scenario(LONG id, std::u16string label, LONG defaultFrequency, LONG defaultView, bool consolidateYTD);
  CMemMember& Year(LONG id, std::u16string label);
  CMemMember& Period(LONG id, std::u16string label, LONG frequency, LONG index, LONG parent = -1);
  CMemMember& View(LONG id, std::u16string label);
  CMemMember& Entity(LONG id, std::u16string label, LONG currency, std::initializer_list<LONG> parents = {});
  CMemMember& Account(LONG id, std::u16string label, SHORT type, std::initializer_list<LONG> parents = {});
  CMemMember& ICP(LONG id, std::u16string label, std::initializer_list<LONG> parents = {});
  // n is 1 to 4.
  CMemMember& Custom(int n, LONG id, std::u16string label, std::initializer_list<LONG> parents = {});

  CMemAppBuilder& Frequency(LONG id, std::u16string label);
  CMemAppBuilder& Currency(LONG id, std::u16string label, SHORT scale = 0);
  CMemAppBuilder& SecurityClass(LONG id, std::u16string label);
  // A consolidation method and the Custom1 member that stands for it.
  CMemConsolMethod& ConsolMethod(LONG id, std::u16string label);
  CMemAppBuilder& MemberList(LONG dim, LONG id, std::u16string name, std::vector<LONG> members);
  // The link parent -> child of the entity tree holds only within the bounds.
  CMemAppBuilder& OrgRule(const CMemOrgRule& rule);
  CMemAppSettings& Settings() { return m_app->Settings(); }

  // A stored cell.
  CMemAppBuilder& Cell(const CMemCellKey& key, double value, LONG status = 0);

  // Completes and checks the application; the builder is empty afterwards.
  std::shared_ptr<CMemApplication> Build();

 private:
  void CompleteViews();
  void CompleteValues();
  void CompleteSystemAccounts();
  void CompleteICPs();
  void CompleteCustomCurrencies();
  void CompleteTexts();
  void Check() const;

  std::shared_ptr<CMemApplication> m_app;
};

// The sample application SAMPLEAPP with the attributes of samples/sample-metadata.txt,
// the input cells, texts and line items of the file `dataFile` (by default
// samples/sample-data.txt) and the process management of samples/sample-status.txt.
// Throws std::runtime_error when a file cannot be read or has a fault.
std::shared_ptr<CMemApplication> QxMemBuildSampleApp();
std::shared_ptr<CMemApplication> QxMemBuildSampleApp(const std::string& dataFile);
// Path of the sample data file.
std::string QxMemSampleDataFile();
// Path of the sample's process-management file (submission phases,
// calculation status, review levels), which every build of the sample
// application reads after the data file, with the same reader.
std::string QxMemSampleStatusFile();

// Sets member attributes, security classes and application settings written in
// the sample-metadata format (see samples/sample-metadata.txt) on a built
// application; answers the number of lines applied, or throws
// std::runtime_error with "file:line: what" for the first fault.
size_t QxMemLoadAttributes(CMemApplication& app, const std::string& path);
size_t QxMemLoadAttributesFromText(CMemApplication& app, const std::string& text, const std::string& sourceName);
// Path of the sample metadata file, which every build of the sample application reads.
std::string QxMemSampleMetadataFile();
// The whole text of a file under samples/, and in *name the name its faults give
// (the path after the last '/'); throws std::runtime_error when it cannot be read.
std::string QxMemReadSampleFile(const std::string& path, std::string* name);

// Loads cells, cell texts, line items and the process-management lines written
// in the sample-data format (see samples/sample-data.txt and sample-status.txt)
// into an application; answers the number of cells loaded, or throws
// std::runtime_error with "file:line: what" for the first fault.
size_t QxMemLoadCells(CMemApplication& app, const std::string& path);
size_t QxMemLoadCellsFromText(CMemApplication& app, const std::string& text, const std::string& sourceName);

// What the server's calculation of an entity leaves before translation, which
// reads the currency totals: every currency group's total (15 + 3k) receives
// the sum of its currency (17 + 3k) and adjustments (16 + 3k), for every
// account but the currency-rate accounts; a total that holds a value keeps it
// and adds. Answers the number of cells added in.
size_t QxMemRollUpCurrencyTotals(CMemApplication& app);

// IDs of the sample application, for tests and the host. Member IDs differ from
// positions and labels on purpose, so that a mix-up shows.
namespace qx_sample {
inline constexpr LONG kMonthly = 1, kQuarterly = 2;
inline constexpr LONG kUSD = 5, kEUR = 6, kGBP = 7;
inline constexpr LONG kActual = 41, kBudget = 42;
inline constexpr LONG k2024 = 51, k2025 = 52, k2026 = 53;
inline constexpr LONG kJan = 61, kFeb = 62, kMar = 63, kDec = 72;  // Jan to Dec: 61 to 72
inline constexpr LONG kQ1 = 81, kQ4 = 84;                          // Q1 to Q4: 81 to 84
inline constexpr LONG kGroup = 110, kEast = 120, kWest = 130, kGermany = 131, kFrance = 132, kCorporate = 140;
inline constexpr LONG kValueUSD = 17, kValueEUR = 20, kValueGBP = 23;
inline constexpr LONG kNetIncome = 310, kEBIT = 311, kTax = 312, kGrossMargin = 313, kOpEx = 314, kSales = 315,
                      kCOGS = 316, kUnits = 320, kPrice = 321, kHeadcount = 322, kCash = 330, kOpeningCash = 331,
                      kForecast = 340, kSalesVariance = 341, kSalesPerEntity = 342, kRent = 343, kRentAlloc = 344,
                      kRentOffset = 345, kGrossMarginPct = 346, kAvgRate = 350, kClosingRate = 351,
                      kICReceivables = 360, kICPayables = 361, kICPlug = 362, kValidation = 370;
inline constexpr LONG kTotalProducts = 410, kWidgets = 411, kGadgets = 412;
inline constexpr LONG kTotalFlows = 420, kOpening = 421, kMovement = 422, kClosing = 423;
inline constexpr LONG kChannel1 = 430, kRegion1 = 440;
inline constexpr LONG kCustomNone = 0;
inline constexpr LONG kHolding = kMemCustomMethodBase + 1, kGlobal = kMemCustomMethodBase + 2,
                      kProportional = kMemCustomMethodBase + 3, kEquity = kMemCustomMethodBase + 4;
inline constexpr LONG kActualSecurityClass = 7;
inline constexpr LONG kRegionsList = 1, kPLAccountsList = 1;
}  // namespace qx_sample
