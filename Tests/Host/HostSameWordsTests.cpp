// `qxvhost run` and `qxvhost validate` say the same mistake in the same
// words: each mistake of a table goes through both commands, as a user runs
// them, and the cause must stand on the mistake's line in both.
#include <random>
#include <string>
#include <vector>

#include "HostTestSupport.h"

namespace {

// The lines of text that begin `PATH:LINE: error: `.
std::vector<std::string> ErrorLines(const std::string& text, const std::string& path, int line) {
  const std::string start = path + ":" + std::to_string(line) + ": error: ";
  std::vector<std::string> lines;
  for (size_t at = LineStarting(text, start, 0); at != std::string::npos; at = LineStarting(text, start, at + 1))
    lines.push_back(text.substr(at, text.find('\n', at) - at));
  return lines;
}

bool HasNoCase(const std::string& text, const std::string& needle) {
  return Has(QxAsciiUpper(std::string_view(text)), QxAsciiUpper(std::string_view(needle)));
}

bool AnyHas(const std::vector<std::string>& lines, const std::string& cause) {
  for (const std::string& l : lines)
    if (HasNoCase(l, cause)) return true;
  return false;
}

// The line that holds the cause, from the cause to its end: what both commands must say alike, the
// case of its first letter aside (run writes a code's meaning after the code, validate as a headline).
std::string FromCause(const std::vector<std::string>& lines, const std::string& cause) {
  for (const std::string& l : lines) {
    const std::string upper = QxAsciiUpper(std::string_view(l));
    if (const size_t at = upper.find(QxAsciiUpper(std::string_view(cause))); at != std::string::npos)
      return upper.substr(at);
  }
  return "";
}

// A line that says only that something failed, where the host can say why.
bool IsVague(const std::string& line) {
  static const char* const kVague[] = {
      "The operation failed", "The function failed", "unexpected failure inside a method",
      "unexpected failure inside the rule-file validator", "E_FAIL (0x80004005)",
      "The call could not be checked: an argument is missing, a quote or parenthesis is left open, or the "
      "operation failed unexpectedly",
  };
  std::string text = line;
  if (!text.empty() && text.back() == '.') text.pop_back();
  for (const char* v : kVague)
    if (text.size() >= std::string_view(v).size() && text.compare(text.size() - std::string_view(v).size(), std::string::npos, v) == 0)
      return true;
  return false;
}

// The lines of text that begin `PATH:` and say an error.
std::vector<std::string> AllErrorLines(const std::string& text, const std::string& path) {
  std::vector<std::string> lines;
  for (size_t at = LineStarting(text, path + ":", 0); at != std::string::npos; at = LineStarting(text, path + ":", at + 1)) {
    std::string line = text.substr(at, text.find('\n', at) - at);
    if (Has(line, ": error: ")) lines.push_back(std::move(line));
  }
  return lines;
}

std::string Joined(const std::vector<std::string>& lines) {
  std::string s;
  for (const std::string& l : lines) s += l + "\n";
  return s;
}

enum class Check {
  kBoth,        // both refuse the line with the cause
  kRunOnly,     // run refuses it with the cause; validate, which has no data unit or script engine, finds no error
  kBothAccept,  // neither refuses it
  // validate refuses it and says why a run does not: the check runs for no data unit and under no
  // routine's rules function, and parses what a run stores or answers for
  kValidateOnly,
};

struct Mistake {
  std::string name;
  std::string text;  // a statement of Sub Calculate on line 2, or a whole file (starting "Sub ")
  int line;
  std::string cause;
  Check check = Check::kBoth;
  std::string options = "";  // of run
};

std::string ArrayOf(int elements) {
  std::string s = "Array(1";
  for (int i = 1; i < elements; ++i) s += ", 1";
  return s + ")";
}

// Calls nested `depth` deep around a label the application lacks, which the check, handed them, would find.
std::string Nested(int depth) {
  std::string s;
  for (int i = 0; i < depth; ++i) s += "QX.Entity.NumBase(";
  return s + "\"Nowhere\"" + std::string(static_cast<size_t>(depth), ')');
}

std::vector<Mistake> Mistakes() {
  std::vector<Mistake> rows;
  // A POV the splitter refuses, in each call that takes one, and a statement without '='.
  const struct {
    const char* pov;
    const char* cause;
  } povs[] = {
      {"Sales", "the POV \"Sales\" names no item"},
      {"   ", "the POV \"   \" is blank"},
      {"A#Sales A#COGS", "the item 'A#Sales A' runs into the next '#'"},
      {"A#Sa#les", "the item 'A#Sa' runs into the next '#'"},
      {"#Forecast", "the POV \"#Forecast\" starts with '#': an item needs its dimension prefix before the '#'"},
      {"A#Sales.X#1", "'X#' is no dimension prefix"},
  };
  for (const auto& p : povs)
    for (const char* call : {"QX.Clear \"%\"", "QX.GetCell \"%\"", "QX.GetCellNoData \"%\", 0"}) {
      std::string text = call;
      text.replace(text.find('%'), 1, p.pov);
      rows.push_back({text, text, 2, p.cause});
    }
  const std::vector<Mistake> more = {
      {"an empty statement", "QX.Exp \"\"", 2, "the statement has no '=': it reads DESTINATION = EXPRESSION"},
      // A POV or expression that a method checked by calling cannot read, also where its report names
      // another argument (QX.Trans its destination) or a statement it made (QX.DistributeBase).
      {"a POV of a call checked by calling", "QX.SetDataWithPOV \"A#Sa#les\", 1, False", 2,
       "the POV \"A#Sa#les\": the item 'A#Sa' runs into the next '#'"},
      {"the source of QX.Trans", "Sub Translate()\n    QX.Trans \"A#Sales\", \"Sales\", \"\", \"\"\nEnd Sub\n", 2,
       "the POV \"Sales\" names no item"},
      {"a factor of QX.Trans", "Sub Translate()\n    QX.Trans \"A#Sales\", \"\", \"Sales\", \"\"\nEnd Sub\n", 2,
       "the POV \"Sales\" names no item"},
      {"the other factor of QX.Trans", "Sub Translate()\n    QX.Trans \"A#Sales\", \"\", \"\", \"Sales\"\nEnd Sub\n", 2,
       "the POV \"Sales\" names no item"},
      {"the statement of QX.Dynamic", "Sub Dynamic()\n    QX.Dynamic \"A#Forecast =    \"\nEnd Sub\n", 2,
       "the statement has no expression after the '='"},
      {"the factor of QX.Alloc",
       "Sub Allocate()\n    QX.Alloc \"A#Rent\", \"E#Group.A#RentAlloc\", \"[Base]\", \"A#Headcount / ABS(2)\", \"A#Rent\"\n"
       "End Sub\n",
       2, "the expression \"A#Headcount / ABS(2)\" calls ABS(...), a function the component does not know", Check::kBoth,
       "--entity Corporate"},
      {"the source of QX.DistributeBase",
       "Sub Allocate()\n    QX.DistributeBase \"Group\", \"A#Forecast\", \"A#Sales )\"\nEnd Sub\n", 2,
       "the expression \"A#Sales )\" has a ')' without its '('", Check::kBoth, "--entity Corporate"},
      // What run refuses from the text alone: the file's structure, a line it cannot read, a literal, a name
      // QX has not, a count beyond the reader's limit.
      {"a Sub without its end", "Sub Calculate()\n  QX.Exp \"A#Forecast = 1\"\n", 1, "Sub Calculate has no End Sub"},
      {"a Sub twice", "Sub Calculate()\nEnd Sub\nSub Calculate()\n  QX.Exp \"A#Forecast = 1\"\nEnd Sub\n", 3,
       "a routine named Calculate is already defined at line 1"},
      {"an End Sub alone", "Sub Calculate()\nEnd Sub\nEnd Sub\n", 3, "End Sub without a Sub"},
      {"a character no line holds", "QX.Clear \"A#Forecast\" ;", 2,
       "the character ';' is not allowed outside a string"},
      {"a string left open", "x = QX.GetCell(\"A#Sales)", 2, "a string has no closing quote"},
      {"a number beyond an amount", "QX.Exp \"A#Forecast = 1e309\"", 2,
       "the number 1e309 is beyond the range of an amount"},
      {"a number beyond an amount with its sign", "QX.Exp \"A#Forecast = +1e309\"", 2,
       "the number +1e309 is beyond the range of an amount"},
      // A minus after an operand is an operator, not the number's sign.
      {"a number beyond an amount subtracted", "QX.Exp \"A#Forecast = A#Sales -1e309\"", 2,
       "the number 1e309 is beyond the range of an amount"},
      {"a number beyond an amount by its digits alone", "QX.Exp \"A#Forecast = 1" + std::string(309, '0') + "\"", 2,
       "the number 1000000000000000000000000000000000000000... is beyond the range of an amount"},
      // A factor of a call checked by calling, which the component refuses as no number it can hold.
      {"a factor of QX.Alloc beyond an amount by its value",
       "Sub Allocate()\n    QX.Alloc \"A#Rent\", \"E#Group.A#RentAlloc\", \"[Base]\", \"A#Headcount * 1" +
           std::string(400, '0') + "e-5\", \"A#Rent\"\nEnd Sub\n",
       2, "the number 1000000000000000000000000000000000000000... is beyond the range of an amount", Check::kBoth,
       "--entity Corporate"},
      {"a factor of QX.Trans beyond an amount", "Sub Translate()\n    QX.Trans \"A#Sales\", \"\", \"1e395\", \"\"\nEnd Sub\n",
       2, "the number 1e395 is beyond the range of an amount", Check::kBoth, "--entity Germany --value USD"},
      {"a factor of QX.Trans beyond an amount with its sign",
       "Sub Translate()\n    QX.Trans \"A#Sales\", \"\", \"+1e309\", \"\"\nEnd Sub\n", 2,
       "the number +1e309 is beyond the range of an amount", Check::kBoth, "--entity Germany --value USD"},
      {"an argument beyond a double", "QX.SetDataWithPOV \"A#Forecast.C1#Widgets\", 1e309, False", 2,
       "the number 1e309 is out of range"},
      {"a method QX has not", "QX.Exq \"A#Forecast = 5\"", 2, "QX has no property or method Exq (did you mean 'Exp'?)"},
      {"a method QX has not, given a call", "QX.Exq QX.Entity.NumBase(\"East\")", 2,
       "QX has no property or method Exq (did you mean 'Exp'?)"},
      {"a method QX has not after a line of a variable",
       "Sub Calculate()\n    Set DU = QX.OpenDataUnit(\"\")\n    DU.GetNumItems\n    QX.Exq \"A#Forecast = 5\"\nEnd Sub\n", 4,
       "QX has no property or method Exq (did you mean 'Exp'?)"},
      {"a method an object has not", "QX.Entity.NumBse(\"East\")", 2,
       "QX.Entity has no property or method NumBse (did you mean 'NumBase'?)"},
      {"a member of what answers no object", "QX.Entity.NumBase(\"East\").Foo", 2,
       "QX.Entity.NumBase answers a number, not an object with members"},
      {"a member of a property that answers no object", "QX.LogInfo QX.Entity.Member.Foo", 2,
       "QX.Entity.Member answers a text, not an object with members"},
      {"an Array beyond its limit", "QX.LogInfo " + ArrayOf(1001), 2,
       "an Array of more than 1000 elements is not supported"},
      {"an argument left out", "QX.GetCellNoData \"A#Sales\", ", 2, "argument 2 of QX.GetCellNoData is missing"},
      // Too few arguments and too many, and a misspelt member in a POV and as a label.
      {"too few arguments", "QX.GetCellNoData \"A#Sales\"", 2, "QX.GetCellNoData takes 2 arguments, not 1"},
      {"no argument", "QX.GetCell", 2, "QX.GetCell takes 1 argument, not 0"},
      {"too many arguments", "QX.GetCell \"A#Sales\", \"A#Units\"", 2, "QX.GetCell takes 1 argument, not 2"},
      {"a misspelt account in a POV", "QX.GetCell \"A#Sale.C1#Widgets\"", 2,
       "account label not in the dimension, or the account is missing or open, parameter \"Sale\" (did you mean "
       "'Sales'?)"},
      {"a misspelt account label", "QX.Account.UD1 \"Sale\"", 2,
       "account label not in the dimension, or the account is missing or open, parameter \"Sale\" (did you mean "
       "'Sales'?)"},
      {"a label of another dimension", "QX.Custom1.IsBase \"TotalProducts\", \"Opening\"", 2,
       "parameter \"Opening\"; Opening is a Custom2 member"},
      {"an entity the application has not", "QX.Entity.NumBase(\"Nowhere\")", 2,
       "entity or parent label not in the dimension, parameter \"Nowhere\""},
      {"a period the application has not", "QX.Period.NumBase(\"Jna\")", 2,
       "period label not in the dimension, or a relative period cannot be resolved, parameter \"Jna\" (did you mean "
       "'Jan'?)"},
      {"a member list no one has", "QX.Custom1.List \"\", \"[Bse]\"", 2, "member list does not exist, parameter \"[Bse]\""},
      {"a member list a sum names", "QX.Entity.SumFromList \"A#Sales\", \"Regon\"", 2,
       "member list does not exist, parameter \"Regon\""},
      {"a member list whose name reads as a call", "QX.Entity.SumFromList \"A#Sales\", \"QX.Regon\"", 2,
       "member list does not exist, parameter \"QX.Regon\""},
      // A POV the splitter refuses where a method answers a code of its own, or splits a POV it made of it.
      {"the POV of a node", "QX.Node.PCon \"Sales\"", 2, "the POV \"Sales\" names no item"},
      {"the POV of a node's relation", "QX.Node.IsDescendant \"Group\", \"East\", \"A#Sa#les\"", 2,
       "the POV \"A#Sa#les\": the item 'A#Sa' runs into the next '#'"},
      {"the POV of a sum", "QX.Entity.SumFromBase \"Sales\", \"Group\"", 2, "the POV \"Sales\" names no item"},
      {"a factor beyond an amount", "Sub Translate()\n    QX.Trans \"A#Sales\", \"\", \"1e309\", \"\"\nEnd Sub\n", 2,
       "the number 1e309 is beyond the range of an amount", Check::kBoth, "--entity Germany --value USD"},
      // Causes that pointed the wrong way.
      {"a function no expression knows", "QX.Exp \"A#Forecast = ABS(A#Sales)\"", 2,
       "the expression calls ABS(...), a function the component does not know"},
      {"an operator without its operand", "QX.Exp \"A#Forecast = A#Sales +\"", 2,
       "the expression \"A#Sales +\" ends with the operator '+', which has no operand after it"},
      {"two operands side by side", "QX.Exp \"A#Forecast = 5 5\"", 2,
       "the expression \"5 5\" has the operands 5 and 5 side by side, with no operator between them"},
      {"two operands side by side in a dynamic cell", "Sub Dynamic()\n    QX.Dynamic \"A#Forecast = 5 5\"\nEnd Sub\n", 2,
       "the expression \"5 5\" has the operands 5 and 5 side by side, with no operator between them"},
      {"an operator without its operand in a source",
       "Sub Allocate()\n    QX.DistributeBase \"Group\", \"A#Forecast\", \"A#Sales +\"\nEnd Sub\n", 2,
       "the expression \"A#Sales +\" ends with the operator '+', which has no operand after it", Check::kBoth,
       "--entity Corporate"},
      {"an operator without its operand in a factor",
       "Sub Allocate()\n    QX.Alloc \"A#Rent\", \"E#Group.A#RentAlloc\", \"[Base]\", \"A#Headcount +\", \"A#Rent\"\n"
       "End Sub\n",
       2, "the expression \"A#Headcount +\" ends with the operator '+', which has no operand after it", Check::kBoth,
       "--entity Corporate"},
      {"an embedded function no one has", "QX.Exp \"A#Forecast = A#Sales / QX.Entity.NumBse(\"\"Group\"\")\"", 2,
       "the expression \"A#Sales / QX.Entity.NumBse(\"Group\")\" calls QX.Entity.NumBse (did you mean "
       "'QX.Entity.NumBase'?)"},
      {"an embedded function given two arguments",
       "QX.Exp \"A#Forecast = A#Sales / QX.Entity.NumBase(\"\"Group\"\", \"\"East\"\")\"", 2,
       "the expression \"A#Sales / QX.Entity.NumBase(\"Group\", \"East\")\" gives QX.Entity.NumBase 2 arguments; it "
       "takes 1 argument"},
      {"an embedded function given none", "QX.Exp \"A#Forecast = A#Sales / QX.Entity.NumBase\"", 2,
       "the expression \"A#Sales / QX.Entity.NumBase\" gives QX.Entity.NumBase 0 arguments; it takes 1 argument"},
      // "()" is one empty argument, which QX.Entity.NumBase takes: the call given too many is the other.
      {"an embedded function written with () beside one given two",
       "QX.Exp \"A#Forecast = A#Sales * QX.Entity.NumBase() / QX.Entity.NumChild(\"\"Group\"\", \"\"East\"\")\"", 2,
       "the expression \"A#Sales * QX.Entity.NumBase() / QX.Entity.NumChild(\"Group\", \"East\")\" gives "
       "QX.Entity.NumChild 2 arguments; it takes 1 argument"},
      {"an embedded function no one has in a dynamic cell",
       "Sub Dynamic()\n    QX.Dynamic \"A#Forecast = A#Sales / QX.View.PeriodNumbr()\"\nEnd Sub\n", 2,
       "the expression \"A#Sales / QX.View.PeriodNumbr()\" calls QX.View.PeriodNumbr (did you mean "
       "'QX.View.PeriodNumber'?)"},
      {"an embedded function given too many in a factor",
       "Sub Allocate()\n    QX.Alloc \"A#Rent\", \"E#Group.A#RentAlloc\", \"[Base]\", "
       "\"A#Headcount / QX.Entity.Sum(\"\"A#Headcount\"\", \"\"x\"\")\", \"A#Rent\"\nEnd Sub\n",
       2, "the expression \"A#Headcount / QX.Entity.Sum(\"A#Headcount\", \"x\")\" gives QX.Entity.Sum 2 arguments; it "
       "takes 1 argument", Check::kBoth, "--entity Corporate"},
      {"an embedded function no one has in a source",
       "Sub Allocate()\n    QX.DistributeBase \"Group\", \"A#Forecast\", \"A#Sales * QX.Entity.NumBas(\"\"Group\"\")\"\n"
       "End Sub\n", 2,
       "the expression \"A#Sales * QX.Entity.NumBas(\"Group\")\" calls QX.Entity.NumBas (did you mean "
       "'QX.Entity.NumBase'?)", Check::kBoth, "--entity Corporate"},
      {"an embedded function of another routine", "QX.Exp \"A#Forecast = A#Sales * QX.View.PeriodNumber()\"", 2,
       "QX.View.PeriodNumber is allowed only in Sub Dynamic"},
      {"an entity sum embedded outside Sub Allocate", "QX.Exp \"A#Forecast = A#Sales * QX.Entity.Sum(\"\"A#Sales\"\")\"", 2,
       "QX.Entity.Sum is allowed only in Sub Allocate"},
      {"a hexadecimal number beyond 32 bits", "QX.LogInfo &H1FFFFFFFF", 2,
       "the number &H1FFFFFFFF is out of range: a hexadecimal or octal number has 32 bits at most"},
      {"an amount beyond 32 bits", "QX.SetDataWithPOV \"A#Forecast.C1#Widgets\", &H1FFFFFFFF, False", 2,
       "the number &H1FFFFFFFF is out of range: a hexadecimal or octal number has 32 bits at most"},
      // A negative hexadecimal or octal number is passed, and checked, as the negative number it is.
      {"a negative hexadecimal number as a POV", "QX.Clear -&H10", 2, "the POV \"-16\" names no item"},
      {"a negative octal number as a POV", "QX.GetCell -&O20", 2, "the POV \"-16\" names no item"},
      // What only a run can tell: the rules function a method runs under, the data unit's node.
      {"a method of another routine", "QX.Con \"A#Forecast\", 1, \"\"", 2, "QX.Con is allowed only in Sub Consolidate",
       Check::kRunOnly},
      // QX.Entity.SumFromBase is no QX.Entity.Sum, which only Sub Allocate may embed.
      {"a method of another routine that embeds an entity sum",
       "QX.Dynamic \"A#Forecast = QX.Entity.SumFromBase(\"\"A#Sales\"\", \"\"Group\"\")\"", 2,
       "QX.Dynamic is allowed only in Sub Dynamic", Check::kRunOnly},
      {"a node the data unit has not", "QX.Node.PCon(\"\")", 2, "the data unit has no node: its parent is none",
       Check::kRunOnly},
      {"a node the data unit has not, asked of QX.Node()", "QX.Node().PCon(\"\")", 2,
       "the data unit has no node: its parent is none", Check::kRunOnly},
      {"a node of a value that is none", "QX.Node.Method(\"@POV\")", 2,
       "the data unit has no node: its value EUR is no node value", Check::kRunOnly, "--entity France --parent West"},
      // What a script engine runs and the host does not: no error of validate.
      {"control flow", "If QX.GetCell(\"A#Sales\") > 0 Then QX.Clear \"A#Forecast\"", 2, "'If' is control flow",
       Check::kRunOnly},
      {"a variable", "Dim x", 2, "'Dim' declares or sets a variable", Check::kRunOnly},
      {"an expression of strings", "QX.LogInfo \"a\" & \"b\"", 2, "the operator '&' outside a string is not supported",
       Check::kRunOnly},
      // Read as VBScript reads them, also where the check calls the method with them.
      {"a hexadecimal number", "QX.LogInfo &H7FFFFFFF", 2, "", Check::kBothAccept},
      // What the check alone refuses, where the Limits say so.
      {"an embedded function of Dynamic in Sub Dynamic",
       "Sub Dynamic()\n    QX.Exp \"A#Forecast = A#Sales * QX.View.PeriodNumber()\"\nEnd Sub\n", 2,
       "QX.View.PeriodNumber is allowed only in Sub Dynamic, where this line stands: the check calls it under no "
       "routine's rules function, and a run of Sub Dynamic accepts it",
       Check::kValidateOnly},
      {"an entity sum over the current entity", "QX.Exp \"A#Forecast = QX.Entity.SumFromBase(\"\"A#Sales\"\")\"", 2,
       "the expression \"QX.Entity.SumFromBase(\"A#Sales\")\" calls QX.Entity.SumFromBase without an entity, which "
       "sums over the current entity's base entities; the check runs for no data unit and so has no current entity",
       Check::kValidateOnly, "--entity Group"},
      {"the operands of a dynamic cell", "Sub Dynamic()\n    QX.Dynamic \"A#Forecast = A#Sale\"\nEnd Sub\n", 2,
       "parameter \"Sale\" (did you mean 'Sales'?)", Check::kValidateOnly},
      {"the POV of a destination asked about", "QX.IsValidDest \"Sales\"", 2, "the POV \"Sales\" names no item",
       Check::kValidateOnly},
      {"a hexadecimal amount", "QX.SetDataWithPOV \"A#Forecast.I#[ICP None].C1#Widgets.C2#None.C3#None.C4#None\", &H10, False",
       2, "", Check::kBothAccept},
      {"a negative octal amount",
       "QX.SetDataWithPOV \"A#Forecast.I#[ICP None].C1#Widgets.C2#None.C3#None.C4#None\", -&O20, False", 2, "",
       Check::kBothAccept},
      // What a script engine refuses when it compiles the file is an error of both, in the same words.
      {"a call of three arguments in parentheses",
       "QX.SetDataWithPOV(\"W#YTD.A#Headcount.I#[ICP None].C1#None.C2#None.C3#None.C4#None\", 30, False)", 2,
       "Cannot use parentheses when calling a Sub: give QX.SetDataWithPOV its 3 arguments without them, or write Call "
       "before it (Call QX.SetDataWithPOV(...))"},
      {"a call of two arguments in parentheses, a space before them", "QX.Custom1.IsBase (\"TotalProducts\", \"Widgets\")",
       2, "Cannot use parentheses when calling a Sub: give QX.Custom1.IsBase its 2 arguments without them"},
      {"a POV without its quotes", "QX.Clear A#Forecast", 2,
       "the character '#' is not allowed outside a string: a POV is a string, written in quotes (\"A#Forecast\")"},
      {"a POV without its quotes before another argument", "QX.SetDataWithPOV A#Forecast.C1#Widgets, 1, False", 2,
       "a POV is a string, written in quotes (\"A#Forecast.C1#Widgets\")"},
      {"a statement nested past the limit", "QX.LogInfo " + Nested(17), 2,
       "the statement nests parentheses 17 deep, more than the 16 the host reads"},
      {"a decimal comma", "QX.Exp \"A#Forecast = A#Sales * 1,5\"", 2,
       "the expression writes the number 1,5 with a comma: a number's decimal point is '.' (1.5)"},
      {"a comma after a number, a blank after it", "QX.Exp \"A#Forecast = A#Sales * 1, 5\"", 2,
       "the expression holds the character ',', which is no operator of an expression: its operators are + - * /"},
      {"a percent sign after a number", "QX.Exp \"A#Forecast = A#Sales * 5%\"", 2,
       "the expression holds the character '%', which is no operator of an expression: its operators are + - * /"},
      {"a percent sign read into a label", "QX.Exp \"A#Forecast = A#Sales % 2\"", 2,
       "parameter \"Sales % 2\"; it holds the character '%', which is no operator of an expression: its operators are "
       "+ - * /"},
      {"a keyword list misspelt", "QX.Custom1.List \"\", \"[Bse]\"", 2,
       "member list does not exist, parameter \"[Bse]\" (did you mean '[Base]'?)"},
      {"a list of the script misspelt in brackets", "QX.Entity.List \"\", \"[Regionz]\"", 2,
       "member list does not exist, parameter \"[Regionz]\" (did you mean 'Regions'?)"},
      {"a list of another dimension", "QX.Account.List \"\", \"Regions\"", 2,
       "member list does not exist, parameter \"Regions\"; Regions is a member list of Entity"},
      {"a list of another dimension written in other case", "QX.Account.List \"\", \"regions\"", 2,
       "member list does not exist, parameter \"regions\"; regions is a member list of Entity"},
      {"a value label misspelt", "QX.Clear \"V#Eurx.A#Sales\"", 2,
       "parameter \"Eurx\" (did you mean 'EUR'?); the value dimension has no label Eurx"},
      // The forms a script engine runs.
      {"one argument in parentheses", "QX.Clear(\"A#Forecast\")", 2, "", Check::kBothAccept},
      {"Call with its arguments in parentheses",
       "Call QX.SetDataWithPOV(\"W#YTD.A#Headcount.I#[ICP None].C1#None.C2#None.C3#None.C4#None\", 30, False)", 2, "",
       Check::kBothAccept},
      {"an answer used as an argument", "QX.LogInfo QX.Entity.IsBase(\"Group\", \"East\")", 2, "", Check::kBothAccept},
      {"an answer kept in a variable", "x = QX.Node.List(\"@POV\", \"[Children]\", \"@POV\")", 2,
       "assigning to the variable 'x' is not supported", Check::kRunOnly},
      {"an answer kept by Set", "Set x = QX.Node.List(\"@POV\", \"[Children]\", \"@POV\")", 2,
       "answers Empty, not an object to keep", Check::kRunOnly},
      {"an answer as a condition", "If QX.Entity.IsBase(\"Group\", \"East\") Then QX.Clear \"A#Forecast\"", 2,
       "'If' is control flow", Check::kRunOnly},
  };
  rows.insert(rows.end(), more.begin(), more.end());
  return rows;
}

TEST(HostSameWords, EachMistakeIsSaidAlikeByRunAndValidate) {
  const std::vector<Mistake> rows = Mistakes();
  for (size_t i = 0; i < rows.size(); ++i) {
    const Mistake& m = rows[i];
    SCOPED_TRACE(m.name);
    const std::string text =
        m.text.rfind("Sub ", 0) == 0 ? m.text : "Sub Calculate()\n    " + m.text + "\nEnd Sub\n";
    const RuleFile file("same-words-" + std::to_string(i), text);
    const HostRun run = RunRules(file, m.options, HostOutput::kDefault);
    const HostRun check = RunHost("validate " + file.Path());
    const std::vector<std::string> ran = ErrorLines(run.err, file.Path(), m.line);
    const std::vector<std::string> found = ErrorLines(check.out, file.Path(), m.line);
    // A call a script engine runs is never refused for its parentheses.
    if (m.cause.rfind("Cannot use parentheses", 0) != 0) {
      for (const HostRun* r : {&run, &check}) EXPECT_FALSE(Has(r->output, "Cannot use parentheses")) << r->output;
    }
    if (m.check == Check::kBothAccept) {
      EXPECT_EQ(run.exitCode, 0) << run.output;
      EXPECT_EQ(check.exitCode, 0) << check.output;
      EXPECT_TRUE(Has(check.out, file.Path() + ": no findings\n")) << check.out;
      continue;
    }
    if (m.check == Check::kValidateOnly) {
      EXPECT_EQ(run.exitCode, 0) << run.output;
      EXPECT_TRUE(AllErrorLines(run.output, file.Path()).empty()) << run.output;
      EXPECT_EQ(check.exitCode, 1) << check.output;
      EXPECT_TRUE(AnyHas(found, m.cause)) << "validate:\n" << check.output;
      EXPECT_EQ(found.size(), 1u) << Joined(found);
      for (const std::string& l : AllErrorLines(check.output, file.Path())) EXPECT_FALSE(IsVague(l)) << l;
      continue;
    }
    EXPECT_NE(run.exitCode, 0) << run.output;
    EXPECT_TRUE(AnyHas(ran, m.cause)) << "run:\n" << run.err;
    // Where the host can say why, no error says only that something failed.
    for (const HostRun* r : {&run, &check})
      for (const std::string& l : AllErrorLines(r->output, file.Path())) EXPECT_FALSE(IsVague(l)) << l;
    if (m.check == Check::kRunOnly) {
      EXPECT_EQ(check.exitCode, 0) << check.output;
      EXPECT_TRUE(found.empty()) << check.output;
      continue;
    }
    EXPECT_EQ(check.exitCode, 1) << check.output;
    EXPECT_TRUE(AnyHas(found, m.cause)) << "validate:\n" << check.output;
    // The same words from the cause on, once in each command: neither gives a cause the other does not.
    EXPECT_EQ(FromCause(ran, m.cause), FromCause(found, m.cause)) << "run:\n" << run.err << "validate:\n" << check.out;
    EXPECT_EQ(ran.size(), 1u) << Joined(ran);
    EXPECT_EQ(found.size(), 1u) << Joined(found);
    EXPECT_FALSE(Has(check.out, file.Path() + ":" + std::to_string(m.line) + ": information: ")) << check.out;
    // The line and the severity are said once, by the host's prefix.
    EXPECT_FALSE(AnyHas(found, "Line " + std::to_string(m.line) + ", Error:")) << Joined(found);
  }
}

}  // namespace

