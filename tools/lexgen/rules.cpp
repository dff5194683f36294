// Reading a rule file: definitions, start conditions, options and rules with
// their patterns.
#include <algorithm>
#include <cctype>
#include <map>
#include <sstream>

#include "lexgen.h"

namespace lexgen {

namespace {

// Highest count allowed in {n,m}: keeps the automaton small.
constexpr int kMaxRepeat = 1000;
// Deepest nesting of {NAME} inside definitions.
constexpr int kMaxDefinitionDepth = 32;

// The other case of a Windows-1252 letter, or -1.
int OtherCase(int c) {
  // Letters A to Z and a to z differ by 32, and so do the pairs in the ranges 0xC0 to 0xDE and
  // 0xE0 to 0xFE, except 0xD7 and 0xF7, which have no other case; for example 'a' (97) gives 'A'
  // (65). The switch pairs the remaining letters, which lie outside these ranges.
  if (c >= 'a' && c <= 'z') return c - 32;
  if (c >= 'A' && c <= 'Z') return c + 32;
  if (c >= 0xE0 && c <= 0xFE && c != 0xF7) return c - 32;
  if (c >= 0xC0 && c <= 0xDE && c != 0xD7) return c + 32;
  switch (c) {
    case 0x8A:
      return 0x9A;
    case 0x9A:
      return 0x8A;
    case 0x8C:
      return 0x9C;
    case 0x9C:
      return 0x8C;
    case 0x8E:
      return 0x9E;
    case 0x9E:
      return 0x8E;
    case 0x9F:
      return 0xFF;
    case 0xFF:
      return 0x9F;
    default:
      return -1;
  }
}

// Adds the other case of every letter in `set`.
void FoldCase(CharSet& set) {
  // Reads from the untouched `set` and writes to a copy, so the result is the original set plus
  // the other case of each of its letters: {a, 1} becomes {a, A, 1}.
  CharSet folded = set;
  for (int c = 0; c < 256; ++c) {
    const int other = OtherCase(c);
    if (set[c] && other >= 0) folded.set(other);
  }
  set = folded;
}

// Blanks: every whitespace byte (space, tab, line feed, vertical tab, form
// feed, carriage return), wherever the file is split at blanks.
constexpr const char* kBlanks = " \t\n\v\f\r";
// Casting to unsigned char keeps bytes above 127 from reaching isspace as negative values, which
// is undefined; in the C locale isspace accepts exactly the bytes in kBlanks.
bool IsBlankChar(char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; }

bool IsIdentStart(char c) { return std::isalpha(static_cast<unsigned char>(c)) || c == '_'; }
bool IsIdentChar(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; }

using Definitions = std::map<std::string, std::string>;

// Recursive-descent parser of one pattern.
class PatternParser {
 public:
  // Keeps references to the text and definitions, so both must outlive the parser; `depth` counts
  // how many {NAME} expansions enclose this text.
  PatternParser(const std::string& text, const Definitions& defs, bool caseless, int depth)
      : text_(text), defs_(defs), caseless_(caseless), depth_(depth) {}

  // Parses the whole text.
  std::unique_ptr<Node> Parse() {
    // ParseAlt stops at a ')' it cannot consume, so a stray ')' at the top level reaches the check
    // below: "a)" fails with unexpected ')'.
    auto node = ParseAlt();
    if (pos_ < text_.size()) Fail(std::string("unexpected '") + text_[pos_] + "'");
    return node;
  }

 private:
  [[noreturn]] void Fail(const std::string& message) const {
    throw GenError(0, message + " in pattern " + text_);
  }
  bool AtEnd() const { return pos_ >= text_.size(); }
  char Peek() const { return AtEnd() ? '\0' : text_[pos_]; }

  static std::unique_ptr<Node> Make(Node::Kind kind) {
    auto node = std::make_unique<Node>();
    node->kind = kind;
    return node;
  }

  std::unique_ptr<Node> MakeSet(CharSet set) const {
    set.reset(0);  // NUL marks the end of input and never matches
    if (caseless_) FoldCase(set);
    auto node = Make(Node::Kind::kSet);
    node->set = set;
    return node;
  }

  // Rejects NUL up front, where MakeSet would silently clear it, so a literal \0 outside a class
  // is an error.
  std::unique_ptr<Node> MakeChar(int c) const {
    if (c == 0) Fail("the NUL character cannot be matched (it marks the end of input)");
    CharSet set;
    set.set(c);
    return MakeSet(set);
  }

