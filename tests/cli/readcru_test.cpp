// The readcru command: the CRU-name table, the argument rules and the request
// it sends.
#include <gtest/gtest.h>

#include <set>

#include "cli/cru_name_table.h"

namespace {

// A name is a letter a–e followed by a digit 0–5, and its number is 6×digit plus the letter's
// place: "c2" gives 6×2+2 = 14. The table runs digit by digit, then letter, so index and name line
// up. The numbers 5, 11, 17, 23 and 29 are never used.
TEST(CruNameTable, EveryNameGivesSixTimesItsDigitPlusItsLetter) {
    std::set<int> numbers;
    int index = 0;
    for (char digit = '0'; digit <= '5'; ++digit) {
        for (char letter = 'a'; letter <= 'e'; ++letter, ++index) {
            std::string name{letter, digit};
            int number = -1;
            ASSERT_EQ(CruNameTable::Find(name, number), 1) << name;
            EXPECT_EQ(number, 6 * (digit - '0') + (letter - 'a')) << name;
            EXPECT_EQ(CruNameTable::NameAt(index), name);
            EXPECT_EQ(CruNameTable::NumberAt(index), number);
            numbers.insert(number);
        }
    }
    EXPECT_EQ(index, CruNameTable::kSize);
    for (int unnamed : {5, 11, 17, 23, 29}) EXPECT_EQ(numbers.count(unnamed), 0u);
}

// On a miss, Find returns 0 and leaves the caller's number unchanged. NameAt past the end gives
// "", and NumberAt before the start gives -1.
TEST(CruNameTable, UnknownNamesLeaveTheNumber) {
    for (const char* name : {"f0", "a6", "A0", "E5", "", "a", "a0 ", " a0", "a00", "-a0"}) {
        int number = 77;
        EXPECT_EQ(CruNameTable::Find(name, number), 0) << name;
        EXPECT_EQ(number, 77);
    }
    EXPECT_STREQ(CruNameTable::NameAt(30), "");
    EXPECT_EQ(CruNameTable::NumberAt(-1), -1);
}

}  // namespace
