// libFuzzer entry: any bytes, read as a project file. The reader must either give a terrain or
// refuse with a ProjectError: no crash, no sanitizer report, no other exception.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>

#include "editor/document/ProjectFile.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const std::filesystem::path file =
        std::filesystem::temp_directory_path() /
        ("ridgemere-project-fuzz-" + std::to_string(::getpid()) + ".ridgemere");
    {
        std::ofstream out(file, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    }
    try {
        ridgemere::readProject(file);
    } catch (const ridgemere::ProjectError&) {
    }
    return 0;
}
