// QxvRuleChains.cpp - the chains of members of QX that one statement's tokens
// write, with the arguments written for each link, wherever they stand.
//
// The tokens are read once, in order, a few held at a time: each chain met
// is followed as its tokens come, beside the chains it stands in, and the
// chains are handed on in the order they begin, each once it has ended.
// Only the chains still reading are told of a token, and a chain inside its
// argument list only of those at its list's own depth: a chain that has ended
// waits, untold, behind the one that began before it (the call of a statement
// whose arguments hold many chains), so that a token costs a few steps
// however many chains its statement holds, not one for each.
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
  int level = 0;       // kListed: the statement's depth of parentheses inside its list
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
          args = 0, any = false;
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
        // Its top-level commas plus one, none for "()": counted by the reader
        // of the statement, which tells a list of the tokens at its depth alone.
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
  // The chains that read every token (a link's name and what follows it, a
  // statement's arguments), and those inside an argument list, innermost
  // last: a list opens deeper than every list still open, so they nest. A
  // deque's elements stay where they are as chains are added and handed on.
  std::vector<Chain*> reading, listed, stillReading;
  int level = 0;                         // the depth of parentheses so far
  TokenKind before = TokenKind::kOther;  // the kind of the token before
  size_t start = 0;  // where a call may stand as a statement of its own: first, or after `Call`
  for (size_t k = 0;; ++k) {
    const Token* at = At(k);
    if (!at) break;
    // Copies: the tokens after them may be made.
    const Token token = *at, *t = &token, *nextAt = At(k + 1), following = nextAt ? *nextAt : Token{};
    const Token* next = nextAt ? &following : nullptr;
    if (k == 0 && t->kind == TokenKind::kName && SameNoCase(t->text, "Call")) start = 1;
    // The innermost list learns of a token at its own depth: its commas and its closing ')'.
    Chain* closed = nullptr;
    if (!listed.empty() && listed.back()->level == level) {
      Chain& c = *listed.back();
      if (t->kind == TokenKind::kRParen) {
        c.Link(c.any ? c.args + 1 : 0);
        closed = &c;
        listed.pop_back();
      } else {
        c.any = true;
        if (t->kind == TokenKind::kComma) ++c.args;
      }
    }
    if (t->kind == TokenKind::kLParen) ++level;
    if (t->kind == TokenKind::kRParen) --level;
    stillReading.clear();
    for (Chain* c : reading) {
      c->Read(*t, next);
      if (c->ended) continue;
      if (c->state == Chain::State::kListed) {
        c->level = level;  // the token was its list's '('
        listed.push_back(c);
      } else {
        stillReading.push_back(c);
      }
    }
    reading.swap(stillReading);
    if (closed) reading.push_back(closed);  // the ')' was its own; the next token is read as after a link
    // `QX.Name`, but not `x.QX.Name`.
    if (t->kind == TokenKind::kName && SameNoCase(t->text, "QX") && before != TokenKind::kDot && next &&
        next->kind == TokenKind::kDot) {
      if (const Token* name = At(k + 2); name && name->kind == TokenKind::kName) {
        Chain c;
        c.first = k == start;
        c.skip = 2;
        c.links.push_back({name->text, 0});
        chains.push_back(std::move(c));
        reading.push_back(&chains.back());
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
