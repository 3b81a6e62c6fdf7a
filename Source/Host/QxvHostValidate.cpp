// QxvHostValidate.cpp - `qxvhost validate RULEFILE`: check a rule file
// without running it, as the server's rules editor does, and print the
// findings the way a compiler prints its errors.
//
// A file beyond the limits `run` holds a rule file to is refused as `run`
// refuses it. Else the host creates and initialises the rules object against
// the sample application and hands it the file's bytes as they stand, in a
// byte array, through ValidateVBScript; the component decodes them. A file
// of more than a few thousand bytes goes in pieces of whole statements, each
// read as the whole is, whose findings are said with the file's line
// numbers, so that what one check's findings hold stays small. Each
// finding is one line "FILE:LINE: SEVERITY: DESCRIPTION", then its script
// text and its details, indented; an error whose details are its cause is
// "FILE:LINE: error: CAUSE, parameter "LABEL"" (and why, where the host can
// tell), then the component's finding text and the script text; then a count.
//
// Exit codes: 0 no finding is an error; 1 at least one is; 2 usage, a file
// that cannot be read or is beyond the limits, or a refusal of the
// component; 3 a component that cannot be loaded.
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "MemBuilder.h"
#include "MemMemberListScript.h"
#include "MemReports.h"
#include "MemServer.h"
#include "MemServices.h"
#include "QxvDSRulesOMInterfaces.h"
#include "QxvHostCommands.h"
#include "QxvHostFiles.h"
#include "QxvHostLoader.h"
#include "QxvHostOutput.h"
#include "QxvHostReports.h"
#include "QxvRuleFile.h"

namespace {

constexpr const char* kCommand = "validate";
// The bytes of a finding's script text or details shown before they are cut.
constexpr size_t kShownBytes = 300;

// Owns the VARIANTs of one ValidateVBScript call.
struct Results {
  VARIANT_BOOL errors = VARIANT_FALSE, warnings = VARIANT_FALSE, info = VARIANT_FALSE;
  VARIANT v[5];
  Results() {
    for (VARIANT& x : v) VariantInit(&x);
  }
  ~Results() {
    for (VARIANT& x : v) VariantClear(&x);
  }
  Results(const Results&) = delete;
  Results& operator=(const Results&) = delete;
};

// The elements of a one-dimensional VT_I4 or VT_BSTR array (none for VT_EMPTY).
std::vector<LONG> Longs(const VARIANT& v) {
  std::vector<LONG> out;
  if (v.vt != (VT_ARRAY | VT_I4)) return out;
  LONG lower = 0, upper = -1;
  SafeArrayGetLBound(v.parray, 1, &lower);
  SafeArrayGetUBound(v.parray, 1, &upper);
  for (LONG i = lower; i <= upper; ++i) {
    LONG x = 0;
    SafeArrayGetElement(v.parray, &i, &x);
    out.push_back(x);
  }
  return out;
}
std::vector<std::string> Texts(const VARIANT& v) {
  std::vector<std::string> out;
  if (v.vt != (VT_ARRAY | VT_BSTR)) return out;
  LONG lower = 0, upper = -1;
  SafeArrayGetLBound(v.parray, 1, &lower);
  SafeArrayGetUBound(v.parray, 1, &upper);
  for (LONG i = lower; i <= upper; ++i) {
    BSTR b = nullptr;
    SafeArrayGetElement(v.parray, &i, &b);
    // A terminal shows control characters as nothing, or worse: show them.
    out.push_back(QxvHostShown(QxToUtf8(b ? b : u"", SysStringLen(b))));
    SysFreeString(b);
  }
  return out;
}

const char* SeverityName(LONG severity) {
  switch (severity) {
    case 1: return "error";
    case 2: return "warning";
    default: return "information";
  }
}

// What the error handler received during the check adds to each error
// finding with details: the label a report of the code the details describe
// named, and why a refused destination is none or a text failed to parse.
struct FindingCause {
  std::string label;  // shown
  std::string why;    // shown
};

// A text of a report as it stands in a finding's script text: as written
// there, a quote doubled.
bool InScript(const std::string& script, const std::string& text) {
  std::string doubled;
  for (const char c : text) doubled += c == '"' ? std::string("\"\"") : std::string(1, c);
  return script.find(text) != std::string::npos || script.find(doubled) != std::string::npos;
}

// The statement text of each QX.Exp or QX.ABSExp call of a rule file, by the
// line it starts on, as `run` reads the file and hands the text over: the
// file is read when first asked, and its statements are walked forward once,
// as the pieces of the check ask for their lines in order.
class ExpStatements {
 public:
  explicit ExpStatements(std::string_view bytes) : m_bytes(bytes) {}
  // Those on `lines`, none of them before the lines asked for last.
  std::multimap<int, std::string> On(const std::set<int>& lines) {
    std::multimap<int, std::string> texts;
    if (!m_file) {
      m_file = QxvReadRuleFile(m_bytes);
      Enter(0);
    }
    while (m_routine < m_file->routines.size()) {
      for (; m_at != m_end; ++m_at) {
        const QxvRuleStatement& st = *m_at;
        if (st.line > *lines.rbegin()) return texts;
        if (lines.count(st.line) && QxvHostIsExpCall(st) && !st.chain[0].args.empty())
          texts.emplace(st.line, st.chain[0].args[0].text);
      }
      Enter(m_routine + 1);
    }
    return texts;
  }

