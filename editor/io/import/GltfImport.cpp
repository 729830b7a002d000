/*
 * Runs a whole glTF import and reports its outcome as an ImportResult. importGltfFile reads the
 * file first, importGltf takes bytes already in memory, and both go through importGuarded, which
 * turns exceptions from importChecked into a status and a message. importChecked splits the
 * container, prechecks it, lets tinygltf parse it, frees the input, then builds the scene and
 * measures its bounds. Inner steps signal refusal and cancellation by throwing. The last two
 * functions serve the caller afterwards, with a message to show and a swap of a scene's children.
 */
#include "editor/io/import/GltfImport.h"

#include <algorithm>
#include <limits>
#include <new>
#include <sstream>

#include <tiny_gltf.h>

#include "editor/io/import/GltfContainer.h"
#include "editor/io/import/GltfPrecheck.h"
#include "editor/io/import/ImportError.h"
#include "editor/io/import/RegularFile.h"
#include "editor/io/import/ResourceAccess.h"
#include "editor/io/import/SceneBounds.h"
#include "editor/io/import/SceneBuild.h"

namespace ridgemere {

namespace fs = std::filesystem;

namespace {

// Keeps an image's encoded bytes: the scene build decodes only the images it uses, after
// checking their size, and never the fallbacks it does not need. Images in buffer views stay
// there (any number of images may share one view) and are read from it when used.
bool keepEncodedImage(tinygltf::Image* image, const int, std::string*, std::string*, int, int,
                      const unsigned char* bytes, int size, void*) {
    if (image->bufferView >= 0) {
        return true;
    }
    // False tells the parser that the image could not be loaded.
    if (bytes == nullptr || size <= 0) {
        return false;
    }
    image->image.assign(bytes, bytes + size);
    // as_is is tinygltf's mark that the image holds encoded bytes rather than pixels.
    image->as_is = true;
    return true;
}

// Splits the parser's messages, which arrive as one text, and drops blank lines: a text of two
// messages with an empty line between them gives two entries.
std::vector<std::string> lines(const std::string& text) {
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        if (!line.empty()) {
            out.push_back(printable(line, 300));
        }
    }
    return out;
}

// Maps the progress of one step onto its share of the whole import.
std::function<void(double)> scaled(const std::function<void(double)>& progress, double from,
                                   double to) {
    // An empty callback stays empty, so callers can still test it before a call. Scales nest: 0.3
    // reported inside importChecked, under the 0.25 to 1.0 share that importGltfFile sets, reaches
    // the user as 0.25 + 0.75 * 0.3 = 0.475.
    if (!progress) {
        return {};
    }
    return
        [progress, from, to](double f) { progress(from + (to - from) * std::clamp(f, 0.0, 1.0)); };
}

void checkCancel(const ImportOptions& options) {
    // A null cancel pointer means that the import cannot be cancelled.
    if (options.cancel != nullptr && options.cancel->load()) {
        throw ImportCancelled{};
    }
}

ImportResult failed(ImportStatus status, std::string error, ImportProblem problem = {}) {
    ImportResult r;
    r.status = status;
    r.error = std::move(error);
    r.problem = std::move(problem);
    return r;
}

ImportResult refused(const ImportError& e) {
    return failed(ImportStatus::Refused, e.what(), e.problem());
}

template <typename T>
void release(std::vector<T>& v) {
    // Swapping with an empty vector gives the memory back at once; clear() would keep the
    // capacity.
    std::vector<T>().swap(v);
}

// owned, when given, holds bytes: it is freed once the parser has its own copy of what it needs,
// so that the file does not stay in memory beside the scene built from it.
ImportResult importChecked(std::span<const std::uint8_t> bytes, std::vector<std::uint8_t>* owned,
                           const fs::path& folder, const ImportOptions& options) {
    const ImportLimits& limits = options.limits;
    ImportResult result;
    const auto report = scaled(options.progress, 0.0, 1.0);
    // The second bound is there because tinygltf takes sizes as unsigned int, and the casts below
    // would otherwise cut a larger size short.
    if (bytes.size() > limits.maxInputBytes ||
        bytes.size() > std::numeric_limits<unsigned int>::max()) {
        throw ImportError({ImportReason::TooLarge, {}},
                          "the file has " + std::to_string(bytes.size()) +
                              " bytes, more than the " + std::to_string(limits.maxInputBytes) +
                              " bytes one import may read");
    }
    // The container holds views into bytes, so it can be used only until the input is released
    // further down.
    const GltfContainer container = splitContainer(bytes);
    Precheck checked = precheckGltf(container, bytes.size(), folder, limits);
    result.warnings = std::move(checked.warnings);
    checkCancel(options);

    // What the parser reads: the file itself, or its JSON with the data URIs taken out, or a
    // container laid out the one way the parser accepts.
    std::vector<std::uint8_t> assembled;
    // For a text file without rewriting, input stays the caller's bytes and nothing is copied.
    // Otherwise it points into assembled or checked.json, which must both live until the parser is
    // done.
    std::span<const std::uint8_t> input = bytes;
    if (container.binary && (checked.rewritten || !container.parserLayout)) {
        assembled = assembleContainer(
            checked.rewritten
                ? std::string_view(checked.json)
                : std::string_view(reinterpret_cast<const char*>(container.json.data()),
                                   container.json.size()),
            container.bin);
        input = assembled;
    } else if (checked.rewritten) {
        input = std::span(reinterpret_cast<const std::uint8_t*>(checked.json.data()),
                          checked.json.size());
    }

    // The file and the resources it refers to share one allowance: with a limit of 100 MB, a 30 MB
    // file leaves 70 MB. The size check above keeps this subtraction from wrapping. access is
    // declared before loader so that it outlives the callbacks given to it.
    ResourceAccess access(folder, limits.maxInputBytes - bytes.size(), std::move(checked.embedded));
    tinygltf::TinyGLTF loader;
    loader.SetFsCallbacks(access.callbacks());
    loader.SetImageLoader(&keepEncodedImage, nullptr);
    tinygltf::Model model;
    std::string error, warning;
    bool loaded = false;
    if (container.binary) {
        loaded = loader.LoadBinaryFromMemory(
            &model, &error, &warning, input.data(), static_cast<unsigned int>(input.size()),
            ResourceAccess::baseMarker(), tinygltf::REQUIRE_VERSION);
    } else {
        loaded = loader.LoadASCIIFromString(
            &model, &error, &warning, reinterpret_cast<const char*>(input.data()),
            static_cast<unsigned int>(input.size()), ResourceAccess::baseMarker(),
            tinygltf::REQUIRE_VERSION);
    }
    if (!loaded) {
        // A refusal recorded while resources were being read is thrown in place of the parser's
        // text, as it carries a structured problem as well as a message.
        if (const ImportError* refusal = access.firstRefusal()) {
            throw *refusal;
        }
        const auto messages = lines(error);
        throw ImportError(messages.empty() ? "the glTF data could not be parsed"
                                           : messages.front());
    }
    for (auto& line : lines(warning)) {
        // The cap of 100 counts the precheck's warnings too, since they are already in the list.
        if (result.warnings.size() >= 100) {
            break;
        }
        result.warnings.push_back(std::move(line));
    }
    if (report) {
        report(0.3);
    }
    // The parser has finished, so the input buffers can go before the scene is built. After this,
    // bytes, container and input may point to freed memory and must not be read.
    if (owned != nullptr) {
        release(*owned);
    }
    release(assembled);
    std::string().swap(checked.json);
    checkCancel(options);

    SceneBuildContext context{
        limits,         result.warnings,     scaled(options.progress, 0.3, 1.0),
        options.cancel, access.firstError(), access.firstRefusal()};
    BuiltScene built = buildScene(model, context);
    checkCancel(options);
    result.scene = std::move(built.group);
    result.punctualLights = built.punctualLights;
    // A file without a scene is an outcome of its own, not an exception, so its warnings still
    // reach the caller.
    result.status = result.scene ? ImportStatus::Imported : ImportStatus::NoScene;
    if (result.scene) {
        result.bounds = measureBounds(*result.scene);
        // nonFinite names the object at fault and is empty when the bounds are usable.
        if (!result.bounds.nonFinite.empty()) {
            // Nothing could frame or draw it: an empty view would say nothing of why.
            throw ImportError(
                {ImportReason::NotFinite, {{"object", result.bounds.nonFinite}}},
                result.bounds.nonFinite + " lies at coordinates that are not finite numbers");
        }
    } else {
        result.error = "the file has no scene, so there was no object to add";
    }
    if (report) {
        report(1.0);
    }
    return result;
}

ImportResult importGuarded(std::span<const std::uint8_t> bytes, std::vector<std::uint8_t>* owned,
                           const fs::path& folder, const ImportOptions& options) {
    // The order of the handlers matters: std::bad_alloc is a std::exception, so it must be caught
    // before the general case to keep its own reason and message.
    try {
        return importChecked(bytes, owned, folder, options);
    } catch (const ImportError& e) {
        return refused(e);
    } catch (const ImportCancelled&) {
        return failed(ImportStatus::Cancelled, "the import was cancelled");
    } catch (const std::bad_alloc&) {
        return failed(ImportStatus::Refused, "there is not enough memory to import the file",
                      {ImportReason::OutOfMemory, {}});
    } catch (const std::exception& e) {
        return failed(ImportStatus::Refused,
                      std::string("the glTF data could not be parsed: ") + e.what());
    } catch (...) {
        return failed(ImportStatus::Refused, "the glTF data could not be parsed");
    }
}

}  // namespace

