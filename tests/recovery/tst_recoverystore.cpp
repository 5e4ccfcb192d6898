// The recovery copies of a folder: a process's own copy written whole and for its user alone, a
// running process's copy left alone, an ended one's offered once, and unreadable ones passed over.
#include "document/documentpassword.h"
#include "recovery/recoverystore.h"
#include "tests/support/testmain.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <memory>
#include <tuple>
#include <sys/stat.h>
#include <unistd.h>

namespace {

RecoveryCopy Copy(const QString& text)
{
    RecoveryCopy copy;
    copy.text = text;
    copy.filePath = QByteArrayLiteral("/docs/\x82\xa0.pdf");
    copy.fileStamp = {100, 200};
    return copy;
}

QByteArray ReadBytes(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// A failed check here returns from this helper only; the calling test is marked failed but runs
// on. The file is closed when the function returns, so a store can read it at once.
void WriteBytes(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    QCOMPARE(file.write(bytes), bytes.size());
}

// Keeps the set-id and sticky bits along with the permissions, so a comparison with 0700 is exact;
// -1 means that stat failed.
int Mode(const QString& path)
{
    struct stat info;
    return ::stat(QFile::encodeName(path).constData(), &info) == 0 ? int(info.st_mode & 07777) : -1;
}

QString Pid()
{
    return QString::number(::getpid());
}

}  // namespace

// Several stores opened on one folder in this one process play the part of several windows, and
// destroying a store plays the end of its process. Copies are named after the pid, so the second
// name here is the pid with -1 added. Other processes are imitated by writing files such as
// 41.recovery by hand.
class TestRecoveryStore : public QObject {
    Q_OBJECT

private slots:
    void init();
    void copyIsPrivateAndOfferedOnlyOnceItsProcessEnded();
    void discardLeavesNoCopyEvenWithAWriteUnderWay();
    void adoptedCopyBecomesThisProcesssOwn();
    void claimedCopyStaysUntilReplacedOrDiscarded_data();
    void claimedCopyStaysUntilReplacedOrDiscarded();
    void unreadableCopiesAreLeftWhereTheyAre();
    void newestCopyFirstAndEachOfferedOnce();
    void leftoverOfAnEndedProcessWithThisPidIsOffered();
    void folderThatCannotBeMadeKeepsNoCopies();
    void copiesAreSealedForThePasswordSet();

private:
    std::unique_ptr<QTemporaryDir> m_base;
    QString m_folder;
};

void TestRecoveryStore::init()
{
    m_base = std::make_unique<QTemporaryDir>();
    // Only named, not created: Open has to make it where a test has not.
    m_folder = m_base->path() + QStringLiteral("/state/korvatelle/recovery");
}

void TestRecoveryStore::copyIsPrivateAndOfferedOnlyOnceItsProcessEnded()
{
    auto running = std::make_unique<RecoveryStore>();
    QVERIFY(running->Open(m_folder));
    QCOMPARE(Mode(m_folder), 0700);
    QCOMPARE(Mode(m_base->path() + QStringLiteral("/state")), 0700);
    const RecoveryCopy copy = Copy(QStringLiteral("未保存\r\n\u2028の文"));
    running->Write(copy);
    // Write may return before the file is there; reading it is right only after this wait.
    running->WaitForWrites();
    const QString path = QFile::decodeName(running->CopyPath());
    QCOMPARE(QFileInfo(path).fileName(), Pid() + QStringLiteral(".recovery"));
    QCOMPARE(Mode(path), 0600);
    // The copy is first written under this name and then renamed, so none may be left over once
    // the write is done.
    QVERIFY(!QFile::exists(path + QStringLiteral(".tmp")));

    RecoveryStore other;  // another window of a process still running
    QVERIFY(other.Open(m_folder));
    QVERIFY(other.CopyPath() != running->CopyPath());
    // The running store still holds its copy, so there is nothing to claim, and trying must not
    // change the file.
    QVERIFY(!other.ClaimOrphan());
    QCOMPARE(ReadBytes(path), EncodeRecoveryCopy(copy));

    running.reset();  // the process ended with its text unsaved
    const std::optional<RecoveryCopy> offered = other.ClaimOrphan();
    QVERIFY(offered);
    QCOMPARE(offered->text, copy.text);
    QCOMPARE(offered->filePath, copy.filePath);
    QCOMPARE(offered->fileStamp, copy.fileStamp);
}

// A copy renamed after the discard would offer a text the user has saved or given up.
void TestRecoveryStore::discardLeavesNoCopyEvenWithAWriteUnderWay()
{
    RecoveryStore store;
    QVERIFY(store.Open(m_folder));
    const QString path = QFile::decodeName(store.CopyPath());
    // About 27 MB in UTF-8, 26 bytes for each of 1048576 lines, to keep the write going long
    // enough for the poll below to catch it.
    const RecoveryCopy large = Copy(QStringLiteral("大きな本文の一行\r\n").repeated(1 << 20));
    store.Write(large);
    // Caught under way when the poll sees the temporary file, else after it.
    QTRY_VERIFY(QFile::exists(path + QStringLiteral(".tmp")) || QFile::exists(path));
    // Comes while the file may still be half written; neither the copy nor the temporary file may
    // turn up afterwards.
    store.Discard();
    store.WaitForWrites();
    QVERIFY(!QFile::exists(path));
    QVERIFY(!QFile::exists(path + QStringLiteral(".tmp")));

    store.Write(large);
    // Here the write may not even have begun when it is discarded.
    store.Discard();
    store.WaitForWrites();
    QVERIFY(!QFile::exists(path));
    // A discard ends only the copies before it: the next change is kept again.
    store.Write(Copy(QStringLiteral("後の変更")));
    store.WaitForWrites();
    QVERIFY(QFile::exists(path));
}

void TestRecoveryStore::adoptedCopyBecomesThisProcesssOwn()
{
    {
        // Writes under the plain pid and goes, so the store below has to take the name with -1.
        RecoveryStore ended;
        QVERIFY(ended.Open(m_folder));
        ended.Write(Copy(QStringLiteral("戻す文")));
        ended.WaitForWrites();
    }
    RecoveryStore store;
    QVERIFY(store.Open(m_folder));
    QVERIFY(store.ClaimOrphan());
    // Read before the adoption, which leaves nothing under this name.
    const QByteArray orphanBytes = ReadBytes(m_folder + QStringLiteral("/") + Pid() + QStringLiteral(".recovery"));
    QVERIFY(!orphanBytes.isEmpty());
    QVERIFY(store.AdoptOrphan());
    QCOMPARE(ReadBytes(QFile::decodeName(store.CopyPath())), orphanBytes);
    // The ended store's lock is gone along with its copy; only this store's two files remain.
    QCOMPARE(QDir(m_folder).entryList(QDir::Files), (QStringList{Pid() + QStringLiteral("-1.lock"), Pid() + QStringLiteral("-1.recovery")}));
    QVERIFY(!store.ClaimOrphan());
}

void TestRecoveryStore::claimedCopyStaysUntilReplacedOrDiscarded_data()
{
    QTest::addColumn<QString>("then");
    QTest::addColumn<bool>("kept");
    QTest::newRow("this process's first copy replaces it") << QStringLiteral("write") << false;
    QTest::newRow("a discard removes it") << QStringLiteral("discard") << false;
    QTest::newRow("ending without either keeps it for a later start") << QStringLiteral("end") << true;
}

void TestRecoveryStore::claimedCopyStaysUntilReplacedOrDiscarded()
{
    QFETCH(QString, then);
    QFETCH(bool, kept);
    // No lock lies beside it, so it counts as left by an ended process.
    const QString orphan = m_folder + QStringLiteral("/41.recovery");
    QVERIFY(QDir().mkpath(m_folder));
    WriteBytes(orphan, EncodeRecoveryCopy(Copy(QStringLiteral("断った文"))));
    {
        RecoveryStore store;
        QVERIFY(store.Open(m_folder));
        QVERIFY(store.ClaimOrphan());
        RecoveryStore other;  // a window started meanwhile is not offered it
        QVERIFY(other.Open(m_folder));
        QVERIFY(!other.ClaimOrphan());
        if (then == QStringLiteral("write")) {
            store.Write(Copy(QStringLiteral("新しい文")));
            store.WaitForWrites();
        } else if (then == QStringLiteral("discard")) {
            store.Discard();
        }
        // Checked while the store still lives, so the removal comes from the write or the discard
        // and not from its end.
        QCOMPARE(QFile::exists(orphan), kept);
    }
    RecoveryStore later;
    QVERIFY(later.Open(m_folder));
    const std::optional<RecoveryCopy> offered = later.ClaimOrphan();
    // After "write" there is something on offer, but it is the store's own new copy; comparing the
    // text keeps that apart from the old one.
    QCOMPARE(offered && offered->text == QStringLiteral("断った文"), kept);
}

void TestRecoveryStore::unreadableCopiesAreLeftWhereTheyAre()
{
    QVERIFY(QDir().mkpath(m_folder));
    const QByteArray good = EncodeRecoveryCopy(Copy(QStringLiteral("読める文")));
    const QStringList unreadable{QStringLiteral("/10.recovery"), QStringLiteral("/11.recovery"), QStringLiteral("/12.recovery")};
    WriteBytes(m_folder + unreadable[0], "not a copy at all");
    WriteBytes(m_folder + unreadable[1], good.chopped(1));
    WriteBytes(m_folder + unreadable[2], QByteArray(good).replace(8, 1, "\x02"));  // another version
    // An ended process that left only its lock and a temporary file.
    WriteBytes(m_folder + QStringLiteral("/13.lock"), {});
    WriteBytes(m_folder + QStringLiteral("/13.recovery.tmp"), good.first(10));
    RecoveryStore store;
    QVERIFY(store.Open(m_folder));
    QVERIFY(!store.ClaimOrphan());
    for (const QString& name : unreadable)
        QVERIFY(QFile::exists(m_folder + name));
    // Leftovers that hold no copy are cleared away, unlike the unreadable copies above.
    QVERIFY(!QFile::exists(m_folder + QStringLiteral("/13.lock")));
    QVERIFY(!QFile::exists(m_folder + QStringLiteral("/13.recovery.tmp")));

    // Claiming looks at the folder anew, so a copy that turns up after Open and after a fruitless
    // claim is still found.
    WriteBytes(m_folder + QStringLiteral("/14.recovery"), good);
    const std::optional<RecoveryCopy> offered = store.ClaimOrphan();
    QVERIFY(offered);
    QCOMPARE(offered->text, QStringLiteral("読める文"));
}

void TestRecoveryStore::newestCopyFirstAndEachOfferedOnce()
{
    QVERIFY(QDir().mkpath(m_folder));
    const QDateTime now = QDateTime::currentDateTimeUtc();
    for (const auto& [name, text, age] : {std::tuple{"/20.recovery", "古い文", 60}, std::tuple{"/21.recovery", "新しい文", 5}}) {
        QFile file(m_folder + QString::fromLatin1(name));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(EncodeRecoveryCopy(Copy(QString::fromUtf8(text))));
        QVERIFY(file.setFileTime(now.addSecs(-age), QFileDevice::FileModificationTime));
    }
    // All three stay alive to the end, so a copy claimed by one is held when the next asks.
    RecoveryStore first;
    RecoveryStore second;
    RecoveryStore third;
    QVERIFY(first.Open(m_folder) && second.Open(m_folder) && third.Open(m_folder));
    const std::optional<RecoveryCopy> newest = first.ClaimOrphan();
    const std::optional<RecoveryCopy> older = second.ClaimOrphan();
    QVERIFY(newest && older);
    QCOMPARE(newest->text, QStringLiteral("新しい文"));
    QCOMPARE(older->text, QStringLiteral("古い文"));
    QVERIFY(!third.ClaimOrphan());
}

// Pids come round again: a copy under this process's pid before it wrote one is an ended one's.
void TestRecoveryStore::leftoverOfAnEndedProcessWithThisPidIsOffered()
{
    QVERIFY(QDir().mkpath(m_folder));
    WriteBytes(m_folder + QStringLiteral("/") + Pid() + QStringLiteral(".recovery"), EncodeRecoveryCopy(Copy(QStringLiteral("同じ番号"))));
    RecoveryStore store;
    QVERIFY(store.Open(m_folder));
    // The plain name is taken by the leftover; writing there would overwrite a text nobody has
    // been offered yet.
    QCOMPARE(QFileInfo(QFile::decodeName(store.CopyPath())).fileName(), Pid() + QStringLiteral("-1.recovery"));
    const std::optional<RecoveryCopy> offered = store.ClaimOrphan();
    QVERIFY(offered);
    QCOMPARE(offered->text, QStringLiteral("同じ番号"));
}

void TestRecoveryStore::folderThatCannotBeMadeKeepsNoCopies()
{
    // A path through a regular file cannot be made into a folder, whatever rights the user has.
    WriteBytes(m_base->path() + QStringLiteral("/file"), "x");
    RecoveryStore store;
    QVERIFY(!store.Open(m_base->path() + QStringLiteral("/file/recovery")));
    QVERIFY(!store.ClaimOrphan());
    // A store that failed to open must take writes and claims without leaving a file in the base
    // folder.
    store.Write(Copy(QStringLiteral("どこにも")));
    store.WaitForWrites();
    QCOMPARE(QDir(m_base->path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList{QStringLiteral("file")});
}

// One key for each password: the copies of one document share a salt, another password makes a
// new one, and with none the copies are in the clear again.
void TestRecoveryStore::copiesAreSealedForThePasswordSet()
{
    RecoveryStore store;
    QVERIFY(store.Open(m_folder));
    const QString path = QFile::decodeName(store.CopyPath());
    // Writes a text, reads the file back and gives its decoded copy with bytes 64 to 79, where a
    // sealed copy has its salt. Bytes that show the text in the clear are not decoded at all.
    const auto written = [&](const QString& text) {
        store.Write(Copy(text));
        store.WaitForWrites();
        RecoveryCopy copy;
        const QByteArray bytes = ReadBytes(path);
        if (bytes.contains(text.toUtf8()) || !DecodeRecoveryCopy(bytes, copy))
            copy.text = QStringLiteral("(in the clear or unreadable)");
        return std::make_tuple(copy, bytes.mid(64, 16));
    };
    store.SetPassword(DocumentPassword(QStringLiteral("first")));
    const auto [first, firstSalt] = written(QStringLiteral("秘密の一"));
    QVERIFY(first.IsSealed());
    // Setting the same password again must not make a new key, as the equal salts below show.
    store.SetPassword(DocumentPassword(QStringLiteral("first")));
    const auto [second, secondSalt] = written(QStringLiteral("秘密の二"));
    QVERIFY(second.IsSealed());
    QCOMPARE(secondSalt, firstSalt);
    RecoveryCopy opened = second;
    QVERIFY(!UnsealRecoveryCopy(opened, DocumentPassword(QStringLiteral("second"))));
    QVERIFY(UnsealRecoveryCopy(opened, DocumentPassword(QStringLiteral("first"))));
    QCOMPARE(opened.text, QStringLiteral("秘密の二"));

    store.SetPassword(DocumentPassword(QStringLiteral("second")));
    const auto [third, thirdSalt] = written(QStringLiteral("秘密の三"));
    QVERIFY(third.IsSealed());
    QVERIFY(thirdSalt != firstSalt);
    opened = third;
    QVERIFY(UnsealRecoveryCopy(opened, DocumentPassword(QStringLiteral("second"))));

    store.SetPassword(DocumentPassword());
    // The helper above takes readable text for a failure, so this copy is written and decoded
    // directly.
    store.Write(Copy(QStringLiteral("公開")));
    store.WaitForWrites();
    RecoveryCopy clear;
    QVERIFY(DecodeRecoveryCopy(ReadBytes(path), clear));
    QVERIFY(!clear.IsSealed());
    QCOMPARE(clear.text, QStringLiteral("公開"));
}

KORVATELLE_CORE_TEST_MAIN(TestRecoveryStore)
#include "tst_recoverystore.moc"
