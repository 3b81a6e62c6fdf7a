// CQxvRulesOMValues.cpp - QX.Value: the value-member resolver, construction,
// Initialize, the label lookups and the script methods.
#include "Dimensions/CQxvRulesOMValues.h"

// Answers a rules script's questions about the current value member: its label, its ID, its
// currency and whether that currency is a translated one. Two numberings meet here: 9 to 14 are
// relative to the entity or its parent, 15 and up are absolute. QxResolveValueMember turns the
// first into the second, and Member, Currency, IsTransCur and IsTransCurAdj build on it with
// m_lEntity and m_lParent. Initialize has to run before the current member, entity and parent are
// set, because it starts with Uninitialize, which puts all three back to -1.
QX_SOURCE_FILE("CQxvRulesOMValues.cpp");

namespace {

constexpr LONG kFirstCurrencyGroup = 15;  // total 15 + 3k, adjustments 16 + 3k, currency 17 + 3k

// The lower bound is needed because relative members pass the modulo test too: 14 - 17 and 11 - 17
// both divide by 3. From 15 on, 17, 20 and 23 are currency members and 16, 19 and 22 their
// adjustments.
bool IsCurrencyMember(LONG v) { return v >= kFirstCurrencyGroup && (v - 17) % 3 == 0; }
bool IsAdjustmentsMember(LONG v) { return v >= kFirstCurrencyGroup && (v - 16) % 3 == 0; }

}  // namespace

HRESULT QxResolveValueMember(IQxvDSEntities* pEntities, LONG lEntity, LONG lParent, LONG* plValue) {
  if (!plValue) return E_POINTER;
  if (!pEntities) return E_FAIL;
  // Tested before the range check below, so entity 0 turns even an absolute member such as 20 into
  // 0.
  if (lEntity == 0) {
    *plValue = 0;
    return S_OK;
  }
  const LONG v = *plValue;
  if (v < 9 || v > 14) return S_OK;
  const bool ofEntity = v >= 12;
  if (!ofEntity && lParent < 0) {
    *plValue = 8;
    return S_OK;
  }
  LONG c = -1;
  // The lookup writes to c, not to *plValue, so the caller still has its relative member when it
  // fails.
  if (FAILED(pEntities->GetDefaultCurrencyValueID(ofEntity ? lEntity : lParent, &c))) return E_FAIL;
  // With c = 20, member 14 has step 0 and gives 20, 13 gives 19 and 12 gives 18; 11, 10 and 9 do
  // the same with the parent's c.
  const LONG step = ofEntity ? 14 - v : 11 - v;  // 0 currency, 1 adjustments, 2 total
  // A currency member 0 makes its adjustments and total 0 too, for the entity
  // as for the parent: c - 1 and c - 2 would be "none" and "ALL".
  *plValue = (c == 0) ? 0 : c - step;
  return S_OK;
}

CQxvRulesOMValues::CQxvRulesOMValues() = default;

CQxvRulesOMValues::~CQxvRulesOMValues() {
  // The guard is a local, so it leaves m_cs before the member itself is destroyed.
  QxCriticalSectionLock lock(m_cs);
  Uninitialize();
}

HRESULT CQxvRulesOMValues::InterfaceSupportsErrorInfo(REFIID riid) {
  QxCriticalSectionLock lock(m_cs);
  return IsEqualIID(riid, IID_IQxvRulesOMValues) ? S_OK : S_FALSE;
}

