// Lexer runtime: input reading, push-back and token-text buffers, and the
// longest-match matcher over generated tables.
#include "parse/lexer_runtime.h"

#include <istream>
#include <limits>
#include <ostream>

namespace zl {

namespace {

// Both buffers start at this size and double when full.
constexpr std::size_t kInitialBufferSize = 16384;

// The push-back buffer never holds more characters than this.
constexpr std::size_t kMaxPushBack = std::numeric_limits<std::int32_t>::max();

// True when character `c` belongs to the set of transition `t`.
inline bool HasChar(const LexTransition& t, unsigned char c) {
  return (t.chars[c >> 5] >> (c & 31)) & 1u;
}

}  // namespace

void LexLibState::Reset() {
  start_condition = 0;
  at_line_start = true;
  saved_text.clear();
  positions.fill(0);
  match_stack.clear();
}

LexLibState& GetLexLibState() {
  static LexLibState state;
  return state;
}

TCustomLexer::TCustomLexer(const LexTables& tables, std::istream& input, std::ostream* output,
                           std::ostream* errors, LexLineEnds line_ends)
    : tables_(tables), input_(input), output_(output), errors_(errors), line_ends_(line_ends) {
  text_.reserve(kInitialBufferSize);
  push_back_.resize(kInitialBufferSize);
  // A new lexer starts in the initial start condition even when an earlier
  // one stopped in the middle of its input.
  GetLexLibState().Reset();
}

bool TCustomLexer::ReadLine() {
  using Traits = std::char_traits<char>;
  std::streambuf* buf = input_.rdbuf();
  if (buf == nullptr || Traits::eq_int_type(buf->sgetc(), Traits::eof())) return false;
  line_.clear();
  for (;;) {
    const Traits::int_type c = buf->sbumpc();
    if (Traits::eq_int_type(c, Traits::eof()) || c == '\n') break;
    // CR LF ends the line unless CRs are kept; a CR followed by anything
    // else stays in it.
    if (c == '\r' && line_ends_ == LexLineEnds::kFoldCrLf && buf->sgetc() == '\n') {
      buf->sbumpc();
      break;
    }
    line_.push_back(Traits::to_char_type(c));
  }
  ++line_number_;
  column_number_ = 1;
  // The line is read first and the newline that ends it last.
  PushBack('\n');
  for (auto it = line_.rbegin(); it != line_.rend(); ++it) PushBack(*it);
  return true;
}

void TCustomLexer::PushBack(char c) {
  if (push_back_count_ == push_back_.size()) {
    if (push_back_count_ >= kMaxPushBack) Fatal("input buffer overflow");
    std::size_t size = push_back_.size() * 2;
    if (size > kMaxPushBack) size = kMaxPushBack;
    push_back_.resize(size);
  }
  push_back_[push_back_count_++] = c;
}

void TCustomLexer::AppendText(char c) {
  if (text_.size() == text_.capacity()) text_.reserve(text_.capacity() * 2);
  text_.push_back(c);
}

char TCustomLexer::GetChar() {
  if (push_back_count_ == 0 && !ReadLine()) return 0;
  ++column_number_;
  return push_back_[--push_back_count_];
}

void TCustomLexer::UngetChar(char c) {
  PushBack(c);
  --column_number_;
}

void TCustomLexer::PutChar(char c) {
  if (output_ != nullptr) output_->put(c);
}

void TCustomLexer::Return(int token) {
  return_value_ = token;
  done_ = true;
}

void TCustomLexer::yyless(int n) {
  if (n < 0) n = 0;
  const std::size_t keep = static_cast<std::size_t>(n);
  if (keep >= text_.size()) return;
  for (std::size_t i = text_.size(); i > keep; --i) UngetChar(text_[i - 1]);
  text_.resize(keep);
}

void TCustomLexer::yymore() { GetLexLibState().saved_text = text_; }

void TCustomLexer::Begin(int sc) {
  if (sc < 0 || sc % 2 != 0 || sc / 2 >= tables_.start_conditions) {
    Fatal("invalid start condition");
  }
  GetLexLibState().start_condition = sc;
}

int TCustomLexer::StartCondition() const { return GetLexLibState().start_condition; }

void TCustomLexer::Fatal(const char* message) {
  const std::string text = std::string("LexLib: ") + message;
  if (errors_ != nullptr) *errors_ << text << '\n';
  throw ELexLibError(text);
}

bool TCustomLexer::FindMatch(int& rule) {
  LexLibState& st = GetLexLibState();
  while (!st.match_stack.empty()) {
    const int r = st.match_stack.back();
    st.match_stack.pop_back();
    const std::int32_t pos = st.positions[r];
    if (pos != 0) {
      yyless(pos);
      st.positions[r] = 0;
      rule = r;
      return true;
    }
  }
  return false;
}

int TCustomLexer::yylex() {
  LexLibState& st = GetLexLibState();
  for (;;) {
    // Start a match in the state of the start condition, on its
    // beginning-of-line variant after a newline.
    if (last_char_ != 0) st.at_line_start = last_char_ == '\n';
    int state = st.start_condition + (st.at_line_start ? 1 : 0);
    text_ = st.saved_text;
    st.saved_text.clear();
    st.match_stack.clear();
    reject_ = false;
    done_ = false;

    // Run the automaton as far as it goes, noting every rule that matches.
    for (;;) {
      const LexStateRanges& r = tables_.states[state];
      const auto len = static_cast<std::int32_t>(text_.size());
      for (std::uint32_t i = r.pos_begin; i < r.pos_end; ++i) {
        const int rule = tables_.positions[i];
        if (rule > kLexMaxRules) Fatal("too many rules");
        st.positions[rule] = len;
      }
      // Last listed first, so that the first listed rule is popped first.
      for (std::uint32_t i = r.match_end; i > r.match_begin; --i) {
        const int rule = tables_.matches[i - 1];
        if (rule > kLexMaxRules) Fatal("too many rules");
        st.match_stack.push_back(static_cast<std::uint16_t>(rule));
      }
      if (r.trans_begin == r.trans_end) break;
      const char c = GetChar();
      AppendText(c);
      int next = -1;
      for (std::uint32_t i = r.trans_begin; i < r.trans_end; ++i) {
        if (HasChar(tables_.transitions[i], static_cast<unsigned char>(c))) {
          next = tables_.transitions[i].next;
          break;
        }
      }
      if (next < 0) break;
      state = next;
    }

    // Take the longest match (the first listed rule among equals) and run its
    // action; a rejected match falls back to the next one.
    for (;;) {
      int rule = 0;
      if (!FindMatch(rule)) {
        // Nothing matched: echo one character, or stop at the end of input.
        yyless(0);
        const char c = GetChar();
        if (c == 0) {
          st.Reset();
          last_char_ = 0;
          return 0;
        }
        PutChar(c);
        last_char_ = c;
        break;
      }
      matched_rule_ = rule;
      reject_ = false;
      done_ = false;
      yyaction(rule);
      if (reject_) continue;
      if (!text_.empty()) last_char_ = text_.back();
      if (done_) return return_value_;
      break;
    }
  }
}

}  // namespace zl