  // A single branch is returned as is, so no one-kid kAlt node is built; an empty branch, as in
  // "a|", becomes an empty kConcat.
  std::unique_ptr<Node> ParseAlt() {
    auto first = ParseConcat();
    if (Peek() != '|') return first;
    auto alt = Make(Node::Kind::kAlt);
    alt->kids.push_back(std::move(first));
    while (Peek() == '|') {
      ++pos_;
      alt->kids.push_back(ParseConcat());
    }
    return alt;
  }

  std::unique_ptr<Node> ParseConcat() {
    // Stops at '|' or ')' and leaves them for ParseAlt and ParseAtom; one kid is returned
    // unwrapped, and zero kids give an empty kConcat that matches the empty string.
    auto concat = Make(Node::Kind::kConcat);
    while (!AtEnd() && Peek() != '|' && Peek() != ')') concat->kids.push_back(ParseRepeat());
    if (concat->kids.size() == 1) return std::move(concat->kids.front());
    return concat;
  }

  // Reads a decimal count of a {n,m} repetition.
  int ReadCount() {
    if (!std::isdigit(static_cast<unsigned char>(Peek()))) Fail("count expected in {n,m}");
    int n = 0;
    while (std::isdigit(static_cast<unsigned char>(Peek()))) {
      // The limit is checked after each digit, so the value never grows far enough to overflow:
      // "1001" fails as soon as its fourth digit is read.
      n = n * 10 + (text_[pos_++] - '0');
      if (n > kMaxRepeat) Fail("repetition count above " + std::to_string(kMaxRepeat));
    }
    return n;
  }

  std::unique_ptr<Node> ParseRepeat() {
    auto node = ParseAtom();
    for (;;) {
      // max -1 means no upper bound; '*' keeps min 0 and max -1. Because of the loop, operators
      // stack, so "a+?" wraps one kRepeat in another. A '{' not followed by a digit is not a
      // repetition and is left for ParseAtom, which reads it as {NAME}.
      int min = 0, max = -1;
      const char c = Peek();
      if (c == '*') {
        ++pos_;
      } else if (c == '+') {
        ++pos_;
        min = 1;
      } else if (c == '?') {
        ++pos_;
        max = 1;
      } else if (c == '{' && pos_ + 1 < text_.size() &&
                 std::isdigit(static_cast<unsigned char>(text_[pos_ + 1]))) {
        ++pos_;
        min = ReadCount();
        max = min;
        if (Peek() == ',') {
          ++pos_;
          // "{2,}" gives min 2 and max -1 (unbounded), "{3}" gives min = max = 3, and "{3,1}" is
          // rejected below.
          max = Peek() == '}' ? -1 : ReadCount();
        }
        if (Peek() != '}') Fail("'}' expected");
        ++pos_;
        if (max >= 0 && max < min) Fail("bad range in {n,m}");
      } else {
        return node;
      }
      auto repeat = Make(Node::Kind::kRepeat);
      repeat->min = min;
      repeat->max = max;
      repeat->kids.push_back(std::move(node));
      node = std::move(repeat);
    }
  }

  // Reads the character after a backslash.
  int ReadEscape() {
    if (AtEnd()) Fail("'\\' at the end");
    const char c = text_[pos_++];
    switch (c) {
      case 'n':
        return '\n';
      case 't':
        return '\t';
      case 'r':
        return '\r';
      case 'f':
        return '\f';
      case 'v':
        return '\v';
      case 'a':
        return '\a';
      case 'b':
        return '\b';
      case 'x': {
        int value = 0, digits = 0;
        // \x takes at most two hex digits, so "\x414" is 0x41 followed by a literal '4'.
        while (digits < 2 && std::isxdigit(static_cast<unsigned char>(Peek()))) {
          const char d = text_[pos_++];
          value = value * 16 + (std::isdigit(static_cast<unsigned char>(d))
                                    ? d - '0'
                                    : std::tolower(static_cast<unsigned char>(d)) - 'a' + 10);
          ++digits;
        }
        if (digits == 0) Fail("hexadecimal digits expected after \\x");
        return value;
      }
      default:
        // Up to three octal digits are read, so "\777" comes to 511 and fails. Digits 8 and 9 fall
        // through to the literal case, as does any other character: "\." is '.'.
        if (c >= '0' && c <= '7') {
          int value = c - '0', digits = 1;
          while (digits < 3 && Peek() >= '0' && Peek() <= '7') {
            value = value * 8 + (text_[pos_++] - '0');
            ++digits;
          }
          if (value > 255) Fail("octal escape above \\377");
          return value;
        }
        return static_cast<unsigned char>(c);
    }
  }

