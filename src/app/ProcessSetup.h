#pragma once

// What the process sets up before the first window: called first in main().
// A write past the file-size limit (RLIMIT_FSIZE) would otherwise end the
// program with SIGXFSZ and every unsaved point with it; ignored, the write
// fails with EFBIG and the save or copy reports it like a full disk.
//
// Blocks of a mebibyte and more (a graph's columns, a load's rows) are
// mapped from the system one by one and given back when freed: otherwise
// the allocator raises that limit after the first large block freed, keeps
// the next ones in its heap, and a freed load's rows stay resident.
void prepareProcess();
