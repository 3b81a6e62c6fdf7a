// CQxvDSRulesOM_Operands.cpp - operand shapes: reading a record's detail key,
// re-keying one dimension of a pooled cache onto a member list, matching an
// operand to the destination, and aligning two operands before an operator.
//
// Where a destination leaves a detail dimension open, an operand that fixes
// it is copied onto every member the destination can take there, so that one
// number or one source cell fills a whole slice. The routines run inside a
// statement, under m_csObject, and touch only the pooled caches they are
// given; a re-keyed slot keeps its number and holds a new cache.
#include "RulesObject/CQxvDSRulesOM.h"
#include "RulesObject/QxvCellWriteConstants.h"

#include <vector>

#include "QxScopedVariant.h"

QX_SOURCE_FILE("CQxvDSRulesOM.cpp");

namespace {

constexpr LONG kOpen = kQxvAllMembers;

void Check(HRESULT hr, LONG whereLine = __builtin_LINE()) { QxPassOnFailure(hr, kQxSourceFile, whereLine); }

// The members of a VT_I4 vector; an empty VARIANT is an empty list. Read in
// one piece: a list holds one member per cell the statement writes.
void ReadIDs(const VARIANT& var, std::vector<LONG>& ids) {
  ids.clear();
  if (var.vt == VT_EMPTY || var.vt == VT_NULL) return;
  CQxSafeArray array;
  LONG lower = 0, upper = -1, count = 0;
  if (var.vt != (VT_ARRAY | VT_I4) || !array.Attach(var, lower, upper, count)) QX_RAISE(QXV_E_SAFEARRAY_ACCESS, u"");
  array.Detach();  // the VARIANT owns the array
  if (count <= 0) return;
  LONG* data = nullptr;
  if (FAILED(SafeArrayAccessData(var.parray, reinterpret_cast<void**>(&data))) || !data)
    QX_RAISE(QXV_E_SAFEARRAY_ACCESS, u"");
  try {
    ids.assign(data, data + count);
  } catch (...) {
    SafeArrayUnaccessData(var.parray);
    throw;
  }
  SafeArrayUnaccessData(var.parray);
}

// The member list a re-keying copies a record onto, for one dimension and account.
struct MemberList {
  std::vector<LONG> ids;
  bool currencies = false;  // currency IDs, to be turned into the custom's currency members
  LONG account = 0;         // the account it was built for
};

void BaseMembers(IQxvDSTreeInfo* tree, LONG lTop, std::vector<LONG>& ids) {
  QxScopedVariant members;
  Check(tree->GetBaseMembers(lTop, 0, members.Put()));
  ReadIDs(members.Get(), ids);
}

void BuildMemberList(CQxvDSRulesOM& rules, SHORT d, LONG a, IQxvDSTreeInfo* tree, MemberList& list) {
  list.ids.clear();
  list.currencies = false;
  list.account = a;
  if (d == 0) {
    BaseMembers(tree, -1, list.ids);
    return;
  }
  if (d == 1) {
    VARIANT_BOOL isICP = VARIANT_FALSE;
    Check(rules.m_pAccounts->GetIsICP(a, &isICP));
    if (isICP != VARIANT_FALSE)
      BaseMembers(tree, -1, list.ids);
    else
      list.ids.assign(1, kQxvICPNone);
    return;
  }
  if (d <= 3) {
    SHORT type = -1;
    Check(rules.m_pAccounts->GetAccountType(a, &type));
    if (type == kQxvAccountTypeCurrencyRate) {
      QxScopedVariant ids, labels;
      Check(rules.m_pCurrencies->GetCurrencies(ids.Put(), labels.Put()));
      ReadIDs(ids.Get(), list.ids);
      list.currencies = true;
      return;
    }
  }
  LONG top = kOpen;
  IQxvDSAccounts& accounts = *rules.m_pAccounts.Get();
  Check(d == 2   ? accounts.GetCustom1TopMember(a, &top)
        : d == 3 ? accounts.GetCustom2TopMember(a, &top)
        : d == 4 ? accounts.GetCustom3TopMember(a, &top)
                 : accounts.GetCustom4TopMember(a, &top));
  if (top == kOpen) {
    BaseMembers(tree, -1, list.ids);
    return;
  }
  VARIANT_BOOL hasChildren = VARIANT_FALSE;
  Check(tree->HasChildren(top, &hasChildren));
  if (hasChildren != VARIANT_FALSE)
    BaseMembers(tree, top, list.ids);
  else
    list.ids.assign(1, top);
}

IQxvDSTreeInfo* TreeOf(CQxvDSRulesOM& rules, USHORT d) {
  if (d == 0) return rules.m_pAccountsTree.Get();
  if (d == 1) return rules.m_pICPsTree.Get();
  return rules.m_pCustomTree[d - 2].Get();
}

}  // namespace

