#pragma once

// What the process sets up before the first window: called first in main().
// A write past the file-size limit (RLIMIT_FSIZE) would otherwise end the
// program with SIGXFSZ and every unsaved point with it; ignored, the write
// fails with EFBIG and the save or copy reports it like a full disk.
void prepareProcess();
