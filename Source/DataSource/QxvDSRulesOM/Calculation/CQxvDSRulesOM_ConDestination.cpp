// CQxvDSRulesOM_ConDestination.cpp - where a QX.Con amount goes, and the sign
// rule that consolidation and translation share.
//
// BuildConDestination reads a destination text relative to the consolidation
// source cell: what the text leaves out comes from the current data unit and
// from the source record, and the cell is then bent to what its account
// allows (custom top members, the ICP rule) and checked against the
// metadata's intersections. An elimination in another entity goes to the
// immediate child of the consolidation parent through which that entity is
// reached. CellTypeCodeNotIn1To2 sorts a cell into one of two sign classes.
// Everything here runs under the lock of the calling script method, reads no
// cell data and changes nothing of the rules object.
#include "RulesObject/CQxvDSRulesOM.h"

QX_SOURCE_FILE("CQxvDSRulesOM.cpp");

namespace {

constexpr LONG kOpen = kQxvAllMembers;
constexpr LONG kValueProportion = 5;   // what a destination without a value takes
constexpr LONG kValueElimination = 4;  // the only other value a destination may name

constexpr HRESULT kCustomCodes[4] = {QXV_E_CON_DEST_CUSTOM1, QXV_E_CON_DEST_CUSTOM2, QXV_E_CON_DEST_CUSTOM3,
                                     QXV_E_CON_DEST_CUSTOM4};

void Check(HRESULT hr, LONG whereLine = __builtin_LINE()) { QxPassOnFailure(hr, kQxSourceFile, whereLine); }

// The account's top member for Custom n (1 to 4).
LONG CustomTopMember(IQxvDSAccounts* accounts, int n, LONG lAccount) {
  LONG top = kQxvNoMember;
  switch (n) {
    case 1: Check(accounts->GetCustom1TopMember(lAccount, &top)); break;
    case 2: Check(accounts->GetCustom2TopMember(lAccount, &top)); break;
    case 3: Check(accounts->GetCustom3TopMember(lAccount, &top)); break;
    default: Check(accounts->GetCustom4TopMember(lAccount, &top)); break;
  }
  return top;
}

// An entity that can stand as the ICP member of an intercompany cell.
bool IsICPEntity(IQxvDSEntities* entities, LONG lEntity) {
  VARIANT_BOOL isICP = VARIANT_FALSE;
  Check(entities->GetIsICP(lEntity, &isICP));
  return isICP != VARIANT_FALSE;
}

// An entity's holding company when it can be a partner, else the ICP none.
LONG HoldingPartner(IQxvDSEntities* entities, LONG lEntity) {
  LONG holding = kQxvNoMember;
  Check(entities->GetHoldingCompany(lEntity, &holding));
  if (holding == 0 || holding == kQxvNoMember) return kQxvICPNone;
  return IsICPEntity(entities, holding) ? holding : kQxvICPNone;
}

}  // namespace

