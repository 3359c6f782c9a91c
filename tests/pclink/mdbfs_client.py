#!/usr/bin/env python3
"""mdbfs_client - a PC's side of the instrument's PC link, for tests and by hand.

The link is the instrument's console line carrying SLIP frames (RFC 1055); a file-access call
is a packet of a 12-byte header (kind 1, procedure, payload length at bytes 4-5) and items,
each a little-endian u32 length and its data. This module has its own codec and item coding,
written from the protocol, not from the firmware.

    python3 mdbfs_client.py PORT ls /mem            list a folder
    python3 mdbfs_client.py PORT get /mem/F OUT     copy a file to the PC
    python3 mdbfs_client.py PORT put IN /mem/F      copy a file to the instrument
    python3 mdbfs_client.py PORT df /mem            block count, size, free blocks, name length
    python3 mdbfs_client.py PORT patch F AT BYTE    change one byte of a file on the instrument
    python3 mdbfs_client.py PORT script FILE        run one session of commands (one a line:
                                                    ls, get, put, patch, rm, mkdir, df, format,
                                                    wait S, create, writeat, ping, modbus)
    python3 mdbfs_client.py PORT create PATH        make a file; \\xNN in PATH is that byte
    python3 mdbfs_client.py PORT writeat F AT TEXT  write TEXT at byte AT of F (made if missing)
    python3 mdbfs_client.py PORT ping               a ping, answered or not
    python3 mdbfs_client.py PORT modbus FRAME       a Modbus frame (":..." without CR LF, or
                                                    long:N for N bytes of one frame) and the
                                                    answer, or none

PORT is the serial port (korvex-sim's console link). Every command opens a session; the
client pings while it waits so that the session stays open, and ends by going silent.
"""
import os
import select
import struct
import sys
import termios
import time
import tty

END, ESC, ESC_END, ESC_ESC = 0xC0, 0xDB, 0xDC, 0xDD
KIND = 1
FAILED = 0xFFFF
VERSION = (0, 1, 1, 1)
READ_MAX = 1939
PING, OPEN_SESSION, CHECK, OPEN, READ, WRITE, CREATE, REMOVE, RENAME, MKDIR, RMDIR, \
    READDIR, STATFS, FORMAT = 0, 1, 2, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 15


# ------------------------------------------------------------------ SLIP
def slip_encode(packet):
    out = bytearray([END])
    for b in packet:
        if b == END:
            out += bytes([ESC, ESC_END])
        elif b == ESC:
            out += bytes([ESC, ESC_ESC])
        else:
            out.append(b)
    out.append(END)
    return bytes(out)


class SlipDecoder:
    """Feeds bytes, gives back whole packets."""

    def __init__(self):
        self.buf = bytearray()
        self.esc = False
        self.packets = []

    def feed(self, data):
        for b in data:
            if self.esc:
                self.buf.append(END if b == ESC_END else ESC if b == ESC_ESC else b)
                self.esc = False
            elif b == ESC:
                self.esc = True
            elif b == END:
                if self.buf:
                    self.packets.append(bytes(self.buf))
                self.buf = bytearray()
            else:
                self.buf.append(b)
        out, self.packets = self.packets, []
        return out


# ------------------------------------------------------------------ items
def item(data):
    return struct.pack('<I', len(data)) + data


def u32(v):
    return item(struct.pack('<I', v & 0xFFFFFFFF))


def i32(v):
    return item(struct.pack('<i', v))


def u8(v):
    return item(bytes([v, 0, 0, 0]))


def string(text):
    return item(text.encode('latin-1') + b'\0')


def call(proc, *items):
    payload = b''.join(items)
    return struct.pack('<BBBBHHI', KIND, proc, 0, 0, len(payload), 0, 0) + payload


