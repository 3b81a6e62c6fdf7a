// MemSampleMetadata.cpp - the reader of member attributes, security classes and
// application settings in the sample-metadata format (samples/sample-metadata.txt).
//
// It runs on a built application, so that it can name every member the builder
// completed (the partner ICP members, the system accounts). Each fault stops
// the read with "file:line: what".
#include <charconv>
#include <cmath>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <type_traits>

#include "MemBuilder.h"
#include "QxDecimalText.h"

namespace {

// Applies a text of attributes and settings to an application that has already been built.
// MetadataReader cuts each line into words, and the first word decides whether the line defines a
// security class, changes application settings or changes a member. For the last two, the
// remaining words become Setting pairs, whose values are converted or looked up by label just
// before they are assigned. Settings take effect in file order, so a security class has to exist
// before a line refers to it. QxMemReadSampleFile, which fetches the text, also serves the cell
// files.
struct Setting {
  std::u16string name;  // ASCII lower case
  std::u16string value;
};

// Holds the application by reference and changes it directly. Nothing is undone on a fault:
// settings applied before the faulty one remain, including earlier ones on the same line.
class MetadataReader {
 public:
  MetadataReader(CMemApplication& app, std::string source) : m_app(app), m_source(std::move(source)) {}

  // Returns the number of lines applied, not of settings: a line with three NAME=VALUE pairs
  // counts once.
  size_t Read(const std::string& text) {
    std::istringstream in(text);
    std::string raw;
    size_t applied = 0;
    while (std::getline(in, raw)) {
      ++m_line;
      // Words runs before the test for '#', so a comment line must close its double quotes too.
      std::vector<std::u16string> words = Words(QxFromUtf8(raw));
      if (words.empty() || words[0][0] == u'#') continue;
      const std::u16string what = QxAsciiLower(words[0]);
      if (what == u"securityclass") {
        SecurityClass(words);
      } else if (what == u"application") {
        for (const Setting& s : Settings(words, 1)) Application(s);
      } else {
        Member(what, words);
      }
      ++applied;
    }
    return applied;
  }

 private:
  // Being noreturn, it lets Boolean and SecurityClassOf end in a Fail call without returning a
  // value.
  [[noreturn]] void Fail(const std::string& what) const {
    throw std::runtime_error(m_source + ":" + std::to_string(m_line) + ": " + what);
  }
  static std::string U8(const std::u16string& s) { return QxToUtf8(s.data(), s.size()); }

  // Blank-separated words; a double-quoted stretch (also after "name=") keeps its blanks.
  std::vector<std::u16string> Words(const std::u16string& line) const {
    // Quotes are dropped and only switch blanks on or off as separators: ud1="North East" becomes
    // the single word ud1=North East. There is no way to write a quote inside a text.
    std::vector<std::u16string> words;
    std::u16string word;
    bool quoted = false, inWord = false;
    for (char16_t c : line) {
      if (c == u'\r') continue;
      if (c == u'"') {
        quoted = !quoted;
        // Marks a word as begun even if nothing stands between the quotes, so "" yields an empty
        // word and does not vanish.
        inWord = true;
      } else if (!quoted && (c == u' ' || c == u'\t')) {
        if (inWord) words.push_back(std::move(word));
        // A moved-from string has an unspecified value, so it is cleared before the next word is
        // collected.
        word.clear();
        inWord = false;
      } else {
        word += c;
        inWord = true;
      }
    }
    if (quoted) Fail("a quoted text is not closed");
    if (inWord) words.push_back(std::move(word));
    return words;
  }

  std::vector<Setting> Settings(const std::vector<std::u16string>& words, size_t first) const {
    std::vector<Setting> settings;
    for (size_t i = first; i < words.size(); ++i) {
      // The first '=' divides name and value, so the value may contain further ones. An empty
      // value is let through here: it suits a text such as ud1, while a number rejects it later.
      const size_t eq = words[i].find(u'=');
      if (eq == std::u16string::npos || eq == 0) Fail("expected NAME=VALUE, found \"" + U8(words[i]) + "\"");
      settings.push_back({QxAsciiLower(words[i].substr(0, eq)), words[i].substr(eq + 1)});
    }
    if (settings.empty()) Fail("nothing to set");
    return settings;
  }

  // Tested before any label lookup, in any case, so a member labelled "None" cannot be chosen
  // through these settings.
  static bool IsNone(const std::u16string& v) { return QxAsciiUpper(v) == u"NONE"; }