 private:
  void Enter(size_t routine) {
    m_routine = routine;
    if (routine >= m_file->routines.size()) return;
    m_at = m_file->routines[routine].statements.begin();
    m_end = m_file->routines[routine].statements.end();
  }
  std::string_view m_bytes;
  std::optional<QxvRuleFile> m_file;
  size_t m_routine = 0;
  QxvRuleStatements::Iterator m_at, m_end;
};

// The reports a finding may be explained by, scanned from the one after
// the report the finding before took: a finding's own report follows within
// the few its check made, so that a scan of this many that finds none stops,
// and a file of many findings that no report explains is not read once for
// each of them.
constexpr size_t kCauseWindow = 64;

// Findings and reports come in the same order, so each finding looks after
// the report the one before it took: one whose parameter (for a code the
// details describe), or whose message (the statement or POV of an E_FAIL,
// which names no parameter), stands in the finding's script text. A
// statement QX.Exp could not parse is judged as `run` judges it, from the
// text the file hands over; any other E_FAIL's text is a POV. Takes the
// reports out of the error handler's record.
std::vector<FindingCause> FindingCauses(const std::vector<LONG>& lines, const std::vector<LONG>& severities,
                                        const std::vector<std::string>& scripts,
                                        const std::vector<std::string>& details, size_t firstReport,
                                        const CMemApplication& app, ExpStatements& expStatements) {
  const std::vector<QxMemReport> reports = QxMemTakeReports();
  auto utf8 = [](const std::u16string& s) { return QxToUtf8(s.data(), s.size()); };
  // Only a report that names a parameter, or an E_FAIL's text, explains a finding.
  std::vector<size_t> candidates;
  for (size_t r = firstReport; r < reports.size(); ++r)
    if ((reports[r].hr == E_FAIL && !reports[r].message.empty()) || !reports[r].param.empty()) candidates.push_back(r);
  std::map<HRESULT, std::string> descriptions;  // by code, as the findings' details show them
  auto described = [&](HRESULT hr) -> const std::string& {
    auto it = descriptions.find(hr);
    if (it == descriptions.end()) it = descriptions.emplace(hr, QxvHostShown(utf8(QxMemErrorDescription(hr)))).first;
    return it->second;
  };
  std::vector<FindingCause> causes(lines.size());
  std::vector<std::pair<size_t, std::string>> unparsed;  // the findings of an E_FAIL's text, with it
  size_t next = 0;  // in candidates
  for (size_t i = 0; i < lines.size() && i < scripts.size() && i < details.size(); ++i) {
    if (i >= severities.size() || severities[i] != 1 || details[i].empty()) continue;
    for (size_t c = next; c < candidates.size() && c < next + kCauseWindow; ++c) {
      const QxMemReport& report = reports[candidates[c]];
      // The details are the system-information component's description of the code.
      if (details[i] != described(report.hr)) continue;
      if (report.hr == E_FAIL && !report.message.empty()) {
        std::string text = utf8(report.message);
        if (!InScript(scripts[i], QxvHostShown(text))) continue;
        unparsed.emplace_back(i, std::move(text));
      } else {
        const std::string param = utf8(report.param);
        if (!InScript(scripts[i], QxvHostShown(param))) continue;
        causes[i].label = QxvHostShown(param);
        if (report.hr == QXV_E_OUTSIDE_DATAUNIT) causes[i].why = QxvHostShown(QxvHostDestinationCause(param, app));
      }
      next = c + 1;
      break;
    }
  }
  if (unparsed.empty()) return causes;
  // The file's statements are read again only where a finding needs them, and only those of its lines are kept.
  std::set<int> needed;
  for (const auto& [i, text] : unparsed) needed.insert(lines[i]);
  const std::multimap<int, std::string> statements = expStatements.On(needed);
  for (const auto& [i, text] : unparsed) {
    std::string why = QxvHostPovSyntaxMistake(text);
    const auto [first, end] = statements.equal_range(lines[i]);
    for (auto s = first; s != end; ++s)
      if (InScript(scripts[i], QxvHostShown(s->second))) {
        why = QxvHostStatementMistake(s->second);
        break;
      }
    causes[i].why = QxvHostShown(why);
  }
  return causes;
}

std::string Counted(size_t n, const char* one, const char* many) {
  return std::to_string(n) + " " + (n == 1 ? one : many);
}

// ---- the pieces of a check ----------------------------------------------------------

// The file goes to the component in pieces of about this many bytes, each
// ending with a line that no statement continues past, so that what the
// findings of one call hold stays within a small multiple of the piece and
// a file of many findings is checked in the memory of a few. A statement is
// never cut: its piece is as long as it is.
constexpr size_t kPieceBytes = size_t{4} << 10;

// How the component reads the file's bytes, as its decoding decides: by
// units of one byte, or of two (UTF-16, big-endian or not); the byte-order
// mark it is read by, which each piece is given in place of the file's own
// (`skip` bytes) so that the component reads each piece as it reads the
// whole; and whether it is checked whole (8-bit text that holds a zero
// byte, which the UTF-16 test could read as UTF-16 in a piece).
struct Encoding {
  size_t unit = 1;
  bool bigEndian = false;
  std::string mark;
  size_t skip = 0;
  bool whole = false;
};

Encoding EncodingOf(std::string_view bytes) {
  const auto* p = reinterpret_cast<const BYTE*>(bytes.data());
  const size_t n = bytes.size();
  if (n >= 3 && p[0] == 0xEF && p[1] == 0xBB && p[2] == 0xBF) return {1, false, "\xEF\xBB\xBF", 3, false};
  if (n >= 2 && p[0] == 0xFE && p[1] == 0xFF) return {2, true, "\xFE\xFF", 2, false};
  INT tests = IS_TEXT_UNICODE_UNICODE_MASK;
  if (IsTextUnicode(p, static_cast<int>(std::min<size_t>(n, INT_MAX - 1)), &tests))
    return {2, false, "\xFF\xFE", (tests & IS_TEXT_UNICODE_SIGNATURE) ? size_t{2} : 0, false};
  return {1, false, "", 0, bytes.find('\0') != std::string_view::npos};
}

struct Piece {
  size_t begin = 0;   // its bytes in the file, without the file's byte-order mark
  size_t end = 0;
  LONG lines = 0;     // the lines of the file before it
  bool nul = false;   // it holds a zero character: the component's check ends in it
};

// The pieces of a file, one for a file within kPieceBytes. A piece ends after
// a line whose last character other than a blank is no '_' (which would
// continue its statement, or end a comment), and in 8-bit text the next
// begins with no byte that starts a byte-order mark.
std::vector<Piece> Pieces(std::string_view bytes, const Encoding& e) {
  if (e.whole || bytes.size() <= kPieceBytes) return {Piece{0, bytes.size(), 0, false}};
  const auto* p = reinterpret_cast<const BYTE*>(bytes.data());
  auto unitAt = [&](size_t i) -> unsigned {
    if (e.unit == 1) return p[i];
    return e.bigEndian ? (p[i] << 8) | p[i + 1] : p[i] | (p[i + 1] << 8);
  };
  std::vector<Piece> pieces;
  Piece piece{e.skip, 0, 0, false};
  LONG line = 0;
  bool continues = false;  // the line so far ends in '_'
  for (size_t i = e.skip; i + e.unit <= bytes.size(); i += e.unit) {
    const unsigned c = unitAt(i);
    if (c == 0) piece.nul = true;
    if (c != '\n') {
      if (c != ' ' && c != '\t' && c != '\r') continues = c == '_';
      continue;
    }
    ++line;
    const size_t next = i + e.unit;
    const bool marked = e.mark.empty() && next < bytes.size() && (p[next] == 0xEF || p[next] == 0xFE || p[next] == 0xFF);
    // A rest shorter than a piece goes with this one.
    if (!continues && !marked && next - piece.begin >= kPieceBytes && bytes.size() - next >= kPieceBytes) {
      piece.end = next;
      pieces.push_back(piece);
      piece = Piece{next, 0, line, false};
    }
    continues = false;
  }
  piece.end = bytes.size();
  pieces.push_back(piece);
  return pieces;
}

// The component numbers the lines of a piece from 1, in the line numbers of
// its findings and in their descriptions, which it fills from the
// severity's format text as QxvFormatFinding does (the first "%d" the line
// number, the first "%s" the finding's text). The description said again
// with `line` for the number `given`; as it stands where it is not of that
// shape.
std::string Renumbered(const std::string& description, const std::string& format, LONG given, LONG line) {
  std::string parts[3];  // the format's text around its two places, in order
  int places = 0, number = -1;
  bool numberDone = false, textDone = false;
  for (size_t i = 0; i < format.size(); ++i) {
    if (format[i] == '%' && i + 1 < format.size() && places < 2 &&
        ((!numberDone && format[i + 1] == 'd') || (!textDone && format[i + 1] == 's'))) {
      if (format[i + 1] == 'd') {
        number = places;
        numberDone = true;
      } else {
        textDone = true;
      }
      ++places;
      ++i;
      continue;
    }
    parts[places] += format[i];
  }
  if (number < 0) return description;
  const std::string was = std::to_string(given), now = std::to_string(line);
  if (number == 0) {
    // "Line %d, Error: %s": the number follows the first part.
    const std::string head = parts[0] + was + parts[1];
    if (description.compare(0, head.size(), head) != 0) return description;
    return parts[0] + now + parts[1] + description.substr(head.size());
  }
  // The text first: the number follows the second part, before the last.
  const std::string tail = parts[1] + was + parts[2];
  if (description.size() < tail.size() || description.compare(description.size() - tail.size(), tail.size(), tail) != 0)
    return description;
  return description.substr(0, description.size() - tail.size()) + parts[1] + now + parts[2];
}

// The format texts the component fills a finding's description from, by
// severity (1 error, 2 warning, 3 information), as the sample's
// system-information component answers them in `language`, else the
// component's own.
std::string FindingFormat(const CMemApplication& app, LONG language, LONG severity) {
  const LONG id = severity == 1 ? 4025 : severity == 2 ? 4304 : 4305;
  const char* fallback = severity == 1 ? "Line %d, Error: %s" : severity == 2 ? "Line %d, Warning: %s"
                                                                                : "Line %d, Information: %s";
  const std::u16string* text = app.ResourceString(language, id);
  return text ? QxvHostShown(QxToUtf8(text->data(), text->size())) : fallback;
}

// What the pieces found, for the count at the end and the exit code.
struct Tally {
  size_t findings = 0;
  size_t counts[3] = {};  // errors, warnings, information
  bool errors = false;
};

// The bytes the component is handed for a piece, in a byte array (VT_EMPTY
// for none), which it decodes.
class ByteArray {
 public:
  ByteArray() { VariantInit(&m_v); }
  ~ByteArray() { Clear(); }
  ByteArray(const ByteArray&) = delete;
  ByteArray& operator=(const ByteArray&) = delete;
  // `mark` and `bytes` as they stand; false when there is no memory for them.
  bool Fill(std::string_view mark, std::string_view bytes) {
    Clear();
    const size_t size = mark.size() + bytes.size();
    if (size == 0) return true;
    SAFEARRAYBOUND bound{static_cast<ULONG>(size), 0};
    SAFEARRAY* array = SafeArrayCreate(VT_UI1, 1, &bound);
    if (!array) return false;
    std::memcpy(array->pvData, mark.data(), mark.size());
    std::memcpy(static_cast<char*>(array->pvData) + mark.size(), bytes.data(), bytes.size());
    m_v.vt = VT_ARRAY | VT_UI1;
    m_v.parray = array;
    return true;
  }
  void Clear() { VariantClear(&m_v); }
  const VARIANT& Variant() const { return m_v; }
  // The bytes it holds, for as long as it holds them.
  std::string_view Bytes() const {
    if (m_v.vt != (VT_ARRAY | VT_UI1)) return {};
    return {static_cast<const char*>(m_v.parray->pvData), m_v.parray->rgsabound[0].cElements};
  }

