// QxStatementFormer.h - how the statements of a rule file are formed from its
// lines, as VBScript forms them: shared by the component's rule-file check
// (UTF-16 text) and the host's rule-file reader (UTF-8 text), so that the two
// read one file alike.
//
// A line that ends in " _" (outside a string) goes on on the next one, the
// underscore and the line end taken for one blank; ":" outside a string ends a
// statement; a one-line "If ... Then A Else B" gives the condition "If ...
// Then", A and B (an Else that begins a statement stands alone and is
// dropped); an apostrophe outside a string and a REM that begins a statement
// start a comment to the end of the line. Blanks (spaces and tabs) around a
// statement are dropped; a string's doubled quotes stay text, and a string
// left open ends with its line. Lines end in "\n" or "\r\n". A line that holds
// a NUL is handed on whole as a statement of its own, and nothing after it is
// read: what follows cannot be trusted to be text. Keywords are ASCII words,
// matched ignoring ASCII case. Linear in the text's length.
//
// It needs the standard library only, so that the rule-file reader and its
// fuzz target can compile it on their own.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

// Receives the statements in the order they stand. A sink may throw; the
// former holds nothing that a throw would leak.
template <class Char>
class QxStatementSink {
 public:
  // A statement that stands in the text as it is: length characters at
  // offset, starting on the physical line lineIndex (from 0).
  virtual void InText(int32_t lineIndex, size_t offset, size_t length) = 0;
  // A statement joined from continued lines (its line ends and underscores
  // made blanks), starting on lineIndex. The view lives for the call only.
  virtual void Joined(int32_t lineIndex, std::basic_string_view<Char> text) = 0;

 protected:
  ~QxStatementSink() = default;
};

// Forms the statements of text into sink. Answers whether reading stopped
// at a line holding a NUL (then the last statement handed on).
template <class Char>
bool QxFormStatements(std::basic_string_view<Char> text, QxStatementSink<Char>& sink);

extern template bool QxFormStatements<char>(std::string_view, QxStatementSink<char>&);
extern template bool QxFormStatements<char16_t>(std::u16string_view, QxStatementSink<char16_t>&);
