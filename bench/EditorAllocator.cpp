// Every benchmark runs under the allocator settings the editor restarts itself under.
#include <fstream>
#include <string>
#include <vector>

#include "editor/base/AllocatorTuning.h"

namespace {

const bool kUnderEditorSettings = [] {
    std::ifstream commandLine("/proc/self/cmdline", std::ios::binary);
    std::vector<std::string> words;
    for (std::string word; std::getline(commandLine, word, '\0');) {
        words.push_back(word);
    }
    std::vector<char*> argv;
    for (std::string& word : words) {
        argv.push_back(word.data());
    }
    argv.push_back(nullptr);
    if (argv.size() > 1) {
        ridgemere::runUnderAllocatorTunables(argv.data());
    }
    return true;
}();

}  // namespace
