// The class library's own messages of the dataset, field and parameter
// classes (French, Windows-1252 bytes). %s and %d are filled by Format.
#pragma once

namespace zl::data::dsmsg {

// Each literal is cut right after a byte escape when the next letter is a hex digit ("e", "d"),
// since the escape would otherwise take in that letter and give another byte; the adjacent pieces
// are joined back into one string.
inline constexpr char kNotEditing[] =
    "L'ensemble de donn\xE9"
    "es n'est pas en mode Edition ou Insertion";
// One %s: the field's name.
inline constexpr char kFieldReadOnly[] = "Impossible de modifier le champ '%s'";
inline constexpr char kDataSetClosed[] =
    "Op\xE9ration impossible sur un ensemble de donn\xE9"
    "es ferm\xE9";
inline constexpr char kDataSetOpen[] =
    "Op\xE9ration impossible sur un ensemble de donn\xE9"
    "es ouvert";
inline constexpr char kDataSetEmpty[] =
    "Op\xE9ration impossible sur un ensemble de donn\xE9"
    "es vide";
inline constexpr char kDataSetReadOnly[] =
    "Impossible de modifier un ensemble de donn\xE9"
    "es en lecture seule";
inline constexpr char kRecordNotFound[] = "Enregistrement non trouv\xE9";
inline constexpr char kFieldNotFound[] = "Champ '%s' non trouv\xE9";
inline constexpr char kFieldRequired[] = "Le champ '%s' doit avoir une valeur";
// The field name comes first, then the name of the type asked for.
inline constexpr char kFieldAccessError[] =
    "Impossible d'acc\xE9"
    "der au champ '%s' en tant que type %s";
// Four %s, filled in order: the rejected value, the field name, then the lowest and highest
// allowed values.
inline constexpr char kFieldRangeError[] =
    "%s n'est pas une valeur correcte pour le champ '%s'. Les valeurs autoris\xE9"
    "es vont de %s \xE0 %s";
// The rejected text comes before the field name.
inline constexpr char kInvalidBoolValue[] =
    "'%s' n'est pas une valeur bool\xE9"
    "enne correcte pour le champ '%s'";
inline constexpr char kInvalidFieldSize[] = "Taille de champ incorrecte";
inline constexpr char kFieldTypeMismatch[] = "Type incorrect pour le champ '%s'";
inline constexpr char kFieldSizeMismatch[] = "Taille incorrecte pour le champ '%s'";
inline constexpr char kDuplicateFieldName[] = "Nom de champ dupliqu\xE9 '%s'";
inline constexpr char kUnknownFieldType[] = "Le champ '%s' est de type inconnu";
inline constexpr char kFieldNoDataSet[] =
    "Le champ '%s' n'a pas d'ensemble de donn\xE9"
    "es";
// Has no placeholder, so Format takes no arguments for it.
inline constexpr char kKeyCountMismatch[] =
    "Le nombre de valeurs ne correspond pas au nombre de champs";
inline constexpr char kBlobNotSupported[] =
    "L'ensemble de donn\xE9"
    "es ne g\xE8re pas les champs BLOB";
// One %s: the parameter's name.
inline constexpr char kParamNotFound[] = "Param\xE8tre '%s' non trouv\xE9";

}  // namespace zl::data::dsmsg

namespace zl::data::dsmsg {

// An index outside a field or parameter list; %s is the index.
inline constexpr char kListIndex[] = "Index de liste hors limites (%s)";

}  // namespace zl::data::dsmsg