  // Reads one character of a class or a quoted string.
  int ReadClassChar() {
    // Callers check AtEnd before calling, since this indexes text_ directly.
    const char c = text_[pos_++];
    return c == '\\' ? ReadEscape() : static_cast<unsigned char>(c);
  }

  std::unique_ptr<Node> ParseClass() {
    CharSet set;
    bool negate = false;
    if (Peek() == '^') {
      negate = true;
      ++pos_;
    }
    bool first = true;
    // `first` lets a ']' right after '[' or '[^' be a member: "[]a]" holds ']' and 'a'.
    while (first || Peek() != ']') {
      if (AtEnd()) Fail("']' expected");
      first = false;
      const int lo = ReadClassChar();
      int hi = lo;
      // A '-' just before ']' is literal, so "[a-]" holds 'a' and '-'; endpoints may be escapes,
      // as in "[\x41-\x5a]".
      if (Peek() == '-' && pos_ + 1 < text_.size() && text_[pos_ + 1] != ']') {
        ++pos_;
        hi = ReadClassChar();
        if (hi < lo) Fail("reversed range in a character class");
      }
      for (int c = lo; c <= hi; ++c) set.set(c);
    }
    ++pos_;                        // ]
    if (caseless_) FoldCase(set);  // before negation: [^a] leaves out A too
    if (negate) set.flip();
    // Negation sets bit 0, so NUL is cleared afterwards. MakeSet is not used here because it folds
    // after clearing, while folding must happen before negation.
    set.reset(0);
    auto node = Make(Node::Kind::kSet);
    node->set = set;
    return node;
  }

  std::unique_ptr<Node> ParseString() {
    // Each character becomes its own set node, so caseless folding applies per character; ""
    // yields an empty kConcat, and a \0 inside quotes is rejected by MakeChar.
    auto concat = Make(Node::Kind::kConcat);
    while (Peek() != '"') {
      if (AtEnd()) Fail("'\"' expected");
      concat->kids.push_back(MakeChar(ReadClassChar()));
    }
    ++pos_;
    return concat;
  }

  std::unique_ptr<Node> ParseDefinition() {
    // The name is everything up to the first '}', with no trimming, so "{ D}" looks up " D".
    const std::size_t close = text_.find('}', pos_);
    if (close == std::string::npos) Fail("'}' expected");
    const std::string name = text_.substr(pos_, close - pos_);
    pos_ = close + 1;
    const auto it = defs_.find(name);
    if (it == defs_.end()) Fail("undefined name {" + name + "}");
    if (depth_ >= kMaxDefinitionDepth) Fail("definitions nested too deeply at {" + name + "}");
    // The definition is parsed by a fresh parser as a whole unit, so "{D}*" repeats all of D. It
    // inherits the current caseless mode, including one set by "(?i:". The depth limit ends
    // self-reference: D defined as {D} fails after 32 expansions.
    return PatternParser(it->second, defs_, caseless_, depth_ + 1).Parse();
  }

  std::unique_ptr<Node> ParseAtom() {
    // Only ParseConcat calls this, and only when not at the end; '|' and ')' never reach here
    // because ParseConcat stops at them.
    const char c = text_[pos_++];
    switch (c) {
      case '(': {
        // The mode is restored after the group, so "(?i:a)b" folds 'a' but not 'b'; "()" yields an
        // empty kConcat.
        const bool saved = caseless_;
        if (text_.compare(pos_, 3, "?i:") == 0) {
          caseless_ = true;
          pos_ += 3;
        }
        auto node = ParseAlt();
        caseless_ = saved;
        if (Peek() != ')') Fail("')' expected");
        ++pos_;
        return node;
      }
      case '[':
        return ParseClass();
      case '"':
        return ParseString();
      case '.': {
        CharSet set;
        set.set();
        set.reset('\n');
        return MakeSet(set);
      }
      case '{':
        return ParseDefinition();
      case '\\':
        return MakeChar(ReadEscape());
      // Fail never returns, so these cases do not fall through into the next label.
      case '*':
      case '+':
      case '?':
        Fail(std::string("nothing to repeat before '") + c + "'");
      case '$':
      case '/':
        Fail(std::string("trailing context is not supported; write \\") + c + " for the character");
      default:
        return MakeChar(static_cast<unsigned char>(c));
    }
  }

