#!/usr/bin/env bash
# Writes each fuzz target's seed corpus, cases taken from the unit tables,
# into DIR/<target>/. Usage: fuzz/seeds.sh DIR
set -euo pipefail
out="$1"
mkdir -p "$out"/{road,mbcs,handles,command_block}
n=0
seed() { n=$((n + 1)); printf "$2" > "$out/$1/seed-$n"; }

# road: code page index, flags, 4 seed bytes, command line, NUL, entries.
seed road '\x00\x01abcdlaunch.exe notepad readme.txt\x00PATH=E:\\TOOLS;;D:\\BIN\\\x00\x01D:\\BIN\\notepad.exe'
seed road '\x00\x01abcd"E:\\My Tools\\launch.exe" tool  -x \x00Path=C:\\A;C:\\B\x00\x01C:\\B\\tool.com'
seed road '\x01\x01abcd"E:\\\x81"x" \x95\x5cx a\x00PATH=C:\\P\x00\x01C:\\P\\\x95\x5cx.exe'
seed road '\x00\x00abcdlaunch.exe tool\x00PATH=\\\\nohost\\share;C:\\P\x00\x03\x02\\\\nohost\\share\\tool.cmd\x00\x01C:\\P\\tool.exe'
seed road '\x00\x21abcdlaunch.exe tool x\x00PATH=C:\\P;;\x00NoDefaultCurrentDirectoryInExePath=1\x00\x02.\\tool.com'
seed road '\x00\x41abcdlaunch.exe ab:x\x00path=C:\\P\x00PATHEXT=.COM'
seed road '\x00\x01abcdlaunch.exe\t\r\nE:tool\x00PATH=C:\\P'
seed road '\x01\x01abcdlaunch.exe ab\x81\x00PATH=C:\\P'

# mbcs: code page index, character (two bytes), string.
seed mbcs '\x01\x00\x5c\x95\x5cx'
seed mbcs '\x01\x00\x2f\x81/'
seed mbcs '\x01\x00\x5cab\x81'
seed mbcs '\x01\x95\x5c\x95\x5c'
seed mbcs '\x00\x00\x5ca\\b\\c'
seed mbcs '\x05\x00\x3a\xd9:\\'
seed mbcs '\x06\x00\x5c\xa2\\\xa4\\'
seed mbcs '\x07\x00\x00abc'

# handles: cbReserved2 (LE16), then the block.
seed handles '\x1d\x00\x05\x00\x00\x00\xc1\xc1\xc1\x11\x01\x10\x00\x00\x00\x14\x00\x00\x00\x18\x00\x00\x00\x24\x00\x00\x00\x28\x00\x00\x00'
seed handles '\x17\x00\x04\x00\x00\x00\xc1\xc1\xc1\x01\x10\x00\x00\x00\x14\x00\x00\x00\x18\x00\x00\x00\x24\x00'
seed handles '\x64\x00\x40\x42\x0f\x00\x01\x01\x01\x01\x01\x01'
seed handles '\x03\x00\x01\x00\x00'
seed handles '\x0d\x00\xff\xff\xff\xff\x09'
seed handles '\x0d\x00\x01\x00\x00\x00\x09\x20\x00\x00\x00'

# command_block: count, then (length LE16, fill byte) per entry.
seed command_block '\x02\xfd\x3f\x6e\xfd\x3f\x74'
seed command_block '\x02\xfd\x3f\x6e\xfe\x3f\x74'
seed command_block '\x00'
seed command_block '\x01\x07\x00\x61'
seed command_block '\x03\x01\x00\x61\x00\x00\x62\x01\x00\x63'
seed command_block '\x02\x00\x00\x61\x03\x00\x20'
