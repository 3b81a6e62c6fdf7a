// A statement's chain called as the host and the member-list service call it
// (QxvRuleCall.h): a call that fails, and the text of its failure that cannot
// be made for want of memory, leave nothing behind.
#include <string>
#include <vector>

#include "QxFailingNew.h"
#include "QxTestSupport.h"
#include "QxvRuleCall.h"

namespace {

// A script object: Text answers a text, Fail fails as a method that raised
// its error (with the texts of its exception), Take takes any arguments.
class CScriptObject : public CountingDispatch {
 public:
  HRESULT GetIDsOfNames(REFIID, LPOLESTR* names, UINT, LCID, DISPID* id) override {
    const std::u16string n = names[0];
    *id = n == u"Text" ? 1 : n == u"Fail" ? 2 : n == u"Take" ? 3 : DISPID_UNKNOWN;
    return *id == DISPID_UNKNOWN ? DISP_E_UNKNOWNNAME : S_OK;
  }
  HRESULT Invoke(DISPID id, REFIID, LCID, WORD, DISPPARAMS*, VARIANT* result, EXCEPINFO* info, UINT*) override {
    if (id == 1) {
      result->vt = VT_BSTR;
      result->bstrVal = SysAllocString(u"a text longer than a short one");
      return result->bstrVal ? S_OK : E_OUTOFMEMORY;
    }
    if (id == 2) {
      info->scode = E_FAIL;
      info->bstrSource = SysAllocString(u"the script object");
      info->bstrDescription = SysAllocString(u"the method's own words");
      return DISP_E_EXCEPTION;
    }
    return S_OK;
  }
};

QxvRuleArg Literal(const char* text) {
  QxvRuleArg a;
  a.text = text;
  return a;
}
// An inner call and an Array hold their text as the reader prints them, read again when called.
QxvRuleArg Inner(const char* name) {
  QxvRuleArg a;
  a.kind = QxvRuleArgKind::kCall;
  a.text = std::string("QX.") + name;
  return a;
}
QxvRuleArg Elements() {
  QxvRuleArg a;
  a.kind = QxvRuleArgKind::kArray;
  a.text = "Array(\"one element longer than a short text\", \"another\")";
  return a;
}

// Each chain, its arguments passed by value and by reference, with each
// allocation of the platform and each operator new failing in turn: whether
// it answers, fails or throws for want of memory, it holds no text or array
// afterwards, keeps no reference, and a failure leaves no answer.
TEST(HostRuleCall, AChainHoldsNothingAfterAFailureOrALackOfMemory) {
  CScriptObject qx;
  const std::vector<QxvRuleArg> beside = {Literal("a text argument beside the call"), Elements()};
  const auto with = [&](QxvRuleArg last) {
    std::vector<QxvRuleArg> args = beside;
    args.push_back(std::move(last));
    return args;
  };
  const struct {
    const char* name;
    std::vector<QxvRuleCall> chain;
  } cases[] = {
      {"a call that fails", {QxvRuleCall{"Fail", false, beside}}},
      {"an inner call that fails", {QxvRuleCall{"Take", false, with(Inner("Fail"))}}},
      {"an inner call's answer passed on", {QxvRuleCall{"Take", false, with(Inner("Text"))}}},
      {"a link after one that answers no object", {QxvRuleCall{"Text", false, {}}, QxvRuleCall{"Take", false, {}}}},
  };
  for (const auto& c : cases) {
    for (bool byReference : {false, true}) {
      SCOPED_TRACE(std::string(c.name) + (byReference ? ", by reference" : ", by value"));
      for (const bool platform : {true, false}) {
        bool fired = true;
        for (unsigned skip = 0; fired; ++skip) {
          SCOPED_TRACE(std::string(platform ? "the platform's allocation" : "operator new") + " failing at call " +
                       std::to_string(skip));
          QxTestCountPlatformBlocks(true);
          QxTestCountFaultPoints(true);
          if (platform)
            QxTestInjectFault(QxFault::Allocation, skip);
          else
            QxTestFailNewAfter(skip);
          VARIANT result;
          std::string failure;
          bool answered = false;
          try {
            answered = QxvCallChainFrom(&qx, &qx, "QX", byReference, c.chain, &result, &failure, nullptr, nullptr);
          } catch (const std::bad_alloc&) {
          }
          fired = platform ? QxTestFaultPointCalls(QxFault::Allocation) > skip : QxTestNewFailureFired();
          QxTestClearNewFaults();
          QxTestClearFaults();
          if (!answered) {
            EXPECT_EQ(result.vt, VT_EMPTY) << failure;
          }
          VariantClear(&result);
          EXPECT_EQ(QxTestPlatformBlocks(), 0) << "texts or arrays held: " << failure;
          QxTestCountPlatformBlocks(false);
          EXPECT_EQ(qx.refs, 0);
          if (::testing::Test::HasFailure()) return;
        }
      }
    }
  }
}

}  // namespace