HRESULT CQxvDSRulesOM::BuildConDestination(const CWideString& strDestinationPOV, LONG* plScenario, LONG* plYear,
                                           LONG* plPeriod, LONG* plView, LONG* plEntity, LONG* plParent,
                                           LONG* plValue, LONG* plAccount, LONG* plICP, LONG* plCustom1,
                                           LONG* plCustom2, LONG* plCustom3, LONG* plCustom4) {
  LONG* const d[13] = {plScenario, plYear, plPeriod,  plView,    plEntity,  plParent, plValue,
                       plAccount,  plICP,  plCustom1, plCustom2, plCustom3, plCustom4};
  for (LONG* p : d)
    if (!p) return E_INVALIDARG;
  return QxRunMethod(m_pIUnkErrorHandler, QX_CATCH_LADDER(), [&](HRESULT&) {
    CWideString text(strDestinationPOV);
    text.TrimLeft(u" \n\t");
    text.TrimRight();
    text.Remove(u'\t');
    const OLECHAR* const param = text.c_str();  // the parameter of every refusal of the destination
    // A validation has no data unit and no source record: their members are
    // -1, and what they would fill in a run is left unchecked rather than
    // refused.
    const auto unknown = [&](LONG lMember) { return m_lValidationMode != 0 && lMember == kQxvNoMember; };
    const auto outside = [&](LONG lNamed, LONG lCurrent) { return lNamed != lCurrent && !unknown(lCurrent); };

    LONG& entity = *d[kE];
    LONG& value = *d[kV];
    LONG& account = *d[kA];
    LONG& icp = *d[kI];
    *d[kS] = m_lScenario;
    *d[kY] = m_lYear;
    *d[kP] = m_lPeriod;
    *d[kW] = m_lDefaultView;
    entity = m_lEntity;
    *d[kPar] = m_lParent;
    value = kValueProportion;
    for (int i = kA; i < 13; ++i) *d[i] = kOpen;

    if (!text.IsEmpty()) {
      CWideString pov(text);  // the parser trims its text in place
      Check(GetIDsFromPOVString(pov, FALSE, d[kS], d[kY], d[kP], d[kW], d[kE], d[kPar], d[kV], d[kA], d[kI],
                                d[kC1], d[kC1 + 1], d[kC1 + 2], d[kC1 + 3], FALSE, FALSE));
      if (outside(*d[kS], m_lScenario) || outside(*d[kY], m_lYear) || outside(*d[kP], m_lPeriod) ||
          outside(*d[kPar], m_lParent) || outside(*d[kW], m_lDefaultView))
        QX_RAISE(QXV_E_OUTSIDE_DATAUNIT, param);

      if (value == kValueProportion) {
        if (outside(entity, m_lEntity)) QX_RAISE(QXV_E_CON_DEST_DATAUNIT, param);
      } else if (value == kValueElimination) {
        // Without a consolidation parent the entity that takes the elimination stays as named.
        if (outside(entity, m_lEntity)) {
          // Without the statutory information nobody can say through which child the entity is reached.
          if (!m_pStatutoryDescendantInfo) QX_RAISE(QXV_E_CON_DEST_DATAUNIT, param);
          LONG child = kQxvNoMember;
          if (FAILED(m_pStatutoryDescendantInfo->GetImmediateChildOfConsolidationParent(entity, &child)))
            QX_RAISE(QXV_E_CON_DEST_DATAUNIT, param);
          // An entity that is no descendant of the parent leaves the elimination here.
          entity = child == kQxvNoMember ? m_lEntity : child;
        }
      } else {
        QX_RAISE(QXV_E_CON_DEST_DATAUNIT, param);
      }
    }

    // What the text leaves open is the source record's.
    if (account == kOpen) account = ConsolSourceAccount();
    if (icp == kOpen) icp = ConsolSourceICP();
    for (int n = 1; n <= 4; ++n)
      if (*d[kC1 + n - 1] == kOpen) *d[kC1 + n - 1] = ConsolSourceCustom(n);

    // A custom member that the destination changes, or that another account
    // takes, must suit that account's top member, or become "None".
    for (int n = 1; n <= 4; ++n) {
      LONG& custom = *d[kC1 + n - 1];
      if (account == ConsolSourceAccount() && custom == ConsolSourceCustom(n)) continue;
      if (unknown(custom)) continue;
      const HRESULT code = kCustomCodes[n - 1];
      VARIANT_BOOL hasChildren = VARIANT_TRUE;
      if (FAILED(m_pCustomTree[n - 1]->HasChildren(custom, &hasChildren)) || hasChildren != VARIANT_FALSE)
        QX_RAISE(code, param);
      if (unknown(account)) continue;  // no account, no top member to suit
      const LONG top = CustomTopMember(m_pAccounts.Get(), n, account);
      if (top == 0) {
        custom = 0;
        continue;
      }
      if (top == custom || top == kOpen) continue;
      VARIANT_BOOL valid = VARIANT_FALSE;
      Check(m_pCustom[n - 1]->IsValidForTopMember(top, custom, &valid));
      if (valid != VARIANT_FALSE) continue;
      custom = 0;
      if (FAILED(m_pCustom[n - 1]->IsValidForTopMember(top, 0, &valid)) || valid == VARIANT_FALSE)
        QX_RAISE(code, param);
    }

    // The ICP: none for an account without intercompany detail; a partner
    // that is no entity gives way to the holding company of the entity, else
    // of the parent.
    if (icp == kQxvICPTop || icp == kQxvICPEntities) QX_RAISE(QXV_E_CON_DEST_ICP, param);
    if (icp != kQxvICPNone && !unknown(icp) && !unknown(account)) {
      VARIANT_BOOL isICPAccount = VARIANT_FALSE;
      if (account != kOpen) Check(m_pAccounts->GetIsICP(account, &isICPAccount));
      if (isICPAccount == VARIANT_FALSE) {
        icp = kQxvICPNone;
      } else if (!IsICPEntity(m_pEntities.Get(), icp)) {
        icp = unknown(m_lEntity) ? kQxvICPNone : HoldingPartner(m_pEntities.Get(), m_lEntity);
        if (icp == kQxvICPNone && !unknown(m_lParent)) icp = HoldingPartner(m_pEntities.Get(), m_lParent);
      }
    }

    // The intersection is asked for the current data unit's value, not the
    // destination's; a cell that lacks the source record's members cannot be judged.
    if (unknown(account) || unknown(icp) || unknown(*d[kC1]) || unknown(*d[kC1 + 1]) || unknown(*d[kC1 + 2]) ||
        unknown(*d[kC1 + 3]))
      return;
    VARIANT_BOOL validCell = VARIANT_FALSE;
    if (FAILED(m_pMetadata->IsValidIntersection(entity, m_lValue, account, icp, *d[kC1], *d[kC1 + 1], *d[kC1 + 2],
                                                *d[kC1 + 3], &validCell)) ||
        validCell == VARIANT_FALSE)
      QX_RAISE(QXV_E_CON_DEST_ICP, param);
  });
}

