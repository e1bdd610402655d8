# Makes a text file for Windows users from its source: README.txt, the
# guide read in Notepad, from guide/README.txt, or LICENSE; the version filled
# in, Windows line ends.
# Usage: -DIN=guide/README.txt -DOUT=README.txt -DVERSION=1.0.0
# Without the new policy, a -P script expands "@VERSION@" in its own text
# before string(REPLACE) sees it, and the placeholder stayed in the guide.
cmake_policy(SET CMP0053 NEW)
file(READ "${IN}" text)
string(REPLACE "@VERSION@" "${VERSION}" text "${text}")
string(REPLACE "\r\n" "\n" text "${text}")
string(REPLACE "\n" "\r\n" text "${text}")
file(WRITE "${OUT}" "${text}")
