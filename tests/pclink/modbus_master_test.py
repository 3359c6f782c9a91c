#!/usr/bin/env python3
"""modbus_master_test - the instrument's Modbus slave as a PC's Modbus master meets it.

    python3 modbus_master_test.py CONSOLE MODEL_BASE MODEL_RCDB

CONSOLE is korvex-sim's console link (the PC link). The master's frames go through the bridge
(modbus_bridge.py): raw frames, with their LRC from pymodbus's helper, for the framing and for
the slave's own function 85, and pymodbus's serial ASCII client for the register map. Prints
one line per check and ends with status 1 when any failed.
"""
import os
import select
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from modbus_bridge import ModbusBridge  # noqa: E402
from pymodbus.client import ModbusSerialClient  # noqa: E402
from pymodbus.transaction import ModbusAsciiFramer  # noqa: E402
from pymodbus.utilities import computeLRC  # noqa: E402

ANSWER_WAIT = 15.0   # seconds for an answer that must come (a loaded host is slow)
SILENCE_WAIT = 1.5   # seconds of silence that show a frame unanswered
READY_WAIT = 90.0    # the start-up script runs before the PC link answers
READY_IN_A_ROW = 5
READ_THREE = b':010300000001FB\r\n'
THREE = b':0103020003F7\r\n'

failures = []


def check(name, got, want):
    ok = got == want
    print('%s %s' % ('ok  ' if ok else 'FAIL', name) + ('' if ok else ': got %r, want %r' % (got, want)),
          flush=True)
    if not ok:
        failures.append(name)


def frame(body):
    """An ASCII frame of the hex text body, its LRC from pymodbus."""
    lrc = computeLRC(bytes.fromhex(body))
    return (':%s%02X\r\n' % (body.upper(), lrc)).encode()


def hex32(v):
    return '%08X' % v


class Raw:
    """Raw frames on the master's side of the bridge."""

    def __init__(self, bridge):
        self.fd = bridge.slave

    def send(self, data):
        os.write(self.fd, data)

    def read(self, wait, frames=1):
        """What comes within wait seconds, until frames whole frames have come."""
        got = b''
        until = time.monotonic() + wait
        while got.count(b'\n') < frames:
            left = until - time.monotonic()
            if left <= 0 or not select.select([self.fd], [], [], left)[0]:
                break
            got += os.read(self.fd, 4096)
        return got

    def ask(self, data, frames=1):
        self.read(0)   # nothing stale
        self.send(data)
        return self.read(ANSWER_WAIT, frames)

    def silent(self, data):
        self.read(0)
        self.send(data)
        return self.read(SILENCE_WAIT, 1)


def wait_ready(raw):
    """Until the link answers READY_IN_A_ROW frames in a row: while the instrument is still
    starting, answers can come too late for the relay and are dropped."""
    until = time.monotonic() + READY_WAIT
    in_a_row = 0
    while time.monotonic() < until and in_a_row < READY_IN_A_ROW:
        in_a_row = in_a_row + 1 if raw.ask(READ_THREE) == THREE else 0
        if not in_a_row:   # answers to slow tries are let pass
            while raw.read(SILENCE_WAIT, 1000):
                pass
    return in_a_row == READY_IN_A_ROW


def framing(raw):
    check('register 0 read', raw.ask(READ_THREE), THREE)
    check('function 4 refused', raw.ask(b':010400000001FA\r\n'), b':0184017A\r\n')
    for name, data in (('lower-case hex', b':010300000001fb\r\n'),
                       ('wrong LRC', b':010300000001FC\r\n'),
                       ('address 2', frame('020300000001'))):
        check(name + ' unanswered', raw.silent(data), b'')
        check('answered after ' + name, raw.ask(READ_THREE), THREE)
    check('broadcast clock write unanswered', raw.silent(frame('0010' '0011' '0002' '04' '4A000000')), b'')
    answer = raw.ask(frame('0103' '0011' '0002'))
    clock = int(answer[7:15], 16) if answer[:7] == b':010304' else -1
    check('broadcast write executed: clock near 0x4A000000', 0x4A000000 <= clock <= 0x4A00000A, True)