HRESULT CQxvRulesOMValues::Initialize(IQxvDSMetadata* pMetadata) {
  if (!pMetadata) return E_POINTER;
  // Null metadata was refused above, before this reset, so that call keeps the present state. Any
  // other call starts over: an error handler or validation mode written earlier is lost and has to
  // be written again.
  Uninitialize();
  return QxvRunInitialize(*this, QX_CATCH_LADDER(), [&](HRESULT&) {
    QxComPtr<IUnknown> values = QxvGetDimensionObject(pMetadata, &IQxvDSMetadata::GetValues, kQxSourceFile);
    QxvQueryRequired(values.Get(), m_pValuesTree, u"IQxvDSTreeInfo", kQxSourceFile);
    QxvQueryRequired(values.Get(), m_pValues, u"IQxvDSValues", kQxSourceFile);
    QxComPtr<IUnknown> entities = QxvGetDimensionObject(pMetadata, &IQxvDSMetadata::GetEntities, kQxSourceFile);
    QxvQueryRequired(entities.Get(), m_pEntities, u"IQxvDSEntities", kQxSourceFile);
    QxComPtr<IUnknown> currencies = QxvGetDimensionObject(pMetadata, &IQxvDSMetadata::GetCurrencies, kQxSourceFile);
    QxvQueryRequired(currencies.Get(), m_pCurrencies, u"IQxvDSCurrencies", kQxSourceFile);
  });
}

void CQxvRulesOMValues::Uninitialize() {
  QxvRunUninitialize(m_pIUnkErrorHandler, kQxSourceFile, [&] {
    m_pValuesTree.Reset();
    m_pCurrencies.Reset();
    m_pEntities.Reset();
    m_pValues.Reset();
    m_bInitialized = 0;
    m_lValidationMode = 0;
    m_lCurrentMemberID = m_lEntity = m_lParent = -1;
    m_pIUnkErrorHandler = nullptr;
  });
}

HRESULT CQxvRulesOMValues::GetMemberID(std::u16string_view label, LONG* plID) {
  return QxvLookupMemberID(QX_CATCH_LADDER(), QxvLabelKind::Value, QXV_E_BAD_VALUE, m_bInitialized,
                           m_lValidationMode, m_pValuesTree.Get(), m_pIUnkErrorHandler, label, plID);
}

HRESULT CQxvRulesOMValues::GetMemberLabel(LONG lID, BSTR* pbstrLabel) {
  return QxvLookupMemberLabel(QX_CATCH_LADDER(), m_bInitialized, m_pValuesTree.Get(), m_pIUnkErrorHandler, lID,
                              pbstrLabel);
}

// ---- script methods -----------------------------------------------------------

HRESULT CQxvRulesOMValues::IDFromMember(BSTR bstrMember, LONG* plItemID) {
  return QxvIDFromMember(*this, QX_CATCH_LADDER(), bstrMember, plItemID);
}

HRESULT CQxvRulesOMValues::MemberFromID(LONG lItemID, BSTR* pbstrMember) {
  return QxvMemberFromID(*this, QX_CATCH_LADDER(), lItemID, pbstrMember);
}

HRESULT CQxvRulesOMValues::Member(BSTR* pbstrMember) {
  return QxvRunScriptMethod(*this, QX_CATCH_LADDER(), pbstrMember, BSTR{}, [&](HRESULT&) {
    const LONG v = m_lCurrentMemberID;
    if (v == -1) {
      *pbstrMember = QxvNewEmptyText(kQxSourceFile);
      return;
    }
    // Is v what the relative member `relative` stands for in this data unit?
    auto standsFor = [&](LONG relative) {
      // The parameter is a copy that the resolver overwrites with the absolute member, so the
      // caller's number stays relative.
      if (FAILED(QxResolveValueMember(m_pEntities.Get(), m_lEntity, m_lParent, &relative)))
        QX_RAISE(QXV_E_MEMBER, u"");
      return relative == v;
    };
    LONG shown = v;
    if (IsCurrencyMember(v) || IsAdjustmentsMember(v)) {
      // The entity is tried first and wins where it shares a currency with the parent. With v = 20
      // and the entity's currency member 20, 14 is shown; if only the parent's is 20, 14 - 3 = 11
      // is shown. Adjustments 19 become 13 or 10 the same way, while a total such as 18 keeps its
      // own label.
      const LONG ofEntity = IsCurrencyMember(v) ? 14 : 13;
      if (standsFor(ofEntity))
        shown = ofEntity;
      else if (m_lParent != -1 && standsFor(ofEntity - 3))
        shown = ofEntity - 3;
    }
    if (FAILED(m_pValuesTree->GetItemLabel(shown, pbstrMember))) QX_RAISE(QXV_E_MEMBER, u"");
  });
}