ImportResult importGltf(std::span<const std::uint8_t> bytes, const fs::path& folder,
                        const ImportOptions& options) {
    // The caller keeps ownership of these bytes, so there is nothing to free early.
    return importGuarded(bytes, nullptr, folder, options);
}

ImportResult importGltfFile(const fs::path& file, const ImportOptions& options) {
    std::vector<std::uint8_t> bytes;
    try {
        // Reading takes the first quarter of the progress; the import proper takes the rest
        // through the copied options below.
        bytes = readRegularFile(file, {.maxBytes = options.limits.maxInputBytes,
                                       .followLink = true,
                                       .cancel = options.cancel,
                                       .progress = scaled(options.progress, 0.0, 0.25)});
    } catch (const UnreadableFile& e) {
        // A file that cannot be read gets its own status, so that importNotice can tell it from
        // one that was read but refused.
        return failed(ImportStatus::Unreadable, e.what());
    } catch (const ImportError& e) {
        return refused(e);
    } catch (const ImportCancelled&) {
        return failed(ImportStatus::Cancelled, "the import was cancelled");
    } catch (const std::bad_alloc&) {
        return failed(ImportStatus::Refused, "there is not enough memory to read the file",
                      {ImportReason::OutOfMemory, {}});
    }
    ImportOptions rest = options;
    rest.progress = scaled(options.progress, 0.25, 1.0);
    std::error_code ec;
    // A bare file name has an empty parent path; making it absolute first yields the current
    // directory, against which relative resources can be found. The error code form returns an
    // empty path on failure instead of throwing.
    const fs::path folder = fs::absolute(file, ec).parent_path();
    // The same vector is passed twice on purpose: as the view to read, and as the owner that
    // importChecked may empty once parsing is done.
    return importGuarded(bytes, &bytes, folder, rest);
}

// An empty string means there is nothing to tell the user, which holds for success and for a
// cancel they asked for. The closing full stop is added here, so result.error should come without
// one.
std::string importNotice(const std::string& fileName, const ImportResult& result) {
    const std::string quoted = "\u201c" + fileName + "\u201d";
    switch (result.status) {
        case ImportStatus::Imported:
        case ImportStatus::Cancelled:
            return {};
        case ImportStatus::NoScene:
            return quoted + " has no scene, so there is nothing to show.";
        case ImportStatus::Unreadable:
            return "Could not read " + quoted + ": " + result.error + ".";
        case ImportStatus::Refused:
            break;
    }
    return "Could not import " + quoted + ": " + result.error + ".";
}

void replaceChildren(Scene& root, std::shared_ptr<Object3D> imported) {
    // Each removal changes the list of children, so the loop takes the front one afresh every time
    // instead of iterating. A null imported leaves the root empty.
    while (!root.children().empty()) {
        root.remove(root.children().front().get());
    }
    if (imported) {
        root.add(std::move(imported));
    }
}

}  // namespace ridgemere