  const std::string& text_;
  const Definitions& defs_;
  bool caseless_;
  int depth_;
  // Index of the next unread character of text_.
  std::size_t pos_ = 0;
};

// Splits a line into words separated by blanks.
std::vector<std::string> Words(const std::string& line) {
  std::vector<std::string> words;
  std::size_t i = 0;
  while ((i = line.find_first_not_of(kBlanks, i)) != std::string::npos) {
    // find_first_of gives npos after the last word, and min turns that into the line's end: "  a
    // bc" gives {"a", "bc"}.
    const std::size_t end = std::min(line.find_first_of(kBlanks, i), line.size());
    words.push_back(line.substr(i, end - i));
    i = end;
  }
  return words;
}

// An empty line counts as blank.
bool IsBlank(const std::string& line) {
  return line.find_first_not_of(kBlanks) == std::string::npos;
}

bool IsIdentifier(const std::string& s) {
  if (s.empty() || !IsIdentStart(s[0])) return false;
  for (char c : s) {
    if (!IsIdentChar(c)) return false;
  }
  return true;
}

// Reads the rule file line by line.
class FileParser {
 public:
  // Dropping a trailing '\r' lets files with CRLF line ends be read.
  explicit FileParser(const std::string& text) {
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line)) {
      if (!line.empty() && line.back() == '\r') line.pop_back();
      lines_.push_back(line);
    }
    // INITIAL is condition 0 and inclusive, so declared conditions are numbered from 1 in order of
    // declaration.
    file_.conditions.push_back({"INITIAL", false});
  }

  RuleFile Parse() {
    std::size_t i = 0;
    bool in_rules = false;
    // Lines before the first "%%" are definitions and lines after it are rules; a second "%%"
    // stops reading, and everything after it is ignored. Only "//" at column 0 marks a comment
    // line.
    for (; i < lines_.size(); ++i) {
      line_no_ = static_cast<int>(i) + 1;
      const std::string& line = lines_[i];
      if (line.rfind("%%", 0) == 0) {
        if (in_rules) break;
        in_rules = true;
        continue;
      }
      if (IsBlank(line) || line.rfind("//", 0) == 0) continue;
      if (in_rules) {
        ParseRule(line);
      } else {
        ParseDefinitionLine(line);
      }
    }
    line_no_ = 0;
    if (!in_rules) Fail("'%%' before the rules expected");
    if (file_.rules.empty()) Fail("no rules");
    return std::move(file_);
  }

 private:
  [[noreturn]] void Fail(const std::string& message) const { throw GenError(line_no_, message); }

  // The index found is the condition number stored in Rule::conditions and passed to
  // RuleFile::Active.
  int FindCondition(const std::string& name) const {
    for (std::size_t i = 0; i < file_.conditions.size(); ++i) {
      if (file_.conditions[i].name == name) return static_cast<int>(i);
    }
    return -1;
  }

  void ParseDefinitionLine(const std::string& line) {
    // Parse skips blank lines, so words[0] exists. %s declares inclusive conditions and %x
    // exclusive ones; a "%s" line with no names does nothing.
    const std::vector<std::string> words = Words(line);
    if (words[0] == "%s" || words[0] == "%x") {
      for (std::size_t i = 1; i < words.size(); ++i) {
        if (!IsIdentifier(words[i])) Fail("bad start condition name " + words[i]);
        if (FindCondition(words[i]) >= 0) Fail("start condition " + words[i] + " declared twice");
        file_.conditions.push_back({words[i], words[0] == "%x"});
      }
      return;
    }
    if (words[0] == "%option") {
      for (std::size_t i = 1; i < words.size(); ++i) {
        if (words[i] != "caseless") Fail("unknown option " + words[i]);
        // Options appear only before "%%", and definitions are kept as text and parsed with each
        // rule's flag, so caseless reaches every rule and every definition it uses.
        caseless_ = true;
      }
      return;
    }
    // A definition starts at column 0 with its name. The pattern must be separated from the name
    // by blanks: "D[0-9]" fails because start equals end.
    if (!IsIdentStart(line[0])) Fail("definition, %s, %x or %option expected");
    std::size_t end = 0;
    while (end < line.size() && IsIdentChar(line[end])) ++end;
    const std::string name = line.substr(0, end);
    const std::size_t start = line.find_first_not_of(kBlanks, end);
    if (start == end || start == std::string::npos) Fail("pattern expected after " + name);
    std::string pattern = line.substr(start);
    // Only trailing blanks are cut; blanks inside the pattern are kept and are later parsed as
    // literal characters.
    pattern.erase(pattern.find_last_not_of(kBlanks) + 1);
    if (!defs_.emplace(name, pattern).second) Fail(name + " defined twice");
  }

