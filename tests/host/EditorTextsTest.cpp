/*
 * Gives the editor glTF files it cannot import, through the side panel's import signal, and waits
 * for the Finnish notice each must raise. The fixture supplies the window and its language; the
 * files lie in a temporary directory that goes with the test.
 */
#include <QFile>
#include <QTemporaryDir>

#include "editor/ui/EditorLayout.h"
#include "editor/ui/SidePanel.h"
#include "tests/host/EditorWindowFixture.h"

namespace ridgemere {
namespace {

class EditorTexts : public testing::EditorWindowFixture {
  protected:
    QTemporaryDir dir;
};

// The notice says in the user's words what failed; the reader's cause goes to the log only.
TEST_F(EditorTexts, ImportFailuresAreNoticedInTheUsersLanguage) {
    struct Case {
        const char* file;
        const char* contents;  // nullptr: no such file
        const char* notice;
    };
    const Case cases[] = {
        {"puuttuva.gltf", nullptr, "Tiedostoa \u201dpuuttuva.gltf\u201d ei voitu lukea."},
        {"outo.gltf", "{\"asset\":{\"version\":\"1.0\"}}",
         "\u201douto.gltf\u201d on glTF 1.0 -tiedosto; vain glTF 2.0 -tiedostoja voi tuoda."},
        {"tyhja.gltf", "{\"asset\":{\"version\":\"2.0\"}}",
         "Tiedostossa \u201dtyhja.gltf\u201d ei ole näkymää, joten näytettävää ei ole."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        const QString path = dir.filePath(c.file);
        // A null entry leaves the path without a file, so that row meets the read failure and not
        // a complaint about content.
        if (c.contents) {
            // Scoped, so that the destructor flushes and closes the file before the import is
            // requested.
            QFile file(path);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            file.write(c.contents);
        }
        emit editor->layout().sidePanel()->importRequested(path);
        expectNotice(QString::fromUtf8(c.notice));
    }
}

}  // namespace
}  // namespace ridgemere
