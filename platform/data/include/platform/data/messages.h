// The class library's own messages (French, Windows-1252 bytes).
#pragma once

#include <initializer_list>
#include <string>
#include <string_view>

namespace zl::data::msg {

inline constexpr char kOperationAborted[] =
    "Op\xE9ration abandonn\xE9"
    "e";
// Conversion errors; %s is the text that failed.
inline constexpr char kInvalidInteger[] = "'%s' n'est pas une valeur enti\xE8re correcte";
inline constexpr char kInvalidFloat[] = "'%s' n'est pas une valeur en virgule flottante correcte";
inline constexpr char kInvalidDate[] = "'%s' n'est pas une date correcte";
inline constexpr char kInvalidTime[] = "'%s' n'est pas une heure correcte";
inline constexpr char kInvalidDateTime[] = "'%s' n'est pas une date et heure correcte";
inline constexpr char kDateEncodeError[] = "Argument de codage de date incorrect";
inline constexpr char kTimeEncodeError[] = "Argument de codage d'heure incorrect";
// Variant errors; the %s are the kinds' names.
inline constexpr char kInvalidVarCast[] =
    "Impossible de convertir un variant de type (%s) en type (%s)";
inline constexpr char kVarOverflow[] =
    "D\xE9"
    "bordement lors de la conversion d'un variant de type (%s) en type (%s)";
// List errors; %d is the index.
inline constexpr char kListIndexError[] = "Index de liste hors limites (%d)";
inline constexpr char kDuplicateString[] = "Les listes de cha\xEEnes n'acceptent pas les doublons";
inline constexpr char kSortedListError[] =
    "Op\xE9ration non autoris\xE9"
    "e sur les listes de cha\xEEnes tri\xE9"
    "es";
// Arithmetic errors.
inline constexpr char kInvalidOp[] = "Op\xE9ration en virgule flottante incorrecte";
inline constexpr char kZeroDivide[] = "Division par z\xE9ro";
inline constexpr char kOverflow[] =
    "D\xE9"
    "bordement de virgule flottante";
inline constexpr char kDivByZero[] = "Division par z\xE9ro";
// Stream errors; %s is the file name.
inline constexpr char kFOpenError[] = "Impossible d'ouvrir le fichier %s";
inline constexpr char kFCreateError[] =
    "Impossible de cr\xE9"
    "er le fichier %s";
inline constexpr char kReadError[] = "Erreur de lecture de flux";
inline constexpr char kWriteError[] =
    "Erreur d'\xE9"
    "criture de flux";
inline constexpr char kSeekError[] = "Erreur de positionnement dans le flux";

// The message with its "%s" / "%d" placeholders replaced by the arguments in
// order (an argument's own text is never scanned for placeholders).
inline std::string Fill(std::string_view pattern, std::initializer_list<std::string_view> args) {
  std::string out;
  auto next = args.begin();
  for (std::size_t i = 0; i < pattern.size(); ++i) {
    if (next != args.end() && pattern[i] == '%' && i + 1 < pattern.size() &&
        (pattern[i + 1] == 's' || pattern[i + 1] == 'd')) {
      out += *next++;
      ++i;
    } else {
      out += pattern[i];
    }
  }
  return out;
}

}  // namespace zl::data::msg
