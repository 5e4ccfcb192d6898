/*
 * Checks what RegisterOpenWithDesktop writes so that a Linux desktop offers the program for PDF
 * files: a desktop entry named after the executable, and that entry's name in the added
 * associations of mimeapps.list. Before each test, init points the XDG variables into a fresh
 * temporary folder, and cleanup puts the environment back. A test may first lay out files with
 * Write, then registers a path and compares the resulting files byte for byte. The places are
 * looked up from the environment, so the variables must be set before the call.
 */
#include "platform/openwith.h"
#include "tests/support/testmain.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <memory>

namespace {

// The marker tells a file that cannot be opened from an empty one, and lets a test compare against
// it to show that no entry exists.
QByteArray Read(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

// Makes the parent folders first, as init leaves the temporary folder empty. A failed QVERIFY in a
// helper marks the test as failed but returns only from the helper, so the caller runs on.
void Write(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

// The entry as the program writes it: the Exec line's quoted argument, and the path as TryExec
// names it.
QByteArray Entry(const QByteArray& exec, const QByteArray& tryExec)
{
    // The whole file is compared, so a change to the keys, their order or their wording in the
    // program has to be made here too.
    return "[Desktop Entry]\n"
           "Type=Application\n"
           "Name=Korvatelle\n"
           "Name[ja]=Korvatelle\n"
           "GenericName=PDF Text Editor\n"
           "GenericName[ja]=PDFテキストエディター\n"
           "Comment=Edit, search and replace the text of PDF files\n"
           "Comment[ja]=PDFファイルのテキストを編集、検索、置換します\n"
           "Icon=korvatelle\n"
           "TryExec=" + tryExec + "\n"
           "Exec=" + exec + " %f\n"
           "MimeType=application/pdf;\n"
           "Categories=Office;Viewer;TextEditor;\n"
           "Terminal=false\n";
}

// For paths that need no escaping; any other path has to give its Exec and TryExec forms
// separately.
QByteArray Entry(const QByteArray& path)
{
    return Entry("\"" + path + "\"", path);
}

// The execute bit matters because a search of the PATH passes over files without it.
void MakeExecutable(const QString& path)
{
    Write(path, "#!/bin/sh\n");
    QVERIFY(QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
}

}  // namespace

class TestOpenWith : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void desktopEntryNamedAfterTheExecutable();
    void execQuotesThePath_data();
    void execQuotesThePath();
    void rewrittenAtEveryStart();
    void anotherNameAddsAnotherEntry();
    void associationAddedWithoutChangingTheDefault_data();
    void associationAddedWithoutChangingTheDefault();
    void eachStepStandsAlone();
    void defaultFoldersUnderHome();
    void packagedProgramListsTheSystemEntry_data();
    void packagedProgramListsTheSystemEntry();
    void entryPassesTheValidator_data();
    void entryPassesTheValidator();

private:
    // Follows the data folder that init sets; a test that moves XDG_DATA_HOME has to spell out its
    // path.
    QString Data(const QString& name) const { return m_dir->filePath(QStringLiteral("data/applications/") + name); }
    QString MimeApps() const { return m_dir->filePath(QStringLiteral("config/mimeapps.list")); }

    // Made anew for each test and each data row; replacing it deletes the previous folder with its
    // contents.
    std::unique_ptr<QTemporaryDir> m_dir;
    QByteArray m_home;
    // The PATH before the test, used by cleanup and also to extend the PATH for the packaged
    // program.
    QByteArray m_path;
};

// Without these settings the tests would change the desktop entries and associations of the user
// who runs them.
void TestOpenWith::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    m_home = qgetenv("HOME");
    qputenv("XDG_DATA_HOME", QFile::encodeName(m_dir->filePath(QStringLiteral("data"))));
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(m_dir->filePath(QStringLiteral("config"))));
    // Keeps an entry installed on this machine from being taken for the package's own.
    qputenv("XDG_DATA_DIRS", QFile::encodeName(m_dir->filePath(QStringLiteral("system"))));
    m_path = qgetenv("PATH");
}

void TestOpenWith::cleanup()
{
    qputenv("HOME", m_home);
    qunsetenv("XDG_DATA_HOME");
    qunsetenv("XDG_CONFIG_HOME");
    qunsetenv("XDG_DATA_DIRS");
    qputenv("PATH", m_path);
}

void TestOpenWith::desktopEntryNamedAfterTheExecutable()
{
    // No such file exists: the entry is written from the path alone.
    RegisterOpenWithDesktop(QStringLiteral("/opt/Tools/korvatelle"));
    QCOMPARE(Read(Data(QStringLiteral("korvatelle.desktop"))), Entry("/opt/Tools/korvatelle"));
    // The configuration folder did not exist before the call, so registering has to create it
    // along with the list.
    QCOMPARE(Read(MimeApps()), QByteArray("[Added Associations]\napplication/pdf=korvatelle.desktop;\n"));
}

