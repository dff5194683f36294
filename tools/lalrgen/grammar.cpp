// Reader of yacc-like grammar files.
//
// Format:
//   declarations
//   %%
//   rules
//   [%%]
// Declarations: %token NAME [code] ..., %left / %right / %nonassoc followed by
// terminals (each line one precedence level, later lines bind tighter),
// %start NAME, %expect N (the number of conflicts the grammar is known to
// have). Rules: lhs : symbols [%prec TERMINAL] [{ ActionName }] | ... ;
// Terminals are declared names or character literals such as '+'. A symbol
// may carry a label, "NAME[table]": the action reads the symbol's value by
// it, and every production of one action has the label at one position.
// Comments are /* ... */ and // to the end of the line.
#include "grammar.h"

#include <algorithm>
#include <cctype>
#include <map>
#include <set>

namespace zl::lalrgen {
namespace {

constexpr int kEndCode = 0;
constexpr int kErrorCode = 256;
constexpr int kMaxCode = 32767;

// Kinds of the grammar file's lexical elements.
enum class Tok {
  kIdent,
  kNumber,
  kChar,
  kDirective,
  kMark,
  kColon,
  kBar,
  kSemi,
  kAction,
  kLabel,
  kEnd
};

// One lexical element with the line it starts on.
struct Token {
  Tok kind;
  std::string text;  // identifier, directive name, action text, 'c' form of a char
  long number = 0;   // value of a number or character code
  int line = 0;
};

// Cuts the grammar file into tokens.
class Scanner {
 public:
  Scanner(const std::string& text, const std::string& file) : text_(text), file_(file) {}

  // All tokens of the file, ending with kEnd.
  std::vector<Token> Scan() {
    std::vector<Token> out;
    for (;;) {
      SkipBlanks();
      Token t{Tok::kEnd, "", 0, line_};
      if (pos_ >= text_.size()) {
        out.push_back(t);
        return out;
      }
      char c = text_[pos_];
      if (std::isalpha(static_cast<unsigned char>(c)) || c == '_') {
        size_t start = pos_;
        while (pos_ < text_.size() &&
               (std::isalnum(static_cast<unsigned char>(text_[pos_])) || text_[pos_] == '_'))
          ++pos_;
        t.kind = Tok::kIdent;
        t.text = text_.substr(start, pos_ - start);
      } else if (std::isdigit(static_cast<unsigned char>(c))) {
        size_t start = pos_;
        while (pos_ < text_.size() && std::isdigit(static_cast<unsigned char>(text_[pos_]))) ++pos_;
        if (pos_ - start > 6) Fail("number too large");
        t.kind = Tok::kNumber;
        t.text = text_.substr(start, pos_ - start);
        t.number = std::stol(t.text);
      } else if (c == '\'') {
        ScanChar(t);
      } else if (c == '%') {
        ++pos_;
        if (pos_ < text_.size() && text_[pos_] == '%') {
          ++pos_;
          t.kind = Tok::kMark;
          t.text = "%%";
        } else {
          size_t start = pos_;
          while (pos_ < text_.size() &&
                 (std::isalnum(static_cast<unsigned char>(text_[pos_])) || text_[pos_] == '_'))
            ++pos_;
          t.kind = Tok::kDirective;
          t.text = "%";
          t.text.append(text_, start, pos_ - start);
        }
      } else if (c == '{') {
        size_t start = ++pos_;
        while (pos_ < text_.size() && text_[pos_] != '}') {
          if (text_[pos_] == '\n') ++line_;
          ++pos_;
        }
        if (pos_ >= text_.size()) Fail("action not closed by '}'", t.line);
        t.kind = Tok::kAction;
        t.text = text_.substr(start, pos_ - start);
        ++pos_;
      } else if (c == '[') {
        // A symbol's label: a name in square brackets right after it.
        size_t start = ++pos_;
        while (pos_ < text_.size() &&
               (std::isalnum(static_cast<unsigned char>(text_[pos_])) || text_[pos_] == '_'))
          ++pos_;
        if (pos_ == start || pos_ >= text_.size() || text_[pos_] != ']' ||
            std::isdigit(static_cast<unsigned char>(text_[start])))
          Fail("a label is one name in square brackets");
        t.kind = Tok::kLabel;
        t.text = text_.substr(start, pos_ - start);
        ++pos_;
      } else if (c == ':' || c == '|' || c == ';') {
        ++pos_;
        t.kind = c == ':' ? Tok::kColon : c == '|' ? Tok::kBar : Tok::kSemi;
        t.text = std::string(1, c);
      } else {
        Fail(std::string("unexpected character '") + c + "'");
      }
      out.push_back(t);
    }
  }

