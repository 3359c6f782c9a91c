/dev/kb0;
0;
0x00:initd -i /dev/ttys0 -o /dev/ttys0;
0x00:memd -i /dev/ttys1 -o /dev/ttys1;
