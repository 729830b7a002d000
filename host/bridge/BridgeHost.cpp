/*
 * Turns a JSON call message into a service run and a reply through the sink. The message is
 * parsed, its two reply ids are bound into a Reply, and the command name then picks the service.
 * Reply is copied into the pool task or dialog callback that does the work, and the copies share
 * the sent flag, the write scope and the sink. Saving a file takes two calls in order: the dialog
 * puts the chosen path in the scope, and only then does a write to that path pass the check.
 */
#include "host/bridge/BridgeHost.h"

#include <atomic>

#include "editor/base/Log.h"
#include "host/bridge/AtomicFileWrite.h"

namespace ridgemere::bridge {

namespace {

// A service's refusal: its text is the error reply as it stands.
struct ServiceError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// Takes JSON integers from 0 to 4294967295. The parser stores -1 as signed and 1.0 as a float, so
// both fail the type test; 4294967296 is refused because the cast would turn it into id 0.
std::optional<std::uint32_t> replyId(const Json& message, const char* member) {
    const auto it = message.find(member);
    if (it == message.end() || !it->is_number_unsigned()) {
        return std::nullopt;
    }
    const auto value = it->get<std::uint64_t>();
    if (value > 0xffffffffu) {
        return std::nullopt;
    }
    return static_cast<std::uint32_t>(value);
}

// Returns a pointer into `object`, valid only while that object lives unchanged. Null means the
// member is absent; a member holding JSON null gives a non-null pointer.
const Json* member(const Json& object, const char* name) {
    const auto it = object.find(name);
    return it == object.end() ? nullptr : &*it;
}

[[noreturn]] void invalidArgument(const std::string& argument, const std::string& command,
                                  const std::string& expected) {
    throw ServiceError("invalid argument `" + argument + "` for command `" + command +
                       "`: expected " + expected);
}

QString text(const Json& value) {
    return QString::fromStdString(value.get<std::string>());
}

// Absent or null options give the defaults: no filters, title or path. A null `title` or
// `defaultPath` also counts as absent, but a null `filters` fails the array test and throws.
SaveDialogOptions parseSaveDialogOptions(const Json& message) {
    static const std::string command = "saveDialog";
    SaveDialogOptions options;
    const Json* opts = member(message, "options");
    if (opts == nullptr || opts->is_null()) {
        return options;
    }
    if (!opts->is_object()) {
        invalidArgument("options", command, "an object");
    }
    if (const Json* filters = member(*opts, "filters")) {
        if (!filters->is_array()) {
            invalidArgument("options.filters", command, "an array");
        }
        for (const Json& f : *filters) {
            const Json* name = f.is_object() ? member(f, "name") : nullptr;
            const Json* extensions = f.is_object() ? member(f, "extensions") : nullptr;
            if (name == nullptr || !name->is_string() || extensions == nullptr ||
                !extensions->is_array()) {
                invalidArgument("options.filters", command,
                                "objects with a text `name` and an array `extensions`");
            }
            FileFilter filter{text(*name), {}};
            for (const Json& e : *extensions) {
                if (!e.is_string()) {
                    invalidArgument("options.filters", command, "extensions as texts");
                }
                filter.extensions << text(e);
            }
            options.filters.push_back(std::move(filter));
        }
    }
    for (const auto& [name, field] :
         {std::pair{"title", &options.title}, std::pair{"defaultPath", &options.defaultPath}}) {
        const Json* value = member(*opts, name);
        if (value == nullptr || value->is_null()) {
            continue;
        }
        if (!value->is_string()) {
            invalidArgument(std::string("options.") + name, command, "a text");
        }
        *field = text(*value);
    }
    return options;
}

// One bad element refuses the whole array: 256, -1 and 1.5 all throw. An empty array is valid and
// gives an empty file.
QByteArray parseContentsArray(const Json& contents) {
    if (!contents.is_array()) {
        invalidArgument("contents", "writeFile", "an array of numbers from 0 to 255");
    }
    QByteArray bytes;
    bytes.reserve(static_cast<qsizetype>(contents.size()));
    for (const Json& b : contents) {
        if (!b.is_number_unsigned() || b.get<std::uint64_t>() > 255) {
            invalidArgument("contents", "writeFile", "an array of numbers from 0 to 255");
        }
        bytes.append(static_cast<char>(b.get<std::uint64_t>()));
    }
    return bytes;
}

}  // namespace

QString greeting(const QString& name) {
    return QStringLiteral("Hello, %1! This greeting comes from the Ridgemere host.").arg(name);
}

// Held by shared_ptr because a save dialog can answer after the BridgeHost is gone, and its
// callback still needs the scope and the sink.
struct BridgeHost::Shared {
    WriteScope scope;
    ReplySink sink;
};

// Sends the one reply of a call; a second attempt is a fault of the service and is dropped.
class BridgeHost::Reply {
  public:
    // The flag sits behind a shared_ptr since lambdas capture Reply by copy; a flag per copy would
    // let each copy answer once.
    Reply(std::shared_ptr<Shared> shared, std::uint32_t resultId, std::uint32_t errorId)
        : shared_(std::move(shared)),
          resultId_(resultId),
          errorId_(errorId),
          sent_(std::make_shared<std::atomic<bool>>(false)) {}

