// The CRU-name table: the short disk (CRU) names the readcru command takes
// and the CRU numbers its request carries. A name is a letter "a" to "e"
// and a digit "0" to "5"; its number is 6 times the digit plus the letter's
// position (a = 0). The numbers 5, 11, 17, 23 and 29 have no name.
#pragma once

#include <string>

class CruNameTable {
public:
    static constexpr int kSize = 30;

    // 1 and the number of the name (exact, case-sensitive), else 0 with the
    // number unchanged.
    static int Find(const std::string& name, int& number);
    // The entry at index 0 to kSize - 1, in list order.
    static const char* NameAt(int index);
    static int NumberAt(int index);
};