// Two escapes apply to Exec, one after the other. A quote in the path gets one backslash from the
// quoting, which the value escape doubles, so two stand before it; a backslash becomes two and
// then four. TryExec is not quoted and has just the second escape, so its backslash becomes two.
void TestOpenWith::execQuotesThePath_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QByteArray>("exec");
    QTest::addColumn<QByteArray>("tryExec");
    QTest::newRow("spaces and Japanese") << QStringLiteral("/home/u/マイ ツール/korvatelle")
                                         << QByteArray("\"/home/u/マイ ツール/korvatelle\"")
                                         << QByteArray("/home/u/マイ ツール/korvatelle");
    // Inside quotes ", `, $ and \ take a backslash; the value escapes every backslash once more.
    QTest::newRow("characters special inside quotes") << QStringLiteral("/opt/a\"b$c`d\\e/korvatelle")
                                                      << QByteArray("\"/opt/a\\\\\"b\\\\$c\\\\`d\\\\\\\\e/korvatelle\"")
                                                      << QByteArray("/opt/a\"b$c`d\\\\e/korvatelle");
    // A percent sign starts a field code such as %f in Exec and is doubled there; TryExec has no
    // field codes and keeps it single.
    QTest::newRow("percent sign") << QStringLiteral("/opt/100%/korvatelle") << QByteArray("\"/opt/100%%/korvatelle\"")
                                  << QByteArray("/opt/100%/korvatelle");
}

void TestOpenWith::execQuotesThePath()
{
    QFETCH(QString, path);
    QFETCH(QByteArray, exec);
    QFETCH(QByteArray, tryExec);
    RegisterOpenWithDesktop(path);
    QCOMPARE(Read(Data(QStringLiteral("korvatelle.desktop"))), Entry(exec, tryExec));
}

void TestOpenWith::rewrittenAtEveryStart()
{
    // An entry left from another place, as when the program was moved; the whole file is replaced,
    // not just its Exec line.
    Write(Data(QStringLiteral("korvatelle.desktop")), "[Desktop Entry]\nExec=/old/place/korvatelle %f\n");
    RegisterOpenWithDesktop(QStringLiteral("/new/place/korvatelle"));
    QCOMPARE(Read(Data(QStringLiteral("korvatelle.desktop"))), Entry("/new/place/korvatelle"));
    // A second start with the same path must not list the entry twice.
    RegisterOpenWithDesktop(QStringLiteral("/new/place/korvatelle"));
    QCOMPARE(Read(MimeApps()), QByteArray("[Added Associations]\napplication/pdf=korvatelle.desktop;\n"));
}

void TestOpenWith::anotherNameAddsAnotherEntry()
{
    RegisterOpenWithDesktop(QStringLiteral("/opt/korvatelle"));
    RegisterOpenWithDesktop(QStringLiteral("/opt/kv"));
    QCOMPARE(Read(Data(QStringLiteral("korvatelle.desktop"))), Entry("/opt/korvatelle"));
    QCOMPARE(Read(Data(QStringLiteral("kv.desktop"))), Entry("/opt/kv"));
    // The second name goes after the first in the same list, and the first entry file is
    // untouched.
    QCOMPARE(Read(MimeApps()), QByteArray("[Added Associations]\napplication/pdf=korvatelle.desktop;kv.desktop;\n"));
}

