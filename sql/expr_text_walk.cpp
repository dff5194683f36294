// Walking expression texts: literals, marked field references and bracketed
// names skipped whole.
#include "expr_text_walk.h"

#include <string>
#include <string_view>
#include <vector>

namespace zl::sql::internal {

// A quote inside square brackets belongs to the name.
std::size_t MarkClose(std::string_view text, std::size_t i) {
  // The name begins after the three-character mark (backslash, f, quote), and the scan stops at
  // the first double quote outside square brackets. For \f"[a"b]" the run from '[' to ']' is
  // jumped, so the inner quote stays part of the name and the last quote closes it.
  std::size_t j = i + 3;
  while (j < text.size() && text[j] != '"') {
    if (text[j] == '[') {
      const std::size_t close = text.find(']', j);
      // A '[' with no ']' after it is passed over like any other character, and the byte-by-byte
      // scan goes on.
      if (close != std::string_view::npos) j = close;
    }
    ++j;
  }
  return j < text.size() ? j : std::string_view::npos;
}

std::size_t SkipQuoted(std::string_view text, std::size_t i) {
  if (i >= text.size()) return i;
  // A marked reference with no closing quote takes in the rest of the text, so nothing after it is
  // read as code.
  if (IsMarkAt(text, i)) {
    const std::size_t close = MarkClose(text, i);
    return close == std::string_view::npos ? text.size() : close + 1;
  }
  const char c = text[i];
  if (c == '\'' || c == '"') {
    for (std::size_t j = i + 1; j < text.size(); ++j) {
      if (text[j] != c) continue;
      // A doubled quote is an escaped quote inside the literal. For 'it''s' starting at 0, the
      // pair at 3 and 4 is skipped and the result is 7, just past the final quote.
      if (j + 1 < text.size() && text[j + 1] == c) {
        ++j;
        continue;
      }
      return j + 1;
    }
    // A literal with no closing quote runs to the end of the text.
    return text.size();
  }
  if (c == '[') {
    const std::size_t close = text.find(']', i + 1);
    return close == std::string_view::npos ? text.size() : close + 1;
  }
  // Returning `i` unchanged is how callers tell that no quoted piece starts here.
  return i;
}

bool CopyQuoted(std::string_view text, std::size_t& i, std::string& out) {
  const std::size_t end = SkipQuoted(text, i);
  // This is also true when `i` is at or past the end, so callers never append an empty piece.
  if (end == i) return false;
  out.append(text.substr(i, end - i));
  i = end;
  return true;
}

std::string ReplaceOutsideQuotes(std::string_view text, std::string_view old_text,
                                 std::string_view new_text) {
  std::string out;
  out.reserve(text.size());
  std::size_t i = 0;
  while (i < text.size()) {
    // Quoted pieces are copied whole, so a match inside a literal, marked reference or bracketed
    // name is never replaced.
    if (CopyQuoted(text, i, out)) {
      continue;
    } else if (!old_text.empty() && text.substr(i, old_text.size()) == old_text) {
      out.append(new_text);
      i += old_text.size();
    } else {
      out += text[i++];
    }
  }
  return out;
}

std::string ReplaceParenthesized(std::string_view text, std::string_view inner,
                                 std::string_view value) {
  // This is a stack of '(' positions, so its back is the innermost parenthesis still open at `i`.
  std::vector<std::size_t> open;  // the places of the parentheses open so far
  std::size_t i = 0;
  while (i < text.size()) {
    const std::size_t end = SkipQuoted(text, i);
    if (end != i) {
      i = end;
      continue;
    }
    if (!inner.empty() && text.substr(i, inner.size()) == inner) {
      const std::size_t after = i + inner.size();
      // For "f(a)+1" with inner "a": open holds 1, after is 3 and holds ')', so the result is "f",
      // then value, then "+1".
      if (after < text.size() && text[after] == ')' && !open.empty()) {
        std::string out(text.substr(0, open.back()));
        out.append(value);
        out.append(text.substr(after + 1));
        return out;
      }
      // Reached only when `inner` is not followed by ')'; if it runs to the end, the whole text
      // becomes `value`.
      if (after == text.size()) return std::string(value);
      // Otherwise only this first occurrence is replaced, and the scan stops.
      std::string out(text.substr(0, i));
      out.append(value);
      out.append(text.substr(after));
      return out;
    }
    if (text[i] == '(') open.push_back(i);
    // A ')' with no matching '(' is ignored, so the stack never underflows.
    if (text[i] == ')' && !open.empty()) open.pop_back();
    ++i;
  }
  return std::string(text);
}

std::string ReplaceColumnPlaceholders(std::string_view text,
                                      const std::function<std::string(int)>& replacement) {
  static constexpr std::string_view kPrefix = "{Column ";
  std::string out;
  out.reserve(text.size());
  std::size_t i = 0;
  while (i < text.size()) {
    if (CopyQuoted(text, i, out)) continue;
    if (text.substr(i, kPrefix.size()) == kPrefix) {
      std::size_t j = i + kPrefix.size();
      const std::size_t digits = j;
      int n = 0;
      // At most nine digits are read, so `n` stays below 1000000000 and fits an int. A tenth digit
      // fails the '}' test below.
      while (j < text.size() && j - digits < 9 && text[j] >= '0' && text[j] <= '9')
        n = n * 10 + (text[j++] - '0');
      // At least one digit and a '}' right after are needed. "{Column }" and "{Column 3x}" are
      // copied unchanged.
      if (j > digits && j < text.size() && text[j] == '}') {
        out += replacement(n);
        i = j + 1;
        continue;
      }
    }
    // A failed prefix moves on by one character only, so the rest of it is still scanned for
    // quotes and placeholders.
    out += text[i++];
  }
  return out;
}

}  // namespace zl::sql::internal