def registers(port, model_base, model_rcdb):
    client = ModbusSerialClient(port, framer=ModbusAsciiFramer, baudrate=400000, timeout=ANSWER_WAIT)
    check('pymodbus connects', client.connect(), True)
    r = client.read_holding_registers(0, 23, slave=1)
    regs = getattr(r, 'registers', None) or []
    check('registers 0-22 in one request', len(regs), 23)
    if len(regs) == 23:
        check('46 data bytes', 2 * len(regs), 46)
        check('register 0', regs[0], 3)
        check('register 1 the device code', regs[1] & 0xFF00, 0x0500)
        check('register 2 a model number', regs[2] in (model_base, model_rcdb), True)
        check('register 10 the version', regs[10], 17)
        check('registers 12-15 the link speed', regs[12:16], [0, 4000, 0, 4000])
        check('register 16 the own address', regs[16], 1)
        check('registers 19-20', regs[19:21], [0, 0])
        check('register 22', regs[22], 4000)
    r = client.read_holding_registers(0x0200, 5, slave=1)
    check('0x0200-0x0204 zeros', getattr(r, 'registers', None), [0] * 5)
    r = client.read_holding_registers(0x0200, 6, slave=1)
    check('6 registers at 0x0200: exception 02', getattr(r, 'exception_code', None), 2)

    r = client.write_register(19, 0x1234, slave=1)
    check('writing 19 answered normally', (r.isError(), getattr(r, 'value', None)), (False, 0x1234))
    r = client.read_holding_registers(19, 1, slave=1)
    check('19 unchanged', getattr(r, 'registers', None), [0])
    for address, code, name in ((16, 3, 'writing 16'), (14, 3, 'writing 14'),
                                (2, 1, 'register 2 with function 6')):
        r = client.write_register(address, 2, slave=1)
        check(name + ': exception %02d' % code, getattr(r, 'exception_code', None), code)
    r = client.write_registers(2, [2], slave=1)
    check('register 2 with function 16: exception 02', getattr(r, 'exception_code', None), 2)

    r = client.write_registers(17, [0x4B00, 0x0000], slave=1)
    check('clock written', r.isError(), False)
    r = client.read_holding_registers(17, 2, slave=1)
    regs = getattr(r, 'registers', None) or [0, 0]
    clock = regs[0] << 16 | regs[1]
    check('clock reads back near 0x4B000000', 0x4B000000 <= clock <= 0x4B00000A, True)
    client.close()


def function_85(raw):
    rng = '00000000' '00000000' 'FFFFFFFF' 'FFFFFFFF'
    found = raw.ask(frame('0055' '01' '14' + rng + '00000005'))
    check('discovery answered', found[:9], b':00550108')
    ident, serial = found[9:17].decode(), found[17:25].decode()
    claim = frame('0055' '05' '0C' + ident + serial + '00000005')
    check('claim with code 5 echoed', raw.ask(claim), claim)
    check('discovery with 5 silent after the claim', raw.silent(frame('0055' '01' '14' + rng + '00000005')), b'')
    check('claim with a wrong serial unanswered',
          raw.silent(frame('0055' '05' '0C' + ident + hex32(int(serial, 16) + 1) + '00000006')), b'')
    check('plain frames still answered', raw.ask(READ_THREE), THREE)

    def block(quantity, per_frame=4):   # registers from 0, at most per_frame a frame
        return frame('0155' '07' '08' '00' '0000' '0000' + '%04X%02X' % (quantity, per_frame))
    got = raw.ask(block(8), 3).split(b'\r\n')[:-1]
    heads = [b':0155070D00000000000003', b':0155070D00000000030003', b':0155070B00000000060002']
    check('8 registers at 4 a frame: three frames (0-2, 3-5, 6-7)', [g[:23] for g in got], heads)
    got = raw.ask(block(7), 3).split(b'\r\n')[:-1]
    check('7 registers: two frames and exception 03', [g[:23] for g in got[:2]] + got[2:],
          heads[:2] + [frame('01D503')[:-2]])
    check('at most 125 a frame: exception 03', raw.ask(block(8, 125)), frame('01D503'))
    check('quantity 0: the request itself', raw.ask(block(0)), block(0))

    def clock():
        a = raw.ask(frame('0103' '0011' '0002'))
        return int(a[7:15], 16) if a[:7] == b':010304' else -1
    raw.silent(frame('0055' '08' '0D' '00000006' '0011' '0002' '04' '4C000000'))
    check('block write with another code changes nothing', clock() < 0x4C000000, True)
    raw.silent(frame('0055' '08' '0D' '00000005' '0011' '0002' '04' '4C000000'))
    check('block write with the claimed code sets the clock', 0x4C000000 <= clock() <= 0x4C00000A, True)


def main(argv):
    if len(argv) != 4:
        sys.stderr.write(__doc__)
        return 2
    bridge = ModbusBridge(argv[1]).start()
    try:
        raw = Raw(bridge)
        if not wait_ready(raw):
            print('FAIL the PC link never answered %r' % READ_THREE)
            return 1
        framing(raw)
        registers(bridge.port, int(argv[2]), int(argv[3]))
        function_85(raw)
    finally:
        bridge.stop()
    print('%d failed' % len(failures) if failures else 'all passed')
    return 1 if failures else 0


if __name__ == '__main__':
    sys.exit(main(sys.argv))