 private:
  // Raises GrammarError at a line (default: the current one).
  [[noreturn]] void Fail(const std::string& msg, int line = 0) const {
    throw GrammarError(file_ + ":" + std::to_string(line ? line : line_) + ": " + msg);
  }

  // Skips blanks, newlines and comments.
  void SkipBlanks() {
    while (pos_ < text_.size()) {
      char c = text_[pos_];
      if (c == '\n') {
        ++line_;
        ++pos_;
      } else if (std::isspace(static_cast<unsigned char>(c))) {
        ++pos_;
      } else if (text_.compare(pos_, 2, "//") == 0) {
        while (pos_ < text_.size() && text_[pos_] != '\n') ++pos_;
      } else if (text_.compare(pos_, 2, "/*") == 0) {
        int startLine = line_;
        size_t end = text_.find("*/", pos_ + 2);
        if (end == std::string::npos) Fail("comment not closed", startLine);
        line_ += static_cast<int>(std::count(text_.begin() + pos_, text_.begin() + end, '\n'));
        pos_ = end + 2;
      } else {
        return;
      }
    }
  }

  // A character literal: 'c', or one of the escapes \n \t \r \\ \' \".
  void ScanChar(Token& t) {
    size_t start = pos_++;
    int code = -1;
    if (pos_ < text_.size() && text_[pos_] == '\\') {
      ++pos_;
      if (pos_ < text_.size()) {
        switch (text_[pos_]) {
          case 'n':
            code = '\n';
            break;
          case 't':
            code = '\t';
            break;
          case 'r':
            code = '\r';
            break;
          case '\\':
            code = '\\';
            break;
          case '\'':
            code = '\'';
            break;
          case '"':
            code = '"';
            break;
          default:
            break;
        }
      }
    } else if (pos_ < text_.size() && text_[pos_] != '\'' && text_[pos_] != '\n') {
      code = static_cast<unsigned char>(text_[pos_]);
    }
    ++pos_;
    if (code < 0 || pos_ >= text_.size() || text_[pos_] != '\'') Fail("bad character literal");
    ++pos_;
    t.kind = Tok::kChar;
    t.text = text_.substr(start, pos_ - start);
    t.number = code;
  }

  const std::string& text_;
  const std::string& file_;
  size_t pos_ = 0;
  int line_ = 1;
};

// A terminal as declared or first used, before the symbols are numbered.
struct RawTerminal {
  std::string name;
  int code = -1;  // -1: assign one
  int prec = 0;
  Assoc assoc = Assoc::kNone;
  int line = 0;
};

// A symbol reference in a rule before it is resolved.
struct RawSymbol {
  std::string name;
  bool isChar = false;
  int code = 0;
  int line = 0;
};

// A production before its symbols are resolved.
struct RawRule {
  std::string lhs;
  std::vector<RawSymbol> rhs;
  RawSymbol prec;  // name empty: none
  std::string action;
  std::vector<std::pair<std::string, int>> labels;  // name, position ($k)
  int labelLine = 0;                                // where the first label is
  int line = 0;
};

// Parses the token list into declarations and raw rules, then numbers the
// symbols and checks the grammar.
class Reader {
 public:
  Reader(std::vector<Token> toks, const std::string& file) : toks_(std::move(toks)), file_(file) {}

  // The whole grammar.
  Grammar Read() {
    ReadDeclarations();
    ReadRules();
    return Build();
  }

 private:
  // Raises GrammarError at a line.
  [[noreturn]] void Fail(const std::string& msg, int line) const {
    throw GrammarError(file_ + ":" + std::to_string(line) + ": " + msg);
  }

  // Looks ahead without consuming; the kEnd token repeats at the end.
  const Token& Peek(size_t ahead = 0) const {
    return toks_[std::min(pos_ + ahead, toks_.size() - 1)];
  }
  // Consumes one token.
  const Token& Next() { return toks_[std::min(pos_++, toks_.size() - 1)]; }

  // The terminal of that name, declared on first mention.
  RawTerminal& Terminal(const std::string& name, int line) {
    auto it = terminalIndex_.find(name);
    if (it != terminalIndex_.end()) return terminals_[it->second];
    terminalIndex_[name] = terminals_.size();
    terminals_.push_back(RawTerminal{name, -1, 0, Assoc::kNone, line});
    return terminals_.back();
  }

