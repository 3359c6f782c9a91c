#!/usr/bin/env python3
"""modbus_bridge - a Modbus ASCII master's serial port onto the instrument's PC link.

The PC link carries SLIP packets on the console line; a Modbus ASCII frame travels as one
packet and the answer comes back as one packet. A Modbus master speaks no SLIP, so the bridge
offers it a pseudo-terminal: every line the master writes there (up to and including its line
feed) goes out as one packet, and the payload of every packet that comes back is written to
the master as it stands.

    python3 modbus_bridge.py CONSOLE LINK     bridge until interrupted; LINK names the
                                              pseudo-terminal for the master

As a module: ModbusBridge(console).start() gives .port, the pseudo-terminal's name.
"""
import os
import select
import sys
import threading
import tty

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from mdbfs_client import SlipDecoder, slip_encode  # noqa: E402

LINE_MAX = 4096   # a master's line longer than this without a line feed goes out as it is


class ModbusBridge:
    def __init__(self, console):
        self.console = os.open(console, os.O_RDWR | os.O_NOCTTY)
        if os.isatty(self.console):
            tty.setraw(self.console)
        self.master, self.slave = os.openpty()
        tty.setraw(self.slave)   # no echo, no line editing before the master opens it
        self.port = os.ttyname(self.slave)
        self.stopping = False
        self.thread = None
        self.packets_out = 0

    def start(self):
        self.thread = threading.Thread(target=self._run, daemon=True)
        self.thread.start()
        return self

    def stop(self):
        self.stopping = True
        if self.thread:
            self.thread.join(2)
        for fd in (self.console, self.master, self.slave):
            os.close(fd)

    def _run(self):
        line = bytearray()
        decoder = SlipDecoder()
        while not self.stopping:
            ready, _, _ = select.select([self.master, self.console], [], [], 0.1)
            if self.master in ready:
                try:
                    data = os.read(self.master, 4096)
                except OSError:   # nobody holds the pseudo-terminal's other side just now
                    data = b''
                for b in data:
                    line.append(b)
                    if b == 0x0A or len(line) >= LINE_MAX:
                        os.write(self.console, slip_encode(bytes(line)))
                        self.packets_out += 1
                        line = bytearray()
            if self.console in ready:
                data = os.read(self.console, 4096)
                if not data:
                    return
                for packet in decoder.feed(data):
                    os.write(self.master, packet)


def main(argv):
    if len(argv) != 3:
        sys.stderr.write(__doc__)
        return 2
    bridge = ModbusBridge(argv[1]).start()
    if os.path.lexists(argv[2]):
        os.unlink(argv[2])
    os.symlink(bridge.port, argv[2])
    print('master port %s -> %s' % (argv[2], bridge.port), flush=True)
    try:
        bridge.thread.join()
    except KeyboardInterrupt:
        pass
    bridge.stop()
    return 0


if __name__ == '__main__':
    sys.exit(main(sys.argv))
