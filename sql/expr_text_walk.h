// Walking expression texts as the SQL grammar writes them: string literals
// in single or double quotes (a doubled quote continues them), marked field
// references (a backslash, f, then the name in double quotes) and names in
// square brackets are pieces whose insides are never taken for code. The
// check's rewrites replace and cut text only outside them, so that a
// literal such as 'article.cb = 1' is never touched.
// Numbers written into such texts are written so that the lexer reads
// them back as the same value.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

namespace zl::sql::internal {

// The index just after the literal, marked reference or bracketed name that
// starts at `i` (the text's end when it is not closed); `i` itself when the
// text at `i` starts none of them.
std::size_t SkipQuoted(std::string_view text, std::size_t i);

// When a quoted piece starts at `i`: appends it to `out`, moves `i` past
// it and returns true.
bool CopyQuoted(std::string_view text, std::size_t& i, std::string& out);

// True when a marked field reference starts at `i`.
inline bool IsMarkAt(std::string_view text, std::size_t i) { return text.substr(i, 3) == "\\f\""; }
// The index of the quote that closes the marked reference starting at `i`
// (its name lies between i + 3 and it); npos when it is not closed.
std::size_t MarkClose(std::string_view text, std::size_t i);

// The text with every occurrence of `old_text` that stands outside quoted
// pieces replaced by `new_text`.
std::string ReplaceOutsideQuotes(std::string_view text, std::string_view old_text,
                                 std::string_view new_text);

// The text with the piece that `inner` ends replaced by `value`: the
// parenthesised piece whose closing parenthesis follows `inner` (outside
// quoted pieces), or the whole text when `inner` ends it; failing both,
// `inner` alone is replaced.
std::string ReplaceParenthesized(std::string_view text, std::string_view inner,
                                 std::string_view value);

// "{Column n}": in a HAVING text, the value of SELECT column n (0-based in
// the column list) in the group.
inline std::string ColumnPlaceholder(int n) { return "{Column " + std::to_string(n) + "}"; }

// The text with every "{Column n}" outside quoted pieces replaced by
// replacement(n).
std::string ReplaceColumnPlaceholders(std::string_view text,
                                      const std::function<std::string(int)>& replacement);

// A number's literal that the expression lexer reads back as the same
// value: floats keep a point, negatives go in parentheses so that they
// stay one operand after any operator.
inline std::string NumberLiteral(std::string text, bool is_float) {
  if (is_float && text.find('.') == std::string::npos) text += ".0";
  return !text.empty() && text.front() == '-' ? "(" + text + ")" : text;
}

}  // namespace zl::sql::internal
