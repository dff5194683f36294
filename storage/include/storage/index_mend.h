// Mending a shared index after the processes that held it stopped: every
// tag of the work area's index file is compared with the table; entries
// that no record stands behind under that key are taken out, and the keys
// of records the tag lacks are put in. A tag whose tree no longer holds
// together is built anew from the table.
#pragma once

namespace zl::storage {

// Brings every tag of the current area's open index file in step with the
// table. The semaphore unit calls it, under its lock, when it takes the
// index over from holders that are gone (see index_semaphore.h). Such a holder
// may have stopped between a record's write and its keys, between taking a
// record's old key out and putting its new one in, or halfway through a
// node's split (whose upper half is then out of reach); its record lock went
// with it, so nothing tells which records it touched, and every tag is
// checked whole against every record.
//
// The area's current record (buffers, number, end flags) and the found flag
// are left as they were. The area's open tags are not used: their headers
// and the file's node copies are not current afterwards, and the caller
// makes the area see a change. Without an open index file it does nothing.
// False after an error (recorded).
bool MendIndexFromTable();

}  // namespace zl::storage
