/*
 * Builds the sentence shown to the user after an import. importNoticeText picks a text key from
 * the status, or through refusalTextKey from the reason for a refusal, looks the sentence up in
 * the table for the language, and lets fill replace its {name} placeholders with the problem's
 * details and the file name.
 */
#include "editor/io/import/ImportNotice.h"

#include <algorithm>
#include <utility>
#include <vector>

#include "editor/state/Texts.h"

namespace ridgemere {

namespace {

// One pass over the sentence: a value that holds "{file}" or the like stays as it is.
std::string fill(std::string_view sentence,
                 const std::vector<std::pair<std::string, std::string>>& values) {
    std::string out;
    std::size_t at = 0;
    while (at < sentence.size()) {
        const std::size_t open = sentence.find('{', at);
        // When there is no opening brace its npos is passed on, so the one test below covers both
        // a missing and an unclosed brace. Breaking leaves at before the brace, and the final
        // append copies the rest unchanged.
        const std::size_t close =
            open == std::string_view::npos ? open : sentence.find('}', open + 1);
        if (close == std::string_view::npos) {
            break;
        }
        out.append(sentence.substr(at, open - at));
        const std::string_view name = sentence.substr(open + 1, close - open - 1);
        const auto value = std::find_if(values.begin(), values.end(),
                                        [&](const auto& v) { return v.first == name; });
        if (value != values.end()) {
            out += value->second;
        } else {
            // An unknown name keeps its braces: with only file given as a.glb, "{file}: {object}"
            // becomes "a.glb: {object}".
            out.append(sentence.substr(open, close - open + 1));
        }
        // The search resumes in the sentence, after the placeholder, and so does not look into the
        // value just inserted.
        at = close + 1;
    }
    // After a sentence that ends in a placeholder, at equals its length and this adds nothing.
    out.append(sentence.substr(std::min(at, sentence.size())));
    return out;
}

}  // namespace

std::string_view refusalTextKey(ImportReason reason) {
    switch (reason) {
        case ImportReason::Damaged:
            // Leaves the switch for the general key at the end, which also serves a value outside
            // the enum. With no default label, a compiler can warn when a new reason has no case.
            break;
        case ImportReason::NotGltf:
            return "importExport.refusals.notGltf";
        case ImportReason::Version:
            return "importExport.refusals.version";
        case ImportReason::MissingFile:
            return "importExport.refusals.missingFile";
        case ImportReason::OutsideFolder:
            return "importExport.refusals.outsideFolder";
        case ImportReason::MissingObject:
            return "importExport.refusals.missingObject";
        case ImportReason::BadIndex:
            return "importExport.refusals.badIndex";
        case ImportReason::ShortData:
            return "importExport.refusals.shortData";
        case ImportReason::Unsupported:
            return "importExport.refusals.unsupported";
        case ImportReason::TooLarge:
            return "importExport.refusals.tooLarge";
        case ImportReason::BadImage:
            return "importExport.refusals.badImage";
        case ImportReason::NotFinite:
            return "importExport.refusals.notFinite";
        case ImportReason::OutOfMemory:
            return "importExport.refusals.outOfMemory";
    }
    return "importExport.refusals.damaged";
}

std::string importNoticeText(std::string_view language, const std::string& fileName,
                             const ImportResult& result) {
    std::string_view key;
    switch (result.status) {
        case ImportStatus::Imported:
        case ImportStatus::Cancelled:
            return {};
        case ImportStatus::NoScene:
            key = "importExport.notices.importNoScene";
            break;
        case ImportStatus::Unreadable:
            key = "importExport.notices.importUnreadable";
            break;
        case ImportStatus::Refused:
            key = refusalTextKey(result.problem.reason);
            break;
    }
    auto values = result.problem.details;
    // Added last, and fill takes the first match, so a detail that is itself named "file" takes
    // precedence over this name.
    values.emplace_back("file", fileName);
    return fill(text(textTable(language), key), values);
}

}  // namespace ridgemere
