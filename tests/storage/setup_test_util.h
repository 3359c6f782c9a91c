// setup_test_util.h - power-ons of the whole board with /etc on the EEPROM, for the tests of
// the setup store and the test record.
//
// setup_power_on(f, fn) runs fn as process 1 after the storage drivers' start-up
// (storage_driver_util.h) with "/etc" mounted from the EEPROM (a blank one is first formatted
// with the factory's geometry) and the folders "/usr/etc", "/mem1" and "/etc2" made on the
// RAM root. It returns true when fn ran to its end, false when the board ended the power-on
// (a power cut armed at a write). The fixture's EEPROM persists from one power-on to the next.
#pragma once
#include <cstdint>
#include <string>
#include "storage/setup/setup.h"
#include "storage_driver_util.h"

namespace korvex {

struct setup_fixture : storage_fixture {};

bool setup_power_on(const setup_fixture &f, void (*fn)());

// A small results-memory volume on the card, mounted on /mem1 (its names may be 30 characters
// long, as on the instrument; the RAM root's may not).
void setup_mount_mem1();

// Files through the VFS, from inside a power-on.
void put_file(const char *path, const std::string &bytes);
std::string get_file(const char *path);  // "" when it does not open
bool exists(const char *path);
void remove_setup_files();  // the setup store's files and the companion values of /etc

// A setup image as bytes, and back.
std::string image_bytes(const setup &s);
setup image_of(const std::string &bytes);

}  // namespace korvex