void TestOpenWith::associationAddedWithoutChangingTheDefault_data()
{
    QTest::addColumn<QByteArray>("before");
    QTest::addColumn<QByteArray>("after");
    // The key stands in two groups here. The one for the default viewer stays as it is, and ours
    // goes last in the added list, behind the viewer already there.
    QTest::newRow("default and other associations stay")
        << QByteArray("[Default Applications]\napplication/pdf=viewer.desktop\n\n"
                      "[Added Associations]\napplication/pdf=viewer.desktop;\ntext/plain=editor.desktop;\n")
        << QByteArray("[Default Applications]\napplication/pdf=viewer.desktop\n\n"
                      "[Added Associations]\napplication/pdf=viewer.desktop;korvatelle.desktop;\ntext/plain=editor.desktop;\n");
    // The missing group is added at the end of the file, after an empty line.
    QTest::newRow("no group yet")
        << QByteArray("[Default Applications]\ntext/plain=editor.desktop\n")
        << QByteArray("[Default Applications]\ntext/plain=editor.desktop\n\n"
                      "[Added Associations]\napplication/pdf=korvatelle.desktop;\n");
    // The new key goes right after the group's last key, before the empty line; at the end of the
    // file it would fall into the group of removed associations.
    QTest::newRow("no pdf key in the group, another group after it")
        << QByteArray("[Added Associations]\ntext/plain=editor.desktop;\n\n[Removed Associations]\nimage/png=paint.desktop;\n")
        << QByteArray("[Added Associations]\ntext/plain=editor.desktop;\napplication/pdf=korvatelle.desktop;\n\n"
                      "[Removed Associations]\nimage/png=paint.desktop;\n");
    // The missing semicolon is put in before ours is added, or the two names would run together.
    // The spaces around the equals sign stay.
    QTest::newRow("list without the final semicolon")
        << QByteArray("[Added Associations]\napplication/pdf = a.desktop;b.desktop\n")
        << QByteArray("[Added Associations]\napplication/pdf = a.desktop;b.desktop;korvatelle.desktop;\n");
    // The file stays the same to the byte, with its comment, and our entry is not moved to the
    // end.
    QTest::newRow("listed already, left as it is")
        << QByteArray("# mine\n[Added Associations]\napplication/pdf=korvatelle.desktop;viewer.desktop;\n")
        << QByteArray("# mine\n[Added Associations]\napplication/pdf=korvatelle.desktop;viewer.desktop;\n");
    // Our name under another group does not count as listed, so the added group is still written.
    QTest::newRow("removed associations are left alone")
        << QByteArray("[Removed Associations]\napplication/pdf=korvatelle.desktop;\n")
        << QByteArray("[Removed Associations]\napplication/pdf=korvatelle.desktop;\n\n"
                      "[Added Associations]\napplication/pdf=korvatelle.desktop;\n");
}

void TestOpenWith::associationAddedWithoutChangingTheDefault()
{
    QFETCH(QByteArray, before);
    QFETCH(QByteArray, after);
    Write(MimeApps(), before);
    RegisterOpenWithDesktop(QStringLiteral("/opt/korvatelle"));
    QCOMPARE(Read(MimeApps()), after);
}

void TestOpenWith::eachStepStandsAlone()
{
    // The applications folder cannot be made: the association is still added.
    Write(m_dir->filePath(QStringLiteral("data")), "a file where a folder belongs");
    // A file named data stands where the folder belongs, so the entry cannot be stored; the call
    // must go on to the association.
    RegisterOpenWithDesktop(QStringLiteral("/opt/korvatelle"));
    QCOMPARE(Read(MimeApps()), QByteArray("[Added Associations]\napplication/pdf=korvatelle.desktop;\n"));

    // mimeapps.list cannot be written: the desktop entry still is.
    qputenv("XDG_DATA_HOME", QFile::encodeName(m_dir->filePath(QStringLiteral("data2"))));
    // The first half of the test left a real list here, which has to go before a folder can take
    // its name.
    QFile::remove(MimeApps());
    QVERIFY(QDir().mkpath(MimeApps()));  // a folder in its place
    RegisterOpenWithDesktop(QStringLiteral("/opt/korvatelle"));
    QCOMPARE(Read(m_dir->filePath(QStringLiteral("data2/applications/korvatelle.desktop"))), Entry("/opt/korvatelle"));
    // The folder is neither removed nor replaced by a file.
    QVERIFY(QFileInfo(MimeApps()).isDir());
}

void TestOpenWith::defaultFoldersUnderHome()
{
    // Stands for the user's home, so that the fallback folders also lie inside the temporary
    // folder; cleanup restores the real one.
    qputenv("HOME", QFile::encodeName(m_dir->filePath(QStringLiteral("home"))));
    qunsetenv("XDG_DATA_HOME");
    // The XDG rules accept absolute paths only, so this value counts as unset and the fallback is
    // .config under the home folder.
    qputenv("XDG_CONFIG_HOME", "relative/is/ignored");
    RegisterOpenWithDesktop(QStringLiteral("/opt/korvatelle"));
    QCOMPARE(Read(m_dir->filePath(QStringLiteral("home/.local/share/applications/korvatelle.desktop"))),
             Entry("/opt/korvatelle"));
    QCOMPARE(Read(m_dir->filePath(QStringLiteral("home/.config/mimeapps.list"))),
             QByteArray("[Added Associations]\napplication/pdf=korvatelle.desktop;\n"));
}