  // Reads a terminal of a %token or precedence line with its optional code.
  RawTerminal& DeclaredTerminal() {
    const Token& t = Next();
    if (t.kind == Tok::kChar) {
      RawTerminal& term = Terminal(t.text, t.line);
      term.code = static_cast<int>(t.number);
      return term;
    }
    if (t.text == "error") Fail("'error' is the predefined error token", t.line);
    RawTerminal& term = Terminal(t.text, t.line);
    if (Peek().kind == Tok::kNumber) {
      const Token& num = Next();
      if (num.number < 1 || num.number > kMaxCode || num.number == kErrorCode)
        Fail("token code " + num.text + " out of range (1 to 32767, not 256)", num.line);
      if (term.code >= 0 && term.code != num.number)
        Fail("token " + t.text + " declared with two codes", num.line);
      term.code = static_cast<int>(num.number);
    }
    return term;
  }

  // Declarations up to the first %%.
  void ReadDeclarations() {
    int level = 0;
    for (;;) {
      const Token& t = Next();
      if (t.kind == Tok::kMark) return;
      if (t.kind != Tok::kDirective)
        Fail("expected a declaration or %%, found '" + t.text + "'", t.line);
      if (t.text == "%token") {
        if (Peek().kind != Tok::kIdent && Peek().kind != Tok::kChar)
          Fail("%token needs names", t.line);
        while (Peek().kind == Tok::kIdent || Peek().kind == Tok::kChar) DeclaredTerminal();
      } else if (t.text == "%left" || t.text == "%right" || t.text == "%nonassoc") {
        Assoc assoc = t.text == "%left"    ? Assoc::kLeft
                      : t.text == "%right" ? Assoc::kRight
                                           : Assoc::kNonAssoc;
        ++level;
        if (Peek().kind != Tok::kIdent && Peek().kind != Tok::kChar)
          Fail(t.text + " needs terminals", t.line);
        while (Peek().kind == Tok::kIdent || Peek().kind == Tok::kChar) {
          int line = Peek().line;
          RawTerminal& term = DeclaredTerminal();
          if (term.prec) Fail("precedence of " + term.name + " declared twice", line);
          term.prec = level;
          term.assoc = assoc;
        }
      } else if (t.text == "%start") {
        if (Peek().kind != Tok::kIdent) Fail("%start needs a name", t.line);
        start_ = Next().text;
        startLine_ = t.line;
      } else if (t.text == "%expect") {
        if (Peek().kind != Tok::kNumber) Fail("%expect needs a number", t.line);
        expect_ = static_cast<int>(Next().number);
      } else {
        Fail("unknown declaration " + t.text, t.line);
      }
    }
  }

  // Rules up to the end or a closing %%.
  void ReadRules() {
    if (Peek().kind == Tok::kEnd || Peek().kind == Tok::kMark)
      Fail("the grammar has no rules", Peek().line);
    while (Peek().kind != Tok::kEnd && Peek().kind != Tok::kMark) {
      const Token& lhs = Next();
      if (lhs.kind != Tok::kIdent)
        Fail("expected a rule's name, found '" + lhs.text + "'", lhs.line);
      if (Next().kind != Tok::kColon) Fail("expected ':' after " + lhs.text, lhs.line);
      ReadAlternatives(lhs.text);
    }
    if (Peek().kind == Tok::kMark) {
      Next();
      if (Peek().kind != Tok::kEnd) Fail("text after the closing %%", Peek().line);
    }
  }

