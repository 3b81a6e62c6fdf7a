// QX.AppSettings and QX.Currency as a rule script calls them by name: the
// application's currency, rate accounts, PVA switches, ICP weight and
// validation accounts, and the scale of a currency or of the data unit's one.
#include "Dimensions/CQxvRulesOMApplication.h"
#include "Dimensions/CQxvRulesOMCurrencies.h"
#include "DimensionScriptFixture.h"

namespace {

using namespace qx_sample;

// Drives two rule objects, mostly through tables of script calls. A row gives the method, its
// arguments, the expected HRESULT, the result as text and the expected reports, then optionally an
// operation made to fail and operations that must not be called. Direct calls on the objects
// follow where the raw out values matter, because a script sees just "(empty)" after a failure.
// Tests that need other settings or another data unit change that state first and then run more
// rows.
constexpr const char* kAppFile = "CQxvRulesOMApplication.cpp";
constexpr const char* kCurrencyFile = "CQxvRulesOMCurrencies.cpp";

class AppSettingsTest : public DimensionScriptTest {};

// The first rows read the settings and the later ones fail one operation each. A failing metadata
// call is answered with the property's own code, such as QXV_E_ICPWEIGHT, and not with the
// injected one. The label lookup differs by property: RateForFlow still answers its own code,
// while the validation accounts hand on the injected code.
TEST_F(AppSettingsTest, TheSettingsOfTheSampleApplication) {
  const char* kAccountLabel = "IQxvDSTreeInfo::GetItemLabel[Account]";
  RunRows(u"AppSettings", kAppFile,
          {
              {u"Currency", {}, S_OK, "'USD'", {}},
              {u"RateForBalance", {}, S_OK, "'ClosingRate'", {}},
              {u"RateForFlow", {}, S_OK, "'AvgRate'", {}},
              {u"PVAForBalance", {}, S_OK, "FALSE", {}},
              {u"PVAForFlow", {}, S_OK, "TRUE", {}},
              {u"ICPWeight", {}, S_OK, "1", {}},
              {u"ValidationAccount", {}, S_OK, "'Validation'", {}},
              {u"ValidationAccountEx", {1}, S_OK, "'Validation'", {}},
              {u"ValidationAccountEx", {2}, S_OK, "'ICPlug'", {}},
              // No validation account of phase 3: null.
              {u"ValidationAccountEx", {3}, S_OK, "null", {}, nullptr, {kAccountLabel}},
              // Phases outside 1 to 9 are refused as an object not initialised is, without a report.
              {u"ValidationAccountEx", {0}, E_UNEXPECTED, "(empty)", {}, nullptr,
               {"IQxvDSMetadata::GetValidationAccount"}},
              {u"ValidationAccountEx", {10}, E_UNEXPECTED, "(empty)", {}},

              {u"Currency", {}, QXV_E_CURRENCY, "(empty)", {QxRep(QXV_E_CURRENCY, 1, "")},
               "IQxvDSMetadata::GetAppCurrency"},
              {u"Currency", {}, QXV_E_CURRENCY, "(empty)", {QxRep(QXV_E_CURRENCY, 1, "")},
               "IQxvDSCurrencies::GetCurrencyLabel"},
              {u"RateForBalance", {}, QXV_E_RATEFORBALANCE, "(empty)", {QxRep(QXV_E_RATEFORBALANCE, 1, "")},
               "IQxvDSMetadata::GetRateForBalanceAccounts"},
              {u"RateForFlow", {}, QXV_E_RATEFORFLOW, "(empty)", {QxRep(QXV_E_RATEFORFLOW, 1, "")}, kAccountLabel},
              {u"PVAForBalance", {}, QXV_E_PVAFORBALANCE, "(empty)", {QxRep(QXV_E_PVAFORBALANCE, 1, "")},
               "IQxvDSMetadata::GetPVAForBalanceAccounts"},
              {u"PVAForFlow", {}, QXV_E_PVAFORFLOW, "(empty)", {QxRep(QXV_E_PVAFORFLOW, 1, "")},
               "IQxvDSMetadata::GetPVAForFlowAccounts"},
              {u"ICPWeight", {}, QXV_E_ICPWEIGHT, "(empty)", {QxRep(QXV_E_ICPWEIGHT, 1, "")},
               "IQxvDSMetadata::GetICPEntitiesAggregationWeight"},
              {u"ValidationAccount", {}, QXV_E_VALIDATIONACCOUNT, "(empty)", {QxRep(QXV_E_VALIDATIONACCOUNT, 1, "")},
               "IQxvDSMetadata::GetValidationAccount"},
              {u"ValidationAccountEx", {9}, QXV_E_VALIDATIONACCOUNT, "(empty)",
               {QxRep(QXV_E_VALIDATIONACCOUNT, 1, "")}, "IQxvDSMetadata::GetValidationAccountForPhase9"},
              // The validation account's label: reported as unexpected, answered with the tree's code.
              {u"ValidationAccount", {}, kQxInjected, "(empty)", {QxRep(QXV_E_UNEXPECTED, 1, "")}, kAccountLabel},
              {u"ValidationAccountEx", {2}, kQxInjected, "(empty)", {QxRep(QXV_E_UNEXPECTED, 1, "")}, kAccountLabel},
          });
}

// An ID of -1 means that the application has no such member. That is not an error: the script gets
// null with S_OK, and no label is looked up for a missing currency. The weight 0.25 shows that a
// fraction comes through unrounded.
TEST_F(AppSettingsTest, AnApplicationWithoutCurrencyOrRateAccounts) {
  std::shared_ptr<CMemApplication> app = QxMemBuildSampleApp();
  app->Settings().appCurrency = -1;
  app->Settings().rateForFlow = -1;
  app->Settings().icpWeight = 0.25;
  // The settings are changed before the application is served, so the rows below see the changed
  // ones.
  Serve(app);
  RunRows(u"AppSettings", kAppFile,
          {{u"Currency", {}, S_OK, "null", {}, nullptr, {"IQxvDSCurrencies::GetCurrencyLabel"}},
           {u"RateForFlow", {}, S_OK, "null", {}},
           {u"ICPWeight", {}, S_OK, "0.25", {}}});
}

// These calls bypass the script layer to look at the out values themselves. Each variable starts
// with a marker, so a cleared value can be told from one that was left alone.
TEST_F(AppSettingsTest, OutValuesAfterARefusalOrAFailure) {
  CQxvRulesOMApplication& a = *m_rules->m_pAppSettingsObj;
  // The pointer 1 is no real string. The method has to overwrite it without freeing or reading it.
  BSTR text = reinterpret_cast<BSTR>(1);
  // Phase 0 is out of range as well, so E_POINTER shows that the null pointer is tested before the
  // phase.
  EXPECT_HR(E_POINTER, a.ValidationAccountEx(0, nullptr));
  EXPECT_HR(E_UNEXPECTED, a.ValidationAccountEx(-1, &text));
  EXPECT_EQ(text, nullptr);
  DOUBLE weight = 5.0;
  // The metadata fails with kQxInjected, but the caller gets QXV_E_ICPWEIGHT and a weight of 0.0
  // in place of the marker 5.0.
  QxMemFailOperation("IQxvDSMetadata::GetICPEntitiesAggregationWeight", kQxInjected);
  EXPECT_HR(QXV_E_ICPWEIGHT, a.ICPWeight(&weight));
  EXPECT_EQ(weight, 0.0) << "what the metadata left";
  // From here on the object refuses every call made. The out values are still cleared, so clearing
  // must come before the test for an initialised object. Phase 2 is valid, which leaves the
  // object's state as the reason for the refusal.
  a.Uninitialize();
  weight = 5.0;
  EXPECT_HR(E_UNEXPECTED, a.ICPWeight(&weight));
  EXPECT_EQ(weight, 0.0);
  text = reinterpret_cast<BSTR>(1);
  EXPECT_HR(E_UNEXPECTED, a.ValidationAccountEx(2, &text));
  EXPECT_EQ(text, nullptr);
}

// A label is turned into a currency ID and then into a scale; an empty label takes the currency of
// the data unit. The three currencies have different scales (USD 0, EUR 2, GBP 3), so the number
// alone tells which one was used. The row with "gbp" shows that case does not matter. A failed ID
// lookup becomes QXV_E_SCALE, while later failures keep the injected code.
TEST_F(AppSettingsTest, ScaleOfACurrencyOrOfTheDataUnit) {
  RunRows(u"Currency", kCurrencyFile,
          {
              {u"Scale", {u"EUR"}, S_OK, "2", {}},
              {u"Scale", {u"gbp"}, S_OK, "3", {}},
              // The data unit's entity East reports in USD.
              {u"Scale", {u""}, S_OK, "0", {}},
              // A label that is no currency is refused with the label, and no scale is asked.
              {u"Scale", {u"CHF"}, QXV_E_SCALE, "(empty)", {QxRep(QXV_E_SCALE, 1, "CHF")}, nullptr,
               {"IQxvDSCurrencies::GetScale"}},
              {u"Scale", {u"EUR"}, QXV_E_SCALE, "(empty)", {QxRep(QXV_E_SCALE, 1, "")},
               "IQxvDSCurrencies::GetCurrencyID"},
              {u"Scale", {u"EUR"}, kQxInjected, "(empty)", {QxRep(kQxInjected, 0, "")}, "IQxvDSCurrencies::GetScale"},
              {u"Scale", {u""}, kQxInjected, "(empty)", {QxRep(kQxInjected, 0, "")},
               "IQxvDSEntities::GetDefaultCurrencyValueID"},
              {u"Scale", {u""}, kQxInjected, "(empty)", {QxRep(kQxInjected, 0, "")}, "IQxvDSValues::GetCurrencyOfValue"},
          });
  // A node value: the parent's currency (West, EUR); otherwise the entity's (Corporate, GBP).
  ASSERT_HR(S_OK, InitMembers(kGermany, kWest, 3));
  // Scale 2 is EUR's, found through the parent West because value 3 belongs to the entity and its
  // parent together.
  RunRows(u"Currency", kCurrencyFile, {{u"Scale", {u""}, S_OK, "2", {}}});
  // With no parent (-1) the currency comes from the entity Corporate itself, and GBP has scale 3.
  ASSERT_HR(S_OK, InitMembers(kCorporate, -1, kValueGBP));
  RunRows(u"Currency", kCurrencyFile, {{u"Scale", {u""}, S_OK, "3", {}}});
  // No entity: refused.
  m_rules->m_pCurrencyObj->m_lEntity = -1;
  // The refusal comes before the entity's default currency is asked for, so the ID -1 never
  // reaches the entities component.
  RunRows(u"Currency", kCurrencyFile,
          {{u"Scale", {u""}, QXV_E_SCALE, "(empty)", {QxRep(QXV_E_SCALE, 1, "")}, nullptr,
            {"IQxvDSEntities::GetDefaultCurrencyValueID"}}});
  // The marker 77 shows that a refused call writes -1, which a caller can tell from the valid
  // scale 0.
  SHORT scale = 77;
  TestBstr chf(u"CHF");
  EXPECT_HR(QXV_E_SCALE, m_rules->m_pCurrencyObj->Scale(chf.Get(), &scale));
  EXPECT_EQ(scale, -1);
  // CHF would be refused too, so E_POINTER shows that the out pointer is tested before the label.
  EXPECT_HR(E_POINTER, m_rules->m_pCurrencyObj->Scale(chf.Get(), nullptr));
}

}  // namespace
