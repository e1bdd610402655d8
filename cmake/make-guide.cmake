# Makes README.txt, the guide a Windows user reads in Notepad, from
# doc/README.txt: the version filled in, Windows line ends.
# Usage: -DIN=doc/README.txt -DOUT=README.txt -DVERSION=1.0.0
file(READ "${IN}" text)
string(REPLACE "@VERSION@" "${VERSION}" text "${text}")
string(REPLACE "\r\n" "\n" text "${text}")
string(REPLACE "\n" "\r\n" text "${text}")
file(WRITE "${OUT}" "${text}")