class Reply:
    """A reply: its procedure, length field and payload read item by item."""

    def __init__(self, packet):
        if len(packet) < 11 or packet[0] != KIND:
            raise ValueError('not a file-access reply: %r' % packet[:12])
        self.proc = packet[1]
        self.length = struct.unpack_from('<H', packet, 4)[0]
        self.failed = self.length == FAILED
        self.payload = packet[12:]
        self.at = 0

    def raw_u32(self):
        v = struct.unpack_from('<I', self.payload, self.at)[0]
        self.at += 4
        return v

    def item(self):
        n = self.raw_u32()
        data = self.payload[self.at:self.at + n]
        self.at += n
        return data

    def u32(self):
        return struct.unpack('<I', self.item()[:4])[0]

    def i32(self):
        return struct.unpack('<i', self.item()[:4])[0]

    def u8(self):
        return self.item()[0]

    def status4(self):
        """The status of read and readdir: in the fourth byte of its item."""
        return struct.unpack('<b', self.item()[3:4])[0]

    def text(self):
        data = self.item()
        return data[:data.index(b'\0')].decode('latin-1')

    def dirents(self):
        """readdir's list: a u32 of 12 x n, then per entry inode, name and a u32."""
        entries = []
        if self.raw_u32() == 0:
            return entries
        while True:
            inode = self.u32()
            name = self.text()
            entries.append((inode, name))
            if self.raw_u32() == 0:
                return entries


class LinkError(Exception):
    pass


# ------------------------------------------------------------------ the link
class Link:
    """A serial port in raw mode, carrying SLIP packets."""

    def __init__(self, port, timeout=5.0):
        self.fd = os.open(port, os.O_RDWR | os.O_NOCTTY)
        if os.isatty(self.fd):
            tty.setraw(self.fd)
            attrs = termios.tcgetattr(self.fd)
            attrs[3] &= ~termios.ECHO
            termios.tcsetattr(self.fd, termios.TCSANOW, attrs)
        self.timeout = timeout
        self.decoder = SlipDecoder()
        self.pending = []

    def close(self):
        os.close(self.fd)

    def send(self, packet):
        frame = slip_encode(packet)
        while frame:
            frame = frame[os.write(self.fd, frame):]

    def receive(self, timeout=None):
        deadline = time.monotonic() + (self.timeout if timeout is None else timeout)
        while not self.pending:
            left = deadline - time.monotonic()
            if left <= 0 or not select.select([self.fd], [], [], left)[0]:
                raise LinkError('no answer from the instrument')
            self.pending += self.decoder.feed(os.read(self.fd, 4096))
        return self.pending.pop(0)

    def call(self, packet):
        """Sends a file-access call; its reply (other packets met on the way are dropped)."""
        self.send(packet)
        while True:
            p = self.receive()
            if p and p[0] == KIND and p[1] == packet[1]:
                return Reply(p)


