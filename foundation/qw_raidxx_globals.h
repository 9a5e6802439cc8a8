// QW_RAIDXX_GLOBALS: the texts the libraries show: reason texts of errors and
// the display strings of the array model. Each group of accessors is defined
// in its own source file.
#pragma once

class QW_RAIDXX_GLOBALS {
  public:
    // ---- Reason texts (qw_reasons.cpp) ----
    // The text of a reason code 1 to 77; "Unknown error", with a trace line,
    // for a code that has none (71 to 73 included). The text lives as long
    // as the program.
    static const char* WhyString(int code);
    // "No error": the description of an error value that holds no error.
    static const char* NoErrorString();

    // ---- Display strings ----
};
