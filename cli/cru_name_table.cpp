/*
 * Looks CRU names up in a fixed 30-entry table by a linear scan. The index accessors return "" or
 * -1 for an index outside 0 to kSize - 1.
 */
#include "cli/cru_name_table.h"

namespace {

struct CruName {
    const char* name;
    int number;
};

// In list order: by digit, then by letter.
constexpr CruName kCruNames[CruNameTable::kSize] = {
    {"a0", 0},  {"b0", 1},  {"c0", 2},  {"d0", 3},  {"e0", 4},
    {"a1", 6},  {"b1", 7},  {"c1", 8},  {"d1", 9},  {"e1", 10},
    {"a2", 12}, {"b2", 13}, {"c2", 14}, {"d2", 15}, {"e2", 16},
    {"a3", 18}, {"b3", 19}, {"c3", 20}, {"d3", 21}, {"e3", 22},
    {"a4", 24}, {"b4", 25}, {"c4", 26}, {"d4", 27}, {"e4", 28},
    {"a5", 30}, {"b5", 31}, {"c5", 32}, {"d5", 33}, {"e5", 34},
};

}  // namespace

int CruNameTable::Find(const std::string& name, int& number) {
    for (const CruName& entry : kCruNames) {
        // The comparison is exact and case-sensitive, and the first matching entry wins.
        if (name == entry.name) {
            number = entry.number;
            return 1;
        }
    }
    return 0;
}

const char* CruNameTable::NameAt(int index) {
    // For example, NameAt(5) gives "a1" and NumberAt(5) gives 6, while NameAt(30) gives "".
    return index >= 0 && index < kSize ? kCruNames[index].name : "";
}

int CruNameTable::NumberAt(int index) { return index >= 0 && index < kSize ? kCruNames[index].number : -1; }