  // A whole number (LONG) or a number (double) that is the whole value.
  template <class T>
  T Parse(const Setting& s, const char* what) const {
    const std::string text = U8(s.value);
    T value{};
    bool read = false;
    if constexpr (std::is_floating_point_v<T>) {
      // By its value, as the C runtime reads it: below the doubles 0, beyond them none.
      read = QxReadDecimal(text, &value) == text.size() && std::isfinite(value);
    } else {
      // from_chars takes a minus sign but no plus and no leading blank, and reports a value that
      // does not fit the type. Comparing end with the text's end rejects trailing characters, as
      // in "12x".
      auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
      read = ec == std::errc() && end == text.data() + text.size();
    }
    // The test for an empty text matters for doubles, where a read length of 0 would equal the
    // text's size and pass as a number.
    if (!read || text.empty()) Fail(U8(s.name) + ": not " + what + ": \"" + text + "\"");
    return value;
  }
  LONG Integer(const Setting& s) const { return Parse<LONG>(s, "a whole number"); }
  double Number(const Setting& s) const { return Parse<double>(s, "a number"); }

  bool Boolean(const Setting& s) const {
    const std::u16string v = QxAsciiLower(s.value);
    if (v == u"true") return true;
    if (v == u"false") return false;
    Fail(U8(s.name) + ": expected true or false, found \"" + U8(s.value) + "\"");
  }

  // Here -1 is a valid answer meaning "no account", given for "none". The same -1 from FindLabel
  // means an unknown label and fails; Currency and Entity follow this pattern.
  LONG Account(const Setting& s) const {
    if (IsNone(s.value)) return -1;
    const LONG id = m_app.Dim(kMemDimAccount).FindLabel(s.value);
    if (id == -1) Fail(U8(s.name) + ": no account \"" + U8(s.value) + "\"");
    return id;
  }

  LONG Currency(const Setting& s) const {
    if (IsNone(s.value)) return -1;
    const LONG id = m_app.CurrencyByLabel(s.value);
    if (id == -1) Fail(U8(s.name) + ": no currency \"" + U8(s.value) + "\"");
    return id;
  }

  LONG Entity(const Setting& s) const {
    if (IsNone(s.value)) return -1;
    const LONG id = m_app.Dim(kMemDimEntity).FindLabel(s.value);
    if (id == -1) Fail(U8(s.name) + ": no entity \"" + U8(s.value) + "\"");
    return id;
  }

  LONG SecurityClassOf(const Setting& s) const {
    if (IsNone(s.value)) return -1;
    // Compares labels without regard to case and returns the first match. Classes defined by the
    // builder are found as well as those from securityclass lines.
    for (const auto& [id, label] : m_app.SecurityClasses())
      if (QxAsciiUpper(label) == QxAsciiUpper(s.value)) return id;
    Fail(U8(s.name) + ": no security class \"" + U8(s.value) + "\" (give a securityclass line first)");
  }

  void SecurityClass(const std::vector<std::u16string>& words) {
    if (words.size() != 3) Fail("expected: securityclass ID LABEL");
    const LONG id = Integer({u"securityclass", words[1]});
    // Negative numbers are refused because -1 stands for "no class" in SecurityClassOf.
    if (id < 0) Fail("a security class number is 0 or more");
    // An ID already in use gets the new label, and members holding that ID keep it. A label with
    // blanks has to be quoted to remain one word.
    m_app.SecurityClasses()[id] = words[2];
  }

  void Application(const Setting& s) {
    CMemAppSettings& a = m_app.Settings();
    if (s.name == u"currency") {
      a.appCurrency = Currency(s);
    } else if (s.name == u"rateforbalance") {
      a.rateForBalance = Account(s);
    } else if (s.name == u"rateforflow") {
      a.rateForFlow = Account(s);
    } else if (s.name == u"pvaforbalance") {
      a.pvaForBalance = Boolean(s);
    } else if (s.name == u"pvaforflow") {
      a.pvaForFlow = Boolean(s);
    } else if (s.name == u"icpweight") {
      // The name must have exactly 11 characters: the ten of "validation" and one digit.
      // "validation1" fills index 0 and "validation9" index 8, while "validation0" is reported as
      // unknown.
      a.icpWeight = Number(s);
    } else if (s.name.size() == 11 && s.name.rfind(u"validation", 0) == 0 && s.name[10] >= u'1' &&
               s.name[10] <= u'9') {
      a.validationAccount[static_cast<size_t>(s.name[10] - u'1')] = Account(s);  // phase 1 at 0
    } else {
      Fail("unknown application setting \"" + U8(s.name) + "\"");
    }
  }

