// QxvRuleFile.cpp - reading the routines and statements of a rule file.
//
// A UTF-16 file is first decoded to UTF-8; a Windows-1252 file is read as its
// bytes stand and decoded a statement at a time. Each physical line is
// checked (size, NUL, UTF-8); the statements are then formed as the
// component's check forms them (QxStatementFormer.h) and handed over one at a
// time: each is tokenised as it is read (QxvRuleTokens.cpp), as structure
// (routine headers and ends, `Option Explicit`) or as a statement of the open
// routine (QxvRuleArguments.cpp), and a statement the routine keeps is kept
// as its text alone, which a walk of the routine reads again. A statement's
// first refusal leaves through LineReader::Fail, which keeps what and where;
// reading goes on with the next statement, so one pass reports every line the
// host cannot run, with each of its mistakes. What the reading holds is the
// file's kept text and a few bytes a statement, whatever the statements hold.
#include "QxvRuleFile.h"

#include <cstdint>
#include <cstring>
#include <deque>
#include <memory>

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
    if (b < 0x80) {  // with the ASCII bytes after it at once, eight at a time where they can be
      for (uint64_t w; i + 8 <= s.size() && (std::memcpy(&w, &s[i], 8), !(w & 0x8080808080808080u));) i += 8;
      while (i < s.size() && static_cast<unsigned char>(s[i]) < 0x80) ++i;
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

void AddError(QxvRuleErrors* errors, QxvRuleError error) {
  size_t ofKind = 0;
  for (const QxvRuleError& e : errors->kept) ofKind += e.unsupported == error.unsupported;
  errors->limits += error.limit;
  if (ofKind < kQxvRuleFileMaxErrors) {
    errors->kept.push_back(std::move(error));
  } else {
    ++errors->dropped;
    errors->droppedUnsupported += error.unsupported;
  }
}
void AddError(QxvRuleErrors* errors, int line, std::string message) {
  AddError(errors, QxvRuleError{line, std::move(message)});
}
// A refusal that keeps the file from being read at all.
void AddLimit(QxvRuleErrors* errors, int line, std::string message) {
  QxvRuleError e{line, std::move(message)};
  e.limit = true;
  AddError(errors, std::move(e));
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

// The blocks of VBScript that the host cannot run: a refused opener keeps its
// middle and closing lines from being refused again.
struct Block {
  std::string_view opener;
  std::initializer_list<std::string_view> middles;
  std::string_view closer;     // the first word of the closing line
  std::string_view closerTwo;  // its second word, or empty
};
const Block kBlocks[] = {
    {"If", {"Else", "ElseIf"}, "End", "If"}, {"For", {}, "Next", {}},     {"Do", {}, "Loop", {}},
    {"While", {}, "Wend", {}},               {"Select", {"Case"}, "End", "Select"}, {"With", {}, "End", "With"},
};

const Block* BlockOpenedBy(std::string_view word) {
  for (const Block& b : kBlocks)
    if (SameNoCase(word, b.opener)) return &b;
  return nullptr;
}

// Whether the statement closes (or continues) the block b.
bool ClosesBlock(LineReader& reader, const Block& b, bool* middle) {
  *middle = IsOneOf(reader.Word(0), b.middles);
  if (*middle) return false;
  if (!SameNoCase(reader.Word(0), b.closer)) return false;
  return b.closerTwo.empty() || SameNoCase(reader.Word(1), b.closerTwo);
}

}  // namespace

namespace {

// How the file's text is held while it is read: UTF-8, or the bytes of a
// Windows-1252 file as they stand, decoded a line or a statement at a time.
// The statement former reads both alike, as it reads only ASCII.
struct FileText {
  std::string_view text;
  std::string decoded;     // a UTF-16 file's UTF-8
  bool windows1252 = false;
  bool utf8Mark = false;   // a UTF-8 file that starts with its byte-order mark
  bool checkLines = false;  // one that is no UTF-8 throughout: its lines and statements are checked
};

// The file's text in *out; false after adding the refusal of the file as a whole.
bool DecodeRuleFile(std::string_view bytes, FileText* out, QxvRuleErrors* errors) {
  out->text = bytes;
  if (bytes.size() > kQxvRuleFileMaxBytes) {
    AddLimit(errors, 0, QxvRuleFileTooLarge(bytes.size()));
    return false;
  }
  if (const Utf16Form form = Utf16FormOf(bytes); form.isUtf16) {
    // The component's check reads a file without a byte-order mark as
    // little-endian or as 8-bit text: a big-endian one would run here and be
    // refused by `validate`.
    if (form.bigEndian && form.skip == 0) {
      AddLimit(errors, 0,
               "the file is UTF-16 big-endian text without a byte-order mark, which the rules component reads as "
               "8-bit text: save it with a byte-order mark, or as UTF-8");
      return false;
    }
    std::string error;
    if (!DecodeUtf16(bytes, form, &out->decoded, &error)) {
      AddLimit(errors, 0, error);
      return false;
    }
    out->text = out->decoded;
  } else if (bytes.substr(0, 3) == "\xEF\xBB\xBF") {
    // Editors on the home platform save UTF-8 with a byte-order mark.
    out->text.remove_prefix(3);
    out->utf8Mark = true;
    out->checkLines = !ValidUtf8(out->text);
  } else if (!ValidUtf8(bytes)) {
    // Text that is no UTF-8 is Windows-1252, as the component's check reads it.
    out->windows1252 = true;
  }
  return true;
}

// The bytes of a Windows-1252 text once it is UTF-8.
size_t Windows1252Utf8Size(std::string_view text) {
  size_t n = 0;
  for (const char ch : text) {
    const unsigned char b = static_cast<unsigned char>(ch);
    n += b < 0x80 ? 1 : b >= 0xA0 || kWindows1252[b - 0x80] < 0x800 ? 2 : 3;
  }
  return n;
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

// The refusal of a statement whose parentheses nest beyond the limit, or nothing.
std::string NestingError(const LineReader& reader) {
  return reader.Nesting() > kQxvRuleFileMaxNesting
             ? "the statement nests parentheses " + std::to_string(reader.Nesting()) + " deep, more than the " +
                   std::to_string(kQxvRuleFileMaxNesting) + " the host reads"
             : "";
}

// The refusal of a physical line too long, or nothing.
std::string LengthError(std::string_view line, bool windows1252) {
  const size_t size = windows1252 ? Windows1252Utf8Size(line) : line.size();
  return size > kQxvRuleFileMaxLineBytes
             ? "the line is longer than " + std::to_string(kQxvRuleFileMaxLineBytes) + " bytes"
             : "";
}

// The refusal of a physical line for what it holds (`nul`: a NUL among it), or nothing.
std::string ContentError(std::string_view line, bool nul, const FileText& text) {
  // A NUL would cut the text short wherever it becomes a C string (a BSTR
  // handed to a method), so that a string would not say what it shows.
  if (nul) return "the line holds a NUL byte (U+0000), which a rule file may not hold";
  if (text.checkLines && !ValidUtf8(line))
    return std::string("the line is not valid UTF-8 text") +
           (text.utf8Mark ? " (the file starts with UTF-8's byte-order mark)" : "");
  return "";
}

// Whether a formed statement is read: not one starting on a refused line (by line number; one holding a
// NUL starts on its line), nor one continued into one, which was refused with it.
bool IsRead(const std::vector<bool>& badLine, int lineNumber, std::string_view formed, bool checkUtf8) {
  return !badLine[static_cast<size_t>(lineNumber)] && (!checkUtf8 || ValidUtf8(formed));
}

}  // namespace

// The kept statements of a file, one after another in one buffer (as the
// file holds them: UTF-8, or Windows-1252), each found by where it begins;
// statement i ends where i + 1 begins.
struct QxvRuleStatementStore {
  struct Record {
    uint32_t begin;
    int32_t line;
  };
  std::string texts;
  std::deque<Record> records;  // grows by blocks: no copy of what it holds
  bool windows1252 = false;

  void Add(int line, std::string_view text) {
    records.push_back(Record{static_cast<uint32_t>(texts.size()), line});
    texts.append(text);
  }
  std::string_view Text(size_t i) const {
    const size_t end = i + 1 < records.size() ? records[i + 1].begin : texts.size();
    return std::string_view(texts).substr(records[i].begin, end - records[i].begin);
  }
};

void QxvRuleStatements::Iterator::Read() {
  if (!m_store || m_index >= m_end) return;
  const std::string_view formed = m_store->Text(m_index);
  const std::string decoded = m_store->windows1252 ? DecodeWindows1252(formed) : std::string();
  LineReader reader(m_store->windows1252 ? std::string_view(decoded) : formed);
  m_statement = QxvRuleStatement{};
  m_statement.line = m_store->records[m_index].line;
  // It was read once before it was kept; its variables are known.
  reader.Tokenize();
  reader.ReadStatement(nullptr, &m_statement);
}

namespace {

// Reads the statements of a file as the former hands them over, one at a
// time: each is checked, read as structure or as a statement of the open
// routine, kept as its text when it is one, and its reading dropped.
class FileReader final : public QxStatementSink<char> {
 public:
  FileReader(QxvRuleFile* file, const FileText& text, std::vector<bool> badLine, const QxvRuleChainSink& chains,
             const QxvRuleStatementSink& statements)
      : m_file(*file),
        m_text(text),
        m_badLine(std::move(badLine)),
        m_chains(chains),
        m_statements(statements),
        m_store(std::make_shared<QxvRuleStatementStore>()) {
    m_store->windows1252 = text.windows1252;
    // The kept texts are fewer bytes than the file's: room for them at once,
    // which costs only the pages they fill.
    m_store->texts.reserve(m_text.text.size());
  }
  void InText(int32_t lineIndex, size_t offset, size_t length) override {
    Statement(lineIndex + 1, m_text.text.substr(offset, length));
  }
  void Joined(int32_t lineIndex, std::string_view text) override { Statement(lineIndex + 1, text); }
  // After the last statement: the routines get their statements and an open one is refused.
  void End(bool nulLine);

 private:
  void Statement(int lineNumber, std::string_view formed);
  // The statement as UTF-8 text; `kept` is what the store keeps when it is one.
  void Read(int lineNumber, std::string_view text, std::string_view kept);

  QxvRuleFile& m_file;
  const FileText& m_text;
  std::vector<bool> m_badLine;  // by line number
  const QxvRuleChainSink& m_chains;
  const QxvRuleStatementSink& m_statements;
  std::shared_ptr<QxvRuleStatementStore> m_store;
  LineReader m_reader{std::string_view()};  // each statement's in turn
  std::vector<QxvRuleChainLink> m_links;     // a statement's chain, for m_chains
  QxvRuleStatement m_statement;              // each statement's in turn, the room of its chain kept
  std::vector<std::pair<size_t, size_t>> m_kept;  // the first record and the count of each routine's statements

  // The routine whose End has not come yet: its index in file.routines, or
  // none when it could not be kept (too many routines).
  bool m_open = false;
  size_t m_openIndex = SIZE_MAX;
  bool m_openIsFunction = false;
  std::string m_openName;
  int m_openLine = 0;
  bool m_tooMany = false;
  NameSet m_variables;                  // those the open routine's Set lines gave objects so far
  std::vector<const Block*> m_blocks;   // the refused blocks of the open routine not closed yet
  int m_refusedLine = 0;                // the last line refused for what the host does not run: once a line,
  int m_mistakeLine = 0;                // and the last refused for a mistake, with its last mistake: each
  std::string m_mistake;                // other mistake of a line is said too
  // A refused block opener: it opens its block unless the next statement
  // stands on its line (a one-line If, or `For ... : Next`).
  const Block* m_pending = nullptr;
  int m_pendingLine = 0;
};

void FileReader::Statement(int lineNumber, std::string_view formed) {
  if (m_pending && lineNumber != m_pendingLine) m_blocks.push_back(m_pending);
  m_pending = nullptr;
  if (!IsRead(m_badLine, lineNumber, formed, m_text.checkLines)) return;
  if (!m_store->windows1252) {
    Read(lineNumber, formed, formed);
    return;
  }
  // What is kept of it is the file's own bytes, which the walk decodes again.
  Read(lineNumber, DecodeWindows1252(formed), formed);
}

void FileReader::Read(int lineNumber, std::string_view text, std::string_view kept) {
  QxvRuleErrors* errors = m_open && m_openIndex != SIZE_MAX ? &m_file.routines[m_openIndex].errors : &m_file.errors;
  // What a script engine runs and the host does not is refused once a line:
  // the rest of such a line (the statements of a one-line If among them) is
  // still read, for the blocks it opens, but not refused for it again. Each
  // mistake of a line is said, beside it (`If x Then QX.Exp "A#X = 1`) or
  // beside another (`QX.LogInfo 1, : QX.LogInfo 1e999`), but not again by
  // the statement after the one that made it.
  auto refuse = [&](QxvRuleErrors* list, const std::string& message, bool unsupported, std::string argument = {}) {
    if (unsupported ? m_refusedLine == lineNumber : m_mistakeLine == lineNumber && m_mistake == message) return;
    if (unsupported) {
      m_refusedLine = lineNumber;
    } else {
      m_mistakeLine = lineNumber;
      m_mistake = message;
    }
    QxvRuleError e{lineNumber, message, unsupported};
    e.argument = std::move(argument);
    AddError(list, std::move(e));
  };
  // The reader's own refusal of the statement, with what it knows of it.
  auto refuseRead = [&](QxvRuleErrors* list, const LineReader& r) {
    if (!r.ErrorIsLimit()) return refuse(list, r.Error(), r.ErrorIsUnsupported(), r.ErrorArgument());
    // No text holds it: a refusal of the file, as validate checks nothing then.
    m_refusedLine = m_mistakeLine = lineNumber;
    AddLimit(&m_file.errors, lineNumber, r.Error());
  };
  // A line run does not run, for what a script engine runs, can still be one no engine reads: its parentheses.
  auto refuseUnclosed = [&](const LineReader& r, QxvRuleErrors* list) {
    if (r.OpenAtEnd() != 0)
      refuse(list, r.OpenAtEnd() > 0 ? "the statement has a '(' without its ')'" : "the statement has a ')' without its '('",
             false);
  };
  LineReader& reader = m_reader.Reset(text);
  const bool lexed = reader.Tokenize();
  // A refusal of the file, whichever routine it stands in: run reads none of it.
  if (std::string nesting = NestingError(reader); !nesting.empty()) {
    // Each such statement, also after another mistake of its line: validate keeps it from the check.
    QxvRuleError e{lineNumber, std::move(nesting)};
    e.nesting = true;
    AddError(&m_file.errors, std::move(e));
    m_refusedLine = m_mistakeLine = lineNumber;
    return;
  }
  if (!lexed) {
    refuseRead(errors, reader);
    return;
  }
  if (reader.Empty()) return;
  // Its chains of QX, from its tokens once it is read; a statement read as one gives them itself.
  auto chains = [&] { if (m_chains) reader.Reset(text).ReportChains(lineNumber, m_chains); };

  std::string name;
  bool isFunction = false;
  if (reader.IsRoutineHeader(&name, &isFunction)) {
    if (m_open) {
      AddError(&m_file.errors, lineNumber,
               KeywordOf(isFunction) + " " + name + " begins inside " + KeywordOf(m_openIsFunction) + " " +
                   m_openName + " (line " + std::to_string(m_openLine) + "), which has no End " +
                   KeywordOf(m_openIsFunction) + " before it");
    }
    m_open = true;
    m_variables.Clear();
    m_blocks.clear();
    m_openIsFunction = isFunction;
    m_openName = name;
    m_openLine = lineNumber;
    m_openIndex = SIZE_MAX;
    if (const QxvRuleRoutine* same = QxvFindRoutine(m_file, name)) {
      AddError(&m_file.errors, lineNumber,
               "a routine named " + name + " is already defined at line " + std::to_string(same->line));
    } else if (m_file.routines.size() == kQxvRuleFileMaxRoutines) {
      if (!m_tooMany)
        AddError(&m_file.errors, lineNumber,
                 "the file has more than " + std::to_string(kQxvRuleFileMaxRoutines) + " routines");
      m_tooMany = true;
    } else {
      m_openIndex = m_file.routines.size();
      m_file.routines.push_back(QxvRuleRoutine{name, isFunction, lineNumber, {}, {}});
      m_kept.emplace_back(m_store->records.size(), 0);
    }
    return chains();
  }
  if (!reader.Error().empty()) {  // a malformed header
    refuse(&m_file.errors, reader.Error(), false);
    return chains();
  }
  if (reader.IsRoutineEnd(&isFunction)) {
    if (!m_open)
      AddError(&m_file.errors, lineNumber, "End " + KeywordOf(isFunction) + " without a " + KeywordOf(isFunction));
    else if (isFunction != m_openIsFunction)
      AddError(&m_file.errors, lineNumber,
               "End " + KeywordOf(isFunction) + " closes " + KeywordOf(m_openIsFunction) + " " + m_openName +
                   " (line " + std::to_string(m_openLine) + ")");
    m_open = false;
    return chains();
  }
  if (!m_open) {
    if (!reader.IsOptionExplicit()) refuse(&m_file.errors, "statements outside a Sub routine are not supported", true);
    refuseUnclosed(reader, &m_file.errors);
    return chains();
  }
  if (!m_blocks.empty()) {
    // A line that closes or goes on with a refused block (Loop While, ElseIf, Case) is not refused again.
    bool middle = false;
    const bool closes = ClosesBlock(reader, *m_blocks.back(), &middle);
    if (closes) m_blocks.pop_back();
    if (closes || middle) {
      refuseUnclosed(reader, errors);
      return chains();
    }
  }
  // Its first word, before the reading forgets it.
  const std::string_view first = reader.Word(0);
  QxvRuleStatement& statement = m_statement;
  statement.object.clear(), statement.chain.clear(), statement.setVariable.clear(), statement.line = lineNumber;
  if (reader.ReadStatement(&m_variables, &statement)) {
    if (!statement.setVariable.empty() && !m_variables.Contains(statement.setVariable))
      m_variables.Add(statement.setVariable);
    // Its chain as ReportChains finds it (none from a variable); an inner call's chains come from the tokens.
    m_links.clear();
    bool inner = false;
    for (const QxvRuleCall& call : statement.chain) {
      for (const QxvRuleArg& arg : call.args) inner = inner || arg.kind == QxvRuleArgKind::kCall;
      if (m_chains && statement.object.empty()) m_links.push_back({call.name, static_cast<int>(call.args.size())});
    }
    if (inner) chains();
    else if (!m_links.empty()) m_chains(lineNumber, m_links);
    if (m_openIndex != SIZE_MAX) {
      m_store->Add(lineNumber, kept);
      ++m_kept.back().second;
      if (m_statements) m_statements(statement);
    }
    return;
  }
  refuseRead(errors, reader);
  if (reader.ErrorIsUnsupported()) refuseUnclosed(reader, errors);
  if (const Block* block = BlockOpenedBy(first)) {
    m_pending = block;
    m_pendingLine = lineNumber;
  }
  chains();
}

void FileReader::End(bool nulLine) {
  if (m_open && !nulLine)
    AddError(&m_file.errors, m_openLine,
             KeywordOf(m_openIsFunction) + " " + m_openName + " has no End " + KeywordOf(m_openIsFunction));
  for (size_t r = 0; r < m_file.routines.size(); ++r)
    m_file.routines[r].statements = QxvRuleStatements(m_store, m_kept[r].first, m_kept[r].second);
}

}  // namespace

QxvRuleFile QxvReadRuleFile(std::string_view bytes, const QxvRuleChainSink& chains,
                            const QxvRuleStatementSink& statements) {
  QxvRuleFile file;
  FileText text;
  if (!DecodeRuleFile(bytes, &text, &file.errors)) return file;

  // Each physical line first: one that is too long, holds a NUL or is no
  // UTF-8 is refused as a line, and no statement starting on it is read.
  std::vector<bool> badLine{false};  // by line number
  bool nulLine = false;              // statements stop there, so an End after it is never read
  const bool nuls = text.text.find('\0') != std::string_view::npos;  // else no line is searched for one
  ForEachLine(text.text, [&](int number, std::string_view line) {
    // A line too long or holding a NUL keeps the file from being read; one that is no UTF-8 is a mistake of it.
    std::string error = LengthError(line, text.windows1252);
    const bool nul = nuls && line.find('\0') != std::string_view::npos;
    nulLine = nulLine || nul;
    const bool limit = !error.empty() || nul;
    if (error.empty()) error = ContentError(line, nul, text);
    badLine.push_back(!error.empty());
    if (limit) AddLimit(&file.errors, number, error);
    else if (!error.empty()) AddError(&file.errors, number, error);
  });

  FileReader reader(&file, text, std::move(badLine), chains, statements);
  QxFormStatements(text.text, reader);
  reader.End(nulLine);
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

const char* QxvRoutineOf(int rulesFunction) {
  for (const QxvRulesFunctionName& f : kQxvRulesFunctions)
    if (f.code == rulesFunction) return f.name;
  return nullptr;
}

std::string QxvRulesFunctionNames() {
  std::string names;
  for (const QxvRulesFunctionName& f : kQxvRulesFunctions) names += (names.empty() ? "" : ", ") + std::string(f.name);
  return names;
}
