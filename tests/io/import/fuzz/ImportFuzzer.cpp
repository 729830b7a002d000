// libFuzzer entry: any bytes, read as a glTF file held in memory whose folder holds sibling files
// (see FuzzSiblings.h). The reader must return a result for every input: no crash, no sanitizer
// report, no hang (a FIFO among the siblings must not block it), memory bounded by the limits
// below.
#include <cstddef>
#include <cstdint>
#include <span>

#include "editor/io/import/GltfImport.h"
#include "tests/io/import/fuzz/FuzzSiblings.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const std::filesystem::path folder =
        ridgemere::test::makeFuzzSiblings(RIDGEMERE_TEST_DATA_DIR);
    ridgemere::ImportOptions options;
    options.limits.maxInputBytes = 16u << 20;
    options.limits.maxDecodedBytes = 256u << 20;
    options.limits.maxObjects = 100'000;
    options.limits.maxJsonValues = 1'000'000;
    options.limits.maxImageSide = 4096;
    options.limits.maxImagePixels = 4u << 20;
    const auto result =
        ridgemere::importGltf(std::span<const std::uint8_t>(data, size), folder, options);
    if (result.status != ridgemere::ImportStatus::Imported && result.error.empty()) {
        __builtin_trap();  // every refusal names its cause
    }
    return 0;
}
