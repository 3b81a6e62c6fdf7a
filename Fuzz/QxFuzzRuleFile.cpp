// QxFuzzRuleFile.cpp - the stand-in host's rule-file reader on arbitrary files.
//
// The bytes are the file as they stand. Beyond not crashing: refusals name a
// line of the file and stay within their bounds, statements keep to the
// reader's limits, and each statement's printed form reads back as the same
// statement.
#include <cmath>
#include <limits>

#include "FuzzSupport.h"
#include "QxvRuleFile.h"

namespace {

int CountLines(std::string_view text) {
  int n = 0;
  for (size_t pos = 0; pos < text.size(); ++n) {
    const size_t end = text.find('\n', pos);
    pos = end == std::string_view::npos ? text.size() : end + 1;
  }
  return n;
}

void CheckErrors(const QxvRuleErrors& errors, int lines) {
  size_t unsupported = 0;
  for (const QxvRuleError& e : errors.kept) unsupported += e.unsupported;
  const size_t mistakes = errors.kept.size() - unsupported;
  QX_FUZZ_CHECK(unsupported <= kQxvRuleFileMaxErrors && mistakes <= kQxvRuleFileMaxErrors);
  QX_FUZZ_CHECK(errors.droppedUnsupported <= errors.dropped);
  QX_FUZZ_CHECK(errors.droppedUnsupported == 0 || unsupported == kQxvRuleFileMaxErrors);
  QX_FUZZ_CHECK(errors.dropped == errors.droppedUnsupported || mistakes == kQxvRuleFileMaxErrors);
  for (const QxvRuleError& e : errors.kept) {
    QX_FUZZ_CHECK(e.line >= 0 && e.line <= lines);
    QX_FUZZ_CHECK(!e.message.empty() && e.message.size() < 1000);
  }
}

void CheckStatement(const QxvRuleStatement& st, int from, int to) {
  // A statement may share its routine's line, or the next one's, when `:` joins them.
  QX_FUZZ_CHECK(st.line >= from && st.line <= to);
  QX_FUZZ_CHECK(!st.chain.empty() && st.chain.size() <= kQxvRuleFileMaxChain);
  for (const QxvRuleCall& call : st.chain) {
    QX_FUZZ_CHECK(!call.name.empty() && call.name.size() <= kQxvRuleFileMaxNameBytes);
    QX_FUZZ_CHECK(call.args.size() <= kQxvRuleFileMaxArgs);
    for (const QxvRuleArg& a : call.args) {
      if (a.kind == QxvRuleArgKind::kNumber) QX_FUZZ_CHECK(std::isfinite(a.number));
      if (a.kind != QxvRuleArgKind::kString) QX_FUZZ_CHECK(!a.text.empty());
      // An Array or an inner call keeps its printed form, which reads back as its elements or links.
      if (a.kind == QxvRuleArgKind::kArray) {
        const std::vector<QxvRuleArg> elements = QxvRuleArrayElements(a);
        QX_FUZZ_CHECK(elements.size() <= kQxvRuleFileMaxArrayElements);
        QX_FUZZ_CHECK(a.text == "Array()" || !elements.empty());
      }
      if (a.kind == QxvRuleArgKind::kCall) {
        const std::vector<QxvRuleCall> links = QxvRuleInnerChain(a);
        QX_FUZZ_CHECK(!links.empty() && links.size() <= kQxvRuleFileMaxChain && QxvRuleChainText(links) == a.text);
      }
    }
  }
  // The printed form, alone in a routine (after a Set line for the variable
  // it calls, if any), is read as the same statement.
  const std::string text = QxvRuleStatementText(st);
  if (text.size() > kQxvRuleFileMaxLineBytes) return;
  const std::string set = st.object.empty() ? "" : "Set " + st.object + " = QX.Object()\n";
  // It writes every call's arguments in parentheses, which a call whose answer is not used takes after `Call`.
  const QxvRuleCall& link = st.chain.back();
  const bool call = st.setVariable.empty() && (link.parenthesized || !link.args.empty());
  const QxvRuleFile again = QxvReadRuleFile("Sub Calculate\n" + set + (call ? "Call " : "") + text + "\nEnd Sub\n");
  QX_FUZZ_CHECK(again.errors.Empty() && again.routines.size() == 1);
  const QxvRuleStatements& statements = again.routines[0].statements;
  QX_FUZZ_CHECK(again.routines[0].errors.Empty() && statements.size() == (set.empty() ? 1u : 2u));
  std::string last;
  for (const QxvRuleStatement& read : statements) last = QxvRuleStatementText(read);
  QX_FUZZ_CHECK(last == text);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const int lines = CountLines(text);
  // Every chain of QX names a member on a line of the file, with a count of its arguments.
  const QxvRuleFile file = QxvReadRuleFile(text, [lines, text](int line, const std::vector<QxvRuleChainLink>& links) {
    QX_FUZZ_CHECK(line >= 1 && line <= lines && !links.empty());
    for (const QxvRuleChainLink& link : links) {
      QX_FUZZ_CHECK(!link.name.empty() && link.name.size() <= kQxvRuleFileMaxNameBytes);
      QX_FUZZ_CHECK(link.args == -1 || (link.args >= 0 && static_cast<size_t>(link.args) <= text.size()));
    }
  });
  CheckErrors(file.errors, lines);
  QX_FUZZ_CHECK(file.routines.size() <= kQxvRuleFileMaxRoutines);
  for (size_t i = 0; i < file.routines.size(); ++i) {
    const QxvRuleRoutine& r = file.routines[i];
    QX_FUZZ_CHECK(!r.name.empty() && r.line >= 1 && r.line <= lines);
    QX_FUZZ_CHECK(QxvFindRoutine(file, r.name) == &r);  // names are unique
    CheckErrors(r.errors, lines);
    const int next = i + 1 < file.routines.size() ? file.routines[i + 1].line : std::numeric_limits<int>::max();
    for (const QxvRuleStatement& st : r.statements) CheckStatement(st, r.line, next);
  }
  return 0;
}
