// mdbd_main.cpp - mdbd, the Modbus ASCII slave: frames from standard input (the relay's pipe),
// replies to standard output, until a CAN stops it.
#include <cstring>
#include "pclink/mdbd/mdbd.h"
#include "programs/programs.h"
#include "ulib/syscalls.h"

namespace korvex {

int mdbd_main(int, char *[]) {
    mdb_load_identity();
    for (;;) {
        int r = mdb_read_frame(&mdb_self.mode);
        if (r == -1) {
            static const char stopped[] = "Modbus running stopped\r\n";
            write(1, stopped, (int)strlen(stopped));
            return 0;
        }
        if (mdb_self.mode == MDB_MODE_STOP)
            return 0;  // the relay closed the pipe: no frame can come any more
        if (r != MDB_DONE && r != MDB_ILLEGAL_FUNCTION)
            continue;
        mdb_frame &f = mdb_cur_frame;
        uint8_t address = 0;
        mdb_hex_decode(f.text + 1, 1, &address);
        if (address != mdb_self.own_address && address != 0)
            continue;
        if (r == MDB_ILLEGAL_FUNCTION) {
            if (!f.reply_due)
                continue;
            mdb_exception_reply(MDB_ILLEGAL_FUNCTION);
        } else {
            int status = mdb_execute();
            if (status == MDB_NO_REPLY || !f.reply_due)
                continue;
            if (status == MDB_DONE)
                mdb_append_lrc();
            else
                mdb_exception_reply(status);
        }
        mdb_write_frame();
    }
}

}  // namespace korvex
