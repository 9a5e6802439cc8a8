// The user documentation (README usage table, manual page) against what the
// programs accept: every command word is documented, and each command's
// entry names exactly the switches its valid-switch list holds (besides
// global options it may mention). A switch added to or dropped from a
// command without its documentation fails here.
#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <memory>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "cli/cli_messages.h"
#include "cli/command_factory.h"

namespace {

using SwitchSet = std::set<std::string>;
// Command word -> switches named in its documentation entry.
using Entries = std::map<std::string, SwitchSet>;

std::string SourcePath(const std::string& relative) { return std::string(QRVX_SOURCE_DIR) + "/" + relative; }

std::vector<std::string> ReadLines(const std::string& path) {
    std::ifstream in(path);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

// Adds every match of the first group of pattern in text to out.
void CollectSwitches(const std::string& text, const std::regex& pattern, SwitchSet& out) {
    for (auto it = std::sregex_iterator(text.begin(), text.end(), pattern); it != std::sregex_iterator(); ++it)
        out.insert("-" + (*it)[1].str());
}

// Switches in roff source are written "\-name".
const std::regex kRoffSwitch(R"(\\-([A-Za-z][A-Za-z0-9]*))");
// In Markdown, "-name" not preceded by a letter or digit ("RAID-3" is no switch).
const std::regex kMarkdownSwitch(R"((?:^|[^A-Za-z0-9_])-([A-Za-z][A-Za-z0-9]*))");

// The manual page: each command is a ".SS word" subsection of the COMMANDS
// section, up to the next subsection or section.
Entries ManPageEntries(const std::vector<std::string>& lines, SwitchSet& options) {
    Entries entries;
    std::string section;
    std::string command;
    for (const std::string& line : lines) {
        if (line.rfind(".SH ", 0) == 0) {
            section = line.substr(4);
            command.clear();
            continue;
        }
        if (section == "COMMANDS" && line.rfind(".SS ", 0) == 0) {
            command = line.substr(4);
            entries[command];
            continue;
        }
        if (!command.empty()) CollectSwitches(line, kRoffSwitch, entries[command]);
        if (section == "OPTIONS") CollectSwitches(line, kRoffSwitch, options);
    }
    return entries;
}

// The README: each command is a table row "| `word` | ... |" of the section
// "## Usage"; the options are the switches of that section outside the rows.
Entries ReadmeEntries(const std::vector<std::string>& lines, SwitchSet& options) {
    Entries entries;
    const std::regex row(R"(^\| `([a-z_]+)` \|)");
    bool inUsage = false;
    for (const std::string& line : lines) {
        if (line.rfind("## ", 0) == 0) inUsage = line == "## Usage";
        if (!inUsage) continue;
        std::smatch match;
        if (std::regex_search(line, match, row)) {
            CollectSwitches(line.substr(match.length(0)), kMarkdownSwitch, entries[match[1].str()]);
        } else {
            CollectSwitches(line, kMarkdownSwitch, options);
        }
    }
    return entries;
}

// Checks one document's entries against the command set and each command's
// valid-switch list.
void ExpectMatchesCommands(const std::string& document, const Entries& entries, const SwitchSet& options) {
    SwitchSet globals;
    for (unsigned int i = 1; i <= climsg::kOptionCount; ++i) globals.insert(climsg::OptionName(i));
    for (const std::string& option : globals)
        EXPECT_TRUE(options.count(option)) << document << " does not describe the option " << option;

    std::set<std::string> words;
    for (unsigned int entry = 1; entry <= climsg::kCommandCount; ++entry) {
        const std::string word = climsg::CommandWord(entry);
        words.insert(word);
        auto found = entries.find(word);
        if (found == entries.end()) {
            ADD_FAILURE() << document << " has no entry for the command " << word;
            continue;
        }
        std::unique_ptr<Command> command(CreateCommand(word, {}));
        ASSERT_NE(command, nullptr) << word;
        SwitchSet valid;
        for (const std::string& s : command->GetValidSwitches()) {
            // "+" and "-" of log take a count; they are written "-<count>".
            if (std::regex_match(s, std::regex("-[A-Za-z][A-Za-z0-9]*"))) valid.insert(s);
        }
        for (const std::string& s : valid)
            EXPECT_TRUE(found->second.count(s)) << document << ": " << word << " accepts " << s
                                                << ", which its entry does not name";
        // Names an entry gives to say they are no switches (a usage line
        // shows them): the command must indeed refuse them.
        static const std::map<std::string, SwitchSet> kNamedAsNoSwitch = {{"firmware", {"-abort", "-i"}}};
        const auto noSwitch = kNamedAsNoSwitch.find(word);
        for (const std::string& s : found->second) {
            if (noSwitch != kNamedAsNoSwitch.end() && noSwitch->second.count(s)) {
                EXPECT_FALSE(valid.count(s)) << word << " accepts " << s << ", which its entry says is no switch";
                continue;
            }
            EXPECT_TRUE(valid.count(s) || globals.count(s))
                << document << ": the entry of " << word << " names " << s << ", which " << word
                << " refuses";
        }
    }
    for (const auto& [word, switches] : entries)
        EXPECT_TRUE(words.count(word)) << document << " documents " << word << ", which is no command";
}

TEST(Documentation, ManPageNamesEveryCommandWithTheSwitchesItAccepts) {
    const std::vector<std::string> lines = ReadLines(SourcePath("man/qrvxcli.1"));
    ASSERT_FALSE(lines.empty()) << "man/qrvxcli.1 not found";
    SwitchSet options;
    const Entries entries = ManPageEntries(lines, options);
    ExpectMatchesCommands("man/qrvxcli.1", entries, options);
}

TEST(Documentation, ReadmeUsageTableNamesEveryCommandWithTheSwitchesItAccepts) {
    const std::vector<std::string> lines = ReadLines(SourcePath("README.md"));
    ASSERT_FALSE(lines.empty()) << "README.md not found";
    SwitchSet options;
    const Entries entries = ReadmeEntries(lines, options);
    ExpectMatchesCommands("README.md", entries, options);
}

}  // namespace