class Session:
    """One PC session: the handle, and a call for each procedure."""

    BUSY = 10

    def __init__(self, link):
        self.link = link
        r = link.call(call(OPEN_SESSION, string('mdbfs_client'), *[u8(b) for b in VERSION]))
        self.handle = r.u32()
        self.version = tuple(r.u8() for _ in range(4))
        status = r.i32()
        if status:
            raise LinkError('open session refused: status %d' % status)

    def _call(self, packet):
        # A session just opened is the instrument's only once it has stopped measuring and
        # written its results memory back: until then file access answers 10 (busy).
        for _ in range(100):
            r = self.link.call(packet)
            if r.failed or r.proc in (READ, READDIR) or self._peek_status(r) != self.BUSY:
                return r
            time.sleep(0.05)
        raise LinkError('the instrument stays busy')

    @staticmethod
    def _peek_status(r):
        # the last item's first four bytes, as a signed word
        payload, at, last = r.payload, 0, None
        while at + 4 <= len(payload):
            n = struct.unpack_from('<I', payload, at)[0]
            last = payload[at + 4:at + 4 + n]
            at += 4 + n
        return struct.unpack('<i', last[:4])[0] if last and len(last) >= 4 else None

    def ping(self):
        return self.link.call(call(PING, u32(0)))

    def open(self, path, proc=OPEN):
        r = self._call(call(proc, u32(self.handle), u32(0), i32(-1), string(path)))
        if r.failed:
            raise LinkError('open %s failed as a whole' % path)
        ref = (r.u32(), r.i32())
        attr = tuple(r.u32() for _ in range(4))
        return ref, attr, r.i32()

    def read(self, ref, offset, count):
        for _ in range(100):
            r = self.link.call(call(READ, u32(self.handle), u32(ref[0]), i32(ref[1]), i32(offset),
                                    u32(count)))
            n = r.u32()
            data = r.item()[:n]
            eof = r.u8()
            status = r.status4()
            if status != self.BUSY:
                return data, eof, status
            time.sleep(0.05)
        raise LinkError('the instrument stays busy')

    def write(self, ref, offset, data):
        r = self._call(call(WRITE, u32(self.handle), u32(ref[0]), i32(ref[1]), i32(offset),
                            u32(len(data)), item(data)))
        if r.length == 0:
            return None  # the instrument refuses writes (tabular memory mode)
        return r.u32(), r.i32()

    def readdir(self, ref, position, list_bytes=132):
        for _ in range(100):
            r = self.link.call(call(READDIR, u32(self.handle), u32(ref[0]), i32(ref[1]),
                                    i32(position), u32(list_bytes)))
            entries = r.dirents()
            position = r.i32()
            end = r.u8()
            status = r.status4()
            if status != self.BUSY:
                return entries, position, end, status
            time.sleep(0.05)
        raise LinkError('the instrument stays busy')

    def statfs(self, path):
        r = self._call(call(STATFS, u32(self.handle), string(path)))
        return tuple(r.u32() for _ in range(4)), r.i32()

    def path_call(self, proc, *paths):
        r = self._call(call(proc, u32(self.handle), *[string(p) for p in paths]))
        return r.i32()

    def format(self):
        r = self._call(call(FORMAT, u32(self.handle), u32(0), i32(-1), u32(0), u32(0), u32(0)))
        return r.i32()

    # ---- whole files and folders
    def listdir(self, path):
        ref, attr, status = self.open(path)
        if status:
            raise LinkError('open %s: status %d' % (path, status))
        names, position = [], 0
        while True:
            entries, position, end, status = self.readdir(ref, position)
            if status:
                raise LinkError('readdir %s: status %d' % (path, status))
            # a volume's root as formatted holds no "." and ".."
            names += [n for _, n in entries if n not in ('.', '..')]
            if end:
                return names

    def get(self, path):
        ref, attr, status = self.open(path)
        if status:
            raise LinkError('open %s: status %d' % (path, status))
        out = bytearray()
        while True:
            data, eof, status = self.read(ref, len(out), READ_MAX)
            if status:
                raise LinkError('read %s: status %d' % (path, status))
            out += data
            if eof:
                return bytes(out)

    def put(self, path, data):
        ref, attr, status = self.open(path, CREATE)
        if status == 20:  # there already: written over from the start
            ref, attr, status = self.open(path)
        if status:
            raise LinkError('create %s: status %d' % (path, status))
        done = 0
        while done < len(data) or not data:
            answer = self.write(ref, done, data[done:done + 1024])
            if answer is None:
                raise LinkError('the instrument refuses writes')
            n, status = answer
            if status:
                raise LinkError('write %s: status %d' % (path, status))
            done += n
            if not data:
                break

    def modbus(self, frame, timeout=2.0):
        """Sends one Modbus packet; the first other-than-file-access packet back, or None."""
        self.link.send(frame)
        deadline = time.monotonic() + timeout
        while True:
            left = deadline - time.monotonic()
            if left <= 0:
                return None
            try:
                p = self.link.receive(left)
            except LinkError:
                return None
            if p and p[0] != KIND:
                return p

    def wait(self, seconds):
        """Keeps the session open: a ping every second."""
        end = time.monotonic() + seconds
        while time.monotonic() < end:
            self.ping()
            time.sleep(min(1.0, max(0.0, end - time.monotonic())))


