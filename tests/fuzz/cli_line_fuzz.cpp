// The command-line parsers on arbitrary bytes: a script is cut into lines
// and words, each line's words go through the option parser, the LUN
// commands' and the log command's own parsing, with no agent contacted.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "cli/batch_runner.h"
#include "cli/command_factory.h"
#include "cli/log_command.h"
#include "cli/przm.h"

namespace {

bool ContainsHelp(const std::vector<std::string>& words) {
    for (const std::string& w : words)
        if (w == "-help") return true;  // would end the process by design
    return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    for (const batch::ScriptLine& line : batch::SplitScript(bytes)) {
        std::vector<std::string> words = batch::SplitWords(line.text);
        if (words.empty() || ContainsHelp(words)) continue;
        std::vector<std::string> arguments = batch::BuildArguments(words, "host", "", "out0.txt");
        arguments.erase(arguments.begin());
        PRZM przm(arguments);
        przm.Parse();
        ArgList left = przm.GetArguments();
        if (left.empty()) continue;
        const std::string word = left.front();
        left.erase(left.begin());
        for (const char* name : {"luns", "luncache", "luncachestat", "log"}) {
            Command* command = CreateCommand(word == name ? word : name, left);
            if (command) command->Parse();
            delete command;
        }
    }
    return 0;
}