void TestOpenWith::packagedProgramListsTheSystemEntry_data()
{
    QTest::addColumn<QByteArray>("systemExec");  // "BIN" stands for the packaged program's folder
    QTest::addColumn<QString>("running");        // under the test folder
    QTest::addColumn<QByteArray>("userEntryBefore");  // "OURS": as the program wrote it for the build tree
    QTest::addColumn<bool>("userEntryAfter");
    QTest::newRow("packaged, found on the PATH") << QByteArray("korvatelle") << QStringLiteral("bin/korvatelle")
                                                 << QByteArray() << false;
    QTest::newRow("packaged, named by its path") << QByteArray("\"BIN/korvatelle\"") << QStringLiteral("bin/korvatelle")
                                                 << QByteArray() << false;
    // An entry the program itself wrote for the build tree is removed again, as it would hide the
    // package's.
    QTest::newRow("packaged, after a build-tree run") << QByteArray("korvatelle") << QStringLiteral("bin/korvatelle")
                                                      << QByteArray("OURS") << false;
    // An entry that is not the program's own work stays, although it hides the package's in the
    // same way.
    QTest::newRow("packaged, beside an entry the user made")
        << QByteArray("korvatelle") << QStringLiteral("bin/korvatelle")
        << QByteArray("[Desktop Entry]\nType=Application\nName=My PDF tool\nExec=/opt/x/korvatelle %f\n") << true;
    // The system entry leads to bin, not to the running program in build, so the running one gets
    // an entry of its own.
    QTest::newRow("a build tree beside the package") << QByteArray("korvatelle") << QStringLiteral("build/korvatelle")
                                                     << QByteArray() << true;
}

// The package's own entry lists the packaged program: a user entry of the same name would hide
// it, and would outlive the package.
void TestOpenWith::packagedProgramListsTheSystemEntry()
{
    QFETCH(QByteArray, systemExec);
    QFETCH(QString, running);
    QFETCH(QByteArray, userEntryBefore);
    QFETCH(bool, userEntryAfter);
    const QString bin = m_dir->filePath(QStringLiteral("bin"));
    MakeExecutable(bin + QStringLiteral("/korvatelle"));
    MakeExecutable(m_dir->filePath(QStringLiteral("build/korvatelle")));
    // The test's bin comes first, so that the bare name in the system entry leads there even if
    // the program is installed on this machine.
    qputenv("PATH", QFile::encodeName(bin) + ":" + m_path);
    Write(m_dir->filePath(QStringLiteral("system/applications/korvatelle.desktop")),
          Entry(QByteArray(systemExec).replace("BIN", QFile::encodeName(bin)), "korvatelle"));
    // This must follow the PATH and the system entry: registering the build tree then writes a
    // user entry, since the system one names another executable.
    if (userEntryBefore == "OURS")
        RegisterOpenWithDesktop(m_dir->filePath(QStringLiteral("build/korvatelle")));
    else if (!userEntryBefore.isEmpty())
        Write(Data(QStringLiteral("korvatelle.desktop")), userEntryBefore);
    // Taken after the setup and before the call under test, to show later that the user's own
    // entry did not change.
    const QByteArray before = Read(Data(QStringLiteral("korvatelle.desktop")));

    const QString executable = m_dir->filePath(running);
    RegisterOpenWithDesktop(executable);
    const QByteArray after = Read(Data(QStringLiteral("korvatelle.desktop")));
    // Three outcomes: no user entry at all, a new one for the running program, or the user's own
    // left as it was.
    if (!userEntryAfter)
        QCOMPARE(after, QByteArray("<missing>"));
    else if (userEntryBefore.isEmpty())
        QCOMPARE(after, Entry(QFile::encodeName(executable)));
    else
        QCOMPARE(after, before);
    // The association is added in every row, even where no user entry remains, because the name
    // then leads to the system entry. In the row that registers twice it is still listed once.
    QCOMPARE(Read(MimeApps()), QByteArray("[Added Associations]\napplication/pdf=korvatelle.desktop;\n"));
}

void TestOpenWith::entryPassesTheValidator_data()
{
    QTest::addColumn<QString>("path");
    QTest::newRow("plain path") << QStringLiteral("/opt/korvatelle");
    // Puts all the escapes into one path, so that a second reader of the format confirms what the
    // expected strings of the other tests assume.
    QTest::newRow("quotes, dollar, backslash, percent and spaces")
        << QStringLiteral("/opt/a\"b$c`d\\e 100%/マイ ツール/korvatelle");
}

void TestOpenWith::entryPassesTheValidator()
{
    QFETCH(QString, path);
    const QString validator = QStandardPaths::findExecutable(QStringLiteral("desktop-file-validate"));
    if (validator.isEmpty())
        QSKIP("desktop-file-validate is not installed (desktop-file-utils)");
    RegisterOpenWithDesktop(path);
    QProcess process;
    // Both output channels are read as one, so a failure message shows everything the validator
    // said.
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(validator, {Data(QStringLiteral("korvatelle.desktop"))});
    // False also when the validator could not be started, not just when it takes too long.
    QVERIFY(process.waitForFinished());
    const QByteArray output = process.readAll();
    // An error in the output fails the test even when the exit code is 0; warnings and hints are
    // let through.
    QVERIFY2(process.exitCode() == 0 && !output.contains("error"), output.constData());
}

KORVATELLE_CORE_TEST_MAIN(TestOpenWith)
#include "tst_openwith.moc"
