/*
 * Supplies the interface texts. A language file is read as semicolon-separated lines: its first
 * three lines give the language name, font name and character set, and from the eleventh line on
 * each line is one numbered text. Each text is taken from its second field, or from its first when
 * the second is blank. Texts the file lacks, or all texts when no file is loaded, come from
 * BuiltInText. A fixed table holds extra texts in four languages, stored as UTF-8 and converted
 * with Utf8ToAnsi when looked up. FormatText fills %1 to %9, and ShownText turns doubled
 * apostrophes into single ones.
 */
#include "interface_texts.h"

#include <span>

#include "platform/data/conversions.h"
#include "platform/os/codepage.h"
#include "platform/os/path.h"
#include "text_file.h"

namespace zl::app {

namespace {

// Lines of the file before its first text line.
constexpr int kHeadingLines = 10;
// The largest language file read: 300 texts need a few kilobytes.
constexpr std::uint64_t kLanguageFileMaxSize = 1024 * 1024;

// True when the text holds nothing but blanks and control characters.
bool BlankAfterTrim(const std::string& text) {
  // Every byte at or below the space counts as blank. The cast to unsigned char keeps bytes of
  // 0x80 and above, such as accented letters, from reading as negative and so as blank.
  for (char c : text) {
    if (static_cast<unsigned char>(c) > ' ') return false;
  }
  // An empty text is blank too, so it also falls back to the first field.
  return true;
}

// One extra text in the four languages (UTF-8 here).
struct TExtraRow {
  // GetExtraText finds a key by searching the table from the top. A key listed twice only ever
  // yields its first row, and a key missing from the table yields an empty text.
  TExtraText Key;
  // The columns are French, English, Portuguese and Spanish, in that order, as the rows show.
  // GetExtraText picks one by language minus one.
  std::array<std::string_view, 4> Texts;
};

// The extra texts; each message that needs one adds its row.
constexpr TExtraRow kExtraRowTable[] = {
    // Forms
    {TExtraText::kEditorModify, {"Modifier", "Modify", "Modificar", "Modificar"}},
    {TExtraText::kEditorBack, {"Retour", "Back", "Voltar", "Volver"}},
    {TExtraText::kAboutVersion, {"Version", "Version", "Versão", "Versión"}},
    {TExtraText::kCsvOpenTitle,
     {"Sélectionnez le fichier csv", "Select the csv file", "Selecione o ficheiro csv",
      "Seleccione el fichero csv"}},
    {TExtraText::kCsvFileFilter,
     {"fichier csv (*.csv)", "csv file (*.csv)", "ficheiro csv (*.csv)", "fichero csv (*.csv)"}},
    {TExtraText::kParametersProblem,
     {"Il y a eu un problème", "There was a problem", "Ocorreu um problema",
      "Se ha producido un problema"}},
    {TExtraText::kParametersNotSaved,
     {"Fichier non sauvegardé !!", "File not saved !!", "Ficheiro não guardado !!",
      "Fichero no guardado !!"}},
    {TExtraText::kFileTypeFolder, {"Dossier", "Folder", "Pasta", "Carpeta"}},
    {TExtraText::kFileTypeFile, {"Fichier", "File", "Ficheiro", "Archivo"}},
    {TExtraText::kFileTypeSuffix, {"Fichier %1", "%1 File", "Ficheiro %1", "Archivo %1"}},
    {TExtraText::kFileTypeDrive, {"Lecteur", "Drive", "Unidade", "Unidad"}},

    {TExtraText::kRestoreRefused,
     {"La sauvegarde n'a pas été chargée : les données sont inchangées.",
      "The backup was not loaded: the data are unchanged.",
      "A cópia de segurança não foi carregada: os dados não foram alterados.",
      "La copia de seguridad no se ha cargado: los datos no se han modificado."}},
    {TExtraText::kRestoreStuck,
     {"La sauvegarde n'a été chargée qu'en partie : les fichiers remplacés sont gardés dans %s ; "
      "le prochain démarrage du programme terminera ou annulera le chargement.",
      "The backup was loaded only in part: the replaced files are kept in %s; the next start of "
      "the program will complete or undo the loading.",
      "A cópia de segurança só foi carregada em parte: os ficheiros substituídos estão guardados "
      "em %s; o próximo arranque do programa concluirá ou anulará o carregamento.",
      "La copia de seguridad solo se ha cargado en parte: los archivos sustituidos se guardan en "
      "%s; el próximo inicio del programa terminará o anulará la carga."}},
    {TExtraText::kArchiveWithoutTable,
     {"La sauvegarde ne contient pas la table article.dbf.",
      "The backup does not hold the table article.dbf.",
      "A cópia de segurança não contém a tabela article.dbf.",
      "La copia de seguridad no contiene la tabla article.dbf."}},
    {TExtraText::kTableInUse,
     {"Les fiches sont ouvertes par un autre programme : rien n'a été modifié.",
      "The records are open in another program: nothing was changed.",
      "As fichas estão abertas noutro programa: nada foi alterado.",
      "Las fichas están abiertas en otro programa: no se ha modificado nada."}},
    {TExtraText::kEraseFailed,
     {"Les données n'ont pas pu être supprimées.", "The data could not be erased.",
      "Os dados não puderam ser apagados.", "Los datos no se han podido borrar."}},
    {TExtraText::kHelpFileMissing,
     {"Impossible d'ouvrir le fichier d'aide %s", "Cannot open the help file %s",
      "Não é possível abrir o ficheiro de ajuda %s", "No se puede abrir el archivo de ayuda %s"}},
    {TExtraText::kBackupDone,
     {"Sauvegarde terminée : %d fichier(s) enregistré(s) dans :\n%s",
      "Backup complete: %d file(s) saved in:\n%s",
      "Cópia de segurança concluída: %d ficheiro(s) guardado(s) em:\n%s",
      "Copia de seguridad terminada: %d archivo(s) guardado(s) en:\n%s"}},
    {TExtraText::kBackupFailed,
     {"La sauvegarde n'a pas abouti : rien n'en a été conservé.",
      "The backup did not finish: nothing of it was kept.",
      "A cópia de segurança não foi concluída: nada dela foi guardado.",
      "La copia de seguridad no ha terminado: no se ha conservado nada de ella."}},
    {TExtraText::kInsertVolumeDisk,
     {"Insérez le disque du volume %s puis cliquez sur OK pour continuer.",
      "Insert the disk for the volume %s and click OK to continue.",
      "Insira o disco do volume %s e clique em OK para continuar.",
      "Inserte el disco del volumen %s y haga clic en OK para continuar."}},
    {TExtraText::kVolumeMissing,
     {"Le volume %s de la sauvegarde est introuvable.", "The backup's volume %s was not found.",
      "O volume %s da cópia de segurança não foi encontrado.",
      "No se ha encontrado el volumen %s de la copia de seguridad."}},
    {TExtraText::kArchiveFileTwice,
     {"La sauvegarde contient deux fois le fichier %s.", "The backup holds the file %s twice.",
      "A cópia de segurança contém duas vezes o ficheiro %s.",
      "La copia de seguridad contiene dos veces el archivo %s."}},
    {TExtraText::kRestoredTableUnreadable,
     {"La table article.dbf de la sauvegarde ne peut pas être lue : %s",
      "The backup's table article.dbf cannot be read: %s",
      "A tabela article.dbf da cópia de segurança não pode ser lida: %s",
      "La tabla article.dbf de la copia de seguridad no se puede leer: %s"}},
    {TExtraText::kRestoredTableFields,
     {"La table article.dbf de la sauvegarde n'a pas les champs du programme : %s",
      "The backup's table article.dbf does not have the program's fields: %s",
      "A tabela article.dbf da cópia de segurança não tem os campos do programa: %s",
      "La tabla article.dbf de la copia de seguridad no tiene los campos del programa: %s"}},
    {TExtraText::kRestoredIndexMismatch,
     {"L'index article.mdx de la sauvegarde ne correspond pas à sa table : %s",
      "The backup's index article.mdx does not match its table: %s",
      "O índice article.mdx da cópia de segurança não corresponde à sua tabela: %s",
      "El índice article.mdx de la copia de seguridad no corresponde a su tabla: %s"}},
    {TExtraText::kInterruptedRestoreFinished,
     {"Un chargement de sauvegarde interrompu a été terminé : les fiches sont celles de la "
      "sauvegarde.",
      "A restore that was interrupted has been completed: the records are those of the backup.",
      "Um carregamento de cópia de segurança interrompido foi concluído: as fichas são as da "
      "cópia de segurança.",
      "Se ha terminado una carga de copia de seguridad interrumpida: las fichas son las de la "
      "copia de seguridad."}},
    {TExtraText::kInterruptedRestoreUndone,
     {"Un chargement de sauvegarde interrompu a été annulé : les fiches sont celles d'avant le "
      "chargement.",
      "A restore that was interrupted has been undone: the records are those from before it.",
      "Um carregamento de cópia de segurança interrompido foi anulado: as fichas são as de antes "
      "do carregamento.",
      "Se ha anulado una carga de copia de seguridad interrumpida: las fichas son las de antes de "
      "la carga."}},
    {TExtraText::kInterruptedRestoreKept,
     {"Un chargement de sauvegarde interrompu n'a pu être ni terminé ni annulé : les fichiers "
      "remplacés sont gardés dans %s",
      "A restore that was interrupted could be neither completed nor undone: the replaced files "
      "are kept in %s",
      "Um carregamento de cópia de segurança interrompido não pôde ser concluído nem anulado: os "
      "ficheiros substituídos estão guardados em %s",
      "Una carga de copia de seguridad interrumpida no se ha podido terminar ni anular: los "
      "archivos sustituidos se guardan en %s"}},
    {TExtraText::kFileUnreadable,
     {"Le fichier %1 ne peut pas être lu.", "The file %1 cannot be read.",
      "O ficheiro %1 não pode ser lido.", "El archivo %1 no se puede leer."}},
    {TExtraText::kFileUnwritable,
     {"Le fichier %1 ne peut pas être écrit.", "The file %1 cannot be written.",
      "O ficheiro %1 não pode ser escrito.", "El archivo %1 no se puede escribir."}},
    {TExtraText::kArchiveUnreadable,
     {"Le fichier de sauvegarde %1 est illisible ou incomplet.",
      "The backup file %1 is unreadable or incomplete.",
      "O ficheiro de cópia de segurança %1 está ilegível ou incompleto.",
      "El archivo de copia de seguridad %1 es ilegible o está incompleto."}},
    {TExtraText::kArchiveUnwritable,
     {"Le fichier de sauvegarde %1 ne peut pas être écrit.",
      "The backup file %1 cannot be written.",
      "O ficheiro de cópia de segurança %1 não pode ser escrito.",
      "El archivo de copia de seguridad %1 no se puede escribir."}},
    {TExtraText::kArchiveInvalidType,
     {"Le fichier %1 n'est pas une sauvegarde valable.", "The file %1 is not a valid backup.",
      "O ficheiro %1 não é uma cópia de segurança válida.",
      "El archivo %1 no es una copia de seguridad válida."}},
    {TExtraText::kArchiveCompressionError,
     {"Erreur de compression dans le fichier %1.", "Compression error in the file %1.",
      "Erro de compressão no ficheiro %1.", "Error de compresión en el archivo %1."}},
    {TExtraText::kArchiveFileListFailed,
     {"Le fichier temporaire de la liste des fichiers ne peut pas être créé.",
      "The temporary file of the file list cannot be created.",
      "O ficheiro temporário da lista de ficheiros não pode ser criado.",
      "No se puede crear el archivo temporal de la lista de archivos."}},
    {TExtraText::kRestoredNoIndex,
     {"l'index est absent", "the index is missing", "o índice está ausente", "falta el índice"}},
    {TExtraText::kRestoredIndexTags,
     {"ses balises sont %1", "its tags are %1", "as suas etiquetas são %1",
      "sus etiquetas son %1"}},
    {TExtraText::kRestoredIndexTreeDamaged,
     {"son arbre est endommagé", "its tree is damaged", "a sua árvore está danificada",
      "su árbol está dañado"}},
    {TExtraText::kRestoredIndexKeyCount,
     {"%1 clés pour %2 fiches", "%1 keys for %2 records", "%1 chaves para %2 fichas",
      "%1 claves para %2 fichas"}},
    {TExtraText::kRestoredRecordKeyedTwice,
     {"la fiche %1 y figure deux fois", "record %1 is in it twice", "a ficha %1 figura duas vezes",
      "la ficha %1 figura dos veces"}},
    {TExtraText::kRestoredRecordOtherKey,
     {"la fiche %1 y figure sous une autre clé", "record %1 is in it under another key",
      "a ficha %1 figura sob outra chave", "la ficha %1 figura bajo otra clave"}},
    {TExtraText::kRestoredRecordsListed,
     {"%1 fiches listées sur %2", "%1 of %2 records listed", "%1 de %2 fichas listadas",
      "%1 de %2 fichas listadas"}},
    {TExtraText::kRestoredRecordUnreadable,
     {"fiche %1 : %2", "record %1: %2", "ficha %1: %2", "ficha %1: %2"}},

    // Why an operation failed.
    {TExtraText::kSystemReason,
     {"%1 (erreur %2)", "%1 (error %2)", "%1 (erro %2)", "%1 (error %2)"}},
    {TExtraText::kSystemFileNotFound,
     {"fichier introuvable", "file not found", "ficheiro não encontrado", "archivo no encontrado"}},
    {TExtraText::kSystemPathNotFound,
     {"dossier introuvable", "folder not found", "pasta não encontrada", "carpeta no encontrada"}},
    {TExtraText::kSystemTooManyFiles,
     {"trop de fichiers ouverts", "too many open files", "demasiados ficheiros abertos",
      "demasiados archivos abiertos"}},
    {TExtraText::kSystemAccessDenied,
     {"accès refusé", "access denied", "acesso negado", "acceso denegado"}},
    {TExtraText::kSystemWriteProtected,
     {"support protégé en écriture", "write-protected medium", "suporte protegido contra escrita",
      "soporte protegido contra escritura"}},
    {TExtraText::kSystemDeviceFault,
     {"erreur du périphérique", "device error", "erro do dispositivo", "error del dispositivo"}},
    {TExtraText::kSystemFileInUse,
     {"fichier ouvert par un autre programme", "file open in another program",
      "ficheiro aberto noutro programa", "archivo abierto en otro programa"}},
    {TExtraText::kSystemFileLocked,
     {"fichier verrouillé par un autre programme", "file locked by another program",
      "ficheiro bloqueado por outro programa", "archivo bloqueado por otro programa"}},
    {TExtraText::kSystemFileExists,
     {"le fichier existe déjà", "the file already exists", "o ficheiro já existe",
      "el archivo ya existe"}},
    {TExtraText::kSystemDiskFull, {"disque plein", "disk full", "disco cheio", "disco lleno"}},
    {TExtraText::kSystemOtherFailure,
     {"erreur du système", "system error", "erro do sistema", "error del sistema"}},
    {TExtraText::kEngineError,
     {"erreur %1 du moteur de tables", "table engine error %1", "erro %1 do motor de tabelas",
      "error %1 del motor de tablas"}},

    // Print run
    {TExtraText::kNoPrinter,
     {"Aucune imprimante n'est disponible : rien n'a été imprimé.",
      "No printer is available: nothing was printed.",
      "Nenhuma impressora está disponível: nada foi impresso.",
      "No hay ninguna impresora disponible: no se ha impreso nada."}},
    {TExtraText::kPdfFileTitle, {"Fichier PDF", "PDF file", "Ficheiro PDF", "Archivo PDF"}},
    {TExtraText::kReportFileNewer,
     {"Le fichier de mise en page %s est plus récent que le programme. Faut-il l'utiliser ?",
      "The layout file %s is newer than the program. Use it?",
      "O ficheiro de paginação %s é mais recente do que o programa. Deseja utilizá-lo?",
      "El archivo de diseño %s es más reciente que el programa. ¿Desea utilizarlo?"}},
    {TExtraText::kBuiltInLayoutsUsed,
     {"Les mises en page du programme sont utilisées.", "The program's own layouts are used.",
      "São utilizadas as paginações do programa.", "Se utilizan los diseños del programa."}},
    {TExtraText::kLabelsSkipped,
     {"Ces fiches n'ont pas été imprimées : leur code barre n'est pas un code EAN valable.",
      "These records were not printed: their bar code is not a valid EAN code.",
      "Estas fichas não foram impressas: o código de barras não é um código EAN válido.",
      "Estas fichas no se han impreso: su código de barras no es un código EAN válido."}},
    {TExtraText::kEanEmpty, {"vide", "empty", "vazio", "vacío"}},
    {TExtraText::kEanNotDigits,
     {"un caractère n'est pas un chiffre", "a character is not a digit",
      "um carácter não é um algarismo", "un carácter no es una cifra"}},
    {TExtraText::kEanWrongLength,
     {"ni 7, 8, 12 ni 13 chiffres", "not 7, 8, 12 or 13 digits", "nem 7, 8, 12 nem 13 algarismos",
      "ni 7, 8, 12 ni 13 cifras"}},
    {TExtraText::kEanWrongCheckDigit,
     {"chiffre de contrôle faux", "wrong check digit", "algarismo de controlo errado",
      "cifra de control errónea"}},
    {TExtraText::kMoreSkipped,
     {"... et %d autres", "... and %d more", "... e mais %d", "... y %d más"}},

    // Record commands
    {TExtraText::kRecordNumbersBusy,
     {"Un autre poste ajoute des fiches en ce moment : rien n'a été enregistré, réessayez.",
      "Another copy of the program is adding records: nothing was saved, please try again.",
      "Outro posto está a adicionar fichas: nada foi gravado, tente de novo.",
      "Otro puesto está añadiendo fichas: no se ha guardado nada, inténtelo de nuevo."}},
    {TExtraText::kRecordNumbersUsedUp,
     {"Les numéros de fiche sont épuisés : %1 est le plus grand numéro que la table peut contenir.",
      "The record numbers are used up: %1 is the highest number the table can hold.",
      "Os números de ficha esgotaram-se: %1 é o maior número que a tabela pode conter.",
      "Los números de ficha se han agotado: %1 es el mayor número que la tabla puede contener."}},
    {TExtraText::kRecordGone,
     {"Cette fiche n'existe plus : rien n'a été modifié. La liste montre maintenant les fiches "
      "telles qu'elles sont.",
      "This record no longer exists: nothing was changed. The list now shows the records as "
      "they are.",
      "Esta ficha já não existe: nada foi alterado. A lista mostra agora as fichas tal como "
      "estão.",
      "Esta ficha ya no existe: no se ha modificado nada. La lista muestra ahora las fichas tal "
      "como están."}},
    {TExtraText::kEntryRefusedInZone, {"%1 : %2", "%1: %2", "%1: %2", "%1: %2"}},

    // CSV import.
    {TExtraText::kImportLineTooLong,
     {"ligne de plus de 65536 caractères, ignorée", "line longer than 65536 characters, skipped",
      "linha com mais de 65536 caracteres, ignorada",
      "línea de más de 65536 caracteres, ignorada"}},
    {TExtraText::kImportControlCharacter,
     {"caractère de contrôle (NUL ou autre) dans la ligne",
      "control character (NUL or other) in the line", "caráter de controlo (NUL ou outro) na linha",
      "carácter de control (NUL u otro) en la línea"}},
    {TExtraText::kImportBadUtf8,
     {"texte UTF-8 non valide", "invalid UTF-8 text", "texto UTF-8 inválido",
      "texto UTF-8 no válido"}},
    {TExtraText::kImportNotWindows1252,
     {"caractère absent du jeu Windows-1252", "character outside the Windows-1252 set",
      "caráter fora do conjunto Windows-1252", "carácter fuera del juego Windows-1252"}},
    {TExtraText::kImportOpenQuote,
     {"guillemet non refermé", "quote not closed", "aspas não fechadas", "comillas sin cerrar"}},
    {TExtraText::kImportBarcodeTooLong,
     {"code barre de plus de 20 caractères", "barcode longer than 20 characters",
      "código de barras com mais de 20 caracteres", "código de barras de más de 20 caracteres"}},
    {TExtraText::kImportQuantityOutOfRange,
     {"quantité hors des limites -99 à 999", "quantity outside -99 to 999",
      "quantidade fora dos limites -99 a 999", "cantidad fuera de los límites -99 a 999"}},
    {TExtraText::kImportInsertFailed,
     {"fiche non enregistrée : %1", "record not stored: %1", "ficha não gravada: %1",
      "ficha no guardada: %1"}},
    {TExtraText::kImportTextCut,
     {"%1 coupé à 100 caractères", "%1 cut to 100 characters", "%1 cortado a 100 caracteres",
      "%1 cortado a 100 caracteres"}},
    {TExtraText::kImportFieldMissing,
     {"champ %1 absent (%2)", "field %1 missing (%2)", "campo %1 ausente (%2)",
      "campo %1 ausente (%2)"}},
    {TExtraText::kImportInvalidEan,
     {"code barre EAN non valide : ses étiquettes ne seront pas imprimées",
      "not a valid EAN barcode: its labels will not print",
      "código EAN inválido: as etiquetas não serão impressas",
      "código EAN no válido: las etiquetas no se imprimirán"}},
    {TExtraText::kImportLineMixesEncodings,
     {"la ligne mêle UTF-8 et Windows-1252 : elle a été lue en Windows-1252, vérifiez ses lettres "
      "accentuées",
      "the line mixes UTF-8 and Windows-1252: it was read as Windows-1252, check its accented "
      "letters",
      "a linha mistura UTF-8 e Windows-1252: foi lida em Windows-1252, verifique as letras "
      "acentuadas",
      "la línea mezcla UTF-8 y Windows-1252: se ha leído en Windows-1252, compruebe sus letras "
      "acentuadas"}},
    {TExtraText::kImportCounts,
     {"Lignes importées : %1\nLignes refusées : %2\nLignes importées avec un avertissement : %3",
      "Lines imported: %1\nLines refused: %2\nLines imported with a warning: %3",
      "Linhas importadas: %1\nLinhas recusadas: %2\nLinhas importadas com um aviso: %3",
      "Líneas importadas: %1\nLíneas rechazadas: %2\nLíneas importadas con un aviso: %3"}},
    {TExtraText::kImportRefusedLine,
     {"Ligne %1 refusée : %2 — %3", "Line %1 refused: %2 — %3", "Linha %1 recusada: %2 — %3",
      "Línea %1 rechazada: %2 — %3"}},
    {TExtraText::kImportWarnedLine,
     {"Ligne %1 : %2 — %3", "Line %1: %2 — %3", "Linha %1: %2 — %3", "Línea %1: %2 — %3"}},
    {TExtraText::kImportStopped,
     {"Importation arrêtée à la ligne %1 : %2 Cette ligne et les suivantes n'ont pas été "
      "importées.",
      "Import stopped at line %1: %2 This line and the following ones were not imported.",
      "Importação interrompida na linha %1: %2 Esta linha e as seguintes não foram importadas.",
      "Importación detenida en la línea %1: %2 Esta línea y las siguientes no se han "
      "importado."}},
    {TExtraText::kImportMixedEncodings,
     {"Attention : le fichier mélange deux encodages. %1 lignes ont été lues en UTF-8 (la "
      "première est la ligne %2) et %3 en Windows-1252 (la première est la ligne %4) ; "
      "vérifiez leurs lettres accentuées.",
      "Warning: the file mixes two encodings. %1 lines were read as UTF-8 (the first is line %2) "
      "and %3 as Windows-1252 (the first is line %4); check their accented letters.",
      "Atenção: o ficheiro mistura duas codificações. %1 linhas foram lidas em UTF-8 (a primeira "
      "é a linha %2) e %3 em Windows-1252 (a primeira é a linha %4); verifique as letras "
      "acentuadas.",
      "Atención: el archivo mezcla dos codificaciones. %1 líneas se han leído en UTF-8 (la "
      "primera es la línea %2) y %3 en Windows-1252 (la primera es la línea %4); compruebe las "
      "letras acentuadas."}},
};
// The table mixes two placeholder styles. FormatText replaces only %1 to %9, so a row written with
// %s or %d passes through it unchanged.
constexpr std::span<const TExtraRow> kExtraRows{kExtraRowTable};

}  // namespace

// Clears every result first, so a failed load never leaves texts from an earlier file in force.
// FileName keeps the new name even when the load fails.
bool TLanguageFile::Load(const std::string& file_name) {
  FileName = file_name;
  loaded_ = false;
  text_count_ = 0;
  slots_.fill({});
  // A missing file returns false without throwing; loaded_ stays false, so GetText serves the
  // built-in texts.
  if (!zl::os::FileExists(file_name)) return false;
  try {
    TTextFile file;
    file.SetSeparator(';');
    // The 1 MiB limit is far above the few kilobytes that 300 texts need, so only an oversized or
    // wrong file reaches it.
    file.SetMaxFileSize(kLanguageFileMaxSize);
    file.SetMaxLineLength(kLongestTextLine);
    file.SetFileName(file_name);
    // line counts from 1 and moves on together with file.Next(). The loop ends at the end of the
    // file, or by break once the slots are full.
    for (int line = 1; !file.Eof(); ++line, file.Next()) {
      // No text is that long: the file is damaged and not used.
      if (file.LineTooLong()) return false;
      if (line == 1) {
        LanguageName = file.GetField(2);
      } else if (line == 2) {
        FontName = file.GetField(2);
      } else if (line == 3) {
        // A character set field that is not a number gives 1.
        Charset = zl::data::StrToIntDef(file.GetField(2), 1);
      } else if (line > kHeadingLines) {
        const int n = line - kHeadingLines;
        // Lines past the last slot end the reading. The texts already stored are kept, and the
        // load still counts as done.
        if (n > kLanguageSlotCount) break;
        std::string text = file.GetField(2);
        // When the second field holds only spaces or control characters, the first field is shown
        // instead.
        if (BlankAfterTrim(text)) text = file.GetField(1);
        // slots_ is indexed by text number, starting at 1. Slot 0 is never filled, so slots_ needs
        // kLanguageSlotCount + 1 entries.
        slots_[static_cast<std::size_t>(n)] = std::move(text);
        // Text lines follow one another without gaps, so the highest number read is also the count
        // of texts read.
        text_count_ = n;
      }
    }
    // A file without a single text line would blank the whole interface.
    loaded_ = text_count_ > 0;
  } catch (...) {
    // An unreadable or damaged file leaves the built-in texts in force.
    loaded_ = false;
  }
  return loaded_;
}

std::string TLanguageFile::GetText(int n, int language) const {
  // With no file loaded, every number goes to BuiltInText, even one out of range.
  if (!loaded_) return BuiltInText(n, language);
  // Once a file is loaded, a number out of range gives an empty text.
  if (n < 1 || n > kLanguageSlotCount) return {};
  // A number past the file's last text line falls back to the built-in text, so a shorter file
  // leaves the remaining texts built in.
  if (n > text_count_) return BuiltInText(n, language);
  // A text found in the file is returned as stored, even when it came from the first field.
  return slots_[static_cast<std::size_t>(n)];
}

// Maps LanguageName to a language number by reading it as a number or by matching it against known
// names; 0 means the name is not recognised.
int TLanguageFile::LanguageNumber() const {
  // The names of each language in the four languages, in UTF-8.
  static constexpr std::array<std::array<std::string_view, 7>, 4> kNames = {{
      {"Français", "Francais", "French", "Francês", "Frances", "Francés", ""},
      {"English", "Anglais", "Inglês", "Ingles", "Inglés", "", ""},
      {"Português", "Portugues", "Portuguese", "Portugais", "Portugués", "", ""},
      {"Español", "Espanol", "Spanish", "Espagnol", "Espanhol", "Castellano", "Castelhano"},
  }};
  // Only spaces and tabs are trimmed from both ends. An all-blank name becomes empty and matches
  // nothing, because empty entries of the name table are skipped.
  const std::size_t first = LanguageName.find_first_not_of(" \t");
  const std::size_t last = LanguageName.find_last_not_of(" \t");
  const std::string name =
      first == std::string::npos ? std::string() : LanguageName.substr(first, last - first + 1);
  // A name that is a number from kFrench to kSpanish is returned as it stands. Any other number,
  // or any text, goes on to the name search.
  if (const int number = zl::data::StrToIntDef(name, 0); number >= kFrench && number <= kSpanish) {
    return number;
  }
  // Row i of the name table stands for language i + 1. A name matches a row when it equals any
  // non-empty entry in it. The spellings without accents, such as "Francais", let a name typed
  // without accents match too.
  for (std::size_t i = 0; i < kNames.size(); ++i) {
    for (std::string_view known : kNames[i]) {
      // The table is UTF-8 and the name is not converted, so each entry goes through Utf8ToAnsi.
      // Both sides are then upper-cased, so "english" matches "English" and gives 2.
      if (!known.empty() &&
          zl::os::UpperCase(zl::os::Utf8ToAnsi(known)) == zl::os::UpperCase(name)) {
        return static_cast<int>(i) + 1;
      }
    }
  }
  // No known name and no number in range: 0.
  return 0;
}

// Turns each pair of apostrophes into one: "l''index" gives "l'index". A lone apostrophe is kept,
// and three in a row give two.
std::string ShownText(std::string_view stored) {
  std::string shown;
  // The result is never longer than the input, so this one reserve is enough.
  shown.reserve(stored.size());
  for (std::size_t i = 0; i < stored.size(); ++i) {
    shown += stored[i];
    // The second apostrophe of a pair is skipped here, before the loop's own step, so it cannot
    // pair with a third one.
    if (stored[i] == '\'' && i + 1 < stored.size() && stored[i + 1] == '\'') ++i;
  }
  return shown;
}

std::string GetExtraText(TExtraText key, int language) {
  // A language outside kFrench to kSpanish gives an empty text instead of reading past the four
  // columns.
  if (language < kFrench || language > kSpanish) return {};
  for (const TExtraRow& row : kExtraRows) {
    // Column language minus 1 is used, so language 2 reads the English text. The conversion from
    // UTF-8 runs on every call; nothing is cached.
    if (row.Key == key)
      return zl::os::Utf8ToAnsi(row.Texts[static_cast<std::size_t>(language - 1)]);
  }
  // A key with no row gives an empty text, and FormatText then gives an empty result for it.
  return {};
}

// Replaces %1 to %9 with the values in order. %0, %% and %s pass through unchanged, and so does a
// placeholder with no value, such as %3 when two values are given. Only one digit is read, so %10
// is %1 followed by 0. Values are inserted as they are, so a %1 inside a value is not replaced
// again. Example: "%1 (error %2)" with "access denied" and "5" gives "access denied (error 5)".
std::string FormatText(std::string_view text, std::initializer_list<std::string> values) {
  std::string out;
  // A first guess at the size; the result may grow past it.
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '%' && i + 1 < text.size() && text[i + 1] >= '1' && text[i + 1] <= '9') {
      // The digit '1' maps to index 0, the first value.
      const std::size_t n = static_cast<std::size_t>(text[i + 1] - '1');
      if (n < values.size()) {
        out += *(values.begin() + n);
        // Steps over the digit as well as the '%'.
        ++i;
        continue;
      }
    }
    out += text[i];
  }
  return out;
}

}  // namespace zl::app
