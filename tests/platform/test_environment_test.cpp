// Every test program runs with the fixed time zone and locale that report
// texts and time conversions are checked against, whoever starts ctest.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace {

std::string Env(const char* name) {
  const char* value = std::getenv(name);
  return value ? value : "(unset)";
}

TEST(TestEnvironment, TestsRunInUtcWithTheCLocaleAndFindTheirData) {
  EXPECT_EQ(Env("TZ"), "UTC");
  EXPECT_EQ(Env("LC_ALL"), "C");
  EXPECT_NE(Env("QRVX_TEST_DATA"), "(unset)");
}

}  // namespace
