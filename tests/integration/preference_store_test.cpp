/*
 * Checks PreferenceStore against real SQLite files: typed values, error reports, and the moment a
 * write becomes visible and durable. A write is seen at once by the store that issued it, but is
 * committed later; flush() or the destructor makes sure it has reached the file. For that reason
 * the tests look at the same path through a second store, or change it through a plain sqlite3
 * connection. The last test starts this program again as a writer, kills it and inspects what it
 * left behind.
 */
#include "core/errors.h"
#include "platform/preference_store.h"
#include "support/run_task.h"
#include "support/temp_profile.h"

#include <QFile>
#include <QProcess>
#include <cstdio>
#include <gtest/gtest.h>
#include <sqlite3.h>

using namespace quenna;
using testing_support::runTask;

namespace {

// Runs SQL on a connection of the test's own, as another program sharing the file would.
void execOnFile(const QString& path, const char* sql) {
    sqlite3* db = nullptr;
    // A failed ASSERT_EQ leaves only this helper, so the calling test carries on after it.
    ASSERT_EQ(sqlite3_open(QFile::encodeName(path).constData(), &db), SQLITE_OK);
    char* message = nullptr;
    const int rc = sqlite3_exec(db, sql, nullptr, nullptr, &message);
    EXPECT_EQ(rc, SQLITE_OK) << (message ? message : "");
    // SQLite allocates the message, so it has to be released with sqlite3_free(), which accepts
    // null when there was no error.
    sqlite3_free(message);
    sqlite3_close(db);
}

} // namespace

TEST(PreferenceStore, KindsRoundTripAcrossReopen) {
    testing_support::TempProfile profile;
    const QString path = profile.paths().preferencesFile();
    {
        PreferenceStore store(path);
        store.setString(QStringLiteral("streaming.s"), QStringLiteral("中文 text"));
        // Too large for 32 bits, so any narrowing on the way would show.
        store.setInt(QStringLiteral("streaming.i"), -1234567890123);
        store.setDouble(QStringLiteral("streaming.d"), 0.75);
        store.setBool(QStringLiteral("streaming.b"), true);
        // The empty item and the quotes would be lost or changed by a careless encoding of the
        // list. A null QString equals an empty one, so this does not tell the two apart.
        store.setStringList(QStringLiteral("streaming.l"),
                            {QStringLiteral("a"), QString(), QStringLiteral("\"q\"")});
        store.setInt(QStringLiteral("streaming.gone"), 1);
        store.remove(QStringLiteral("streaming.gone"));
    }
    PreferenceStore store(path);
    EXPECT_EQ(store.getString(QStringLiteral("streaming.s")), QStringLiteral("中文 text"));
    EXPECT_EQ(store.getInt(QStringLiteral("streaming.i")), -1234567890123);
    EXPECT_EQ(store.getDouble(QStringLiteral("streaming.d")), 0.75);
    EXPECT_EQ(store.getBool(QStringLiteral("streaming.b")), true);
    EXPECT_EQ(store.getStringList(QStringLiteral("streaming.l")),
              QStringList({QStringLiteral("a"), QString(), QStringLiteral("\"q\"")}));
    EXPECT_FALSE(store.getInt(QStringLiteral("streaming.gone")));
    EXPECT_FALSE(store.contains(QStringLiteral("streaming.absent")));
    // Five keys remain: s, i, d, b and l. The removed key is not listed, and asking for an absent
    // one adds nothing.
    EXPECT_EQ(store.entries().size(), 5u);
}

TEST(PreferenceStore, KindMismatchRaisesTypeError) {
    testing_support::TempProfile profile;
    PreferenceStore store(profile.paths().preferencesFile());
    // The text would parse as a number, so the throws below show that a getter does not convert
    // between kinds.
    store.setString(QStringLiteral("k"), QStringLiteral("1"));
    EXPECT_THROW(store.getInt(QStringLiteral("k")), TypeError);
    EXPECT_THROW(store.getBool(QStringLiteral("k")), TypeError);
    store.setInt(QStringLiteral("k"), 1); // a write may change the kind
    EXPECT_EQ(store.getInt(QStringLiteral("k")), 1);
    EXPECT_THROW(store.getString(QStringLiteral("k")), TypeError);
}