  // Reads the alternatives of one rule up to its ';' (or up to the next
  // "name :", as yacc allows).
  void ReadAlternatives(const std::string& lhs) {
    for (;;) {
      RawRule rule;
      rule.lhs = lhs;
      rule.line = Peek().line;
      bool hasAction = false;
      for (;;) {
        const Token& t = Peek();
        if (t.kind == Tok::kIdent && Peek(1).kind == Tok::kColon) break;  // next rule
        if (t.kind == Tok::kIdent || t.kind == Tok::kChar) {
          if (hasAction) Fail("symbols after the action", t.line);
          Next();
          rule.rhs.push_back(
              RawSymbol{t.text, t.kind == Tok::kChar, static_cast<int>(t.number), t.line});
          if (Peek().kind == Tok::kLabel) {
            const Token& label = Next();
            for (const auto& [name, position] : rule.labels)
              if (name == label.text) Fail("label " + name + " given twice", label.line);
            if (rule.labels.empty()) rule.labelLine = label.line;
            rule.labels.emplace_back(label.text, static_cast<int>(rule.rhs.size()));
          }
        } else if (t.kind == Tok::kDirective && t.text == "%prec") {
          Next();
          const Token& p = Next();
          if (p.kind != Tok::kIdent && p.kind != Tok::kChar) Fail("%prec needs a terminal", p.line);
          if (!rule.prec.name.empty()) Fail("%prec given twice", p.line);
          rule.prec = RawSymbol{p.text, p.kind == Tok::kChar, static_cast<int>(p.number), p.line};
        } else if (t.kind == Tok::kAction) {
          Next();
          if (hasAction) Fail("two actions for one production", t.line);
          hasAction = true;
          rule.action = ActionName(t);
        } else {
          break;
        }
      }
      if (!rule.labels.empty() && rule.action.empty())
        Fail("labels without an action to read them", rule.labelLine);
      if (Peek().kind == Tok::kLabel) Fail("a label follows a symbol", Peek().line);
      rules_.push_back(std::move(rule));
      const Token& t = Peek();
      if (t.kind == Tok::kBar) {
        Next();
        continue;
      }
      if (t.kind == Tok::kSemi) {
        Next();
        return;
      }
      if ((t.kind == Tok::kIdent && Peek(1).kind == Tok::kColon) || t.kind == Tok::kEnd ||
          t.kind == Tok::kMark)
        return;
      Fail("unexpected '" + t.text + "' in a rule of " + lhs, t.line);
    }
  }

  // The action block holds one name (or nothing).
  std::string ActionName(const Token& t) {
    std::string s = t.text;
    size_t b = s.find_first_not_of(" \t\r\n");
    if (b == std::string::npos) return "";
    size_t e = s.find_last_not_of(" \t\r\n");
    s = s.substr(b, e - b + 1);
    bool ok = std::isalpha(static_cast<unsigned char>(s[0])) || s[0] == '_';
    for (char c : s) ok = ok && (std::isalnum(static_cast<unsigned char>(c)) || c == '_');
    if (!ok) Fail("an action is one name, not '" + s + "'", t.line);
    return s;
  }

