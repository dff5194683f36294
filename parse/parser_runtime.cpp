// Parser runtime and compiled-table registry.
#include "parse/parser_runtime.h"

#include <algorithm>
#include <bit>
#include <cstring>

namespace zl::parse {
namespace {

// Token code of the error token in the action table.
constexpr int kErrorToken = 256;

// ASCII upper case: resource names are compared ignoring case.
std::string UpperAscii(std::string_view s) {
  std::string out(s);
  for (char& c : out)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return out;
}

// A table of little-endian signed 16-bit integers, copied as such; a
// trailing odd byte is ignored. The SQL parser copies its tables at every
// parse, so a little-endian host copies the bytes whole.
std::vector<std::int16_t> Copy(std::span<const unsigned char> bytes) {
  std::vector<std::int16_t> v(bytes.size() / 2);
  if constexpr (std::endian::native == std::endian::little) {
    if (!v.empty()) std::memcpy(v.data(), bytes.data(), v.size() * 2);
  } else {
    for (size_t i = 0; i < v.size(); ++i)
      v[i] = static_cast<std::int16_t>(
          static_cast<std::uint16_t>(bytes[2 * i] | (bytes[2 * i + 1] << 8)));
  }
  return v;
}

// Entry i of a per-state table; 0 outside it.
int At(const std::vector<std::int16_t>& v, int i) {
  return i >= 0 && static_cast<size_t>(i) < v.size() ? v[i] : 0;
}

// Linear search of pairs [first, last] of a pair table for a symbol.
bool Search(const std::vector<std::int16_t>& table, int first, int last, int sym, int& value) {
  first = std::max(first, 0);
  last = std::min(last, static_cast<int>(table.size() / 2) - 1);
  for (int k = first; k <= last; ++k) {
    if (table[2 * k] == sym) {
      value = table[2 * k + 1];
      return true;
    }
  }
  return false;
}

// Value of one hexadecimal digit; raises "<c> is not a hex digit".
int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  throw EParseError(std::string(1, c) + " is not a hex digit");
}

}  // namespace

// --- Registry ---------------------------------------------------------------

ParseTableRegistry& ParseTableRegistry::Instance() {
  static ParseTableRegistry registry;
  return registry;
}

void ParseTableRegistry::Register(std::string_view name, std::span<const unsigned char> data) {
  std::lock_guard lock(mutex_);
  tables_[UpperAscii(name)] = data;
}

std::span<const unsigned char> ParseTableRegistry::Find(std::string_view name) const {
  std::lock_guard lock(mutex_);
  auto it = tables_.find(UpperAscii(name));
  return it == tables_.end() ? std::span<const unsigned char>() : it->second;
}

void ParseTableRegistry::Reset() {
  std::lock_guard lock(mutex_);
  tables_.clear();
}

// --- Tables -----------------------------------------------------------------

ParseTables ParseTables::Load(std::string_view prefix) {
  const ParseTableRegistry& r = ParseTableRegistry::Instance();
  std::string p(prefix);
  ParseTables t;
  t.yya = Copy(r.Find(p + "_YYA"));
  t.yyg = Copy(r.Find(p + "_YYG"));
  t.yyd = Copy(r.Find(p + "_YYD"));
  t.yyal = Copy(r.Find(p + "_YYAL"));
  t.yyah = Copy(r.Find(p + "_YYAH"));
  t.yygl = Copy(r.Find(p + "_YYGL"));
  t.yygh = Copy(r.Find(p + "_YYGH"));
  t.yyr = Copy(r.Find(p + "_YYR"));
  return t;
}

int ParseTables::Default(int state) const { return At(yyd, state); }

bool ParseTables::Action(int state, int token, int& action) const {
  if (state < 0 || static_cast<size_t>(state) >= yyal.size() ||
      static_cast<size_t>(state) >= yyah.size())
    return false;
  return Search(yya, yyal[state], yyah[state], token, action);
}

bool ParseTables::Rule(int rule, int& length, int& lhs) const {
  if (rule < 1 || static_cast<size_t>(rule) > yyr.size() / 2) return false;
  length = yyr[2 * (rule - 1)];
  lhs = yyr[2 * (rule - 1) + 1];
  return true;
}

bool ParseTables::Goto(int state, int nonterminal, int& next) const {
  if (state < 0 || static_cast<size_t>(state) >= yygl.size() ||
      static_cast<size_t>(state) >= yygh.size())
    return false;
  return Search(yyg, yygl[state], yygh[state], nonterminal, next);
}

// --- Parser -----------------------------------------------------------------

TCustomParser::TCustomParser(TokenSource* lexer, std::string tablePrefix, void (*registerTables)())
    : yylexer(lexer), prefix_(std::move(tablePrefix)), registerTables_(registerTables) {}

