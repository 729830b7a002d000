/*
 * Stands between tinygltf and the file system. A path from the parser is first expanded: a token
 * for embedded data passes unchanged, and a file URI is resolved inside the import folder and its
 * real path recorded as approved. The existence and read callbacks then accept those two kinds of
 * path and no others, and reads of files use up a shared byte budget. Refusals are recorded in the
 * object, because the parser's callbacks can report little more than failure.
 */
#include "editor/io/import/ResourceAccess.h"

#include <tiny_gltf.h>
#include <cstdlib>

#include "editor/io/import/ImportError.h"
#include "editor/io/import/RegularFile.h"

namespace ridgemere {

namespace fs = std::filesystem;

namespace {

// Going through char8_t makes the path class read the bytes as UTF-8 instead of the platform's
// narrow encoding.
fs::path fromUtf8(const std::string& s) {
    return fs::path(std::u8string(s.begin(), s.end()));
}

std::string toUtf8(const fs::path& p) {
    const std::u8string u = p.u8string();
    return std::string(u.begin(), u.end());
}

bool startsWith(const std::string& s, const std::string& prefix) {
    return s.size() >= prefix.size() && s.compare(0, prefix.size(), prefix) == 0;
}

// Maps a character of the standard base64 alphabet to 0..63, for example 'a' to 26 and '/' to 63.
// Others give -1, including the '-' and '_' of the URL-safe alphabet.
int base64Value(char c) {
    if (c >= 'A' && c <= 'Z') {
        return c - 'A';
    }
    if (c >= 'a' && c <= 'z') {
        return c - 'a' + 26;
    }
    if (c >= '0' && c <= '9') {
        return c - '0' + 52;
    }
    return c == '+' ? 62 : c == '/' ? 63 : -1;
}

// Starts with a control character, which resolveInsideFolder refuses in the URI of a file.
const std::string& tokenPrefix() {
    static const std::string prefix = "\x01embedded:";
    return prefix;
}

int hexValue(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// True when "inner" lies inside "outer", both canonical.
bool isInside(const fs::path& inner, const fs::path& outer) {
    // The comparison goes by path component, not by text: "/a/bc" is not inside "/a/b", although
    // the strings share a prefix.
    auto i = inner.begin();
    for (auto o = outer.begin(); o != outer.end(); ++o, ++i) {
        if (o->empty() && std::next(o) == outer.end()) {
            break;  // trailing separator of the folder
        }
        if (i == inner.end() || *i != *o) {
            return false;
        }
    }
    // Something must be left of the inner path, so a folder does not count as inside itself.
    return i != inner.end();
}

}  // namespace

// Text data is copied with its percent escapes resolved; base64 data is collected six bits at a
// time.
std::optional<std::vector<std::uint8_t>> decodeDataUri(const std::string& uri) {
    if (!startsWith(uri, "data:")) {
        return std::nullopt;
    }
    const auto comma = uri.find(',');
    if (comma == std::string::npos) {
        return std::nullopt;
    }
    // Skips the five characters of "data:". For "data:text/plain;base64,QUJD" the header is
    // "text/plain;base64".
    const std::string header = uri.substr(5, comma - 5);
    const bool base64 = header.size() >= 7 && header.compare(header.size() - 7, 7, ";base64") == 0;
    std::vector<std::uint8_t> out;
    if (!base64) {
        for (std::size_t i = comma + 1; i < uri.size(); ++i) {
            // Both digits must lie within the string. "%41" becomes the byte 0x41; a percent sign
            // without two hex digits is kept as it is.
            const int hi = i + 2 < uri.size() ? hexValue(uri[i + 1]) : -1;
            const int lo = i + 2 < uri.size() ? hexValue(uri[i + 2]) : -1;
            if (uri[i] == '%' && hi >= 0 && lo >= 0) {
                out.push_back(static_cast<std::uint8_t>(hi << 4 | lo));
                i += 2;
            } else {
                out.push_back(static_cast<std::uint8_t>(uri[i]));
            }
        }
        return out;
    }
    std::size_t end = uri.size();
    // Padding is removed and not required, but more than two '=' make the URI malformed.
    while (end > comma + 1 && uri[end - 1] == '=') {
        --end;
    }
    if (uri.size() - end > 2) {
        return std::nullopt;
    }
    // Four characters give three bytes; the extra three cover an incomplete last group.
    out.reserve((end - comma - 1) / 4 * 3 + 3);
    // acc collects the bits and the variable bits counts those not yet written. For "QUI=" the
    // values are 16, 20 and 8: after two of them acc is 1044 with 12 bits, and 1044 >> 4 gives 65.
    // After the third acc is 66824 with 10 bits, and 66824 >> 2, cut to a byte, gives 66. The two
    // bits left over are dropped. Older bits stay in acc, but the cast to a byte removes them.
    std::uint32_t acc = 0;
    int bits = 0;
    for (std::size_t i = comma + 1; i < end; ++i) {
        const char c = uri[i];
        if (c == ' ' || c == '\n' || c == '\r' || c == '\t') {
            continue;
        }
        const int v = base64Value(c);
        if (v < 0) {
            return std::nullopt;
        }
        acc = (acc << 6) | static_cast<std::uint32_t>(v);
        bits += 6;
        if (bits >= 8) {
            bits -= 8;
            out.push_back(static_cast<std::uint8_t>(acc >> bits));
        }
    }
    return out;
}

std::string embeddedToken(std::size_t n) {
    return tokenPrefix() + std::to_string(n);
}

// Unlike decodeDataUri, a bad hex digit counts as 0 and is consumed: "%4G" becomes 0x40. A percent
// sign with fewer than two characters after it is kept.
std::string decodeUriLikeParser(const std::string& uri) {
    std::string out;
    out.reserve(uri.size());
    for (std::size_t i = 0; i < uri.size(); ++i) {
        if (uri[i] == '+') {
            out += ' ';
        } else if (uri[i] == '%' && i + 2 < uri.size()) {
            const int hi = hexValue(uri[i + 1]), lo = hexValue(uri[i + 2]);
            out += static_cast<char>(((hi < 0 ? 0 : hi) << 4) | (lo < 0 ? 0 : lo));
            i += 2;
        } else {
            out += uri[i];
        }
    }
    return out;
}

// Works in two stages: the text of the URI is checked and normalised first, then the file system
// resolves links and the result is compared with the real folder. The second stage is needed
// because a link inside the folder can lead out of it without any "..".
fs::path resolveInsideFolder(const fs::path& folder, const std::string& uri) {
    const std::string quoted = "\"" + printable(uri, 200) + "\"";
    // What the user is told: the reference as the file spells it.
    const ImportProblem outside{ImportReason::OutsideFolder, {{"name", printable(uri, 200)}}};
    const ImportProblem missing{ImportReason::MissingFile, {{"name", printable(uri, 200)}}};
    if (uri.empty()) {
        throw ImportError("a resource has an empty URI");
    }
    // Without the cast, UTF-8 bytes from 0x80 up would be negative where char is signed and would
    // count as control characters.
    for (const char c : uri) {
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) {
            throw ImportError("the URI " + quoted + " contains control characters");
        }
    }
    if (uri.find(':') != std::string::npos) {
        // Schemes (http:, file:), drive letters (C:) and stream names all carry a colon.
        throw ImportError(
            outside,
            "the URI " + quoted +
                " names a scheme or a drive; only files beside the imported file are read");
    }
    if (uri[0] == '/' || uri[0] == '\\') {
        throw ImportError(outside,
                          "the URI " + quoted +
                              " is an absolute path; only files beside the imported file are read");
    }
    std::vector<std::string> parts;
    std::string part;
    // Ends one path segment. "a/../b.png" leaves just "b.png", while "a/../../b.png" throws at the
    // second "..", when no segment is left to remove. Empty segments and "." vanish.
    auto flush = [&] {
        if (part == "..") {
            if (parts.empty()) {
                throw ImportError(outside,
                                  "the URI " + quoted + " leaves the folder of the imported file");
            }
            parts.pop_back();
        } else if (!part.empty() && part != ".") {
            parts.push_back(part);
        }
        part.clear();
    };
    // Both slashes separate on every platform, so a ".." written with backslashes is found as
    // well.
    for (const char c : uri) {
        if (c == '/' || c == '\\') {
            flush();
        } else {
            part += c;
        }
    }
    // The last segment has no separator after it.
    flush();
    // Reached by URIs such as "./" or "a/..".
    if (parts.empty()) {
        throw ImportError("the URI " + quoted + " names no file");
    }
    if (folder.empty()) {
        throw ImportError("the URI " + quoted +
                          " refers to a file, but the imported data has no folder to read it from");
    }
    fs::path path = folder;
    for (const auto& p : parts) {
        path /= fromUtf8(p);
    }
    std::error_code ec;
    // canonical also fails when the path does not exist, which is the usual cause of an error
    // here.
    const fs::path real = fs::canonical(path, ec);
    if (ec) {
        throw ImportError(missing,
                          "the file " + quoted + " was not found beside the imported file");
    }
    // The folder is made canonical too; otherwise a folder that is itself reached through a link
    // would not match the resolved file.
    const fs::path realFolder = fs::canonical(folder, ec);
    if (ec || !isInside(real, realFolder)) {
        throw ImportError(outside,
                          "the URI " + quoted + " leads out of the folder of the imported file");
    }
    // A subfolder passes the test above, so the type is checked separately.
    if (!fs::is_regular_file(real, ec)) {
        throw ImportError(missing, "the URI " + quoted + " does not name a regular file");
    }
    return real;
}

ResourceAccess::ResourceAccess(fs::path folder, std::uint64_t budgetBytes,
                               std::vector<std::vector<std::uint8_t>> embedded)
    : folder_(std::move(folder)), remaining_(budgetBytes), embedded_(std::move(embedded)) {}

const std::string& ResourceAccess::baseMarker() {
    static const std::string marker = "\x01ridgemere-import";
    return marker;
}

// The parser gets this object's address, so the object must neither move nor be destroyed while
// the callbacks are in use.
tinygltf::FsCallbacks ResourceAccess::callbacks() {
    tinygltf::FsCallbacks cb{};
    cb.FileExists = &ResourceAccess::fileExists;
    cb.ExpandFilePath = &ResourceAccess::expandFilePath;
    cb.ReadWholeFile = &ResourceAccess::readWholeFile;
    cb.WriteWholeFile = &ResourceAccess::writeWholeFile;
    cb.user_data = this;
    return cb;
}

// Just the first refusal is kept: it is closest to the cause, and later ones may merely follow
// from it.
void ResourceAccess::refuse(const ImportError& why) {
    if (!firstRefusal_) {
        firstError_ = why.what();
        firstRefusal_ = why;
    }
}

std::string ResourceAccess::expandFilePath(const std::string& path, void* self) {
    auto* access = static_cast<ResourceAccess*>(self);
    const std::string prefix = baseMarker() + "/";
    if (!startsWith(path, prefix)) {
        return {};  // the parser's second try, relative to the working directory
    }
    const std::string uri = path.substr(prefix.size());
    // The marker stays in front, because the other two callbacks look for marker and token
    // together.
    if (startsWith(uri, tokenPrefix())) {
        return path;
    }
    try {
        std::string real = toUtf8(resolveInsideFolder(access->folder_, uri));
        // Later callbacks compare against this exact string, so the resolved path is returned in
        // the same spelling.
        access->approved_.insert(real);
        return real;
    } catch (const ImportError& e) {
        access->refuse(e);
        return {};
    }
}

bool ResourceAccess::fileExists(const std::string& path, void* self) {
    const auto* access = static_cast<const ResourceAccess*>(self);
    return !path.empty() && (startsWith(path, baseMarker() + "/" + tokenPrefix()) ||
                             access->approved_.count(path) > 0);
}

bool ResourceAccess::readWholeFile(std::vector<unsigned char>* out, std::string* err,
                                   const std::string& path, void* self) {
    auto* access = static_cast<ResourceAccess*>(self);
    auto fail = [&](const ImportError& why) {
        access->refuse(why);
        if (err != nullptr) {
            *err += why.what();
        }
        return false;
    };
    const std::string token = baseMarker() + "/" + tokenPrefix();
    if (startsWith(path, token)) {
        const std::string number = path.substr(token.size());
        // Up to nine digits fit any unsigned long. A longer number becomes the largest size_t and
        // fails the range test below.
        const std::size_t n =
            number.size() < 10 ? std::strtoul(number.c_str(), nullptr, 10) : ~std::size_t{0};
        // An entry is emptied when it is handed over, so an empty one counts as already taken.
        if (n >= access->embedded_.size() || access->embedded_[n].empty()) {
            return fail(ImportError("embedded data was asked for twice or does not exist"));
        }
        // The swap hands over the buffer without a copy; clearing then drops whatever the parser's
        // vector held before and marks the entry as taken.
        out->swap(access->embedded_[n]);
        access->embedded_[n].clear();
        return true;
    }
    if (access->approved_.count(path) == 0) {
        return fail(ImportError(
            {ImportReason::MissingFile, {{"name", printable(path, 200)}}},
            "the file \"" + printable(path, 200) + "\" is not beside the imported file"));
    }
    RegularFileRead how;
    // Each file may use what the earlier ones left: with a budget of 100 bytes and 60 already
    // read, the next may have 40.
    how.maxBytes = access->remaining_;
    how.followLink = false;  // the path was resolved inside the folder; a link put there since
                             // could lead anywhere
    try {
        *out = readRegularFile(fromUtf8(path), how);
    } catch (const ImportError& e) {
        out->clear();
        return fail(e);
    }
    // Cannot wrap below zero, since readRegularFile refuses a file larger than the remaining
    // budget. Reading the same file again is charged again.
    access->remaining_ -= out->size();
    return true;
}

bool ResourceAccess::writeWholeFile(std::string* err, const std::string&,
                                    const std::vector<unsigned char>&, void*) {
    if (err != nullptr) {
        *err += "the import writes no files";
    }
    return false;
}

}  // namespace ridgemere