 private:
  VARIANT m_v;
};

// Checks one piece (`file`, the bytes the component is handed) and prints
// its findings; S_OK, or the component's refusal, which the caller says.
HRESULT CheckPiece(IQxvDSRulesOMInit* rules, LONG languageId, const VARIANT& file, const Piece& piece,
                   const std::string& shownPath, const CMemApplication& app, ExpStatements& expStatements,
                   Tally* tally) {
  Results r;
  const size_t firstReport = QxMemReportCount();
  const HRESULT hr = rules->ValidateVBScript(languageId, file, &r.errors, &r.warnings, &r.info, &r.v[0], &r.v[1],
                                             &r.v[2], &r.v[3], &r.v[4]);
  if (FAILED(hr)) return hr;
  tally->errors = tally->errors || r.errors;

  std::vector<LONG> lines = Longs(r.v[0]);
  const std::vector<LONG> severities = Longs(r.v[1]);
  std::vector<std::string> descriptions = Texts(r.v[2]);
  const std::vector<std::string> scripts = Texts(r.v[3]), details = Texts(r.v[4]);
  for (size_t i = 0; piece.lines && i < lines.size(); ++i) {
    if (i < descriptions.size()) {
      const LONG severity = i < severities.size() ? severities[i] : 3;
      descriptions[i] =
          Renumbered(descriptions[i], FindingFormat(app, languageId, severity), lines[i], lines[i] + piece.lines);
    }
    lines[i] += piece.lines;
  }
  const std::vector<FindingCause> causes =
      FindingCauses(lines, severities, scripts, details, firstReport, app, expStatements);
  tally->findings += lines.size();
  for (size_t i = 0; i < lines.size(); ++i) {
    const LONG severity = i < severities.size() ? severities[i] : 3;
    ++tally->counts[severity == 1 ? 0 : severity == 2 ? 1 : 2];
    const std::string description = i < descriptions.size() ? descriptions[i] : "";
    // A finding's texts can run to thousands of characters on one line (those of a binary file, or of a
    // statement continued over many lines): each is cut alike.
    const std::string detail = i < details.size() ? QxvHostShortened(details[i], kShownBytes) : "";
    const std::string script = i < scripts.size() ? QxvHostShortened(scripts[i], kShownBytes) : "";
    // An error's details are its cause (the refusal of the call or of the argument), which an editor's list
    // shows: first, with the label; the component's own text goes below it. Other details name an argument.
    if (severity == 1 && !detail.empty()) {
      std::string cause = detail;
      if (!causes[i].label.empty() || !causes[i].why.empty()) {
        if (cause.back() == '.') cause.pop_back();
        if (!causes[i].label.empty()) cause += ", parameter \"" + causes[i].label + "\"";
        if (!causes[i].why.empty()) cause += (causes[i].label.empty() ? ": " : "; ") + causes[i].why;
      }
      std::printf("%s:%d: error: %s\n", shownPath.c_str(), lines[i], cause.c_str());
      std::printf("    finding: %s\n", description.c_str());
      if (!script.empty()) std::printf("    script: %s\n", script.c_str());
      continue;
    }
    std::printf("%s:%d: %s: %s\n", shownPath.c_str(), lines[i], SeverityName(severity), description.c_str());
    if (!script.empty()) std::printf("    script: %s\n", script.c_str());
    if (!detail.empty()) std::printf("    details: %s\n", detail.c_str());
  }
  return S_OK;
}

}  // namespace