void TCustomParser::SetStackLimit(int entries, std::string message) {
  stackLimit_ = entries;
  overflowMessage_ = std::move(message);
}

bool TCustomParser::Skipped(int code) const {
  return std::find(skipped_.begin(), skipped_.end(), code) != skipped_.end();
}

int TCustomParser::ReadToken() {
  for (;;) {
    int code = yylexer ? yylexer->yylex() : 0;
    if (code < 0) code = 0;
    if (code == 0 || !Skipped(code)) return code;
  }
}

int TCustomParser::yyparse() {
  if (registerTables_) registerTables_();
  const ParseTables t = ParseTables::Load(prefix_);
  // A message left by an earlier parse must not be reported for this one.
  yyerrormsg.clear();
  yychar = -1;
  yynerrs = 0;
  yyerrflag = 0;
  int state = 0;
  int sp = 0;
  std::vector<int> yys(1);  // state stack, entry 0 unused

  // Damaged tables (a missing entry where the generator always makes one).
  auto corrupt = [this] {
    if (yyerrormsg.empty()) yyerrormsg = syntaxErrorMessage_;
    return 1;
  };

  bool push = true;
  for (;;) {
    if (push) {
      if (++sp > stackLimit_) {
        yyerror(overflowMessage_);
        return 1;
      }
      if (yys.size() <= static_cast<size_t>(sp)) yys.resize(sp + 1);
      yys[sp] = state;
      yyStoreValue(sp);
    }
    push = true;

    // Default reduction, else the lookahead's action.
    int n = t.Default(state);
    bool error = false;
    if (n == 0) {
      if (yychar < 0) yychar = ReadToken();
      if (yychar == illegal_ || !t.Action(state, yychar, n)) {
        error = true;
      } else if (n > 0) {  // shift
        state = n;
        yychar = -1;
        yyShiftValue();
        if (yyerrflag > 0) --yyerrflag;
        continue;
      } else if (n == 0) {  // accept
        return 0;
      }
    }

    if (!error) {  // reduce by rule -n
      int rule = -n;
      int length = 0;
      int lhs = 0;
      if (!t.Rule(rule, length, lhs)) return corrupt();
      if (length < 0 || length >= sp) return corrupt();
      yyflag = yyfnone;
      yyStartReduce(sp, length);
      yyaction(rule);
      sp -= length;
      if (!t.Goto(yys[sp], lhs, state)) return corrupt();
      if (yyflag == yyfaccept) return 0;
      if (yyflag == yyfabort) return 1;
      if (yyflag != yyferror) continue;
    }

    // Syntax error, or an action asked for error handling.
    if (yyerrflag == 0) {
      if (yyerrormsg.empty()) yyerrormsg = syntaxErrorMessage_;
      ++yynerrs;
    }
    if (yyerrflag < 3) {
      // Pop states until one shifts the error token.
      yyerrflag = 3;
      bool recovered = false;
      for (; sp > 0; --sp) {
        int a = 0;
        if (t.Action(yys[sp], kErrorToken, a) && a > 0) {
          state = a;
          recovered = true;
          break;
        }
      }
      if (!recovered) return 1;
    } else {
      // Still recovering: drop the lookahead, unless it is the end.
      if (yychar == 0) return 1;
      yychar = -1;
      push = false;
    }
  }
}

std::string TCustomParser::ErrorText() const {
  if (!yylexer) return FormatParseError(yyerrormsg, 0, 0, "");
  return FormatParseError(yyerrormsg, yylexer->Line(), yylexer->Column(), yylexer->TokenText());
}

std::string FormatParseError(const std::string& message, int line, int column,
                             const std::string& token) {
  return " " + message + " at line : " + std::to_string(line) +
         ", Column: " + std::to_string(column) + ", token: " + token;
}

// --- Hexadecimal texts ------------------------------------------------------

std::string StringToHex(std::string_view text) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(text.size() * 2);
  for (unsigned char c : text) {
    out += kDigits[c >> 4];
    out += kDigits[c & 15];
  }
  return out;
}

std::string HexToString(std::string_view hex) {
  std::string out;
  out.reserve(hex.size() / 2);
  for (size_t i = 0; i + 1 < hex.size(); i += 2)
    out += static_cast<char>(HexDigit(hex[i]) * 16 + HexDigit(hex[i + 1]));
  return out;
}

std::uint32_t HexToInt(std::string_view hex) {
  std::uint64_t value = 0;
  for (char c : UpperAscii(hex)) {
    value = value * 16 + HexDigit(c);
    if (value > 0xFFFFFFFFu) throw EParseError(std::string(hex) + " does not fit 32 bits");
  }
  return static_cast<std::uint32_t>(value);
}

}  // namespace zl::parse
