// Procedure tables through which the record layer (the work areas) reaches the index
// unit and the expression unit. Each unit fills its table when it
// initialises; an empty table means the unit is absent, and the record layer
// then works without it (without an index it steps by record number, without
// an expression engine no filter or WHILE expression can be set).
//
// The memo unit's table, TMemoDriver, is declared with the table file layer
// in dbf_file.h.
#pragma once

#include <cstdint>
#include <string>

namespace zl::storage {

// A compiled xBase expression; defined by the expression unit.
struct TCompiledExpression;

// Yields the current record's key of a tag as text (index driver slots 19
// and 20).
using TKeyTextProc = std::string (*)();

// The index unit's procedures. Every entry acts on the current work area;
// the controlling tag is the tag in tag slot 1.
struct TIndexDriver {
  // 0: true when an index order is active (tag slot 1 occupied).
  bool (*IndexOpen)() = nullptr;
  // 1: positions the controlling tag on the current record.
  void (*SyncIndex)() = nullptr;
  // 2: record number of the next key in index order.
  int32_t (*Next)() = nullptr;
  // 3: record number of the previous key.
  int32_t (*Prior)() = nullptr;
  // 4: record number of the first key (natural order: record 1).
  int32_t (*First)() = nullptr;
  // 5: record number of the last key (natural order: the record count, or
  // count + 1 for an empty table).
  int32_t (*Last)() = nullptr;
  // 6: the controlling tag's EOF flag (natural order: the area's own).
  bool (*Eof)() = nullptr;
  // 7: the controlling tag's BOF flag (natural order: the area's own).
  bool (*Bof)() = nullptr;
  // 8: adds the appended record's keys to every tag.
  void (*AppendNewKey)() = nullptr;
  // 9: stores the current record's key of the controlling tag as its
  // current key.
  void (*KeepCurrentKey)() = nullptr;
  // 10: before an edit: syncs and keeps the current keys of all tags.
  void (*BeforeEdit)() = nullptr;
  // 11: after an edit: updates the keys that changed.
  void (*AfterEdit)() = nullptr;
  // 12: sets the controlling tag's BOF flag.
  void (*SetBof)(bool on) = nullptr;
  // 13: sets the controlling tag's EOF flag.
  void (*SetEof)(bool on) = nullptr;
  // 14: not a procedure: the address of the index unit's found flag.
  bool* FoundFlag = nullptr;
  // 15: rebuilds every tag of the open index.
  bool (*Reindex)() = nullptr;
  // 16: closes all tags of the current work area.
  void (*CloseAll)() = nullptr;
  // 17: opens the production index of the current table.
  bool (*OpenProductionIndex)() = nullptr;
  // 18: " [tag: <name>]" for a tag number, empty when no index is open.
  std::string (*TagContext)(int tag) = nullptr;
  // 19: makes a tag current and returns the routine yielding its key text
  // (nullptr when the tag is not open).
  TKeyTextProc (*KeyTextOfTag)(int tag) = nullptr;
  // 20: the same for the controlling order (nullptr without an index).
  TKeyTextProc (*KeyTextOfOrder)() = nullptr;
  // 21: true when the controlling tag is ascending.
  bool (*Ascending)() = nullptr;
  // 22: the controlling tag's soundex flag.
  bool (*Soundex)() = nullptr;
  // 23: counted entry (true) and exit (false) of a reader of the index.
  void (*SetReadSemaphore)(bool enter) = nullptr;
  // 24: counted entry (true) and exit (false) of the one writer of the index.
  void (*SetLockSemaphore)(bool enter) = nullptr;
  // 25: true when an index is open but the area moves in natural order
  // (by record number), so that no tag takes part in a move.
  bool (*NaturalOrder)() = nullptr;
  // 26: before a scan's batch of moves enters a shared index as a reader:
  // lets a writer of another process that waits for the readers in first.
  void (*LetWritersIn)() = nullptr;
  // 27: true when the active order shows every record of the table (hidden
  // deleted records aside): natural order, or a controlling tag with
  // neither a FOR condition nor unique keys.
  bool (*OrderShowsEveryRecord)() = nullptr;
};

// The expression unit's procedures, filled once at its start-up, with the
// evaluate hook that the index unit uses.
struct TParserDriver {
  // 0: compiles an expression text; nullptr on failure (LastError holds the
  // code).
  TCompiledExpression* (*Compile)(const std::string& text) = nullptr;
  // 1: frees a compiled expression and sets the pointer to nullptr
  // (nullptr and unknown pointers are ignored).
  void (*Free)(TCompiledExpression*& expression) = nullptr;
  // 2: evaluates against the current record; returns the address of the
  // result (C and M: NUL-ended text; N and D: a double; L: a 32-bit integer,
  // non-zero for true), nullptr for a nullptr expression. Valid until the
  // next evaluation of the same expression.
  const void* (*Evaluate)(TCompiledExpression*& expression) = nullptr;
  // 3: copies the text at a result address into a string.
  std::string (*CopyResultText)(const void* text) = nullptr;
  // The result type of a compiled expression ('C', 'N', 'L', 'D' or 'M').
  char (*ResultType)(const TCompiledExpression* expression) = nullptr;
  // Evaluate hook: evaluates the expression that the index unit made current.
  const void* (*EvaluateCurrent)() = nullptr;
  // Set when the expression unit is linked in.
  bool Linked = false;
};

// The process-wide driver tables (empty until their units initialise).
TIndexDriver& IndexDriver();
TParserDriver& ParserDriver();
// Empty the tables (start-up of the record layer; tests).
void ResetIndexDriver();
void ResetParserDriver();

// True when the index unit is installed and an index order is active in
// the current work area.
bool IndexActive();

}  // namespace zl::storage
