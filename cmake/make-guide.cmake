# Makes a text file for Windows users from its source: README.txt, the
# guide read in Notepad, from guide/README.txt, or LICENSE; the version filled
# in, Windows line ends.
# Usage: -DIN=guide/README.txt -DOUT=README.txt -DVERSION=1.0.0
#        [-DMESSAGES=src/launcher/messages.h]
# Without the new policy, a -P script expands "@VERSION@" in its own text
# before string(REPLACE) sees it, and the placeholder stayed in the guide.
cmake_policy(SET CMP0053 NEW)
file(READ "${IN}" text)
string(REPLACE "@VERSION@" "${VERSION}" text "${text}")
# "@k_msg_NAME@" and "@k_reason_NAME@": the launchers' own texts, from the
# one place they are written (MESSAGES, src/launcher/messages.h).
if(MESSAGES)
    file(STRINGS "${MESSAGES}" definitions REGEX "^constexpr char k_[a-z_]+\\[\\] = \".*\";$")
    foreach(d ${definitions})
        string(REGEX REPLACE "^constexpr char (k_[a-z_]+)\\[\\] = \"(.*)\";$" "\\1" name "${d}")
        string(REGEX REPLACE "^constexpr char (k_[a-z_]+)\\[\\] = \"(.*)\";$" "\\2" value "${d}")
        string(REPLACE "@${name}@" "${value}" text "${text}")
    endforeach()
endif()
string(REGEX MATCH "@k_[a-z_]+@" left "${text}")
if(left)
    message(FATAL_ERROR "${IN}: ${left} is no text of ${MESSAGES}")
endif()
string(REPLACE "\r\n" "\n" text "${text}")
string(REPLACE "\n" "\r\n" text "${text}")
file(WRITE "${OUT}" "${text}")
