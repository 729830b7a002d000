#pragma once

#include <string>

#include <QDir>
#include <QFileInfo>
#include <QProcess>

namespace ridgemere::testing {

struct ValidatorRun {
    bool ran = false;
    std::string skipReason;  // why it did not run
    bool valid = false;      // no errors in the report
    std::string output;      // the one-line summary, or what went wrong
};

// Runs the Khronos glTF validator (npm package in tools/validator) on one file through node.
inline ValidatorRun validateGltf(const QString& file) {
    ValidatorRun run;
    const QString tool = QStringLiteral(RIDGEMERE_SOURCE_DIR "/tools/validator");
    if (!QFileInfo(tool + "/node_modules/gltf-validator/package.json").exists()) {
        run.skipReason =
            "the glTF validator is not installed: run scripts/setup (npm ci in "
            "tools/validator)";
        return run;
    }
    QProcess node;
    node.setProcessChannelMode(QProcess::MergedChannels);
    node.start(QStringLiteral("node"), {tool + "/validate.js", file});
    if (!node.waitForStarted(30000)) {
        run.skipReason = "node could not be started: " + node.errorString().toStdString();
        return run;
    }
    node.waitForFinished(300000);
    run.ran = true;
    run.output = node.readAll().toStdString();
    run.valid = node.exitStatus() == QProcess::NormalExit && node.exitCode() == 0;
    return run;
}

}  // namespace ridgemere::testing