int QxvHostValidate(const QxvHostOptions& options) {
  std::string language = "1033";
  std::vector<QxvHostOption> known{{"--language", &language, nullptr, "a language ID"}};
  std::vector<std::string> positional;
  std::string error;
  if (!QxvHostParseArguments(options.arguments, known, 1, "rule file", &positional, &error))
    return QxvHostUsageError(kCommand, error);
  if (positional.empty()) return QxvHostUsageError(kCommand, "no rule file given");
  const std::string& path = positional[0];
  char* end = nullptr;
  errno = 0;
  const long languageId = std::strtol(language.c_str(), &end, 0);
  if (language.empty() || *end || errno || languageId < 0 || languageId > 0xFFFF)
    return QxvHostUsageError(kCommand, "--language needs a language ID such as 1033 or 0x0409, not '" + language + "'");

  std::string bytes;
  if (!QxvHostReadFile(path, kQxvRuleFileMaxBytes, &bytes, &error)) return QxvHostFail(kCommand, error, kQxvHostUsage);
  // What `run` refuses before it reads a statement, refused here in its words.
  if (const QxvRuleErrors limits = QxvRuleFileLimitErrors(bytes); !limits.Empty()) {
    QxvHostPrintRefusals(kCommand, path, limits);
    return QxvHostFail(kCommand, path + ": the host cannot check this file; nothing was checked", kQxvHostUsage);
  }

  QxMemClassRegistration classes;
  QxvHostLoader loader(options.component);
  CLSID clsid{};
  if (!loader.RegisterRulesObject(&clsid)) return kQxvHostNoComponent;

  QxMemServer server(QxMemBuildSampleApp());
  // A member-list argument names a list of the sample's member-list script.
  size_t seen = QxMemReportCount();
  if (!QxvHostLoadMemberLists(server, clsid, QxMemSampleMemberListScript(), kCommand, &seen)) return kQxvHostUsage;
  QxComPtr<IQxvDSRulesOMInit> rules;
  HRESULT hr = CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, IID_IQxvDSRulesOMInit, rules.PutVoid());
  if (SUCCEEDED(hr)) hr = QxvHostInitialize(rules.Get(), server);
  if (FAILED(hr)) {
    QxvHostFail(kCommand, "the rules object cannot be set up: " + QxvHostRefusalText(hr), 0);
    QxvHostPrintReports(QxvHostStream(true));
    return kQxvHostUsage;
  }

  const std::string shownPath = QxvHostShown(path);  // a file name can hold control characters too
  const Encoding encoding = EncodingOf(bytes);
  const std::vector<Piece> pieces = Pieces(bytes, encoding);
  ByteArray file;
  // A file of one piece is handed over as it stands, and its bytes are then read from the array alone.
  if (pieces.size() == 1) {
    if (!file.Fill("", bytes)) return QxvHostFail(kCommand, "no memory for the file's bytes", kQxvHostUsage);
    std::string().swap(bytes);
  }
  ExpStatements expStatements(pieces.size() == 1 ? file.Bytes() : std::string_view(bytes));
  Tally tally;
  for (const Piece& piece : pieces) {
    // Where there are several, each piece is given the byte-order mark the component reads the file by.
    if (pieces.size() > 1 && !file.Fill(encoding.mark, std::string_view(bytes).substr(piece.begin, piece.end - piece.begin)))
      return QxvHostFail(kCommand, "no memory for the file's bytes", kQxvHostUsage);
    hr = CheckPiece(rules.Get(), static_cast<LONG>(languageId), file.Variant(), piece, shownPath, *server.App(),
                    expStatements, &tally);
    if (FAILED(hr)) {
      QxvHostFail(kCommand, path + ": the component refused to check the file: " + QxvHostRefusalText(hr), 0);
      QxvHostPrintReports(QxvHostStream(true));
      return kQxvHostUsage;
    }
    // The check ends at a line that holds a NUL, as it ends in the whole file.
    if (piece.nul) break;
  }
  if (tally.findings == 0)
    std::printf("%s: no findings\n", shownPath.c_str());
  else
    std::printf("%s: %s: %s, %s, %s\n", shownPath.c_str(), Counted(tally.findings, "finding", "findings").c_str(),
                Counted(tally.counts[0], "error", "errors").c_str(),
                Counted(tally.counts[1], "warning", "warnings").c_str(),
                Counted(tally.counts[2], "information", "information").c_str());
  return tally.errors ? kQxvHostRefused : kQxvHostOk;
}
