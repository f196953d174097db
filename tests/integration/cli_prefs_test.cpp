// quenna-cli's output contract on the preference commands: one JSON object per line, failures
// with status 1 and the error's text as the last line of standard error.

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

struct CliResult {
    int status = -1;
    QList<QJsonObject> lines;
    QString lastErrorLine;
};

// Each call is a separate process on the given profile, so a value read back by a later call must
// have reached the disk.
CliResult runCli(const QString& profile, const QStringList& args) {
    QProcess cli;
    cli.start(QStringLiteral(QUENNA_CLI), QStringList{QStringLiteral("--profile"), profile} + args);
    EXPECT_TRUE(cli.waitForFinished(30000));
    CliResult result;
    result.status = cli.exitCode();
    for (const QByteArray& line : cli.readAllStandardOutput().split('\n'))
        if (!line.isEmpty())
            result.lines.append(QJsonDocument::fromJson(line).object());
    // Skipping empty parts keeps the newline at the end of the error output from becoming an empty
    // last line.
    const QStringList errors = QString::fromUtf8(cli.readAllStandardError()).split(u'\n', Qt::SkipEmptyParts);
    result.lastErrorLine = errors.isEmpty() ? QString() : errors.last();
    return result;
}

} // namespace

TEST(CliPrefs, SetGetListEveryKind) {
    QTemporaryDir profile;
    // Each row gives a kind, the text as typed and the JSON value expected back. The value's JSON
    // type counts too: "-42" must return as a number, not as a string.
    const struct {
        const char* kind;
        const char* text;
        QJsonValue expected;
    } cases[] = {
        {"string", "中文", QJsonValue(QStringLiteral("中文"))},
        {"int", "-42", QJsonValue(-42)},
        {"double", "2.5", QJsonValue(2.5)},
        {"bool", "true", QJsonValue(true)},
        {"list", R"(["a","b"])", QJsonValue(QJsonArray{QStringLiteral("a"), QStringLiteral("b")})},
    };
    for (const auto& c : cases) {
        // The kind is part of the key, as in streaming.test.int, so the rows do not overwrite each
        // other and the list below has five entries.
        const QString key = QStringLiteral("streaming.test.") + QString::fromUtf8(c.kind);
        const CliResult set = runCli(profile.path(), {QStringLiteral("prefs"), QStringLiteral("set"), key,
                                                      QString::fromUtf8(c.kind), QString::fromUtf8(c.text)});
        ASSERT_EQ(set.status, 0) << set.lastErrorLine.toStdString();
        const CliResult get = runCli(profile.path(), {QStringLiteral("prefs"), QStringLiteral("get"), key});
        ASSERT_EQ(get.lines.size(), 1);
        EXPECT_EQ(get.lines[0].value(QStringLiteral("kind")).toString(), QString::fromUtf8(c.kind));
        EXPECT_EQ(get.lines[0].value(QStringLiteral("value")), c.expected) << c.kind;
    }
    const CliResult list = runCli(profile.path(), {QStringLiteral("prefs"), QStringLiteral("list")});
    EXPECT_EQ(list.lines.size(), 5);
    const CliResult absent =
        runCli(profile.path(), {QStringLiteral("prefs"), QStringLiteral("get"), QStringLiteral("nope")});
    ASSERT_EQ(absent.lines.size(), 1);
    // A missing member would be undefined, not null, so this requires an explicit null in the
    // output. An unknown key still prints its one line.
    EXPECT_TRUE(absent.lines[0].value(QStringLiteral("value")).isNull());
    const CliResult bad =
        runCli(profile.path(), {QStringLiteral("prefs"), QStringLiteral("set"), QStringLiteral("k"),
                                QStringLiteral("int"), QStringLiteral("x1")});
    EXPECT_EQ(bad.status, 1);
    EXPECT_EQ(bad.lastErrorLine, QStringLiteral("Not an integer: x1"));
}

TEST(CliPrefs, UnusableStoreStopsWithItsNameAndIsKept) {
    QTemporaryDir profile;
    // No command has run on this profile yet, so the data directory has to be made before the file
    // can be placed in it.
    QDir().mkpath(profile.path() + QStringLiteral("/data"));
    const QString path = profile.path() + QStringLiteral("/data/preferences.sqlite3");
    {
        // The inner block closes the file, which writes it out before the program opens it.
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        // An SQLite file begins with a fixed header text; 2048 letters z lack it, so SQLite
        // rejects the file as not a database.
        file.write(QByteArray(2048, 'z'));
    }
    const CliResult result = runCli(profile.path(), {QStringLiteral("prefs"), QStringLiteral("list")});
    EXPECT_EQ(result.status, 1);
    EXPECT_TRUE(result.lastErrorLine.contains(path)) << result.lastErrorLine.toStdString();
    EXPECT_TRUE(result.lastErrorLine.contains(u"not a database")) << result.lastErrorLine.toStdString();
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // Byte for byte the same content: the failed start neither replaced the file with a new store
    // nor wrote into it.
    EXPECT_EQ(file.readAll(), QByteArray(2048, 'z'));
}
