/*
 * Test helpers that copy byte images into and out of a QW_Page buffer, capture what its Dump
 * prints on file descriptor 1, and check named getter results with gtest.
 */
#include "support/page_image.h"

#include <gtest/gtest.h>

#include <cstring>

#include "connect/qw_page.h"
#include "support/trace_capture.h"

namespace testsupport {

// A failed ASSERT here only returns from this function, so the copy is skipped when the buffer is
// null or too small, and the test goes on marked as failed.
void LoadPage(QW_Page& page, const std::vector<uint8_t>& bytes) {
    ASSERT_NE(page.GetData(), nullptr);
    ASSERT_LE(bytes.size(), page.GetBufferLength());
    std::memcpy(page.GetData(), bytes.data(), bytes.size());
}

std::vector<uint8_t> PageBytes(const QW_Page& page) {
    if (page.GetData() == nullptr) return {};
    return std::vector<uint8_t>(page.GetData(), page.GetData() + page.GetBufferLength());
}

std::string DumpOf(const QW_Page& page) {
    FdCapture out(1);
    page.Dump();
    return out.Text();
}

void ExpectFields(std::initializer_list<FieldCase> cases) {
    for (const FieldCase& c : cases) EXPECT_EQ(c.got, c.want) << c.what;
}

}  // namespace testsupport
