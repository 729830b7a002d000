#pragma once

// The folder that fuzzed and replayed files are imported from: real sibling files that the test
// files name ("scene.bin", "checker map.png") beside the kinds of entry a sibling must never be
// read through: a FIFO, a folder and a link that leads out of the folder.
#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <string>

#include <sys/stat.h>

namespace ridgemere::test {

// The caller removes the folder when done with it.
inline std::filesystem::path makeFuzzSiblings(const std::filesystem::path& testData) {
    namespace fs = std::filesystem;
    std::string pattern = (fs::temp_directory_path() / "ridgemere-fuzz-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) {
        throw std::runtime_error("cannot create a folder for the sibling files in " + pattern);
    }
    const fs::path folder = pattern;
    fs::copy_file(testData / "sibling" / "scene.bin", folder / "scene.bin");
    fs::copy_file(testData / "sibling" / "checker map.png", folder / "checker map.png");
    fs::create_directory(folder / "folder.bin");
    fs::create_symlink("/etc/hostname", folder / "outside.bin");
    if (mkfifo((folder / "pipe.bin").c_str(), 0600) != 0) {
        throw std::runtime_error("cannot create a FIFO in " + folder.string());
    }
    return folder;
}

}  // namespace ridgemere::test
