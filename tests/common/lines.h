// A waiting product's lines as the tests expect them, made from the texts
// the exe writes (launcher/messages.h): a new wording is one edit there.
#pragma once
#include <string>

#include "launcher/messages.h"

// "PRODUCT: cannot start NAME: REASON (system error CODE)\r\n"; no name
// part for an empty NAME, no code part for a negative CODE.
inline std::string cannot_start_line(const std::string& product, const std::string& name, const std::string& reason,
                                     long code = -1) {
    std::string line = product + k_msg_cannot_start + (name.empty() ? "" : " " + name) + k_msg_reason + reason;
    if (code >= 0) line += k_msg_system_error + std::to_string(code) + k_msg_system_error_end;
    return line + k_msg_line_end;
}

// "PRODUCT: lost FILE: REASON (system error CODE)\r\n".
inline std::string lost_line(const std::string& product, const std::string& file, const std::string& reason,
                             long code) {
    return product + k_msg_lost + file + k_msg_reason + reason + k_msg_system_error + std::to_string(code) +
           k_msg_system_error_end + k_msg_line_end;
}

// "PRODUCT: no program named\r\n".
inline std::string no_program_line(const std::string& product) {
    return product + k_msg_no_program + k_msg_line_end;
}

// "PRODUCT: FAILURE\r\n", a start-up failure's.
inline std::string startup_line(const std::string& product, const std::string& failure) {
    return product + k_msg_reason + failure + k_msg_line_end;
}
