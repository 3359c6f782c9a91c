#!/usr/bin/env python3
"""The PC-side client's own coding against the golden packets (golden_packets.txt), which the
firmware's tests send to the server: the client must make the same calls and read the same
replies. Also its SLIP codec on frames with every escape."""
import os
import sys
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import mdbfs_client as c  # noqa: E402


def golden():
    out = {}
    with open(os.path.join(os.path.dirname(os.path.abspath(__file__)), 'golden_packets.txt')) as f:
        for line in f:
            if line.strip() and not line.startswith('#'):
                name, call, reply = [p.strip() for p in line.split('|')]
                out[name] = (bytes.fromhex(call), bytes.fromhex(reply))
    return out


class GoldenPackets(unittest.TestCase):
    def setUp(self):
        self.g = golden()

    def test_the_client_makes_the_golden_calls(self):
        calls = {
            'ping8': c.call(c.PING, c.u32(42)),
            'ping0': c.call(c.PING),
            'reserved3': c.call(3),
            'reserved14': c.call(14),
            'proc200': c.call(200),
            'session_012': c.call(c.OPEN_SESSION, c.string('pc'), c.u8(0), c.u8(1), c.u8(2), c.u8(0)),
            'check_19': c.call(c.CHECK, c.u32(5), c.u32(0), c.i32(-1)),
            'read_19': c.call(c.READ, c.u32(5), c.u32(0), c.i32(-1), c.i32(0), c.u32(10)),
        }
        self.assertEqual(sorted(calls), sorted(self.g))
        for name, packet in calls.items():
            self.assertEqual(packet.hex(' '), self.g[name][0].hex(' '), name)

    def test_the_client_reads_the_golden_replies(self):
        r = c.Reply(self.g['ping8'][1])
        self.assertEqual((r.length, r.i32()), (8, 0))
        self.assertEqual(c.Reply(self.g['ping0'][1]).length, 0)
        for name in ('reserved3', 'reserved14', 'proc200'):
            r = c.Reply(self.g[name][1])
            self.assertTrue(r.failed, name)
            self.assertEqual(len(self.g[name][1]), 11, name)
        r = c.Reply(self.g['session_012'][1])
        self.assertEqual((r.u32(), tuple(r.u8() for _ in range(4)), r.i32()), (0, (0, 1, 1, 1), 23))
        r = c.Reply(self.g['check_19'][1])
        self.assertEqual(([r.u32() for _ in range(4)], r.i32()), ([0, 0, 0, 0], 19))
        r = c.Reply(self.g['read_19'][1])
        n = r.u32()
        r.item()
        self.assertEqual((n, r.u8(), r.status4()), (0, 0, 19))


class Slip(unittest.TestCase):
    def test_frames_escape_end_and_esc_and_decode_back(self):
        cases = [(b'\x01\x02', 'c0 01 02 c0'),
                 (b'\xc0', 'c0 db dc c0'),
                 (b'\xdb', 'c0 db dd c0'),
                 (b'\x01\xc0\xdb\xdc\xdd', 'c0 01 db dc db dd dc dd c0')]
        for packet, frame in cases:
            self.assertEqual(c.slip_encode(packet).hex(' '), frame)
            self.assertEqual(c.SlipDecoder().feed(bytes.fromhex(frame)), [packet])

    def test_a_frame_split_anywhere_gives_the_packet_once(self):
        frame = c.slip_encode(b'\x01\xc0\x02\xdb') + c.slip_encode(b'\x03')
        for cut in range(len(frame)):
            d = c.SlipDecoder()
            got = d.feed(frame[:cut]) + d.feed(frame[cut:])
            self.assertEqual(got, [b'\x01\xc0\x02\xdb', b'\x03'], cut)


if __name__ == '__main__':
    unittest.main()