HRESULT CQxvRulesOMValues::ID(LONG* plItemID) {
  return QxvRunScriptMethod(*this, QX_CATCH_LADDER(), plItemID, LONG{-1},
                            [&](HRESULT&) { *plItemID = m_lCurrentMemberID; });
}

HRESULT CQxvRulesOMValues::Currency(BSTR* pbstrCurrency) {
  return QxvRunScriptMethod(*this, QX_CATCH_LADDER(), pbstrCurrency, BSTR{}, [&](HRESULT&) {
    LONG value = m_lCurrentMemberID;
    // Both branches end with value holding the member whose currency is looked up below; this one
    // replaces the node value by the parent's currency member.
    if (value >= 1 && value <= 8) {
      // A node value is in the parent's currency.
      if (m_lParent == -1) {
        *pbstrCurrency = QxvNewEmptyText(kQxSourceFile);
        return;
      }
      if (FAILED(m_pEntities->GetDefaultCurrencyValueID(m_lParent, &value))) QX_RAISE(QXV_E_CURRENCY, u"");
    } else {
      // Entity 0 would resolve to value 0, so it is answered with the empty text before the
      // resolver is asked.
      if (m_lEntity == -1 || m_lEntity == 0) {
        *pbstrCurrency = QxvNewEmptyText(kQxSourceFile);
        return;
      }
      if (FAILED(QxResolveValueMember(m_pEntities.Get(), m_lEntity, m_lParent, &value))) QX_RAISE(QXV_E_MEMBER, u"");
    }
    LONG currency = -1;
    // A call that succeeds with a negative currency is an error too, so no label is requested for
    // it.
    if (FAILED(m_pValues->GetCurrencyOfValue(value, &currency)) || currency < 0) QX_RAISE(QXV_E_MEMBER, u"");
    if (FAILED(m_pCurrencies->GetCurrencyLabel(currency, pbstrCurrency))) QX_RAISE(QXV_E_MEMBER, u"");
  });
}

// A translated currency (or its adjustments) is a currency-group member that
// is not the entity's own.
HRESULT CQxvRulesOMValues::IsTransCur(VARIANT_BOOL* pvarbIsTransCur) {
  return QxvRunScriptMethod(*this, QX_CATCH_LADDER(), pvarbIsTransCur, VARIANT_BOOL{VARIANT_FALSE}, [&](HRESULT&) {
    const LONG v = m_lCurrentMemberID;
    if (!IsCurrencyMember(v)) return;
    // 14 resolves to the entity's currency member. If that is 17, a current member of 20 is
    // translated and 17 is not. For entity 0 it resolves to 0, so every currency member counts as
    // translated.
    LONG own = 14;
    if (FAILED(QxResolveValueMember(m_pEntities.Get(), m_lEntity, m_lParent, &own))) QX_RAISE(QXV_E_ISTRANSCUR, u"");
    *pvarbIsTransCur = v != own ? VARIANT_TRUE : VARIANT_FALSE;
  });
}

HRESULT CQxvRulesOMValues::IsTransCurAdj(VARIANT_BOOL* pvarbIsTransCurAdj) {
  return QxvRunScriptMethod(*this, QX_CATCH_LADDER(), pvarbIsTransCurAdj, VARIANT_BOOL{VARIANT_FALSE}, [&](HRESULT&) {
    const LONG v = m_lCurrentMemberID;
    if (!IsAdjustmentsMember(v)) return;
    // 13 resolves to one below the entity's currency member: if that is 17, own is 16, so 19 is a
    // translated adjustment and 16 is not.
    LONG own = 13;
    if (FAILED(QxResolveValueMember(m_pEntities.Get(), m_lEntity, m_lParent, &own)))
      QX_RAISE(QXV_E_ISTRANSCURADJ, u"");
    *pvarbIsTransCurAdj = v != own ? VARIANT_TRUE : VARIANT_FALSE;
  });
}
