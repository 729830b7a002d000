/*
 * Drives both ends of a JSON message bridge in one process: the client end turns a call into text
 * with two reply ids, and the host end runs the command and answers to one of them. A fake save
 * dialog lets each fixture test decide which path was chosen. A chosen path enters the host's
 * scope, and writes are checked against that scope, so choose() has to come before a write() that
 * should succeed. Replies are awaited rather than expected on return, which is why the helpers
 * wait and process events.
 */
#include <set>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include "host/bridge/AtomicFileWrite.h"
#include "host/bridge/HostCalls.h"
#include "host/bridge/InProcessBridge.h"
#include "tests/io/support/QtTestSupport.h"

using namespace ridgemere;
using namespace ridgemere::bridge;
using ridgemere::testing::LogCapture;
using ridgemere::testing::waitUntil;

namespace {

// Answers like a user would: picks `answer` (nothing means cancel), or stays open for the
// test to close later.
class FakeSaveDialog : public SaveDialogService {
  public:
    // The options are recorded in both modes. Without holdOpen the answer is given before this
    // call returns, so `answer` must be set before the request is sent.
    void showSaveDialog(const SaveDialogOptions& options, Done done) override {
        shown.push_back(options);
        if (holdOpen) {
            open = std::move(done);
        } else {
            done(answer);
        }
    }

