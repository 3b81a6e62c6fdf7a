// QxvRuleChains.cpp - the chains of members of QX that one statement's tokens
// write, with the arguments written for each link, wherever they stand.
#include "QxvRuleLine.h"

namespace qxv_rule_line {

namespace {

// The arguments of a parenthesized list whose '(' is at `open`: its top-level
// commas plus one, none for "()"; *end is the index after its ')' (the end of
// the tokens when it has none).
int ParenthesizedArgs(const std::vector<Token>& t, size_t open, size_t* end) {
  int depth = 0, args = 0;
  bool any = false;
  for (size_t i = open; i < t.size(); ++i) {
    if (t[i].kind == TokenKind::kLParen && depth++ == 0) continue;
    if (t[i].kind == TokenKind::kRParen && --depth == 0) {
      *end = i + 1;
      return any ? args + 1 : 0;
    }
    any = true;
    if (depth == 1 && t[i].kind == TokenKind::kComma) ++args;
  }
  *end = t.size();
  return any ? args + 1 : 0;
}

// The arguments of VBScript's statement form (`QX.Exp "A#X = 1"`, `QX.Round -5`) from `from` to the end.
int StatementFormArgs(const std::vector<Token>& t, size_t from) {
  int depth = 0, args = 1;
  for (size_t i = from; i < t.size(); ++i) {
    if (t[i].kind == TokenKind::kLParen) ++depth;
    if (t[i].kind == TokenKind::kRParen) --depth;
    if (depth == 0 && t[i].kind == TokenKind::kComma) ++args;
  }
  return args;
}

}  // namespace

void ReportChains(const std::vector<Token>& t, int line, const QxvRuleChainSink& sink) {
  std::vector<QxvRuleChainLink> links;
  // Where a call may stand as a statement of its own: first, or after `Call`.
  const size_t start = !t.empty() && t[0].kind == TokenKind::kName && SameNoCase(t[0].text, "Call") ? 1 : 0;
  for (size_t q = 0; q + 2 < t.size(); ++q) {
    if (t[q].kind != TokenKind::kName || !SameNoCase(t[q].text, "QX") || t[q + 1].kind != TokenKind::kDot ||
        (q > 0 && t[q - 1].kind == TokenKind::kDot))
      continue;
    links.clear();
    size_t i = q + 1;
    while (i + 1 < t.size() && t[i].kind == TokenKind::kDot && t[i + 1].kind == TokenKind::kName) {
      QxvRuleChainLink link{t[i + 1].text, 0};
      i += 2;
      if (i < t.size() && t[i].kind == TokenKind::kLParen) {
        link.args = ParenthesizedArgs(t, i, &i);
      } else if (i < t.size() && t[i].kind == TokenKind::kOperator && t[i].text == "=" && q == start) {
        link.args = -1;  // the target of an assignment
      } else if (i < t.size() && q == start && t[i].kind != TokenKind::kDot && t[i].kind != TokenKind::kColon) {
        link.args = StatementFormArgs(t, i);
        i = t.size();
      }
      links.push_back(link);
      // A '(' after an argument list indexes the answer: the chain ends there.
    }
    if (!links.empty()) sink(line, links);
  }
}

}  // namespace qxv_rule_line
