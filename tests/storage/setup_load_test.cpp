// The setup store at start: what setup_load takes from the files of /etc (a whole record, a
// backup, the built-in defaults), what it makes again, what it leaves alone, and the companion
// values beside the record; the general settings unpacked and packed back; the factory setup.
#include <cstring>
#include <string>
#include "drivers/sd/dev_sd.h"
#include "fs/vfs.h"
#include "mgr/mgr_state.h"
#include "setup_test_util.h"
#include "storage/setup/setup_internal.h"
#include "ulib/syscalls.h"

namespace korvex {

namespace {

using setup_load_test = setup_fixture;

// It comes back as the release of a record made from the defaults during the load.
constexpr uint16_t BOARD_ID = 8;  // the board's identifier straps (low 5 bits)

// At 100 bytes this is shorter than the 324-byte record, so it never counts as a whole file.
const std::string SHORT_100(100, 's');

// A whole record that differs from the defaults in the fields the cases look at.
setup marked(uint8_t langu) {
    // Model 0x1234 matches neither BCD model number used below, so the checks can tell a stored
    // model from a forced one.
    setup s = setup_defaults[0];
    s.langu = langu;
    s.model = 0x1234;
    return s;
}

// One row of the load table: the files before the load, the board flag, and what the live image,
// the values and the files must hold afterwards.
struct load_case {
    const char *what;
    const char *setup_file;   // nullptr: missing; else its bytes
    const char *backup_file;  // nullptr: missing
    // The board flag handed to setup_load: 0, 1 or 255, which the case names call no board, board
    // and board not known.
    uint8_t flag;
    // setup_load's return value. In the table it is -1 only when both the record and the backup
    // are short.
    int result;
    uint8_t langu;            // in the live image afterwards
    uint16_t model;
    // The files afterwards: "" missing, "defaults" the built-in image with the board
    // identifier as release (a backup made at load), "builtin" the built-in image as it is.
    const char *setup_after;
    const char *backup_after;
};

// These live at namespace scope because setup_power_on takes a lambda without captures. The lambda
// writes them, and the checks read them after it returns.
std::string s_whole3, s_whole4, s_short;
std::string s_setup_after, s_backup_after, s_dvref;
int s_result;
setup s_live;
setup_values s_values;
const load_case *s_case;

// The bytes a case names.
const std::string *bytes_of(const char *name) {
    if (!name)
        return nullptr;
    std::string n = name;
    // Every name other than whole3 and whole4, "short" included, gives the 100-byte text. The
    // caller handles "defaults", "builtin" and "" before this is reached.
    return n == "whole3" ? &s_whole3 : n == "whole4" ? &s_whole4 : &s_short;
}

}  // namespace

TEST_F(setup_load_test, the_record_comes_from_a_whole_file_a_whole_backup_or_the_defaults) {
    s_whole3 = image_bytes(marked(3));
    s_whole4 = image_bytes(marked(4));
    s_short = SHORT_100;
    // base goes with flag 0 and rcdb with flag 1. Flag 255 keeps the model of a whole record but
    // uses rcdb when the defaults are made.
    const uint16_t base = setup_model_bcd(model_number_base), rcdb = setup_model_bcd(model_number_rcdb);
    // langu 2 and release BOARD_ID mark the defaults just made from the built-in image.
    static const load_case cases[] = {
        {"empty /etc", nullptr, nullptr, 0, 0, 2, base, "defaults", "defaults"},
        {"empty /etc, board not known", nullptr, nullptr, 255, 0, 2, rcdb, "defaults", "defaults"},
        {"whole record, board not known: model as stored", "whole3", "whole4", 255, 0, 3, 0x1234,
         "whole3", "whole4"},
        {"whole record, no board: model forced", "whole3", "whole4", 0, 0, 3, base, "whole3",
         "whole4"},
        {"whole record, board: model forced", "whole3", "whole4", 1, 0, 3, rcdb, "whole3", "whole4"},
        {"record missing, whole backup", nullptr, "whole4", 0, 0, 4, base, "whole4", "whole4"},
        {"record short, whole backup", "short", "whole4", 0, 0, 4, base, "whole4", "whole4"},
        {"record short, backup short", "short", "short", 0, -1, 2, base, "short", ""},
        {"record missing, backup short", nullptr, "short", 0, 0, 2, base, "builtin", ""},
        {"record whole, backup short", "whole3", "short", 0, 0, 3, base, "whole3", ""},
        {"record missing, no backup", nullptr, nullptr, 1, 0, 2, rcdb, "defaults", "defaults"},
    };
    // Worked rows: a short record with a short backup returns -1, keeps the short record and
    // removes the backup. A missing record with a short backup writes the built-in image
    // unchanged, release included, and also removes the backup. A missing record with a whole
    // backup is restored as a copy of that backup.
    for (const load_case &c : cases) {
        s_case = &c;
        setup_power_on(*this, [] {
            // Each case starts from its own files, whatever the previous case left behind.
            remove_setup_files();
            if (const std::string *b = bytes_of(s_case->setup_file))
                put_file(SETUP_PATH, *b);
            if (const std::string *b = bytes_of(s_case->backup_file))
                put_file(SETUP_BACKUP_PATH, *b);
            // Cleared so that the language compared below can only come from this load.
            s_values = setup_values{};
            s_result = setup_load(&s_values, s_case->flag);
            s_live = setup_live;
            s_setup_after = get_file(SETUP_PATH);
            s_backup_after = get_file(SETUP_BACKUP_PATH);
            s_dvref = get_file(SETUP_DVREF_PATH);
            // No case may leave /etc/.nsetup behind after the load.
            EXPECT_FALSE(exists("/etc/.nsetup"));
        });
        EXPECT_EQ(s_result, c.result) << c.what;
        EXPECT_EQ(s_live.langu, c.langu) << c.what;
        EXPECT_EQ(s_values.language, c.langu) << c.what;
        EXPECT_EQ(s_live.model, c.model) << c.what;
        // Checked in every row, whatever the record and the backup held.
        EXPECT_EQ(s_dvref, std::string(4, '\0')) << c.what << ": made with 0 ohm";
        for (auto check : {std::make_pair(s_setup_after, c.setup_after),
                           std::make_pair(s_backup_after, c.backup_after)}) {
            std::string want = check.second;
            // "defaults" means the built-in image for the flag with release set to BOARD_ID, while
            // "builtin" means that image untouched.
            if (want == "defaults" || want == "builtin") {
                setup d = *setup_defaults_of(c.flag);
                if (want == "defaults")
                    d.release = BOARD_ID;  // the backup is made with the board identifier
                EXPECT_EQ(check.first, image_bytes(d)) << c.what;
            } else if (want.empty()) {
                EXPECT_EQ(check.first, "") << c.what << ": removed";
            } else {
                EXPECT_EQ(check.first, *bytes_of(want.c_str())) << c.what;
            }
        }
    }
}

// Only a length of exactly 324 is taken. Any shorter or longer file sends the load to the backup.
TEST_F(setup_load_test, a_file_of_any_other_length_is_not_used) {
    static const struct {
        int length;
        bool used;
    } cases[] = {{0, false}, {1, false}, {323, false}, {324, true}, {325, false}, {600, false}};
    static int length;
    static bool used;
    for (auto &c : cases) {
        length = c.length;
        setup_power_on(*this, [] {
            remove_setup_files();
            std::string bytes = image_bytes(marked(5));
            // resize either cuts the image or pads it with 'x', so the length is the only thing
            // that differs from a usable record.
            bytes.resize((size_t)length, 'x');
            put_file(SETUP_PATH, bytes);
            put_file(SETUP_BACKUP_PATH, image_bytes(marked(4)));
            setup_values v{};
            setup_load(&v, 0);
            used = setup_live.langu == 5;
            // Either the record (langu 5) or the whole backup (langu 4) must win; any other
            // language is a failure of its own.
            EXPECT_TRUE(used || setup_live.langu == 4) << length << ": else the backup";
        });
        EXPECT_EQ(used, c.used) << c.length;
    }
}

TEST_F(setup_load_test, the_companion_values_come_from_their_files_and_the_card_gets_the_memory_mode) {
    static float zref;
    static uint8_t order, card_flag;
    static std::string dvref_after;
    setup_power_on(*this, [] {
        remove_setup_files();
        float z = 0.25f;
        // The four bytes of the float, in memory order, make up the whole dvref file.
        put_file(SETUP_DVREF_PATH, std::string((const char *)&z, 4));
        setup s = setup_defaults[0];
        // memMode 1 must reach the SD card's flag, which is read back below through the
        // SD_GET_FLAG ioctl.
        s.memMode = 1;
        put_file(SETUP_PATH, image_bytes(s));
        setup_mount_mem1();
        // A one-byte file whose value, 3, must appear as sort_order.
        put_file(SETUP_SORT_PATH, "\x03");
        setup_values v{};
        EXPECT_EQ(setup_load(&v, 0), 0);
        zref = drop_zref;
        order = v.sort_order;
        int fd = open("/dev/hd/sd0", OPEN_READ | OPEN_WRITE, 0);
        // The ioctl must overwrite this value, so a 9 left unchanged shows that nothing was read.
        card_flag = 9;
        EXPECT_EQ(ioctl(fd, (int)SD_GET_FLAG, &card_flag), 0);
        close(fd);
        // Two bytes are too few for a float. The load sets drop_zref to 0 and leaves the file as
        // it was written.
        put_file(SETUP_DVREF_PATH, "\x01\x02");  // not a whole value
        setup_load(&v, 0);
        EXPECT_EQ(drop_zref, 0.0f);
        dvref_after = get_file(SETUP_DVREF_PATH);
    });
    EXPECT_EQ(zref, 0.25f);
    EXPECT_EQ(order, 3) << "the sort-order file";
    EXPECT_EQ(card_flag, 1) << "memMode handed to the card";
    EXPECT_EQ(dvref_after, "\x01\x02") << "left as it is";
}

// put edits a defaults record before it is stored. check judges the values unpacked from that
// record together with the resulting live image.
struct unpack_case {
    const char *what;
    void (*put)(setup &);
    bool (*check)(const setup_values &, const setup &);
};

TEST_F(setup_load_test, unpacking_follows_the_stored_codes) {
    // Worked: RcdSWait 10 is raised to 30 in both the values and the live image, while 45 passes
    // unchanged. rcdwav 5 and 1 give RCD types 0 and 2. rcdtyp 6 keeps its two low bits, 6 & 3 =
    // 2. bklitdelay 3 becomes 180 seconds.
    static const unpack_case cases[] = {
        {"RcdSWait 10 becomes 30", [](setup &s) { s.RcdSWait = 10; },
         [](const setup_values &v, const setup &l) { return v.rcd_start_wait == 30 && l.RcdSWait == 30; }},
        {"RcdSWait 45 stays", [](setup &s) { s.RcdSWait = 45; },
         [](const setup_values &v, const setup &) { return v.rcd_start_wait == 45; }},
        {"rcdwav 5 is RCD type 0", [](setup &s) { s.rcdwav = 5; },
         [](const setup_values &v, const setup &) { return v.rcd_type == 0; }},
        {"rcdwav 1 is RCD type 2", [](setup &s) { s.rcdwav = 1; },
         [](const setup_values &v, const setup &) { return v.rcd_type == 2; }},
        {"rcdtyp keeps two bits", [](setup &s) { s.rcdtyp = 6; },
         [](const setup_values &v, const setup &) { return v.rcd_kind == 2; }},
        {"delays in seconds", [](setup &s) { s.bklitdelay = 3, s.shutoff = 0; },
         [](const setup_values &v, const setup &) { return v.backlight_delay == 180 && v.autooff_delay == 0; }},
        {"model and release bytes", [](setup &s) { s.model = 0x6116, s.release = 0x0102; },
         [](const setup_values &v, const setup &) {
             // Each 16-bit value is laid down low byte first: model 0x6116 comes first, then
             // release 0x0102.
             return memcmp(v.model_release, "\x16\x61\x02\x01", 4) == 0;
         }},
    };
    static const unpack_case *c;
    static bool ok;
    for (auto &each : cases) {
        c = &each;
        setup_power_on(*this, [] {
            setup s = setup_defaults[1];
            c->put(s);
            put_file(SETUP_PATH, image_bytes(s));
            setup_values v{};
            EXPECT_EQ(setup_load(&v, 255), 0);
            ok = c->check(v, setup_live);
        });
        EXPECT_TRUE(ok) << each.what;
    }
}

TEST_F(setup_load_test, max_index_files_sets_the_highest_index_character_only_when_it_is_one) {
    // '1', 'C' and 'Z' are taken. '9', 'a', ':' and NUL leave the value as it was, so a stored '9'
    // does not replace a 'C' already set.
    static const struct {
        char stored, before, after;
    } cases[] = {{'C', '9', 'C'}, {'9', 'C', 'C'}, {'1', '9', '1'}, {'Z', '9', 'Z'},
                 {'a', '9', '9'}, {':', '9', '9'}, {'\0', 'B', 'B'}};
    static char stored, before, after;
    for (auto &c : cases) {
        stored = c.stored;
        before = c.before;
        setup_power_on(*this, [] {
            setup s = setup_defaults[0];
            s.MaxIfiles = stored;
            put_file(SETUP_PATH, image_bytes(s));
            rec_index_max = before;
            setup_values v{};
            setup_load(&v, 0);
            after = rec_index_max;
        });
        EXPECT_EQ(after, c.after) << "stored " << (int)c.stored;
    }
    // rec_index_max is global, so it is put back to '9' for the tests that follow.
    rec_index_max = '9';
}

TEST_F(setup_load_test, a_save_packs_the_general_settings_and_keeps_the_rest) {
    static setup saved;
    static int result;
    setup_power_on(*this, [] {
        remove_setup_files();
        setup_values v{};
        setup_load(&v, 0);
        // Packing rounds seconds down to whole minutes: 150 s gives 2, and 59 s gives 0.
        v.backlight_delay = 150;
        v.autooff_delay = 59;
        v.rcd_type = 5;       // a type-B type: rcdwav as it was
        v.rcd_b_on = 1;
        v.language = 6;
        // Only the two low bits of rcd_kind are stored, so 7 gives rcdtyp 3.
        v.rcd_kind = 7;
        // Type 5 keeps the live rcdwav, which is why 16 is expected in the file.
        setup_live.rcdwav = 16;
        result = setup_save(&v);
        saved = image_of(get_file(SETUP_PATH));
        EXPECT_FALSE(exists("/etc/.nsetup"));
    });
    // setup_save returns SETUP_SIZE after writing the record.
    EXPECT_EQ(result, SETUP_SIZE);
    EXPECT_EQ(saved.bklitdelay, 2) << "150 s";
    EXPECT_EQ(saved.shutoff, 0) << "59 s";
    EXPECT_EQ(saved.rcdwav, 16);
    EXPECT_EQ(saved.rcdBon, 1);
    EXPECT_EQ(saved.langu, 6);
    EXPECT_EQ(saved.rcdtyp, 3);
    EXPECT_EQ(saved.release, BOARD_ID) << "not packed: as loaded";
    // Types 0 to 3 write waves 17, 16, 1 and 0. Types 4, 7 and 200 keep the 99 placed in the live
    // image.
    static const struct {
        uint8_t type, wave;
    } waves[] = {{0, 17}, {1, 16}, {2, 1}, {3, 0}, {4, 99}, {7, 99}, {200, 99}};
    static uint8_t type, wave;
    for (auto &w : waves) {
        type = w.type;
        setup_power_on(*this, [] {
            setup_values v{};
            setup_load(&v, 0);
            // 99 marks the live value, so a type that writes no wave leaves it visible in the
            // file.
            setup_live.rcdwav = 99;
            v.rcd_type = type;
            EXPECT_EQ(setup_save(&v), SETUP_SIZE);
            wave = image_of(get_file(SETUP_PATH)).rcdwav;
        });
        EXPECT_EQ(wave, w.wave) << "rcd_type " << (int)w.type;
    }
}

TEST_F(setup_load_test, unpacking_then_packing_gives_back_every_general_field) {
    static bool same;
    static std::string diff;
    setup_power_on(*this, [] {
        // Every byte of the record different from its neighbours and from the defaults.
        setup s;
        uint8_t *b = (uint8_t *)&s;
        // Byte i gets (i * 7 + 3) mod 256, so no two neighbouring bytes are equal.
        for (int i = 0; i < SETUP_SIZE; i++)
            b[i] = (uint8_t)(i * 7 + 3);
        // The float fields instead get their offset plus 0.25, so the float at offset 83 becomes
        // 83.25.
        for (auto floats : {std::make_pair(79, 99), std::make_pair(111, 123),
                            std::make_pair(133, 145), std::make_pair(194, 294)})
            for (int at = floats.first; at < floats.second; at += 4) {
                float f = (float)at + 0.25f;  // a number, never a NaN
                memcpy(b + at, &f, 4);
            }
        // These four get values that unpacking keeps unchanged. A RcdSWait of 10 would be raised
        // to 30, and rcdwav 1 with rcdtyp 2 map back to themselves.
        s.RcdSWait = 31;
        s.MaxIfiles = '5';
        s.rcdwav = 1;
        s.rcdtyp = 2;
        setup_live = s;
        setup_values v{};
        setup_unpack_general(&v);
        setup packed;
        // Every byte starts at 0xEE, so a listed field that the pack does not write fails the
        // comparison.
        memset(&packed, 0xEE, sizeof packed);
        packed.rcdwav = 0xEE;
        setup_pack_general(&packed, &v);
        // The fields setup_save packs; the others keep what the image held.
        static const struct {
            size_t at, size;
        } general[] = {{5, 4}, {9, 4}, {59, 2}, {62, 1}, {79, 20}, {111, 13}, {133, 13},
                       {151, 2}, {153, 12}, {185, 1}, {189, 3}, {194, 100}, {295, 1},
                       {301, 3}, {307, 2}};
        same = true;
        // Only the listed general ranges are compared, and the offsets of the ranges that differ
        // are gathered for the message.
        for (auto &g : general)
            if (memcmp((uint8_t *)&packed + g.at, b + g.at, g.size) != 0) {
                same = false;
                diff += std::to_string(g.at) + " ";
            }
    });
    EXPECT_TRUE(same) << "fields at " << diff;
}

TEST_F(setup_load_test, the_factory_setup_takes_a_whole_factory_file_or_the_defaults) {
    static const struct {
        int length;
        bool taken;
    } cases[] = {{323, false}, {324, true}, {325, false}, {-1, false}};
    static int length;
    static setup live;
    static mgr_state state;
    for (auto &c : cases) {
        length = c.length;
        setup_power_on(*this, [] {
            // Removed first so that a factory file from an earlier case is never read.
            remove("/etc2/setup.l3");
            setup factory = setup_defaults[0];
            factory.model = 0x4321, factory.calDate = 77, factory.lumLvl = 33, factory.langu = 3;
            // A length of -1 writes no file at all.
            if (length >= 0) {
                std::string bytes = image_bytes(factory);
                bytes.resize((size_t)length, 'f');
                put_file("/etc2/setup.l3", bytes);
            }
            setup s = setup_defaults[0];
            s.model = 0x1111, s.release = 7, s.calDate = 1234, s.calSite = 56, s.lumLvl = 80;
            s.UlCode = 2;
            setup_live = s;
            // mem_mode_active 1 must end up as memMode in the rebuilt record.
            mem_mode_active = 1;
            setup_values v{};
            // Language 3 must become langu in the fallback record.
            v.language = 3;
            state = mgr_state{};
            setup_factory_defaults(&v, &state, 0);
            live = setup_live;
            EXPECT_EQ(v.luminosity, live.lumLvl) << "unpacked";
        });
        if (c.taken) {
            EXPECT_EQ(live.model, 0x4321) << c.length;
            EXPECT_EQ(live.calDate, 77u);
            EXPECT_EQ(live.lumLvl, 33);
        } else {
            // When the factory file is not taken, model, release, calDate and calSite survive from
            // the old live image, while lumLvl and UlCode come from the defaults. The old UlCode 2
            // turns into 1 in state.
            EXPECT_EQ(live.model, 0x1111) << c.length << ": kept";
            EXPECT_EQ(live.release, 7);
            EXPECT_EQ(live.calDate, 1234u);
            EXPECT_EQ(live.calSite, 56);
            EXPECT_EQ(live.lumLvl, 99) << "the default";
            EXPECT_EQ(live.memMode, 1) << "the memory mode in force";
            EXPECT_EQ(live.langu, 3);
            EXPECT_EQ(state.UlCode, 1) << "the measurement settings unpacked too";
        }
    }
    // Reset so that this global does not reach later tests.
    mem_mode_active = 0;
}

}  // namespace korvex