HRESULT CQxvDSRulesOM::GetCacheItemDetailKey(LONG lItem, CMDArrayIndex<6>& key, DOUBLE* pdValue,
                                             VARIANT_BOOL* pvbNoData, IQxvRulesOMDataCache* pCache) {
  if (!pdValue || !pvbNoData || !pCache) return E_INVALIDARG;
  LONG r[13];
  const HRESULT hr = GetCacheRecord(pCache, lItem, r, pdValue, pvbNoData);
  if (FAILED(hr)) return hr;
  for (USHORT i = 0; i < 6; ++i) key.SetAt(i, r[kA + i]);
  return hr;
}

HRESULT CQxvDSRulesOM::RekeyCacheDimension(SHORT nDimension, LONG lAccount, IQxvDSTreeInfo* pTree, LONG lSlot) {
  if (!m_bInitialized) return E_UNEXPECTED;
  if (lSlot == -1) return S_OK;
  return QxRunMethod(m_pIUnkErrorHandler, QX_CATCH_LADDER(), [&](HRESULT&) {
    if (nDimension < 0 || nDimension > 5) QX_RAISE(QXV_E_BAD_EXPRESSION, u"");
    if (!pTree) QX_RAISE(QXV_E_NOINTERFACE, u"IQxvDSTreeInfo");
    IQxvRulesOMDataCache* source = nullptr;
    Check(GetDataCache(lSlot, &source));
    if (!source) QX_RAISE(QXV_E_UNEXPECTED, u"");
    LONG count = 0;
    Check(source->GetNumItemsInCache(&count));
    if (count == 0) return;

    // With the account open, each record's own account chooses its list.
    const bool perRecord = nDimension != 0 && lAccount == kOpen;
    MemberList list;
    if (perRecord) {
      LONG numBase = 0;
      Check(pTree->GetNumBase(-1, 0, &numBase));
      if (numBase <= 0) return;
    } else {
      BuildMemberList(*this, nDimension, lAccount, pTree, list);
      if (list.ids.empty()) return;
    }

    LONG temporary = -1;
    Check(AcquireDataCache(nullptr, nullptr, nullptr, &temporary));
    IQxvRulesOMDataCache* target = nullptr;
    Check(GetDataCache(temporary, &target));
    if (!target) QX_RAISE(QXV_E_UNEXPECTED, u"");
    bool built = !perRecord;
    std::vector<LONG> currencyMembers;  // of list.ids, when it holds currencies
    for (LONG i = 0; i < count; ++i) {
      LONG r[13];
      DOUBLE value = 0.0;
      VARIANT_BOOL noData = VARIANT_FALSE;
      Check(GetCacheRecord(source, i, r, &value, &noData));
      if (noData) continue;
      // The metadata does not change within a statement: consecutive records
      // of one account share its list.
      if (perRecord && (!built || list.account != r[kA])) {
        BuildMemberList(*this, nDimension, r[kA], pTree, list);
        built = true;
        currencyMembers.clear();
      }
      if (list.currencies && currencyMembers.size() != list.ids.size()) {
        currencyMembers.resize(list.ids.size());
        for (size_t m = 0; m < list.ids.size(); ++m)
          Check(m_pCustom[nDimension - 2]->GetCurrencyMember(list.ids[m], &currencyMembers[m]));
      }
      for (size_t m = 0; m < list.ids.size(); ++m) {
        r[kA + nDimension] = list.currencies ? currencyMembers[m] : list.ids[m];
        Check(target->SetData(r[0], r[1], r[2], r[3], r[4], r[5], r[6], r[7], r[8], r[9], r[10], r[11], r[12], value,
                              FALSE));
      }
    }

    // The slot keeps its number and takes the new cache; the old one goes back cleared.
    SwapPoolSlots(lSlot, temporary);
    Check(ReleaseDataCache(temporary));
  });
}