  void Member(const std::u16string& dimName, const std::vector<std::u16string>& words) {
    // Dimensions missing from this table, such as year and period, are rejected as unknown lines,
    // so their members cannot be changed from the file.
    static const struct {
      const char16_t* name;
      LONG dim;
    } kDims[] = {{u"scenario", kMemDimScenario}, {u"entity", kMemDimEntity},   {u"account", kMemDimAccount},
                 {u"icp", kMemDimICP},           {u"custom1", kMemDimCustom1}, {u"custom2", kMemDimCustom2},
                 {u"custom3", kMemDimCustom3},   {u"custom4", kMemDimCustom4}};
    LONG dim = -1;
    for (const auto& d : kDims)
      if (dimName == d.name) dim = d.dim;
    if (dim == -1) Fail("unknown line \"" + U8(words[0]) + "\"");
    if (words.size() < 2) Fail("expected: " + U8(words[0]) + " MEMBER NAME=VALUE ...");
    const LONG id = m_app.Dim(dim).FindLabel(words[1]);
    if (id == -1) Fail(std::string("no ") + QxMemDimensionName(dim) + " member \"" + U8(words[1]) + "\"");
    // The ID was just found in this same dimension, so the result of Find is dereferenced without
    // a check.
    CMemMember& m = *m_app.Dim(dim).Find(id);
    // Settings checks the form of all pairs before the first is applied, but each value is
    // converted only when its turn comes.
    for (const Setting& s : Settings(words, 2))
      if (!MemberAttribute(dim, m, s))
        Fail("unknown setting \"" + U8(s.name) + "\" for " + QxMemDimensionName(dim) + " members");
  }

  // False when the dimension's members have no such attribute.
  bool MemberAttribute(LONG dim, CMemMember& m, const Setting& s) const {
    // Relies on the four custom dimension numbers being consecutive.
    const bool custom = dim >= kMemDimCustom1 && dim <= kMemDimCustom4;
    // "ud1" to "ud3" map to indexes 0 to 2. These, securityclass and submissiongroup are tested
    // without regard to the dimension, so they work for each one in Member's table.
    if (s.name.size() == 3 && s.name.rfind(u"ud", 0) == 0 && s.name[2] >= u'1' && s.name[2] <= u'3') {
      m.userDefined[static_cast<size_t>(s.name[2] - u'1')] = s.value;
    } else if (s.name == u"securityclass") {
      m.securityClass = SecurityClassOf(s);
    } else if (s.name == u"submissiongroup") {
      m.submissionGroup = Integer(s);
    } else if (dim == kMemDimAccount && s.name == u"xbrl") {
      m.account.xbrlTags = s.value;
    } else if (dim == kMemDimAccount && s.name == u"decimals") {
      m.account.numDecimals = static_cast<SHORT>(Integer(s));
    } else if (dim == kMemDimEntity && s.name == u"holding") {
      m.entity.holdingCompany = Entity(s);
    } else if (dim == kMemDimEntity && s.name == u"partnerclass") {
      m.entity.securityAsPartner = SecurityClassOf(s);
    } else if (dim == kMemDimEntity && s.name == u"allowadjs") {
      m.entity.allowAdjs = Boolean(s);
    } else if (dim == kMemDimEntity && s.name == u"allowadjfromchildren") {
      m.entity.allowAdjFromChildren = Boolean(s);
    } else if (custom && s.name == u"switchsign") {
      m.custom.switchSign = Boolean(s);
    } else if (custom && s.name == u"switchtype") {
      m.custom.switchType = Boolean(s);
    } else {
      // The caller turns this into an error. It also covers a known name on the wrong dimension,
      // such as "decimals" on an entity line.
      return false;
    }
    return true;
  }

  CMemApplication& m_app;
  std::string m_source;
  // Counts every line, including blank and comment lines, so that messages give the position in
  // the file.
  int m_line = 0;
};

}  // namespace

size_t QxMemLoadAttributesFromText(CMemApplication& app, const std::string& text, const std::string& sourceName) {
  return MetadataReader(app, sourceName).Read(text);
}

// Reads in binary mode, so '\r' characters reach the readers, which drop them. name must point to
// a string; it receives the part after the last '/', or the whole path if there is none, because
// npos + 1 wraps to 0.
std::string QxMemReadSampleFile(const std::string& path, std::string* name) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error(path + ": cannot be read");
  std::ostringstream text;
  text << in.rdbuf();
  *name = path.substr(path.find_last_of('/') + 1);
  return text.str();
}

// Unlike a fault in the text, a file that cannot be opened is reported with its full path and no
// line number.
size_t QxMemLoadAttributes(CMemApplication& app, const std::string& path) {
  std::string name;
  const std::string text = QxMemReadSampleFile(path, &name);
  return QxMemLoadAttributesFromText(app, text, name);
}

std::string QxMemSampleMetadataFile() { return std::string(QX_SAMPLES_DIR) + "/sample-metadata.txt"; }
