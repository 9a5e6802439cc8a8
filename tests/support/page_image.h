// Page images for the page tests: a hand-written byte vector loaded into a
// page's buffer, the buffer read back, and a page's report captured.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

class QW_Page;

namespace testsupport {

// Copies bytes into the page's buffer from offset 0; the bytes after them
// stay as they are. The image must fit the buffer.
void LoadPage(QW_Page& page, const std::vector<uint8_t>& bytes);
std::vector<uint8_t> PageBytes(const QW_Page& page);
// What the page's Dump writes on standard output.
std::string DumpOf(const QW_Page& page);

// One getter's result and the value it should give, named for the failure
// message.
struct FieldCase {
    const char* what;
    int64_t got;
    int64_t want;
};
void ExpectFields(std::initializer_list<FieldCase> cases);

}  // namespace testsupport