namespace {

// What run cannot run does not hide a mistake of the file: not one beyond the
// refusals of lines run cannot run, which the reader keeps apart from its
// mistakes, nor one on such a line.
TEST(HostSameWords, AMistakeIsFoundAmongAndOnLinesRunCannotRun) {
  std::string text = "Sub Calculate()\n"
                     "    If x Then x = QX.GetCell(\"A#Sales)\n";  // 2
  for (int line = 3; line <= 62; ++line) text += "    Dim x" + std::to_string(line) + "\n";
  text += "    QX.Clear \"A#Sales\n"  // 63
          "    x = QX.GetCell(\"A#Sales\"\n"  // 64
          "    y = QX.GetCell(\"A#Sales\"))\n"  // 65
          "    z = (QX.GetCell(\"A#Sales\"))\n"  // 66
          "    If z Then\n"
          "    ElseIf (z Then\n"  // 68: a line that goes on with a refused block
          "    End If\n"
          "    Do\n"
          "    Loop While (z > 1\n"  // 71: one that closes it
          "    w = \"(\" : Rem (\n"
          "    w = \")\" ' )\n"
          "End Sub\n"
          "z = (1\n";  // 75: a statement outside a Sub
  const RuleFile file("same-words-among", text);
  const HostRun run = RunRules(file, "", HostOutput::kDefault);
  const HostRun check = RunHost("validate " + file.Path());
  EXPECT_EQ(run.exitCode, 2) << run.output;
  const std::vector<std::string> ran = ErrorLines(run.err, file.Path(), 2);
  EXPECT_TRUE(AnyHas(ran, "'If' is control flow")) << run.err;
  EXPECT_TRUE(AnyHas(ran, "a string has no closing quote")) << run.err;
  EXPECT_TRUE(AnyHas(ErrorLines(run.err, file.Path(), 63), "a string has no closing quote")) << run.err;
  // A parenthesis left open, or closed twice, where run refuses the variable the line assigns.
  EXPECT_TRUE(AnyHas(ErrorLines(run.err, file.Path(), 64), "the statement has a '(' without its ')'")) << run.err;
  EXPECT_TRUE(AnyHas(ErrorLines(run.err, file.Path(), 65), "the statement has a ')' without its '('")) << run.err;
  // Nor where run refuses no line of its own: those of a refused block, one outside a Sub.
  for (const int line : {68, 71, 75})
    EXPECT_TRUE(AnyHas(ErrorLines(run.err, file.Path(), line), "the statement has a '(' without its ')'")) << run.err;
  // 50 refusals of lines run cannot run are kept, 18 are counted.
  EXPECT_TRUE(Has(run.err, file.Path() + ": error: and 18 more\n")) << run.err;
  EXPECT_EQ(check.exitCode, 1) << check.output;
  for (const auto& [line, cause] : std::vector<std::pair<int, std::string>>{
           {2, "a string has no closing quote"},
           {63, "a string has no closing quote"},
           {64, "the statement has a '(' without its ')'"},
           {65, "the statement has a ')' without its '('"},
           {68, "the statement has a '(' without its ')'"},
           {71, "the statement has a '(' without its ')'"},
           {75, "the statement has a '(' without its ')'"}})
    EXPECT_EQ(ErrorLines(check.out, file.Path(), line),
              std::vector<std::string>{file.Path() + ":" + std::to_string(line) + ": error: " + cause})
        << check.out;
  // Those in a string or a comment do not count, nor after a Rem that begins a statement.
  EXPECT_TRUE(Has(check.out, file.Path() + ": 7 findings: 7 errors, 0 warnings, 0 information\n")) << check.out;
}

}  // namespace

