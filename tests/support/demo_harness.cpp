#include "support/demo_harness.h"

#include <QDir>
#include <QJsonDocument>
#include <QTcpServer>
#include <QThread>
#include <QUrlQuery>
#include <httplib.h>
#include <random>
#include <stdexcept>

namespace testing_support {

namespace {

// Offsets the demo server listens on, relative to its port base.
constexpr int kOffsets[] = {0, 1, 2, 3, 10, 11, 12, 20, 21, 30, 31, 32, 40, 41, 90, 91};

bool portFree(int port) {
    QTcpServer probe;
    return probe.listen(QHostAddress::LocalHost, static_cast<quint16>(port));
}

int freePortBase() {
    std::mt19937 random(std::random_device{}());
    for (int attempt = 0; attempt < 50; ++attempt) {
        const int base = 21000 + static_cast<int>(random() % 300) * 100;
        bool free = true;
        for (int offset : kOffsets)
            free = free && portFree(base + offset);
        if (free)
            return base;
    }
    throw std::runtime_error("no free port range for the demo server");
}

} // namespace

bool DemoServer::directoriesAnswer() const {
    for (int index = 0; index < 3; ++index) {
        httplib::Client directory("127.0.0.1", m_base + 1 + index);
        auto result = directory.Get("/api_list/");
        if (!result || result->status != 200)
            return false;
    }
    return true;
}

DemoServer::DemoServer() : m_base(freePortBase()), m_process(std::make_unique<QProcess>()) {
    const QString media = QStringLiteral(QUENNA_BINARY_DIR "/e2e-media");
    QDir().mkpath(media);
    m_process->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    m_process->start(QStringLiteral(QUENNA_BINARY_DIR "/tools/demo-server/demo-server"),
                     {QStringLiteral("--port-base"), QString::number(m_base), QStringLiteral("--media-dir"),
                      media, QStringLiteral("--quiet")});
    if (!m_process->waitForStarted(10000))
        throw std::runtime_error("demo-server did not start");
    httplib::Client client("127.0.0.1", m_base);
    client.set_connection_timeout(1);
    for (int i = 0; i < 600; ++i) { // media are made on the very first start
        if (auto result = client.Get("/__admin/state"); result && result->status == 200 && directoriesAnswer())
            return;
        if (m_process->state() != QProcess::Running)
            throw std::runtime_error("demo-server exited during start-up");
        QThread::msleep(200);
    }
    throw std::runtime_error("demo-server did not become ready");
}

DemoServer::~DemoServer() {
    m_process->terminate();
    if (!m_process->waitForFinished(10000))
        m_process->kill();
}

QString DemoServer::directory(int index) const {
    return QStringLiteral("http://127.0.0.1:%1/api_list/").arg(m_base + 1 + index);
}

QString DemoServer::nodeApi(int source, int node) const {
    return QStringLiteral("http://127.0.0.1:%1/api/provide/").arg(m_base + 10 + 10 * source + node);
}

QString DemoServer::recoveryCode() const {
    QProcess process;
    process.start(
        QStringLiteral(QUENNA_BINARY_DIR "/tools/demo-server/demo-server"),
        {QStringLiteral("--port-base"), QString::number(m_base), QStringLiteral("--print-recovery-code")});
    process.waitForFinished(30000);
    return QString::fromUtf8(process.readAllStandardOutput()).trimmed();
}

QJsonObject DemoServer::admin(const QString& path, const QList<QPair<QString, QString>>& params) const {
    QUrlQuery query;
    for (const auto& [key, value] : params)
        query.addQueryItem(key, value);
    httplib::Client client("127.0.0.1", m_base);
    const std::string target = ("/__admin/" + path + u'?' + query.toString(QUrl::FullyEncoded)).toStdString();
    auto result = client.Get(target.c_str());
    if (!result || result->status != 200)
        throw std::runtime_error("admin call failed: " + target);
    return QJsonDocument::fromJson(QByteArray::fromStdString(result->body)).object();
}

QString CliRun::lastErrorLine() const {
    const QStringList lines = stderrText.split(u'\n', Qt::SkipEmptyParts);
    return lines.isEmpty() ? QString() : lines.last();
}

CliRun runCli(const QString& profileDir, const QStringList& args, int timeoutMs) {
    QProcess cli;
    cli.start(QStringLiteral(QUENNA_CLI), QStringList{QStringLiteral("--profile"), profileDir} + args);
    CliRun run;
    if (!cli.waitForFinished(timeoutMs)) {
        cli.kill();
        cli.waitForFinished();
    }
    run.status = cli.exitStatus() == QProcess::NormalExit ? cli.exitCode() : -1;
    run.stdoutText = QString::fromUtf8(cli.readAllStandardOutput());
    run.stderrText = QString::fromUtf8(cli.readAllStandardError());
    for (const QString& line : run.stdoutText.split(u'\n', Qt::SkipEmptyParts))
        if (line.startsWith(u'{'))
            run.lines.append(QJsonDocument::fromJson(line.toUtf8()).object());
    return run;
}

} // namespace testing_support