def unescape(text):
    """A path as typed, with \\xNN standing for the byte NN."""
    return text.encode('latin-1').decode('unicode_escape')


def run_command(s, words, out):
    cmd = words[0]
    if cmd == 'ls':
        out.write('ls %s: %s\n' % (words[1], ' '.join(s.listdir(words[1]))))
    elif cmd == 'get':
        data = s.get(words[1])
        with open(words[2], 'wb') as f:
            f.write(data)
        out.write('get %s: %d bytes\n' % (words[1], len(data)))
    elif cmd == 'put':
        with open(words[1], 'rb') as f:
            data = f.read()
        s.put(words[2], data)
        out.write('put %s: %d bytes\n' % (words[2], len(data)))
    elif cmd == 'patch':
        data = bytearray(s.get(words[1]))
        at, value = int(words[2], 0), int(words[3], 0)
        if at >= len(data):
            raise LinkError('patch %s: only %d bytes' % (words[1], len(data)))
        data[at] = value
        s.put(words[1], bytes(data))
        out.write('patch %s: byte %d of %d is %d\n' % (words[1], at, len(data), value))
    elif cmd == 'rm':
        out.write('rm %s: status %d\n' % (words[1], s.path_call(REMOVE, words[1])))
    elif cmd == 'mkdir':
        ref, attr, status = s.open(words[1], MKDIR)
        out.write('mkdir %s: status %d\n' % (words[1], status))
    elif cmd == 'df':
        info, status = s.statfs(words[1])
        out.write('df %s: status %d blocks %d size %d free %d name %d\n'
                  % ((words[1], status) + info))
    elif cmd == 'format':
        out.write('format: status %d\n' % s.format())
    elif cmd == 'create':
        ref, attr, status = s.open(unescape(words[1]), CREATE)
        out.write('create %s: status %d\n' % (words[1], status))
    elif cmd == 'writeat':
        ref, attr, status = s.open(words[1], CREATE)
        if status == 20:
            ref, attr, status = s.open(words[1])
        if status:
            raise LinkError('create %s: status %d' % (words[1], status))
        n, status = s.write(ref, int(words[2], 0), words[3].encode('latin-1'))
        out.write('writeat %s %s: count %d status %d\n' % (words[1], words[2], n, status))
    elif cmd == 'ping':
        try:
            s.ping()
            out.write('ping: answered\n')
        except LinkError:
            out.write('ping: no answer\n')
    elif cmd == 'modbus':
        if words[1].startswith('long:'):
            n = int(words[1][5:])
            frame = b':' + b'0' * (n - 3) + b'\r\n'
        else:
            frame = words[1].encode('latin-1') + b'\r\n'
        answer = s.modbus(frame)
        out.write('modbus %d bytes: %s\n' % (len(frame), answer.decode('latin-1').strip()
                                             if answer else 'none'))
    elif cmd == 'wait':
        s.wait(float(words[1]))
        out.write('waited %s\n' % words[1])
    else:
        raise LinkError('unknown command %s' % cmd)
    out.flush()


def main(argv):
    if len(argv) < 3:
        sys.stderr.write(__doc__)
        return 2
    link = Link(argv[1])
    try:
        s = Session(link)
        sys.stdout.write('session %d\n' % s.handle)
        sys.stdout.flush()
        if argv[2] == 'script':
            with open(argv[3]) as f:
                for line in f:
                    if line.strip() and not line.startswith('#'):
                        run_command(s, line.split(), sys.stdout)
        else:
            run_command(s, argv[2:], sys.stdout)
    except LinkError as e:
        sys.stdout.write('error: %s\n' % e)
        return 1
    finally:
        link.close()
    return 0


if __name__ == '__main__':
    sys.exit(main(sys.argv))
