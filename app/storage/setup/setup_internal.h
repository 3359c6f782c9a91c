// setup_internal.h - what the files of the setup store share: whole-file reads and the
// replace that keeps a whole "/etc/.setup" through a power loss.
#pragma once
#include "storage/setup/setup.h"

namespace korvex {

// Where a new record is written whole before it replaces "/etc/.setup".
constexpr const char *SETUP_NEW_PATH = "/etc/.nsetup";

// Reads the file at path when it holds exactly size bytes: size, with the bytes in buf; else
// the bytes it holds (size + 1 standing for "more"), buf's first bytes then overwritten; -1
// when it does not open. buf holds size + 1 bytes.
int setup_file_read(const char *path, void *buf, int size);
// The same for a setup record: SETUP_SIZE with *out filled only when the file is whole.
int setup_record_read(const char *path, setup *out);

// What setup_store_write gives besides SETUP_SIZE.
constexpr int SETUP_STORE_FAILED = -1;    // the new record was made; the replace failed
constexpr int SETUP_STORE_NOT_MADE = -2;  // the new record could not be written whole
// Makes image the content of "/etc/.setup": written whole into SETUP_NEW_PATH first, then
// copied over "/etc/.setup" (or renamed to it when there is none), then SETUP_NEW_PATH is
// removed; when /etc has no room for SETUP_NEW_PATH, the backup "/etc/.bsetup" makes way for
// it and is written again afterwards. A power loss at any point leaves the old record or the new
// one whole, once setup_store_recover has run at the next start. SETUP_SIZE, or one of the two
// failures.
int setup_store_write(const setup *image);
// Finishes a replace that a power loss interrupted: a whole SETUP_NEW_PATH is the newer
// record and replaces "/etc/.setup"; one that is not whole is removed. Call before the record
// is read.
void setup_store_recover();

// The general settings of v into image: the fields setup_save packs.
void setup_pack_general(setup *image, const setup_values *v);

}  // namespace korvex
