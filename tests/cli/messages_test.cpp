/*
 * Checks the CLI's fixed texts through the climsg lookups: section headings with their underlines,
 * command words, program title, version, usage and syntax text, default file names, and the label
 * tables used by the LUN and log reports. Indexed lookups are probed past their ends to show that
 * an unknown index yields an empty string. The label tests pin the label widths, so the tab after
 * each label falls in one column.
 */
#include <gtest/gtest.h>

#include <string>

#include "cli/cli_messages.h"

namespace {

// Each section entry yields its command word and a heading made of the title, a newline and an '='
// underline.
TEST(CliMessages, SectionHeadingsKeepTheirOwnUnderlines) {
    struct Case {
        unsigned int entry;
        const char* word;
        const char* heading;
    } cases[] = {
        {climsg::kBbu, "bbu", "BBU/SPS Information\n==================="},
        {climsg::kDriveFirmware, "drive_firmware",
         "Drive Firmware Download Information\n==================================="},
        {climsg::kFault, "fault", "Fault Status Information\n========================"},
        {climsg::kLog, "log", "LOG Information\n==============="},
        {climsg::kLuns, "luns", "LUN Information\n==============="},
        // Underlines shorter than their titles stay as they are.
        {climsg::kSp, "sp", "Storage Processor Information\n============================"},
        {climsg::kReadcru, "readcru", "CRU block read information\n==================="},
        {climsg::kReadlun, "readlun", "LUN block read information\n==================="},
    };
    for (const Case& c : cases) {
        EXPECT_STREQ(climsg::CommandWord(c.entry), c.word) << c.entry;
        EXPECT_STREQ(climsg::SectionHeading(c.entry), c.heading) << c.entry;
    }
    std::string driveFirmware = climsg::SectionHeading(climsg::kDriveFirmware);
    // "Drive Firmware Download Information" is 35 characters, and its underline is exactly 35 '='.
    EXPECT_EQ(driveFirmware.substr(driveFirmware.find('\n') + 1), std::string(35, '='));
}

TEST(CliMessages, SingleTextsAndTheTwoOutputFileNames) {
    EXPECT_STREQ(climsg::ProgramTitle(), "Torvel Kestrana Data Zentrix CLI");
    EXPECT_STREQ(climsg::VersionText(), " 2.0.0 \n\n");
    EXPECT_STREQ(climsg::UsageText(),
                 "Usage: QRVXCLI [-h <host>] [-d <device>] [-f <filename>] [-t timeout]\n"
                 "        [-o] [-help] CMD <optional-args>\n");
    EXPECT_STREQ(climsg::DefaultOutputFile(), "output.txt");
    // Errors default to the same file as normal output.
    EXPECT_STREQ(climsg::DefaultErrorOutputFile(), climsg::DefaultOutputFile());
    EXPECT_STREQ(climsg::InvalidSwitch(), "Invalid Switch");
    EXPECT_STREQ(climsg::FileNameInvalid(), "File Name is Invalid: ");
    std::string commandSet = climsg::CommandSetText();
    const std::string lastLine = "             systemconfig   systemmemory   upload\n";
    // The command set ends with this line, and readcru is not listed even though it has a section
    // heading.
    EXPECT_EQ(commandSet.rfind(lastLine), commandSet.size() - lastLine.size());
    EXPECT_EQ(commandSet.find("readcru"), std::string::npos);
    std::string syntax = climsg::SyntaxText();
    const std::string first = "  syntax: QRVXCLI [-h <host>] [-d <device>] [-f <filename>] [-o <file/screen>]\n"
                              "           CMD <optional-args> [-help] \n\n";
    EXPECT_EQ(syntax.substr(0, first.size()), first);
    EXPECT_NE(syntax.find("    -t: specify the timeout value in seconds.  Default is 25.\n"), std::string::npos);
    const std::string last = "help: show this message and do not start the QRVXCLI process.\n"
                             "\n  For more information refer to the QRVXCLI documentation.\n\n";
    EXPECT_EQ(syntax.substr(syntax.size() - last.size()), last);
}

TEST(CliMessages, IndexedTablesAnswerUnknownEntriesWithTheirFallback) {
    EXPECT_STREQ(climsg::OptionName(1), "-h");
    EXPECT_STREQ(climsg::OptionName(8), "-help");
    // Option names run from 1 to 8; index 9, like command words 0 and 21, gives an empty string.
    EXPECT_STREQ(climsg::OptionName(9), "");
    EXPECT_STREQ(climsg::CommandWord(0), "");
    EXPECT_STREQ(climsg::CommandWord(21), "");
    EXPECT_STREQ(climsg::SharedWord(climsg::kNotAvailable), "N/A");
    EXPECT_STREQ(climsg::SharedWord(climsg::kNotAvailable2), "N/A");
    EXPECT_STREQ(climsg::SharedWord(6), "");  // not used
    EXPECT_STREQ(climsg::LookupError(2), "Unknown Subystem");
    EXPECT_STREQ(climsg::LogMessage(2), "Invalid device name");
}

TEST(CliMessages, LunLabelsPutTheTabInOneColumn) {
    // From label 2 on, each LUNs label is 28 characters and ends in a tab, so every value starts
    // in the same column; label 1 is the count line's prefix and has no tab.
    for (unsigned int i = 2; i <= climsg::kLunsFieldCount; ++i) {
        std::string label = climsg::LunsLabel(i);
        EXPECT_EQ(label.size(), 28u) << label;
        EXPECT_EQ(label.back(), '\t');
    }
    EXPECT_STREQ(climsg::LunsLabel(1), "Total Number of Available Luns: ");
    for (unsigned int i = 1; i <= climsg::kLunCacheFieldCount; ++i) EXPECT_EQ(std::string(climsg::LunCacheLabel(i)).size(), 28u);
    // Cache-stat labels are 24 characters wide instead of 28.
    for (unsigned int i = 1; i <= climsg::kLunCacheStatFieldCount; ++i)
        EXPECT_EQ(std::string(climsg::LunCacheStatLabel(i)).size(), 24u);
    EXPECT_STREQ(climsg::LunCacheStatSwitch(16), "-avgdh");
    EXPECT_STREQ(climsg::LogSwitch(5), "-ecode");
}

}  // namespace
