// QxvRuleFile.cpp - reading the routines and statements of a rule file.
//
// A UTF-16 or Windows-1252 file is first decoded to UTF-8. Each physical line
// is checked (size, NUL, UTF-8); the statements are then formed as the
// component's check forms them (QxStatementFormer.h), each cut into tokens
// (QxvRuleTokens.cpp) and read as structure (routine headers and ends,
// `Option Explicit`) or as a statement of the open routine
// (QxvRuleArguments.cpp). A statement's first refusal leaves through
// LineReader::Fail, which keeps what and where; reading goes on with the
// next line, so one pass reports every line the host cannot run, once.
#include "QxvRuleFile.h"

#include <cstdint>

#include "QxStatementFormer.h"
#include "QxvRuleLine.h"

using namespace qxv_rule_line;

namespace {

// Bytes 0x80 and up form valid UTF-8 (no overlong forms, no surrogates, at most U+10FFFF).
bool ValidUtf8(std::string_view s) {
  for (size_t i = 0; i < s.size();) {
    const unsigned char b = static_cast<unsigned char>(s[i]);
    size_t n;
    uint32_t cp;
    if (b < 0x80) {
      ++i;
      continue;
    } else if (b >= 0xC2 && b <= 0xDF) {
      n = 1, cp = b & 0x1F;
    } else if (b >= 0xE0 && b <= 0xEF) {
      n = 2, cp = b & 0x0F;
    } else if (b >= 0xF0 && b <= 0xF4) {
      n = 3, cp = b & 0x07;
    } else {
      return false;
    }
    if (s.size() - i <= n) return false;
    for (size_t k = 1; k <= n; ++k) {
      const unsigned char c = static_cast<unsigned char>(s[i + k]);
      if ((c & 0xC0) != 0x80) return false;
      cp = (cp << 6) | (c & 0x3F);
    }
    if ((n == 2 && (cp < 0x800 || (cp >= 0xD800 && cp <= 0xDFFF))) || (n == 3 && (cp < 0x10000 || cp > 0x10FFFF)))
      return false;
    i += n + 1;
  }
  return true;
}

void AddError(QxvRuleErrors* errors, int line, std::string message, bool unsupported = false) {
  size_t ofKind = 0;
  for (const QxvRuleError& e : errors->kept) ofKind += e.unsupported == unsupported;
  if (ofKind < kQxvRuleFileMaxErrors) {
    errors->kept.push_back(QxvRuleError{line, std::move(message), unsupported});
  } else {
    ++errors->dropped;
    errors->droppedUnsupported += unsupported;
  }
}

std::string KeywordOf(bool isFunction) { return isFunction ? "Function" : "Sub"; }

// A file saved as UTF-16 ("Unicode" in the home platform's editors): little-
// or big-endian by its byte-order mark, or without one when its first
// character is ASCII, in either byte order. (The component's check takes a
// file without a mark for little-endian only.) A UTF-8 file that starts so
// would hold a NUL in its first line, which is refused anyway.
struct Utf16Form {
  bool isUtf16 = false;
  bool bigEndian = false;
  size_t skip = 0;  // the byte-order mark
};

Utf16Form Utf16FormOf(std::string_view text) {
  if (text.size() < 2) return {};
  const unsigned char a = static_cast<unsigned char>(text[0]), b = static_cast<unsigned char>(text[1]);
  if (a == 0xFF && b == 0xFE) return {true, false, 2};
  if (a == 0xFE && b == 0xFF) return {true, true, 2};
  if (a != 0 && a < 0x80 && b == 0) return {true, false, 0};
  if (a == 0 && b != 0 && b < 0x80) return {true, true, 0};
  return {};
}

void AppendUtf8(uint32_t cp, std::string* out) {
  if (cp < 0x80) {
    *out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    *out += static_cast<char>(0xC0 | (cp >> 6));
    *out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    *out += static_cast<char>(0xE0 | (cp >> 12));
    *out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    *out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    *out += static_cast<char>(0xF0 | (cp >> 18));
    *out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    *out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    *out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

// The UTF-8 of a UTF-16 text, or false with *error saying, once for the
// whole file, what keeps it from being UTF-16.
bool DecodeUtf16(std::string_view text, const Utf16Form& form, std::string* out, std::string* error) {
  const std::string name = std::string("the file is UTF-16 text (") + (form.bigEndian ? "big" : "little") +
                           "-endian" + (form.skip ? ", by its byte-order mark" : "") + ")";
  text.remove_prefix(form.skip);
  if (text.size() % 2 != 0) {
    *error = name + " of an odd number of bytes, so its last character is cut";
    return false;
  }
  out->reserve(text.size() + text.size() / 2);
  auto unit = [&](size_t i) -> uint32_t {
    const unsigned char a = static_cast<unsigned char>(text[i]), b = static_cast<unsigned char>(text[i + 1]);
    return form.bigEndian ? (a << 8) | b : (b << 8) | a;
  };
  for (size_t i = 0; i < text.size(); i += 2) {
    uint32_t cp = unit(i);
    if (cp >= 0xD800 && cp <= 0xDBFF && i + 2 < text.size() && unit(i + 2) >= 0xDC00 && unit(i + 2) <= 0xDFFF) {
      cp = 0x10000 + ((cp - 0xD800) << 10) + (unit(i + 2) - 0xDC00);
      i += 2;
    } else if (cp >= 0xD800 && cp <= 0xDFFF) {
      *error = name + " with a lone surrogate at byte " + std::to_string(form.skip + i) + ", which is no character";
      return false;
    }
    AppendUtf8(cp, out);
  }
  return true;
}

// Windows-1252's characters for the bytes 0x80 to 0x9F; each other byte is the
// character of its own number. The five bytes the page leaves free stay the
// C1 controls of their numbers, as the component's decoder gives them.
constexpr uint16_t kWindows1252[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

std::string DecodeWindows1252(std::string_view text) {
  std::string out;
  out.reserve(text.size() + text.size() / 2);
  for (const char ch : text) {
    const unsigned char b = static_cast<unsigned char>(ch);
    AppendUtf8(b >= 0x80 && b < 0xA0 ? kWindows1252[b - 0x80] : b, &out);
  }
  return out;
}

// Collects the formed statements, each with the number of its first physical line.
struct FormedStatement {
  int line;
  std::string text;
};
class StatementList final : public QxStatementSink<char> {
 public:
  StatementList(std::string_view text, std::vector<FormedStatement>* out) : m_text(text), m_out(out) {}
  void InText(int32_t lineIndex, size_t offset, size_t length) override {
    m_out->push_back(FormedStatement{lineIndex + 1, std::string(m_text.substr(offset, length))});
  }
  void Joined(int32_t lineIndex, std::string_view text) override {
    m_out->push_back(FormedStatement{lineIndex + 1, std::string(text)});
  }

 private:
  std::string_view m_text;
  std::vector<FormedStatement>* m_out;
};

// The first word of a statement, when it is a name.
std::string_view FirstWord(const std::vector<Token>& tokens, size_t k = 0) {
  return k < tokens.size() && tokens[k].kind == TokenKind::kName ? tokens[k].text : std::string_view();
}

// The blocks of VBScript that the host cannot run: a refused opener keeps its
// middle and closing lines from being refused again.
struct Block {
  const char* opener;
  std::initializer_list<std::string_view> middles;
  const char* closer;       // the first word of the closing line
  const char* closerTwo;    // its second word, or null
};
const Block kBlocks[] = {
    {"If", {"Else", "ElseIf"}, "End", "If"}, {"For", {}, "Next", nullptr},     {"Do", {}, "Loop", nullptr},
    {"While", {}, "Wend", nullptr},          {"Select", {"Case"}, "End", "Select"}, {"With", {}, "End", "With"},
};

const Block* BlockOpenedBy(const std::vector<Token>& tokens) {
  for (const Block& b : kBlocks)
    if (SameNoCase(FirstWord(tokens), b.opener)) return &b;
  return nullptr;
}

// Whether the statement closes (or continues) the block b.
bool ClosesBlock(const std::vector<Token>& tokens, const Block& b, bool* middle) {
  *middle = IsOneOf(FirstWord(tokens), b.middles);
  if (*middle) return false;
  if (!SameNoCase(FirstWord(tokens), b.closer)) return false;
  return !b.closerTwo || SameNoCase(FirstWord(tokens, 1), b.closerTwo);
}

}  // namespace

namespace {

// The file's text as UTF-8 in *text (into *decoded where it had to be
// decoded); false after adding the refusal of the file as a whole.
bool DecodeRuleFile(std::string_view bytes, std::string* decoded, std::string_view* text, bool* utf8Mark,
                    QxvRuleErrors* errors) {
  *text = bytes;
  *utf8Mark = false;
  if (bytes.size() > kQxvRuleFileMaxBytes) {
    AddError(errors, 0, QxvRuleFileTooLarge(bytes.size()));
    return false;
  }
  if (const Utf16Form form = Utf16FormOf(bytes); form.isUtf16) {
    // The component's check reads a file without a byte-order mark as
    // little-endian or as 8-bit text: a big-endian one would run here and be
    // refused by `validate`.
    if (form.bigEndian && form.skip == 0) {
      AddError(errors, 0,
               "the file is UTF-16 big-endian text without a byte-order mark, which the rules component reads as "
               "8-bit text: save it with a byte-order mark, or as UTF-8");
      return false;
    }
    std::string error;
    if (!DecodeUtf16(bytes, form, decoded, &error)) {
      AddError(errors, 0, error);
      return false;
    }
    *text = *decoded;
  } else if (bytes.substr(0, 3) == "\xEF\xBB\xBF") {
    // Editors on the home platform save UTF-8 with a byte-order mark.
    text->remove_prefix(3);
    *utf8Mark = true;
  } else if (!ValidUtf8(bytes)) {
    // Text that is no UTF-8 is Windows-1252, as the component's check reads it.
    *decoded = DecodeWindows1252(bytes);
    *text = *decoded;
  }
  return true;
}

// Calls f(number, line) for each physical line, its end ("\n", "\r\n") cut off.
template <class F>
void ForEachLine(std::string_view text, F f) {
  int number = 0;
  for (size_t pos = 0; pos < text.size();) {
    size_t end = text.find('\n', pos);
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = text.substr(pos, end - pos);
    pos = end + 1;
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    f(++number, line);
  }
}

// The refusal of a physical line too long, or nothing.
std::string LengthError(std::string_view line) {
  return line.size() > kQxvRuleFileMaxLineBytes
             ? "the line is longer than " + std::to_string(kQxvRuleFileMaxLineBytes) + " bytes"
             : "";
}

}  // namespace

QxvRuleErrors QxvRuleFileLimitErrors(std::string_view bytes) {
  QxvRuleErrors errors;
  std::string decoded;
  std::string_view text;
  bool utf8Mark = false;
  if (!DecodeRuleFile(bytes, &decoded, &text, &utf8Mark, &errors)) return errors;
  ForEachLine(text, [&](int number, std::string_view line) {
    if (std::string error = LengthError(line); !error.empty()) AddError(&errors, number, error);
  });
  return errors;
}

QxvRuleFile QxvReadRuleFile(std::string_view bytes, const QxvRuleChainSink& chains) {
  QxvRuleFile file;
  std::string decoded;
  std::string_view text;
  bool utf8Mark = false;
  if (!DecodeRuleFile(bytes, &decoded, &text, &utf8Mark, &file.errors)) return file;

  // Each physical line first: one that is too long, holds a NUL or is no
  // UTF-8 is refused as a line, and no statement starting on it is read.
  std::vector<bool> badLine{false};  // by line number
  bool nulLine = false;              // statements stop there, so an End after it is never read
  ForEachLine(text, [&](int number, std::string_view line) {
    std::string error = LengthError(line);
    const bool nul = line.find('\0') != std::string_view::npos;
    nulLine = nulLine || nul;
    // A NUL would cut the text short wherever it becomes a C string (a BSTR
    // handed to a method), so that a string would not say what it shows.
    if (error.empty() && nul)
      error = "the line holds a NUL byte (U+0000), which a rule file may not hold";
    else if (error.empty() && !ValidUtf8(line))
      error = std::string("the line is not valid UTF-8 text") +
              (utf8Mark ? " (the file starts with UTF-8's byte-order mark)" : "");
    badLine.push_back(!error.empty());
    if (!error.empty()) AddError(&file.errors, number, error);
  });

  std::vector<FormedStatement> statements;
  StatementList sink(text, &statements);
  QxFormStatements(text, sink);

  // The routine whose End has not come yet: its index in file.routines, or
  // none when it could not be kept (too many routines).
  bool open = false;
  size_t openIndex = SIZE_MAX;
  bool openIsFunction = false;
  std::string openName;
  int openLine = 0;
  bool tooMany = false;
  std::vector<std::string> variables;  // those the open routine's Set lines gave objects so far
  std::vector<const Block*> blocks;    // the refused blocks of the open routine not closed yet
  int refusedLine = 0;                 // the last line refused: one refusal a line,
  int mistakeLine = 0;                 // but a mistake also after an unsupported refusal

  for (size_t k = 0; k < statements.size(); ++k) {
    const FormedStatement& formed = statements[k];
    const int lineNumber = formed.line;
    // A statement continued into a refused line was refused with that line.
    if (badLine[static_cast<size_t>(lineNumber)] || formed.text.find('\0') != std::string::npos ||
        !ValidUtf8(formed.text))
      continue;
    QxvRuleErrors* errors = open && openIndex != SIZE_MAX ? &file.routines[openIndex].errors : &file.errors;
    // One refusal a line: the rest of a refused line (the statements of a
    // one-line If among them) is still read, for the blocks it opens, but
    // not refused again, unless it holds a mistake after a refusal of what
    // a script engine runs (`If x Then QX.Exp "A#X = 1`), which is said too.
    auto refuse = [&](QxvRuleErrors* list, const std::string& message, bool unsupported) {
      if (unsupported ? refusedLine == lineNumber : mistakeLine == lineNumber) return;
      refusedLine = lineNumber;
      if (!unsupported) mistakeLine = lineNumber;
      AddError(list, lineNumber, message, unsupported);
    };
    LineReader reader(formed.text);
    if (!reader.Tokenize()) {
      refuse(errors, reader.Error(), reader.ErrorIsUnsupported());
      continue;
    }
    if (reader.Tokens().empty()) continue;
    if (chains) ReportChains(reader.Tokens(), lineNumber, chains);

    std::string name;
    bool isFunction = false;
    if (reader.IsRoutineHeader(&name, &isFunction)) {
      if (open) {
        AddError(&file.errors, lineNumber,
                 KeywordOf(isFunction) + " " + name + " begins inside " + KeywordOf(openIsFunction) + " " +
                     openName + " (line " + std::to_string(openLine) + "), which has no End " +
                     KeywordOf(openIsFunction) + " before it");
      }
      open = true;
      variables.clear();
      blocks.clear();
      openIsFunction = isFunction;
      openName = name;
      openLine = lineNumber;
      openIndex = SIZE_MAX;
      if (const QxvRuleRoutine* same = QxvFindRoutine(file, name)) {
        AddError(&file.errors, lineNumber,
                 "a routine named " + name + " is already defined at line " + std::to_string(same->line));
      } else if (file.routines.size() == kQxvRuleFileMaxRoutines) {
        if (!tooMany)
          AddError(&file.errors, lineNumber,
                   "the file has more than " + std::to_string(kQxvRuleFileMaxRoutines) + " routines");
        tooMany = true;
      } else {
        openIndex = file.routines.size();
        file.routines.push_back(QxvRuleRoutine{name, isFunction, lineNumber, {}, {}});
      }
      continue;
    }
    if (!reader.Error().empty()) {  // a malformed header
      refuse(&file.errors, reader.Error(), false);
      continue;
    }
    if (reader.IsRoutineEnd(&isFunction)) {
      if (!open)
        AddError(&file.errors, lineNumber, "End " + KeywordOf(isFunction) + " without a " + KeywordOf(isFunction));
      else if (isFunction != openIsFunction)
        AddError(&file.errors, lineNumber,
                 "End " + KeywordOf(isFunction) + " closes " + KeywordOf(openIsFunction) + " " + openName + " (line " +
                     std::to_string(openLine) + ")");
      open = false;
      continue;
    }
    if (!open) {
      if (!reader.IsOptionExplicit()) refuse(&file.errors, "statements outside a Sub routine are not supported", true);
      continue;
    }
    if (!blocks.empty()) {
      bool middle = false;
      if (ClosesBlock(reader.Tokens(), *blocks.back(), &middle)) {
        blocks.pop_back();
        continue;
      }
      if (middle) continue;
    }
    QxvRuleStatement statement;
    statement.line = lineNumber;
    if (reader.ReadStatement(variables, &statement)) {
      if (!statement.setVariable.empty() && !Known(variables, statement.setVariable))
        variables.push_back(statement.setVariable);
      if (openIndex != SIZE_MAX) file.routines[openIndex].statements.push_back(std::move(statement));
      continue;
    }
    refuse(errors, reader.Error(), reader.ErrorIsUnsupported());
    // A block's opener ends its line; a one-line If (or `For ... : Next`)
    // has the rest of itself after it on the same line.
    if (const Block* block = BlockOpenedBy(reader.Tokens());
        block && (k + 1 == statements.size() || statements[k + 1].line != lineNumber))
      blocks.push_back(block);
  }
  if (open && !nulLine)
    AddError(&file.errors, openLine,
             KeywordOf(openIsFunction) + " " + openName + " has no End " + KeywordOf(openIsFunction));
  return file;
}

std::string QxvRuleFileTooLarge(uint64_t size, uint64_t limit) {
  return "the file has " + std::to_string(size) + " bytes, more than the " + std::to_string(limit) +
         " the host reads";
}

const QxvRuleRoutine* QxvFindRoutine(const QxvRuleFile& file, std::string_view name) {
  for (const QxvRuleRoutine& r : file.routines)
    if (SameNoCase(r.name, name)) return &r;
  return nullptr;
}

int QxvRulesFunctionOf(std::string_view routineName) {
  for (const QxvRulesFunctionName& f : kQxvRulesFunctions)
    if (SameNoCase(routineName, f.name)) return f.code;
  return -1;
}

std::string QxvRulesFunctionNames() {
  std::string names;
  for (const QxvRulesFunctionName& f : kQxvRulesFunctions) names += (names.empty() ? "" : ", ") + std::string(f.name);
  return names;
}
