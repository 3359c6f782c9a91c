/boot|/usr/etc/.build@0;
version:%s#8@0;
