#pragma once
// End-to-end harness: the demo catalog service on free ports with a media cache shared by all
// tests, fresh profiles, and the client's programs run against them.

#include <QJsonObject>
#include <QList>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <memory>

namespace testing_support {

class DemoServer {
public:
    // Starts demo-server on ports it binds itself, waits for its ready line and checks that the
    // admin port answers for that process (media are made once per build tree and reused).
    DemoServer();
    ~DemoServer();

    int portBase() const { return m_base; }
    QString directory(int index) const; // http://127.0.0.1:PORT/api_list/
    QString recoveryCode() const;
    QString nodeApi(int source, int node) const;
    // Calls an admin switch (path below /__admin/) and returns its JSON reply.
    QJsonObject admin(const QString& path, const QList<QPair<QString, QString>>& params = {}) const;

private:
    int m_base = 0;
    std::unique_ptr<QProcess> m_process;
};

struct CliRun {
    int status = -1;
    QList<QJsonObject> lines; // the JSON lines of standard output
    QString stdoutText;
    QString stderrText;
    QString lastErrorLine() const;
};

// Runs quenna-cli with --profile profileDir and the arguments.
CliRun runCli(const QString& profileDir, const QStringList& args, int timeoutMs = 120000);

} // namespace testing_support
