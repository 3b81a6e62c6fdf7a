// QxvRuleChains.cpp - the chains of members of QX that one statement's tokens
// write, with the arguments written for each link, wherever they stand.
//
// The tokens are read once, in order, a few held at a time: each chain met
// is followed as its tokens come, beside the chains it stands in, and the
// chains are handed on in the order they begin, each once it has ended.
#include <deque>

#include "QxvRuleLine.h"

namespace qxv_rule_line {

namespace {

// One chain as its tokens come.
struct Chain {
  enum class State {
    kLinked,    // after a link: a '.' and a name would add one
    kNamed,     // after a link's name: its arguments, if any, follow
    kListed,    // in a parenthesized list
    kStatement  // in the arguments of VBScript's statement form, to the end
  };
  State state = State::kNamed;
  bool first = false;  // it begins where a call may stand as a statement of its own
  size_t skip = 0;     // tokens it has read ahead (a link's name)
  int depth = 0, args = 0;
  bool any = false;    // a parenthesized list holds a token
  bool ended = false;
  std::vector<QxvRuleChainLink> links;

  // The link being read, with its arguments.
  void Link(int n) {
    links.back().args = n;
    state = State::kLinked;
  }
  // Token t, whose next is `next` (null at the end).
  void Read(const Token& t, const Token* next) {
    if (skip) {
      --skip;
      return;
    }
    switch (state) {
      case State::kLinked:
        if (t.kind == TokenKind::kDot && next && next->kind == TokenKind::kName) {
          links.push_back({next->text, 0});
          state = State::kNamed;
          skip = 1;
        } else {
          ended = true;  // a '(' after an argument list indexes the answer: the chain ends there too
        }
        return;
      case State::kNamed:
        if (t.kind == TokenKind::kLParen) {
          state = State::kListed;
          depth = 1, args = 0, any = false;
        } else if (t.kind == TokenKind::kOperator && t.text == "=" && first) {
          Link(-1);  // the target of an assignment
          ended = true;
        } else if (first && t.kind != TokenKind::kDot && t.kind != TokenKind::kColon) {
          state = State::kStatement;
          depth = 0, args = 1;
          Read(t, next);
        } else {
          Link(0);
          Read(t, next);
        }
        return;
      case State::kListed:
        // Its top-level commas plus one, none for "()".
        if (t.kind == TokenKind::kLParen && depth++ == 0) return;
        if (t.kind == TokenKind::kRParen && --depth == 0) {
          Link(any ? args + 1 : 0);
          return;
        }
        any = true;
        if (depth == 1 && t.kind == TokenKind::kComma) ++args;
        return;
      case State::kStatement:
        if (t.kind == TokenKind::kLParen) ++depth;
        if (t.kind == TokenKind::kRParen) --depth;
        if (depth == 0 && t.kind == TokenKind::kComma) ++args;
        return;
    }
  }
  // The statement ends.
  void End() {
    if (state == State::kNamed) Link(0);
    if (state == State::kListed) Link(any ? args + 1 : 0);
    if (state == State::kStatement) Link(args);
    ended = true;
  }
};

}  // namespace

void LineReader::ReportChains(int line, const QxvRuleChainSink& sink) {
  std::deque<Chain> chains;  // in the order they began, from the first not handed on
  auto handOn = [&] {
    while (!chains.empty() && chains.front().ended) {
      sink(line, chains.front().links);
      chains.pop_front();
    }
  };
  TokenKind before = TokenKind::kOther;  // the kind of the token before
  size_t start = 0;  // where a call may stand as a statement of its own: first, or after `Call`
  for (size_t k = 0;; ++k) {
    const Token* t = At(k);
    if (!t) break;
    if (k == 0 && t->kind == TokenKind::kName && SameNoCase(t->text, "Call")) start = 1;
    const Token* next = At(k + 1);
    for (Chain& c : chains)
      if (!c.ended) c.Read(*t, next);
    // `QX.Name`, but not `x.QX.Name`.
    if (t->kind == TokenKind::kName && SameNoCase(t->text, "QX") && before != TokenKind::kDot && next &&
        next->kind == TokenKind::kDot) {
      if (const Token* name = At(k + 2); name && name->kind == TokenKind::kName) {
        Chain c;
        c.first = k == start;
        c.skip = 2;
        c.links.push_back({name->text, 0});
        chains.push_back(std::move(c));
      }
    }
    before = t->kind;
    handOn();
    // Only the token before is looked at again.
    m_pos = k;
    Forget();
  }
  for (Chain& c : chains)
    if (!c.ended) c.End();
  handOn();
}

}  // namespace qxv_rule_line
