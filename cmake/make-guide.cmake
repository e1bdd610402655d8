# Makes README.txt, the plain-text guide in the package, from README.md: its
# opening paragraph and every section from "Which exe" up to "Testing" (the
# part for users; the rest is for developers), without Markdown's marks,
# with Windows line ends. Usage: -DIN=README.md -DOUT=README.txt
file(READ "${IN}" md)
string(FIND "${md}" "\n## Which exe" start)
string(FIND "${md}" "\n## Testing" end)
string(FIND "${md}" "\n`launch` starts" intro)
if(start LESS 0 OR end LESS start OR intro LESS 0 OR intro GREATER start)
    message(FATAL_ERROR "${IN}: the user part (from \"## Which exe\" to \"## Testing\") not found")
endif()
math(EXPR intro_length "${start} - ${intro}")
math(EXPR body_length "${end} - ${start}")
string(SUBSTRING "${md}" ${intro} ${intro_length} intro_text)
string(SUBSTRING "${md}" ${start} ${body_length} body)
set(text "launch: start a program without waiting for it\n\n")
string(APPEND text "This folder holds the launcher exes, their SHA-256 sums (SHA256SUMS)\n")
string(APPEND text "and the licence. Check a download with PowerShell:\n")
string(APPEND text "    Get-FileHash launchw.exe -Algorithm SHA256\n")
string(APPEND text "and compare the hash with its line in SHA256SUMS.\n")
string(APPEND text "${intro_text}${body}")
# Headings as plain lines; bold and code marks dropped.
string(REGEX REPLACE "\n### ([^\n]+)" "\n\\1" text "${text}")
string(REGEX REPLACE "\n## ([^\n]+)" "\n\\1" text "${text}")
string(REPLACE "**" "" text "${text}")
string(REPLACE "`" "" text "${text}")
string(REPLACE "\r\n" "\n" text "${text}")
string(REPLACE "\n" "\r\n" text "${text}")
file(WRITE "${OUT}" "${text}")
