// Small shared utilities: big-endian fields of SCSI pages, the conversions
// that sanitise values read from a stream, day names, integer texts, and the
// test-report functions.
#pragma once

#include <cstdint>
#include <string>

// Big-endian fields. The tag ("Class::Method" of the caller) is the trace
// line written when the pointer is null; getters then give 0 and setters
// write nothing.
uint16_t QW_GetBigEndian16(const char* tag, const unsigned char* p);
uint32_t QW_GetBigEndian24(const char* tag, const unsigned char* p);
uint32_t QW_GetBigEndian32(const char* tag, const unsigned char* p);
void QW_PutBigEndian16(const char* tag, unsigned char* p, uint32_t value);
void QW_PutBigEndian24(const char* tag, unsigned char* p, uint32_t value);
void QW_PutBigEndian32(const char* tag, unsigned char* p, uint32_t value);

class QW_GLOBALS {
  public:
    // 0 and 1 unchanged; any other value is traced and taken as 1.
    static int BooleanConvert(int value);
    // 0 to 7 unchanged; a larger value is traced and taken as 0.
    static unsigned DayOfWeekConvert(unsigned value);
};

class QW_INCLUDE_GLOBALS {
  public:
    // 1 "Sunday" to 7 "Saturday"; any other day is traced and gives "Invalid".
    static const char* GetDayOfWeekASString(int day);
};

// The value taken as unsigned 32 bits, in decimal, or with flag 1 in
// lower-case hexadecimal after "0x" (255 gives "0xff", -1 "0xffffffff").
std::string QW_IntToString(int value, int flag);

// Test reports on standard output.
void QW_TestBegin(const char* name);
void QW_TestEnd(int passed);
void QW_TestFail(const char* format, ...) __attribute__((format(printf, 1, 2)));