namespace {

// What no text holds (a NUL, a control character outside a string) keeps a
// file from being read as a rule file: both commands refuse it whole, on the
// same lines in the same words, with exit code 2; one inside a string is text.
TEST(HostSameWords, AFileThatIsNoTextIsRefusedByBothWithExitCode2) {
  std::mt19937 random(20261218);
  std::string bytes;
  for (int i = 0; i < 4096; ++i) bytes += static_cast<char>(random() & 0xFF);
  const struct {
    const char* name;
    std::string text;
    int exitCode;
  } files[] = {
      {"random bytes", bytes, 2},
      {"a control character outside a string", "Sub Calculate()\n    QX.NoRound \x01\nEnd Sub\n", 2},
      {"a DEL outside a string", "Sub Calculate()\n    QX.NoRound \x7F\nEnd Sub\n", 2},
      {"a NUL", std::string("Sub Calculate()\n    QX.NoRound\0\nEnd Sub\n", 38), 2},
      {"a control character inside a string", "Sub Calculate()\n    QX.LogInfo \"a\x01z\"\nEnd Sub\n", 0},
  };
  for (const auto& f : files) {
    SCOPED_TRACE(f.name);
    const RuleFile file("no-text", f.text);
    const HostRun run = RunRules(file, "", HostOutput::kDefault);
    const HostRun check = RunHost("validate " + file.Path());
    EXPECT_EQ(run.exitCode, f.exitCode) << run.output;
    EXPECT_EQ(check.exitCode, f.exitCode) << check.output;
    if (f.exitCode == 0) continue;
    EXPECT_EQ(check.out, "");
    EXPECT_TRUE(Has(check.err, "the host cannot check this file; nothing was checked")) << check.err;
    // validate says what keeps the file from being read, in run's words and order.
    const std::string first = check.err.substr(0, check.err.find('\n') + 1);
    EXPECT_TRUE(Has(first, ": error: ")) << check.err;
    EXPECT_TRUE(Has(run.err, first)) << run.err;
  }
}

// A name an object has not is a mistake of its own, also beside the reader's
// refusal of a call of that object on its line, whose count alone is kept back.
TEST(HostSameWords, ANameAnObjectHasNotIsSaidBesideARefusedCallOfThatObject) {
  const RuleFile file("name-beside-refusal", "Sub Calculate()\n    QX.Entity(, 1) : QX.Entity.NumBse \"G\"\nEnd Sub\n");
  const HostRun check = RunHost("validate " + file.Path());
  EXPECT_EQ(check.exitCode, 1) << check.output;
  const std::string at = file.Path() + ":2: error: ";
  EXPECT_EQ(ErrorLines(check.out, file.Path(), 2),
            (std::vector<std::string>{at + "argument 1 of QX.Entity is missing: empty arguments are not supported",
                                      at + "QX.Entity has no property or method NumBse (did you mean 'NumBase'?)"}))
      << check.out;
}

// A line that is no text is refused for that alone: what the host does not
// run after it on the line is not refused beside it.
TEST(HostSameWords, ALineThatIsNoTextIsNotRefusedAgainForWhatTheHostDoesNotRun) {
  const RuleFile file("no-text-line", "Sub Calculate()\n    QX.NoRound \x01 : Dim x\nEnd Sub\n");
  const HostRun run = RunRules(file, "", HostOutput::kDefault);
  EXPECT_EQ(run.exitCode, 2) << run.output;
  EXPECT_EQ(ErrorLines(run.err, file.Path(), 2),
            std::vector<std::string>{file.Path() + ":2: error: the control character U+0001 is not allowed outside a string"})
      << run.err;
}

// A line refused for several causes says each, once, in both commands: two
// statements joined by ':' that are each refused, a mistake beside what a
// script engine runs and the host does not (which only run refuses), and a
// name QX has not beside a mistake the reader refuses or beside a call the
// check could not check. A count of arguments beside the reader's refusal of
// an argument left out says that refusal again, worse: the refusal alone is
// said. run calls nothing of a file it refuses, so it reaches no QX.Exq.
TEST(HostSameWords, EachCauseOfALineIsSaidOnce) {
  const std::string text = "Sub Calculate()\n"
                           "    QX.LogInfo 1, : QX.SetDataWithPOV \"A#Forecast.C1#Widgets\", 1e999, False\n"  // 2
                           "    QX.LogInfo 1, : QX.LogInfo 1,\n"                                           // 3
                           "    QX.LogInfo 1, : Dim x\n"                                                   // 4
                           "    If x Then QX.LogInfo 1,\n"                                                 // 5
                           "    x = QX.GetCell(\"A#Sales\"\n"                                              // 6
                           "    QX.Exq \"A#Forecast = 1\" : QX.LogInfo 1,\n"                               // 7
                           "    QX.GetCell(\"A#Sales\", )\n"                                               // 8
                           "    QX.GetCellNoData \"A#Sales\" : QX.Exq \"A#Forecast = 1\"\n"             // 9
                           "    QX.Exq \"A#Forecast = 1\" : QX.GetCellNoData \"A#Sales\"\n"             // 10
                           "    QX.GetCell \"A#Sales\", \"A#Units\" : QX.LogInfo 1,\n"                    // 11
                           "End Sub\n";
  const RuleFile file("same-words-causes", text);
  const HostRun run = RunRules(file, "", HostOutput::kDefault);
  const HostRun check = RunHost("validate " + file.Path());
  EXPECT_EQ(run.exitCode, 2) << run.output;
  EXPECT_EQ(check.exitCode, 1) << check.output;
  const std::string missing = "argument 2 of QX.LogInfo is missing: empty arguments are not supported";
  const std::string beyond = "argument 2 of QX.SetDataWithPOV: the number 1e999 is out of range";
  const std::string unclosed = "the statement has a '(' without its ')'";
  const std::string notRun = ": the host runs only calls of QX. with literal arguments";
  const struct {
    int line;
    std::vector<std::string> run, validate;  // the causes of its error lines, in their order
  } rows[] = {
      {2, {missing, beyond}, {missing, beyond}},
      {3, {missing}, {missing}},
      {4, {missing, "'Dim' declares or sets a variable" + notRun}, {missing}},
      {5, {"'If' is control flow" + notRun, missing}, {missing}},
      {6, {"assigning to the variable 'x' is not supported" + notRun, unclosed}, {unclosed}},
      {7, {missing}, {missing, "QX has no property or method Exq (did you mean 'Exp'?)"}},
      {8, {"argument 2 of QX.GetCell is missing: empty arguments are not supported"},
       {"argument 2 of QX.GetCell is missing: empty arguments are not supported"}},
      // The check's finding of a call that could not be checked, or was given another count, takes the
      // cause that names the call, wherever it stands on the line.
      {9, {}, {"QX.GetCellNoData takes 2 arguments, not 1", "QX has no property or method Exq (did you mean 'Exp'?)"}},
      {10, {}, {"QX.GetCellNoData takes 2 arguments, not 1", "QX has no property or method Exq (did you mean 'Exp'?)"}},
      {11, {"argument 2 of QX.LogInfo is missing: empty arguments are not supported"},
       {"QX.GetCell takes 1 argument, not 2", "argument 2 of QX.LogInfo is missing: empty arguments are not supported"}},
  };
  auto prefixed = [&](int line, const std::vector<std::string>& causes) {
    std::vector<std::string> lines;
    for (const std::string& c : causes) lines.push_back(file.Path() + ":" + std::to_string(line) + ": error: " + c);
    return lines;
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.line);
    EXPECT_EQ(ErrorLines(run.err, file.Path(), r.line), prefixed(r.line, r.run)) << run.err;
    EXPECT_EQ(ErrorLines(check.out, file.Path(), r.line), prefixed(r.line, r.validate)) << check.out;
  }
  // Nothing else: the note that 1e999 is no quoted text says what its refusal says.
  EXPECT_TRUE(Has(check.out, file.Path() + ": 15 findings: 15 errors, 0 warnings, 0 information\n")) << check.out;
}

}  // namespace