    std::vector<SaveDialogOptions> shown;
    std::optional<QString> answer;
    bool holdOpen = false;
    // Filled only while holdOpen is true; calling it later plays the user closing the dialog.
    Done open;
};

// What came back for one call. `replies` counts both callbacks, so a second reply shows up where
// `settled` would hide it. A success without a value is a `result` holding JSON null, which
// differs from an empty optional.
struct Outcome {
    bool settled = false;
    int replies = 0;
    std::optional<Json> result;
    std::optional<QString> error;
};

// A file that cannot be opened gives "<missing>", so it is not mistaken for an empty file, which
// some tests expect.
QByteArray readFile(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

void putFile(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

class BridgeTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        bridge = newBridge(dialog);
    }

    // The bridge takes ownership of the dialog, and `fake` is only a borrowed pointer into it. It
    // must not be used once that bridge is destroyed.
    static std::unique_ptr<InProcessBridge> newBridge(FakeSaveDialog*& fake) {
        auto owned = std::make_unique<FakeSaveDialog>();
        fake = owned.get();
        return std::make_unique<InProcessBridge>(std::move(owned));
    }

    QString path(const QString& name) const { return dir.filePath(name); }

    // Sends a call without waiting. Both callbacks share ownership of the outcome, so a reply that
    // comes after the test has let go of it still writes to live memory.
    std::shared_ptr<Outcome> start(InProcessBridge& b, const std::string& cmd, const Json& args,
                                   Attachment attachment = {}) {
        auto o = std::make_shared<Outcome>();
        b.client().call(
            cmd, args,
            [o](const Json& r) {
                o->settled = true;
                ++o->replies;
                o->result = r;
            },
            [o](const QString& e) {
                o->settled = true;
                ++o->replies;
                o->error = e;
            },
            std::move(attachment));
        return o;
    }

    Outcome run(InProcessBridge& b, const std::string& cmd, const Json& args,
                Attachment attachment = {}) {
        auto o = start(b, cmd, args, std::move(attachment));
        // A non-fatal check, since the fatal ones need a function that returns void. If no reply
        // comes, the caller gets an unsettled outcome and must cope with empty optionals.
        EXPECT_TRUE(waitUntil([&] { return o->settled; })) << "no reply to " << cmd;
        // The first reply has already ended the wait. Finishing the services and handling queued
        // events gives a surplus reply the chance to be counted before the outcome is copied.
        b.host().waitForServices();
        QCoreApplication::processEvents();
        return *o;
    }

    Outcome service(InProcessBridge& b, const char* module, const char* name, Json message,
                    Attachment attachment = {}) {
        // Builds the inner message with "cmd" first and then the caller's members: "writeFile"
        // with a path becomes {"cmd":"writeFile","path":...}. A "cmd" member in `message` would
        // replace the name, because update() overwrites.
        Json inner = {{"cmd", name}};
        inner.update(message);
        return run(b, kHostCommand, {{kModuleMember, module}, {"message", inner}},
                   std::move(attachment));
    }

    // Runs one whole dialog round. With a path as answer, that path is in the scope of `b`
    // afterwards; with nullopt nothing is added. `fake` has to be the dialog that belongs to `b`,
    // or the answer is set on the wrong one.
    Outcome choose(InProcessBridge& b, FakeSaveDialog& fake, std::optional<QString> answer) {
        fake.answer = std::move(answer);
        return service(
            b, kDialogModule, "saveDialog",
            {{"options",
              {{"filters", Json::array({{{"name", "Graphics Library Transmission Format"},
                                         {"extensions", {"gltf"}}}})}}}});
    }

    Outcome write(InProcessBridge& b, const QString& target, QByteArray bytes) {
        // The bytes travel beside the JSON text as an attachment, so the message itself carries
        // only the path.
        Attachment contents;
        contents.bytes = std::move(bytes);
        return service(b, kFsModule, "writeFile", {{"path", target.toStdString()}},
                       std::move(contents));
    }

    // Declared before the bridge, so the folder is removed only after the bridge has been
    // destroyed.
    QTemporaryDir dir;
    FakeSaveDialog* dialog = nullptr;
    std::unique_ptr<InProcessBridge> bridge;
};

// ---- the editor end ----

TEST(BridgeClientTest, CallMessageCarriesCmdAndBothIdsBeforeTheArguments) {
    std::vector<std::string> sent;
    BridgeClient client([&](std::string text, Attachment) { sent.push_back(std::move(text)); });
    // Empty callbacks are passed on purpose: ids are handed out and stay pending even if nobody
    // listens.
    client.call("greet", Json{{"name", "Ada"}, {"extra", {1, 2}}}, {}, {});
    client.call("greet", Json{{"name", "Bo"}}, {}, {});

    ASSERT_EQ(sent.size(), 2u);
    const Json first = Json::parse(sent[0]);
    std::vector<std::string> keys;
    for (const auto& [k, v] : first.items()) {
        keys.push_back(k);
    }
    // The expected order is not alphabetical, so this also relies on Json keeping members in the
    // order in which they were inserted.
    EXPECT_EQ(keys, (std::vector<std::string>{"cmd", "callback", "error", "name", "extra"}));
    EXPECT_EQ(first["cmd"], "greet");
    EXPECT_EQ(first["extra"], Json({1, 2}));
    EXPECT_TRUE(first["callback"].is_number_unsigned());
    EXPECT_TRUE(first["error"].is_number_unsigned());

    // Four ids pending, all different: each call has its own pair.
    const Json second = Json::parse(sent[1]);
    std::set<std::uint32_t> ids{
        first["callback"].get<std::uint32_t>(), first["error"].get<std::uint32_t>(),
        second["callback"].get<std::uint32_t>(), second["error"].get<std::uint32_t>()};
    EXPECT_EQ(ids.size(), 4u);
    EXPECT_EQ(client.pendingIdCount(), 4u);
    for (std::uint32_t id : ids) {
        EXPECT_TRUE(client.isPending(id));
    }
}

struct ReplyCase {
    const char* name;
    bool viaErrorId;
};

// GoogleTest finds this overload by the argument's namespace and uses it to print the parameter by
// name instead of as raw bytes.
void PrintTo(const ReplyCase& c, std::ostream* os) {
    *os << c.name;
}

class BridgeClientReplyTest : public ::testing::TestWithParam<ReplyCase> {};

// Runs once per id of the pair. The reply goes first to the id under test, then to its partner,
// then to the first id again; only the first delivery may reach a callback.
TEST_P(BridgeClientReplyTest, FirstReplySettlesOnceAndRemovesBothIds) {
    LogCapture log;
    Json sent;
    BridgeClient client([&](std::string text, Attachment) { sent = Json::parse(text); });
    int results = 0, errors = 0;
    Json result;
    QString error;
    client.call(
        "greet", Json{{"name", "Ada"}},
        [&](const Json& r) {
            ++results;
            result = r;
        },
        [&](const QString& e) {
            ++errors;
            error = e;
        });
    const auto resultId = sent["callback"].get<std::uint32_t>();
    const auto errorId = sent["error"].get<std::uint32_t>();
    // Picks the id that settles the call. For the "error" case replyId is the error id and otherId
    // the result id; for "result" they are swapped.
    const std::uint32_t replyId = GetParam().viaErrorId ? errorId : resultId;
    const std::uint32_t otherId = GetParam().viaErrorId ? resultId : errorId;

    client.deliverReply(replyId, Json("answer"));
    // Late replies to either id of the settled call: warnings only.
    client.deliverReply(otherId, Json("second"));
    client.deliverReply(replyId, Json("third"));
    QCoreApplication::processEvents();

    // The sum catches a late reply that reaches the opposite callback, which a check of one
    // counter alone would miss.
    EXPECT_EQ(results + errors, 1);
    if (GetParam().viaErrorId) {
        EXPECT_EQ(errors, 1);
        EXPECT_EQ(error, "answer");
    } else {
        EXPECT_EQ(results, 1);
        EXPECT_EQ(result, Json("answer"));
    }
    EXPECT_FALSE(client.isPending(resultId));
    EXPECT_FALSE(client.isPending(errorId));
    // The order matters: the partner id was tried first, then the id that had already been
    // answered.
    EXPECT_EQ(log.lines(), (std::vector<std::string>{
                               "warning: callback id " + std::to_string(otherId) + " not found",
                               "warning: callback id " + std::to_string(replyId) + " not found"}));
}

// The last argument turns each case's name into the test's suffix, so names must be unique and
// made of letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(Replies, BridgeClientReplyTest,
                         ::testing::Values(ReplyCase{"result", false}, ReplyCase{"error", true}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(BridgeTest, ReplyAfterThePageForgotTheCallOnlyWarns) {
    dialog->holdOpen = true;
    // Uses start() and not run(), because no reply can come while the dialog is held open and
    // run() would wait in vain.
    auto outcome = start(*bridge, kHostCommand,
                         {{kModuleMember, kDialogModule},
                          {"message", {{"cmd", "saveDialog"}, {"options", Json::object()}}}});
    QCoreApplication::processEvents();
    // An empty function here would mean that the request never reached the dialog, and calling it
    // below would throw.
    ASSERT_TRUE(dialog->open);
    EXPECT_EQ(bridge->client().pendingIdCount(), 2u);

    bridge->client().dropPending();  // the page was reloaded
    LogCapture log;
    dialog->open(path("late.gltf"));
    // Waits for the warning, since the outcome can never settle once the client has dropped its
    // ids.
    ASSERT_TRUE(waitUntil([&] { return !log.lines().empty(); }));
    QCoreApplication::processEvents();

    EXPECT_FALSE(outcome->settled);
    ASSERT_EQ(log.lines().size(), 1u);
    EXPECT_TRUE(log.lines()[0].starts_with("warning: callback id "));
    EXPECT_TRUE(log.lines()[0].ends_with(" not found"));
}

// ---- commands ----

TEST_F(BridgeTest, UnknownCommandIsAnError) {
    const Outcome o = run(*bridge, "frobnicate", Json::object());
    EXPECT_FALSE(o.result);
    EXPECT_EQ(o.error, "command frobnicate not found");
}

TEST_F(BridgeTest, UnknownBuiltInServiceIsAnError) {
    // The module exists but the service does not, and the error joins the two as "Fs.removeFile".
    const Outcome o = service(*bridge, kFsModule, "removeFile", {{"path", "/tmp/x"}});
    EXPECT_EQ(o.error, "unknown service Fs.removeFile");
}

TEST_F(BridgeTest, GreetAnswersWithTheNameAndSaysWhereItCameFrom) {
    const Outcome o = run(*bridge, "greet", {{"name", "Ada"}});
    ASSERT_TRUE(o.result) << o.error->toStdString();
    EXPECT_EQ(*o.result, "Hello, Ada! This greeting comes from the Ridgemere host.");
    EXPECT_EQ(o.replies, 1);
}

TEST_F(BridgeTest, GreetWithoutATextNameNamesTheArgumentAndTheCommand) {
    // Four ways to have no text: the member is absent, a number, null, or an array that holds a
    // text. They share one error, so an absent argument is not reported differently from a wrong
    // type.
    for (const Json& args :
         {Json::object(), Json{{"name", 42}}, Json{{"name", nullptr}}, Json{{"name", {"Ada"}}}}) {
        const Outcome o = run(*bridge, "greet", args);
        ASSERT_TRUE(o.error) << args.dump();
        EXPECT_EQ(*o.error, "invalid argument `name` for command `greet`: expected a text")
            << args.dump();
        EXPECT_FALSE(o.result);
    }
}

TEST_F(BridgeTest, MessagesWithoutReplyIdsAreDroppedWithAnError) {
    LogCapture log;
    // Three kinds of unusable message: not JSON at all, JSON without ids, and a negative callback
    // id. The last has a usable error id of 2, yet it is dropped as well and not answered there.
    bridge->host().receive("not json", {});
    bridge->host().receive(R"({"cmd":"greet","name":"Ada"})", {});
    bridge->host().receive(R"({"cmd":"greet","callback":-1,"error":2,"name":"Ada"})", {});
    // Lets all pending work finish before the log is read, so that exactly three lines means that
    // nothing else was logged later.
    bridge->host().waitForServices();
    QCoreApplication::processEvents();
    const auto lines = log.lines();
    ASSERT_EQ(lines.size(), 3u);
    for (const std::string& line : lines) {
        EXPECT_TRUE(line.starts_with("error: bridge: dropped a message")) << line;
    }
}

// ---- save dialog and scope ----

TEST_F(BridgeTest, SaveDialogGetsTheFiltersAndTheOptionalTexts) {
    const Outcome o =
        service(*bridge, kDialogModule, "saveDialog",
                {{"options",
                  {{"filters", Json::array({{{"name", "Graphics Library Transmission Format"},
                                             {"extensions", {"gltf", "glb"}}},
                                            {{"name", "Text"}, {"extensions", {"txt"}}}})},
                   {"title", "Export"},
                   {"defaultPath", "/tmp/terrain.gltf"}}}});
    ASSERT_EQ(dialog->shown.size(), 1u);
    const SaveDialogOptions& shown = dialog->shown[0];
    ASSERT_EQ(shown.filters.size(), 2u);
    EXPECT_EQ(filterEntry(shown.filters[0]), "Graphics Library Transmission Format (*.gltf *.glb)");
    EXPECT_EQ(filterEntry(shown.filters[1]), "Text (*.txt)");
    EXPECT_EQ(shown.title, "Export");
    EXPECT_EQ(shown.defaultPath, "/tmp/terrain.gltf");
    // `answer` was never set, so the fake cancels. The result is JSON null, which is a reply and
    // not a missing result.
    EXPECT_EQ(o.result, Json(nullptr));
}

TEST_F(BridgeTest, CancelledDialogGivesNullAndLeavesTheScopeEmpty) {
    const Outcome o = choose(*bridge, *dialog, std::nullopt);
    ASSERT_TRUE(o.result);
    EXPECT_TRUE(o.result->is_null());
    EXPECT_FALSE(o.error);
    EXPECT_EQ(bridge->host().scope().size(), 0);
}

TEST_F(BridgeTest, ChosenPathIsWrittenAndReplacedWhole) {
    const QString target = path("terrain.gltf");
    // The old file is longer than each of the new contents, which shrink from 22 bytes to 5 to 0.
    // A write that did not replace the whole file would leave old bytes at the end.
    putFile(target, QByteArray(4096, 'x'));
    const Outcome chosen = choose(*bridge, *dialog, target);
    ASSERT_EQ(chosen.result, Json(target.toStdString()));
    EXPECT_TRUE(bridge->host().scope().allows(target));

    for (const QByteArray& contents :
         {QByteArray("first, longer contents"), QByteArray("short"), QByteArray()}) {
        const Outcome o = write(*bridge, target, contents);
        ASSERT_TRUE(o.result) << o.error->toStdString();
        EXPECT_TRUE(o.result->is_null());
        EXPECT_EQ(readFile(target), contents);
    }
    // Only the file itself is left: no temporary file beside it.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{"terrain.gltf"});
}

TEST_F(BridgeTest, ContentsAsAnArrayOfBytesInsideTheMessage) {
    const QString target = path("inline.bin");
    ASSERT_TRUE(choose(*bridge, *dialog, target).result);

    // No attachment is given, so the bytes come from the "contents" member. The values 0, 104,
    // 105, 255 become a zero byte, "hi" and 0xff; the explicit length 4 below is needed because
    // the text would otherwise end at the zero byte.
    const Outcome o = service(*bridge, kFsModule, "writeFile",
                              {{"path", target.toStdString()}, {"contents", {0, 104, 105, 255}}});
    ASSERT_TRUE(o.result) << o.error->toStdString();
    EXPECT_EQ(readFile(target), QByteArray("\0hi\xff", 4));

    const Outcome empty = service(*bridge, kFsModule, "writeFile",
                                  {{"path", target.toStdString()}, {"contents", Json::array()}});
    ASSERT_TRUE(empty.result);
    EXPECT_EQ(readFile(target), QByteArray());

    // Each case is an array with one bad element: just above the range, just below it, a text and
    // a fraction.
    for (const Json& bad : {Json{256}, Json{-1}, Json{"a"}, Json{1.5}}) {
        const Outcome o2 = service(*bridge, kFsModule, "writeFile",
                                   {{"path", target.toStdString()}, {"contents", bad}});
        EXPECT_EQ(o2.error,
                  "invalid argument `contents` for command `writeFile`: expected an array of "
                  "numbers from 0 to 255")
            << bad.dump();
    }
    // The file was emptied by the write before the loop, so it shows that no refused call changed
    // it.
    EXPECT_EQ(readFile(target), QByteArray());
}

TEST_F(BridgeTest, WritesOutsideTheScopeAreRefusedWithTheirTexts) {
    const QString chosen = path("chosen.gltf");
    ASSERT_TRUE(choose(*bridge, *dialog, chosen).result);
    // The folder has to exist so that "sub/../chosen.gltf" really leads to the chosen file. The
    // refusal then comes from the spelling of the path and not from a missing folder.
    QDir(dir.path()).mkdir("sub");

    struct Case {
        QString target;
        std::string error;
    };
    const std::string traversal =
        "cannot traverse directory, rewrite the path without the use of `../`";
    // Two different refusals: a path that was not chosen is named in the scope error, while a path
    // with a ".." part gets the traversal text, even if it is relative. A name that merely begins
    // with the chosen one, such as "chosen.gltf.tmp", gains nothing from it.
    const std::vector<Case> cases = {
        {path("other.gltf"),
         "path not allowed on the configured scope: " + path("other.gltf").toStdString()},
        {path("chosen.gltf.tmp"),
         "path not allowed on the configured scope: " + path("chosen.gltf.tmp").toStdString()},
        // Even when it leads back to the chosen file.
        {path("sub/../chosen.gltf"), traversal},
        {"../chosen.gltf", traversal},
        {path(".."), traversal},
    };
    for (const Case& c : cases) {
        const Outcome o = write(*bridge, c.target, "same text");
        ASSERT_TRUE(o.error) << c.target.toStdString();
        EXPECT_EQ(o.error->toStdString(), c.error);
        // Tests for a file and not for mere existence, because the ".." target is a folder that
        // does exist.
        EXPECT_FALSE(QFileInfo(c.target).isFile()) << c.target.toStdString();
    }
    // Choosing a path only allows it; the file is not created until a write succeeds.
    EXPECT_FALSE(QFile::exists(chosen));
    // The same path spelled differently is the same file.
    const Outcome same = write(*bridge, dir.path() + "/./chosen.gltf", "same text");
    EXPECT_TRUE(same.result) << same.error->toStdString();
    EXPECT_EQ(readFile(chosen), "same text");
}

TEST_F(BridgeTest, NewBridgeStartsWithAnEmptyScope) {
    const QString target = path("terrain.gltf");
    ASSERT_TRUE(choose(*bridge, *dialog, target).result);
    ASSERT_TRUE(write(*bridge, target, "one").result);

    FakeSaveDialog* otherDialog = nullptr;
    // The first bridge is still alive and still allows the target. The refusal below therefore
    // shows that the scope belongs to one bridge and is not shared in the process.
    auto restarted = newBridge(otherDialog);
    EXPECT_EQ(restarted->host().scope().size(), 0);
    const Outcome refused = write(*restarted, target, "two");
    EXPECT_EQ(refused.error, "path not allowed on the configured scope: " + target);
    // The refused write must leave the first bridge's text in place.
    EXPECT_EQ(readFile(target), "one");

    ASSERT_TRUE(choose(*restarted, *otherDialog, target).result);
    EXPECT_TRUE(write(*restarted, target, "two").result);
    EXPECT_EQ(readFile(target), "two");
}

TEST_F(BridgeTest, IoErrorNamesThePath) {
    // The folder does not exist, but the path was chosen, so the scope lets it through and the
    // failure comes from the write itself.
    const QString target = path("missing-folder/terrain.gltf");
    ASSERT_TRUE(choose(*bridge, *dialog, target).result);
    const Outcome o = write(*bridge, target, "text");
    ASSERT_TRUE(o.error);
    // Only the ending is compared, since the text before it depends on the system's error.
    EXPECT_TRUE(o.error->endsWith(", path: " + target)) << o.error->toStdString();
}

// ---- atomic replacement ----

TEST_F(BridgeTest, InterruptedWriteLeavesThePreviousFileWhole) {
    const QString target = path("terrain.gltf");
    const QByteArray previous(100000, 'p');
    putFile(target, previous);
    ASSERT_TRUE(choose(*bridge, *dialog, target).result);

    // Written by the producer and read after the reply. The producer captures it by reference,
    // which works because service() waits for the reply before this frame can end.
    Qt::HANDLE producerThread = nullptr;
    Attachment contents;
    contents.producer = [&](QIODevice& out) {
        producerThread = QThread::currentThreadId();
        // The producer puts out 300000 bytes, three times the old file's size, before it throws.
        // Writing straight into the target would have destroyed the old contents by then.
        const QByteArray part(300000, 'n');
        writeAll(out, part.data(), part.size());
        throw std::runtime_error("disk went away");
    };
    const Outcome o = service(*bridge, kFsModule, "writeFile", {{"path", target.toStdString()}},
                              std::move(contents));
    ASSERT_TRUE(o.error);
    // The text of the exception thrown by the producer is carried into the reply, in brackets
    // before the path.
    EXPECT_EQ(*o.error, "could not write the file (disk went away), path: " + target);
    EXPECT_EQ(readFile(target), previous);
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{"terrain.gltf"});
    // The write ran on a host thread, not on the UI thread.
    EXPECT_NE(producerThread, nullptr);
    EXPECT_NE(producerThread, QThread::currentThreadId());
}

TEST(AtomicFileWriteTest, StreamedContentsReplaceTheFile) {
    QTemporaryDir dir;
    const QString target = dir.filePath("big.txt");
    putFile(target, "old");
    // Called directly, with no bridge and no scope. The producer writes 64 blocks of 65536 bytes,
    // 4194304 in all, and each block has its own letter so that the first and last can be told
    // apart.
    writeFileAtomically(target, [](QIODevice& out) {
        for (int i = 0; i < 64; ++i) {
            const QByteArray block(65536, static_cast<char>('a' + i % 26));
            writeAll(out, block.data(), block.size());
        }
    });
    const QByteArray written = readFile(target);
    ASSERT_EQ(written.size(), 64 * 65536);
    EXPECT_EQ(written.front(), 'a');
    // The last block has i = 63, and 63 % 26 = 11, which gives 'l'.
    EXPECT_EQ(written.back(), static_cast<char>('a' + 63 % 26));
}

TEST(HostCallsTest, EditorCallsMatchTheServicesMessages) {
    std::vector<Json> sent;
    std::vector<Attachment> attachments;
    // Keeps text and attachment in step, so index 1 in both vectors belongs to the write request.
    // No host is connected, so nothing is answered.
    BridgeClient client([&](std::string text, Attachment a) {
        sent.push_back(Json::parse(text));
        attachments.push_back(std::move(a));
    });
    SaveDialogOptions options;
    options.filters.push_back({"Graphics Library Transmission Format", {"gltf"}});
    requestSavePath(client, options, [](std::optional<QString>) {}, {});
    Attachment bytes;
    bytes.bytes = QByteArray("abc");
    requestWriteFile(client, "/tmp/t.gltf", bytes, {}, {});

    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(sent[0]["cmd"], kHostCommand);
    EXPECT_EQ(sent[0][kModuleMember], "Dialog");
    // Compares the dumped text, so the order of members counts too. The title and default path
    // were not set and must be left out, not sent as null.
    EXPECT_EQ(
        sent[0]["message"].dump(),
        R"({"cmd":"saveDialog","options":{"filters":[{"name":"Graphics Library Transmission Format","extensions":["gltf"]}]}})");
    EXPECT_EQ(sent[1][kModuleMember], "Fs");
    // The three bytes must not appear in the message; they are found in the attachment checked
    // below.
    EXPECT_EQ(sent[1]["message"].dump(), R"({"cmd":"writeFile","path":"/tmp/t.gltf"})");
    EXPECT_EQ(attachments[1].bytes, QByteArray("abc"));
}

}  // namespace

int main(int argc, char** argv) {
    // Queued events need an application object, so it is created before the tests run. The core
    // variant is enough because the dialog is a fake.
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