  // Length of the pattern at the start of `s`: up to the first blank that is
  // not quoted, escaped or inside a character class.
  std::size_t PatternLength(const std::string& s) const {
    std::size_t i = 0;
    bool quoted = false, in_class = false;
    while (i < s.size()) {
      const char c = s[i];
      if (!quoted && !in_class && IsBlankChar(c)) break;
      if (c == '\\') {
        i += 2;
        continue;
      }
      if (quoted) {
        if (c == '"') quoted = false;
      } else if (in_class) {
        // ']' right after '[' or '[^' belongs to the class.
        if (c == ']' && !(s[i - 1] == '[' || (s[i - 1] == '^' && s[i - 2] == '['))) {
          in_class = false;
        }
      } else if (c == '"') {
        quoted = true;
      } else if (c == '[') {
        in_class = true;
      }
      ++i;
    }
    if (quoted) Fail("'\"' expected");
    if (in_class) Fail("']' expected");
    // A trailing backslash can push i past the end: for "a\" i becomes 3 while the size is 2, so 2
    // is returned.
    return i < s.size() ? i : s.size();
  }

  void ParseRule(const std::string& line) {
    Rule rule;
    rule.line = line_no_;
    std::string rest = line;
    // Condition names are split at ',' with nothing trimmed, so each must match its declaration
    // exactly; "*" makes the rule active in every condition.
    if (rest[0] == '<') {
      const std::size_t close = rest.find('>');
      if (close == std::string::npos) Fail("'>' expected");
      std::istringstream names(rest.substr(1, close - 1));
      std::string name;
      while (std::getline(names, name, ',')) {
        if (name == "*") {
          rule.all_conditions = true;
          continue;
        }
        const int sc = FindCondition(name);
        if (sc < 0) Fail("undeclared start condition " + name);
        rule.conditions.push_back(sc);
      }
      rest = rest.substr(close + 1);
    }
    // The pattern must start at column 0 or right after '>'; a rule line that begins with a blank
    // is an error.
    if (rest.empty() || IsBlankChar(rest[0])) Fail("pattern expected");
    // The leading '^' is recorded as a flag and removed, so the pattern parser never sees it.
    if (rest[0] == '^') {
      rule.line_start = true;
      rest = rest.substr(1);
    }
    const std::size_t len = PatternLength(rest);
    const std::string pattern = rest.substr(0, len);
    if (pattern.empty()) Fail("pattern expected");
    const std::vector<std::string> words = Words(rest.substr(len));
    if (words.empty()) Fail("action name expected after the pattern");
    // A second word is allowed only if it starts with "//", as in "abc Name // note".
    if (words.size() > 1 && words[1].rfind("//", 0) != 0) Fail("one action name expected");
    if (!IsIdentifier(words[0])) Fail("bad action name " + words[0]);
    rule.action = words[0];
    try {
      rule.pattern = PatternParser(pattern, defs_, caseless_, 0).Parse();
    } catch (const GenError& e) {
      Fail(e.what());
    }
    file_.rules.push_back(std::move(rule));
  }

  std::vector<std::string> lines_;
  int line_no_ = 0;
  bool caseless_ = false;
  Definitions defs_;
  RuleFile file_;
};

}  // namespace

bool RuleFile::Active(const Rule& rule, int sc) const {
  // A rule with no condition list is active in every inclusive condition, INITIAL included, and in
  // no exclusive one; otherwise it is active only in the conditions it lists. `sc` must be a valid
  // index into conditions.
  if (rule.all_conditions) return true;
  if (rule.conditions.empty()) return !conditions[sc].exclusive;
  for (int c : rule.conditions) {
    if (c == sc) return true;
  }
  return false;
}

// Each call builds a fresh FileParser, and errors leave as GenError carrying the offending line,
// or 0 for errors about the whole file.
RuleFile ParseRuleFile(const std::string& text) { return FileParser(text).Parse(); }

}  // namespace lexgen