HRESULT CQxvDSRulesOM::MatchOperandToDestination(LONG (&shape)[6], CMDArrayIndex<6> destKey, LONG lSlot) {
  if (!m_bInitialized) return E_UNEXPECTED;
  if (lSlot == -1) return S_OK;
  return QxRunMethod(m_pIUnkErrorHandler, QX_CATCH_LADDER(true), [&](HRESULT&) {
    IQxvRulesOMDataCache* cache = nullptr;
    Check(GetDataCache(lSlot, &cache));
    LONG count = 0;
    if (cache) Check(cache->GetNumItemsInCache(&count));
    if (count == 0) return;
    // Where the destination names a member, the write-back puts it into every record.
    for (USHORT d = 0; d < 6; ++d) {
      if (destKey.GetAt(d) != kOpen || shape[d] == kOpen) continue;
      Check(RekeyCacheDimension(static_cast<SHORT>(d), destKey.GetAt(0), TreeOf(*this, d), lSlot));
      shape[d] = kOpen;
    }
  });
}

HRESULT CQxvDSRulesOM::AlignOperands(OLECHAR chOperator, LONG (&leftShape)[6], LONG (&rightShape)[6],
                                     CMDArrayIndex<6> destKey, LONG lLeftSlot, LONG lRightSlot) {
  if (!m_bInitialized) return E_UNEXPECTED;
  return QxRunMethod(m_pIUnkErrorHandler, QX_CATCH_LADDER(true), [&](HRESULT&) {
    const auto countOf = [&](LONG lSlot) {
      IQxvRulesOMDataCache* cache = nullptr;
      Check(GetDataCache(lSlot, &cache));
      LONG count = 0;
      if (cache) Check(cache->GetNumItemsInCache(&count));
      return count;
    };
    const LONG leftCount = countOf(lLeftSlot), rightCount = countOf(lRightSlot);
    const bool multiplicative = chOperator == u'*' || chOperator == u'/';
    if (leftCount == 0 && rightCount == 0) return;
    if (multiplicative && (leftCount == 0 || rightCount == 0)) return;

    const bool leftConstant = leftShape[0] == kQxvConstant, rightConstant = rightShape[0] == kQxvConstant;
    if (chOperator == u'+' || chOperator == u'-') {
      // Each side is spread over what the destination leaves open, as a lone operand would be.
      if (leftCount > 0 && !leftConstant) Check(MatchOperandToDestination(leftShape, destKey, lLeftSlot));
      if (rightCount > 0 && !rightConstant) Check(MatchOperandToDestination(rightShape, destKey, lRightSlot));
      return;
    }
    if (!multiplicative) return;  // the operation refuses an unknown operator
    // Fixed on two members of a dimension the destination leaves open, the
    // operands would pair nowhere: both are spread over its list. Fixed on
    // one side only, the operation itself pairs the fixed side with all.
    for (USHORT d = 0; d < 6; ++d) {
      if (destKey.GetAt(d) != kOpen || leftShape[d] == kOpen || rightShape[d] == kOpen) continue;
      const SHORT dimension = static_cast<SHORT>(d);
      if (!leftConstant) {
        Check(RekeyCacheDimension(dimension, destKey.GetAt(0), TreeOf(*this, d), lLeftSlot));
        leftShape[d] = kOpen;
      }
      if (!rightConstant) {
        Check(RekeyCacheDimension(dimension, destKey.GetAt(0), TreeOf(*this, d), lRightSlot));
        rightShape[d] = kOpen;
      }
    }
  });
}