    void result(Json value) const { send(resultId_, std::move(value)); }
    void error(const std::string& text) const { send(errorId_, Json(text)); }

    // Runs a service body and replies with what it returns, or with the error it throws.
    template <class Body>
    void run(Body&& body) const {
        // body() ends before result() claims the flag, so a body that throws still has the call's
        // reply left for its error text.
        try {
            result(body());
        } catch (const ServiceError& e) {
            error(e.what());
        } catch (const std::exception& e) {
            error(e.what());
        }
    }

    const std::shared_ptr<Shared>& shared() const { return shared_; }

  private:
    void send(std::uint32_t id, Json value) const {
        // exchange() sets the flag and returns its old value in one atomic step: the first caller
        // gets false and sends, a later or concurrent one gets true.
        if (sent_->exchange(true)) {
            logError("bridge: a service tried to reply twice to one call; dropped");
            return;
        }
        shared_->sink(id, std::move(value));
    }

    std::shared_ptr<Shared> shared_;
    std::uint32_t resultId_;
    std::uint32_t errorId_;
    std::shared_ptr<std::atomic<bool>> sent_;
};

BridgeHost::BridgeHost(SaveDialogService& dialog, ReplySink sink)
    : shared_(std::make_shared<Shared>()), dialog_(dialog) {
    shared_->sink = std::move(sink);
}

// Only pool tasks are waited for. An open save dialog is not, as its callback owns what it needs
// through Reply.
BridgeHost::~BridgeHost() {
    pool_.waitForDone();
}

const WriteScope& BridgeHost::scope() const {
    return shared_->scope;
}

void BridgeHost::waitForServices() {
    pool_.waitForDone();
}

void BridgeHost::receive(const std::string& messageText, Attachment attachment) {
    Json message;
    try {
        message = Json::parse(messageText);
    } catch (const Json::exception& e) {
        logError(std::string("bridge: dropped a message that is not JSON: ") + e.what());
        return;
    }
    const auto resultId = message.is_object() ? replyId(message, "callback") : std::nullopt;
    const auto errorId = message.is_object() ? replyId(message, "error") : std::nullopt;
    if (!resultId || !errorId) {
        // Without both ids there is nobody to answer.
        logError("bridge: dropped a message without \"callback\" and \"error\" ids");
        return;
    }
    const Reply reply(shared_, *resultId, *errorId);
    const Json* cmd = member(message, "cmd");
    if (cmd == nullptr || !cmd->is_string()) {
        reply.error("invalid message: missing text member `cmd`");
        return;
    }
    // Copied out because `cmd` points into `message`, which the greet branch moves away.
    const std::string name = cmd->get<std::string>();
    if (name == kHostCommand) {
        dispatchBuiltIn(message, std::move(attachment), reply);
    } else if (name == "greet") {
        // The task owns the message, since receive() may return before it runs.
        pool_.start([message = std::move(message), reply] {
            reply.run([&] {
                const Json* who = member(message, "name");
                if (who == nullptr || !who->is_string()) {
                    invalidArgument("name", "greet", "a text");
                }
                return Json(greeting(text(*who)).toStdString());
            });
        });
    } else {
        reply.error("command " + name + " not found");
    }
}

// Expects an envelope such as
// {"cmd":"__host","__module":"Fs","message":{"cmd":"writeFile","path":"/out/a.gltf"}}: the group
// comes from the outer object, the service name and its arguments from the inner one.
void BridgeHost::dispatchBuiltIn(const Json& message, Attachment attachment, const Reply& reply) {
    const Json* module = member(message, kModuleMember);
    const Json* inner = member(message, "message");
    const Json* service = inner != nullptr && inner->is_object() ? member(*inner, "cmd") : nullptr;
    if (module == nullptr || !module->is_string() || service == nullptr || !service->is_string()) {
        reply.error(std::string("invalid message: expected a text `") + kModuleMember +
                    "` and a `message` object with a text `cmd`");
        return;
    }
    const std::string group = module->get<std::string>();
    const std::string name = service->get<std::string>();

    if (group == kDialogModule && name == "saveDialog") {
        SaveDialogOptions options;
        // This parse runs outside Reply::run(), so it needs its own catch; otherwise the refusal
        // would leave receive() as an exception and the call would get no reply.
        try {
            options = parseSaveDialogOptions(*inner);
        } catch (const ServiceError& e) {
            reply.error(e.what());
            return;
        }
        dialog_.showSaveDialog(options, [reply](std::optional<QString> path) {
            if (!path) {
                // Cancelling is a normal outcome: null goes to the result id, not the error id.
                reply.result(nullptr);
                return;
            }
            // In scope before the editor hears of the path, so its write cannot race ahead.
            reply.shared()->scope.allow(*path);
            reply.result(path->toStdString());
        });
        return;
    }
    if (group == kFsModule && name == "writeFile") {
        // `inner` points into the message that receive() destroys on return, so the task takes a
        // copy.
        pool_.start([message = *inner, attachment = std::move(attachment), reply] {
            reply.run([&] {
                const Json* path = member(message, "path");
                if (path == nullptr || !path->is_string()) {
                    invalidArgument("path", "writeFile", "a text");
                }
                const QString target = text(*path);
                // Must come before the scope check, which compares cleaned paths: with
                // "/out/a.gltf" allowed, "/out/x/../a.gltf" would clean to the same key and pass.
                if (hasParentComponent(target)) {
                    throw ServiceError(
                        "cannot traverse directory, rewrite the path without the use of `../`");
                }
                if (!reply.shared()->scope.allows(target)) {
                    throw ServiceError("path not allowed on the configured scope: " +
                                       path->get<std::string>());
                }
                // The source is the array in the message, else the attached bytes, else the
                // attached producer. Zero-length bytes still count as present and write an empty
                // file.
                ContentProducer produce = attachment.producer;
                if (const Json* contents = member(message, "contents")) {
                    if (!attachment.empty()) {
                        throw ServiceError(
                            "invalid message: `contents` both inside and beside the message");
                    }
                    const QByteArray bytes = parseContentsArray(*contents);
                    // Captured by value, as the local `bytes` is gone by the time the producer
                    // runs.
                    produce = [bytes](QIODevice& out) {
                        writeAll(out, bytes.data(), bytes.size());
                    };
                } else if (attachment.bytes) {
                    const QByteArray& bytes = *attachment.bytes;
                    produce = [&bytes](QIODevice& out) {
                        writeAll(out, bytes.data(), bytes.size());
                    };
                } else if (!produce) {
                    invalidArgument("contents", "writeFile", "an array of numbers from 0 to 255");
                }
                writeFileAtomically(target, produce);
                return Json(nullptr);
            });
        });
        return;
    }
    reply.error("unknown service " + group + "." + name);
}

}  // namespace ridgemere::bridge