  // Numbers the symbols, resolves the rules and checks the grammar.
  Grammar Build() {
    Grammar g;
    g.fileName = file_;
    g.expectedConflicts = expect_;

    // Nonterminals: every rule's name, in order of first appearance.
    std::vector<std::string> nonterminals;
    std::map<std::string, int> ntLine;
    for (const RawRule& r : rules_) {
      if (terminalIndex_.count(r.lhs)) Fail(r.lhs + " is a token and cannot have rules", r.line);
      if (r.lhs == "error") Fail("'error' cannot have rules", r.line);
      if (!ntLine.count(r.lhs)) {
        ntLine[r.lhs] = r.line;
        nonterminals.push_back(r.lhs);
      }
    }
    // Character literals used in rules declare themselves.
    for (const RawRule& r : rules_)
      for (const RawSymbol& s : r.rhs)
        if (s.isChar) Terminal(s.name, s.line).code = s.code;

    // Codes for terminals declared without one, after every explicit code.
    int next = kErrorCode;
    for (const RawTerminal& t : terminals_) next = std::max(next, t.code);
    std::map<int, std::string> byCode;
    for (RawTerminal& t : terminals_) {
      if (t.code < 0) {
        t.code = ++next;
        if (t.code > kMaxCode) Fail("too many tokens", t.line);
      }
      auto [it, fresh] = byCode.emplace(t.code, t.name);
      if (!fresh)
        Fail(
            "tokens " + it->second + " and " + t.name + " share the code " + std::to_string(t.code),
            t.line);
    }

    // Symbols: $end, error, the terminals, $accept, the nonterminals.
    std::map<std::string, int> index;
    g.symbols.push_back(Symbol{"$end", true, kEndCode, 0, Assoc::kNone, 0});
    g.symbols.push_back(Symbol{"error", true, kErrorCode, 0, Assoc::kNone, 0});
    index["error"] = 1;
    for (const RawTerminal& t : terminals_) {
      index[t.name] = g.SymbolCount();
      g.symbols.push_back(Symbol{t.name, true, t.code, t.prec, t.assoc, t.line});
    }
    g.terminalCount = g.SymbolCount();
    g.acceptSymbol = g.SymbolCount();
    g.symbols.push_back(Symbol{"$accept", false, 0, 0, Assoc::kNone, 0});
    int ntNumber = 0;
    for (const std::string& n : nonterminals) {
      index[n] = g.SymbolCount();
      g.symbols.push_back(Symbol{n, false, ++ntNumber, 0, Assoc::kNone, ntLine[n]});
    }

    std::string start = start_.empty() ? nonterminals.front() : start_;
    if (!ntLine.count(start)) Fail("the start symbol " + start + " has no rules", startLine_);
    g.rules.push_back(Rule{g.acceptSymbol, {index[start]}, 0, Assoc::kNone, "", 0, {}});
    // An action reads a label at one position whichever production it
    // reduces.
    std::map<std::pair<std::string, std::string>, int> labelPositions;
    for (const RawRule& r : rules_)
      for (const auto& [name, position] : r.labels) {
        auto [it, fresh] = labelPositions.emplace(std::pair(r.action, name), position);
        if (!fresh && it->second != position)
          Fail("label " + name + " of " + r.action + " is $" + std::to_string(position) +
                   " here and $" + std::to_string(it->second) + " in another production",
               r.labelLine);
      }
    for (const RawRule& r : rules_) {
      Rule rule;
      rule.lhs = index[r.lhs];
      rule.action = r.action;
      rule.labels = r.labels;
      rule.line = r.line;
      for (const RawSymbol& s : r.rhs) {
        auto it = index.find(s.name);
        if (it == index.end()) Fail("undeclared symbol " + s.name, s.line);
        rule.rhs.push_back(it->second);
        if (g.IsTerminal(it->second)) {
          rule.prec = g.symbols[it->second].prec;
          rule.assoc = g.symbols[it->second].assoc;
        }
      }
      if (!r.prec.name.empty()) {
        auto it = index.find(r.prec.name);
        if (it == index.end() || !g.IsTerminal(it->second))
          Fail("%prec needs a declared terminal", r.prec.line);
        rule.prec = g.symbols[it->second].prec;
        rule.assoc = g.symbols[it->second].assoc;
      }
      g.rules.push_back(std::move(rule));
    }
    CheckUseful(g);
    return g;
  }

  // Every nonterminal must derive some sentence and be reachable from the
  // start symbol; anything else is a mistake in the grammar.
  void CheckUseful(const Grammar& g) const {
    std::vector<bool> productive(g.SymbolCount(), false);
    for (int s = 0; s < g.terminalCount; ++s) productive[s] = true;
    for (bool changed = true; changed;) {
      changed = false;
      for (const Rule& r : g.rules) {
        if (productive[r.lhs]) continue;
        if (std::all_of(r.rhs.begin(), r.rhs.end(), [&](int s) { return productive[s]; })) {
          productive[r.lhs] = true;
          changed = true;
        }
      }
    }
    std::vector<bool> reached(g.SymbolCount(), false);
    reached[g.acceptSymbol] = true;
    for (bool changed = true; changed;) {
      changed = false;
      for (const Rule& r : g.rules) {
        if (!reached[r.lhs]) continue;
        for (int s : r.rhs)
          if (!reached[s]) reached[s] = changed = true;
      }
    }
    for (int s = g.acceptSymbol + 1; s < g.SymbolCount(); ++s) {
      const Symbol& sym = g.symbols[s];
      if (!productive[s]) Fail("nonterminal " + sym.name + " derives no sentence", sym.line);
      if (!reached[s])
        Fail("nonterminal " + sym.name + " cannot be reached from the start symbol", sym.line);
    }
  }

  std::vector<Token> toks_;
  const std::string& file_;
  size_t pos_ = 0;
  std::vector<RawTerminal> terminals_;
  std::map<std::string, size_t> terminalIndex_;
  std::vector<RawRule> rules_;
  std::string start_;
  int startLine_ = 0;
  int expect_ = 0;
};

}  // namespace

std::string Grammar::RuleText(int rule) const {
  const Rule& r = rules[rule];
  std::string s = symbols[r.lhs].name + " :";
  for (int sym : r.rhs) s += " " + symbols[sym].name;
  return s;
}

Grammar ReadGrammar(const std::string& text, const std::string& fileName) {
  return Reader(Scanner(text, fileName).Scan(), fileName).Read();
}

}  // namespace zl::lalrgen