HRESULT CQxvDSRulesOM::CellTypeCodeNotIn1To2(LONG lAccount, LONG lCustom1, LONG lCustom2, LONG lCustom3,
                                             LONG lCustom4, BYTE* pbNotIn1To2) {
  if (!pbNotIn1To2) return E_INVALIDARG;
  *pbNotIn1To2 = FALSE;
  return QxRunMethod(m_pIUnkErrorHandler, QX_CATCH_LADDER(), [&](HRESULT&) {
    SHORT code = 0;
    Check(m_pMetadata->GetCellTypeCode(lAccount, lCustom1, lCustom2, lCustom3, lCustom4, &code));
    *pbNotIn1To2 = code == 1 || code == 2 ? FALSE : TRUE;
  });
}

HRESULT CQxvDSRulesOM::SignSwitchesBetween(LONG lFromAccount, const LONG (&fromCustoms)[4], LONG lToAccount,
                                           const LONG (&toCustoms)[4], BYTE* pbSwitch) {
  if (!pbSwitch) return E_INVALIDARG;
  *pbSwitch = FALSE;
  bool differs = lFromAccount != lToAccount;
  for (int i = 0; i < 4; ++i) differs = differs || fromCustoms[i] != toCustoms[i];
  if (!differs) return S_OK;
  BYTE from = TRUE, to = TRUE;
  HRESULT hr = CellTypeCodeNotIn1To2(lFromAccount, fromCustoms[0], fromCustoms[1], fromCustoms[2], fromCustoms[3],
                                     &from);
  if (FAILED(hr)) return hr;
  hr = CellTypeCodeNotIn1To2(lToAccount, toCustoms[0], toCustoms[1], toCustoms[2], toCustoms[3], &to);
  if (FAILED(hr)) return hr;
  *pbSwitch = from != to ? TRUE : FALSE;
  return S_OK;
}