TEST(PreferenceStore, UnusableFileIsReportedAndLeftAlone) {
    testing_support::TempProfile profile;
    const QString path = profile.dir() + QStringLiteral("/not-a-db.sqlite3");
    // The content has to be wrong rather than missing, because SQLite accepts an empty file as a
    // new database.
    const QByteArray garbage(4096, 'x');
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(garbage);
    }
    try {
        PreferenceStore store(path);
        FAIL() << "a file that is not a database must not open";
    } catch (const StorageError& error) {
        const QString text = error.text();
        // The message has to name the file and also carry SQLite's own reason.
        EXPECT_TRUE(text.contains(path)) << text.toStdString();
        EXPECT_TRUE(text.contains(u"not a database")) << text.toStdString();
    }
    // The failed open must not have replaced or altered a single byte.
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), garbage);

    if (::geteuid() != 0) { // root reads everything
        // The store is created and closed first, so the file is a valid database and only the
        // missing permissions can make the second open fail.
        const QString locked = profile.dir() + QStringLiteral("/locked.sqlite3");
        { PreferenceStore store(locked); }
        QFile::setPermissions(locked, QFileDevice::Permissions());
        EXPECT_THROW(PreferenceStore store(locked), StorageError);
    }
}

// Writes are read back at once, in issue order, before they are committed; flush() makes them
// visible to another connection to the file.
TEST(PreferenceStore, IssuedWritesAreReadAtOnceAndDurableAfterFlush) {
    testing_support::TempProfile profile;
    const QString path = profile.paths().preferencesFile();
    const QString a = QStringLiteral("streaming.a");
    const QString b = QStringLiteral("streaming.b");
    PreferenceStore store(path);
    // Committed first, so that the later remove() has to hide a value in the file and not just a
    // queued one.
    store.setString(b, QStringLiteral("stored"));
    runTask(store.flush());

    // Three queued operations on one key: the last must win. Applying the removal last would lose
    // the key, and stopping at the first would give 1.
    store.setInt(a, 1);
    store.remove(a);
    store.setInt(a, 2);
    store.remove(b); // hides the stored value before it commits
    EXPECT_EQ(store.getInt(a), 2);
    EXPECT_FALSE(store.get(b));
    EXPECT_FALSE(store.contains(b));
    const auto entries = store.entries();
    // Only one entry is listed: the file still may hold the other key, but its queued removal
    // counts already.
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].key, a);
    EXPECT_EQ(entries[0].value, PreferenceStore::Value(qint64(2)));

    runTask(store.flush());
    PreferenceStore other(path);
    EXPECT_EQ(other.getInt(a), 2);
    EXPECT_FALSE(other.contains(b));
    EXPECT_EQ(store.getInt(a), 2); // the same once read from the file
    EXPECT_FALSE(store.contains(b));
}

// A write the file refuses is logged, raised once by the next flush with the store's message, and
// stops neither the writes around it nor later flushes.
TEST(PreferenceStore, FailedCommitIsRaisedByTheNextFlush) {
    testing_support::TempProfile profile;
    const QString path = profile.paths().preferencesFile();
    PreferenceStore store(path);
    // The trigger below fires on updates only, so this row must be in the file before the refused
    // write is issued.
    store.setString(QStringLiteral("streaming.refused"), QStringLiteral("old"));
    runTask(store.flush());
    execOnFile(path, "CREATE TRIGGER refuse BEFORE UPDATE ON preferences WHEN NEW.key = 'streaming.refused' "
                     "BEGIN SELECT RAISE(ABORT, 'refused by the file'); END;");

    // The refused write sits between two good ones to show that neither side is lost with it.
    store.setString(QStringLiteral("streaming.before"), QStringLiteral("1"));
    store.setString(QStringLiteral("streaming.refused"), QStringLiteral("new"));
    store.setString(QStringLiteral("streaming.after"), QStringLiteral("2"));
    try {
        runTask(store.flush());
        FAIL() << "a refused write must fail the flush";
    } catch (const StorageError& error) {
        const QString text = error.text();
        EXPECT_TRUE(text.startsWith(QStringLiteral("Cannot write preference store ") + path))
            << text.toStdString();
        EXPECT_TRUE(text.contains(u"refused by the file")) << text.toStdString();
    }
    EXPECT_NO_THROW(runTask(store.flush()));
    // The refused value is gone from reads too: they show what the file holds.
    EXPECT_EQ(store.getString(QStringLiteral("streaming.refused")), QStringLiteral("old"));
    // A second store reads the file itself, which proves that both neighbours were committed.
    PreferenceStore other(path);
    EXPECT_EQ(other.getString(QStringLiteral("streaming.before")), QStringLiteral("1"));
    EXPECT_EQ(other.getString(QStringLiteral("streaming.after")), QStringLiteral("2"));
    EXPECT_EQ(other.getString(QStringLiteral("streaming.refused")), QStringLiteral("old"));
}

// Closing the store commits whatever is still queued.
TEST(PreferenceStore, DestructorCommitsQueuedWrites) {
    testing_support::TempProfile profile;
    const QString path = profile.paths().preferencesFile();
    constexpr int kWrites = 200;
    {
        PreferenceStore store(path);
        for (int i = 0; i < kWrites; ++i)
            store.setInt(QStringLiteral("streaming.n.%1").arg(i), i);
        // Queued last, so the key is absent after reopening only if the queue was worked through
        // to its end and in order.
        store.remove(QStringLiteral("streaming.n.0"));
    }
    PreferenceStore store(path);
    EXPECT_FALSE(store.contains(QStringLiteral("streaming.n.0")));
    for (int i = 1; i < kWrites; ++i)
        ASSERT_EQ(store.getInt(QStringLiteral("streaming.n.%1").arg(i)), i);
}

// A writer killed in the middle of its write loop loses nothing that flush() had acknowledged.
// The writer is this program started again: a fork of a process with threads may hang on a lock
// another thread held at that moment.
TEST(PreferenceStore, AcknowledgedWritesSurviveSigkill) {
    // Set only for the child process started below; it selects the writer's role.
    const QString childFile = qEnvironmentVariable("QUENNA_PREFS_CHILD_FILE");
    if (!childFile.isEmpty()) {
        PreferenceStore store(childFile);
        // Has no exit condition: the writer runs until it is killed, so the code after this block
        // belongs to the parent.
        for (qint64 i = 0;; ++i) {
            // Fifty keys are reused in turn, and the text reveals which round wrote it. Round 302
            // writes key 2 with 200 times 'q' (302 % 26 = 16) followed by 302.
            store.setString(QStringLiteral("streaming.key.%1").arg(i % 50),
                            QString(200, QChar(char16_t(u'a' + i % 26))) + QString::number(i));
            // Written after the text, so a counter found in the file vouches for the text of the
            // same round.
            store.setInt(QStringLiteral("streaming.counter"), i);
            runTask(store.flush());
            std::printf("ack %lld\n", static_cast<long long>(i));
            // Output to a pipe is buffered in blocks, so without this the parent would not see
            // each acknowledgement promptly.
            std::fflush(stdout);
        }
    }
    testing_support::TempProfile profile;
    const QString path = profile.paths().preferencesFile();
    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QUENNA_PREFS_CHILD_FILE"), path);
    child.setProcessEnvironment(env);
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    child.start(QCoreApplication::applicationFilePath(),
                {QStringLiteral("--gtest_filter=PreferenceStore.AcknowledgedWritesSurviveSigkill")});
    qint64 acknowledged = -1;
    const auto readAcknowledged = [&] {
        // Only whole lines are taken, so a number cut off in the middle is not parsed. Other
        // output of the test runner is skipped by the prefix check.
        while (child.canReadLine()) {
            const QByteArray line = child.readLine().trimmed();
            if (line.startsWith("ack "))
                acknowledged = line.mid(4).toLongLong();
        }
    };
    // Also ends when the child exits or stays silent for 60 s; the assertion below turns that into
    // a failure.
    while (acknowledged < 300 && child.waitForReadyRead(60000))
        readAcknowledged();
    ASSERT_GE(acknowledged, 300) << "the writer stopped early";
    // On Unix this sends SIGKILL, so the child's store gets no chance to commit in its destructor.
    child.kill();
    ASSERT_TRUE(child.waitForFinished(60000));
    // Whatever the child acknowledged before dying was committed.
    readAcknowledged();
    ASSERT_EQ(child.exitStatus(), QProcess::CrashExit);

    PreferenceStore store(path);
    const qint64 counter = store.getInt(QStringLiteral("streaming.counter")).value_or(-1);
    EXPECT_GE(counter, acknowledged);
    // The child may have committed one more round without reporting it. After "ack 305" the
    // counter can be 305 or 306, but not 307, since round 307 starts only after 306 is printed.
    EXPECT_LE(counter, acknowledged + 1);
    // Stops at 48 rounds back because the child may have died after committing the next text but
    // before its counter. With counter 305, round 306 may have overwritten key 6, last written by
    // round 256, so the check starts at 257.
    for (qint64 i = std::max<qint64>(0, counter - 48); i <= counter; ++i) {
        const auto text = store.getString(QStringLiteral("streaming.key.%1").arg(i % 50));
        ASSERT_TRUE(text);
        EXPECT_EQ(*text, QString(200, QChar(char16_t(u'a' + i % 26))) + QString::number(i));
    }
}
