/*
 * Runs the demo server and the command line client as separate processes for end-to-end tests. The
 * server's constructor waits for a JSON line on standard output that says it is ready, takes the
 * port base from it, and confirms over HTTP that the same process answers there. Addresses of
 * directories and nodes are then computed from that base. A client run blocks until the program
 * ends or its time is up, and returns its status and output.
 */
#include "support/demo_harness.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QJsonDocument>
#include <QRandomGenerator>
#include <QUrlQuery>
#include <chrono>
#include <httplib.h>
#include <stdexcept>

namespace testing_support {

namespace {

// The process id separates test programs running side by side; the 64 random bits, written as 16
// hex digits, separate servers started by the same program.
QString instanceToken() {
    return QStringLiteral("test-%1-%2")
        .arg(QCoreApplication::applicationPid())
        .arg(QRandomGenerator::system()->generate64(), 16, 16, QLatin1Char('0'));
}

} // namespace

DemoServer::DemoServer() : m_process(std::make_unique<QProcess>()) {
    const QString media = QStringLiteral(QUENNA_BINARY_DIR "/e2e-media");
    QDir().mkpath(media);
    const QString instance = instanceToken();
    // Errors go straight to the test's own output, while standard output stays readable here for
    // the ready line.
    m_process->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    m_process->setReadChannel(QProcess::StandardOutput);
    // The server picks its own ports and binds them before it says so: no port is chosen here and
    // handed over free, where another program could take it in between.
    m_process->start(QStringLiteral(QUENNA_BINARY_DIR "/tools/demo-server/demo-server"),
                     {QStringLiteral("--port-base"), QStringLiteral("0"), QStringLiteral("--instance"),
                      instance, QStringLiteral("--media-dir"), media, QStringLiteral("--quiet")});
    if (!m_process->waitForStarted(10000))
        throw std::runtime_error("demo-server did not start");
    QJsonObject ready;
    const QDeadlineTimer deadline(std::chrono::minutes(3)); // media are made on the very first start
    while (ready.isEmpty()) {
        // Lines already buffered are looked for first, since waiting would only notice new data.
        // The wait is at least 1 ms, also when the deadline has just passed. New data may be only
        // part of a line; the loop then goes round again.
        if (!m_process->canReadLine() &&
            !m_process->waitForReadyRead(int(std::max<qint64>(deadline.remainingTime(), 1)))) {
            // An ended process is checked before the deadline, so that it is reported as an exit
            // and not as slowness.
            if (m_process->state() != QProcess::Running)
                throw std::runtime_error("demo-server exited during start-up");
            if (deadline.hasExpired())
                throw std::runtime_error("demo-server did not become ready");
            continue;
        }
        while (m_process->canReadLine()) {
            // Text that is not a JSON object parses to an empty one, has no "ready" value and is
            // skipped.
            const QJsonObject line = QJsonDocument::fromJson(m_process->readLine()).object();
            if (line.value(QStringLiteral("ready")).toBool())
                ready = line;
        }
    }
    // The base must be set before the admin call below, which connects to this port.
    m_base = ready.value(QStringLiteral("portBase")).toInt();
    const qint64 pid = ready.value(QStringLiteral("pid")).toInteger();
    if (pid != m_process->processId() || ready.value(QStringLiteral("instance")).toString() != instance)
        throw std::runtime_error("the ready line is not from the demo-server started here");
    // The admin port answers for this very process, not for some other server on those ports.
    const QJsonObject state = admin(QStringLiteral("state"));
    if (state.value(QStringLiteral("pid")).toInteger() != pid ||
        state.value(QStringLiteral("instance")).toString() != instance)
        throw std::runtime_error("another server answers on the demo-server's admin port");
}

DemoServer::~DemoServer() {
    m_process->terminate();
    if (!m_process->waitForFinished(10000))
        m_process->kill();
}

QString DemoServer::directory(int index) const {
    // With a base of 40000, directory 0 is on port 40001 and directory 1 on 40002. Index 9 would
    // reach the port of the first node.
    return QStringLiteral("http://127.0.0.1:%1/api_list/").arg(m_base + 1 + index);
}

QString DemoServer::nodeApi(int source, int node) const {
    // Each source has a block of ten ports: with a base of 40000, source 1 and node 2 give 40000 +
    // 10 + 10 + 2 = 40022. A node number above 9 would fall into the next source's block.
    return QStringLiteral("http://127.0.0.1:%1/api/provide/").arg(m_base + 10 + 10 * source + node);
}

QString DemoServer::recoveryCode() const {
    QProcess process;
    // A second, short-lived process prints the code; it gets the running server's port base.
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
    // No answer and any status other than 200 both throw, so callers need not check for failure. A
    // body that is not a JSON object gives an empty object.
    if (!result || result->status != 200)
        throw std::runtime_error("admin call failed: " + target);
    return QJsonDocument::fromJson(QByteArray::fromStdString(result->body)).object();
}

QString CliRun::lastErrorLine() const {
    // Empty parts are skipped, so a final line break does not hide the last message: "a\nb\n"
    // gives "b".
    const QStringList lines = stderrText.split(u'\n', Qt::SkipEmptyParts);
    return lines.isEmpty() ? QString() : lines.last();
}

CliRun runCli(const QString& profileDir, const QStringList& args, int timeoutMs) {
    QProcess cli;
    cli.start(QStringLiteral(QUENNA_CLI), QStringList{QStringLiteral("--profile"), profileDir} + args);
    CliRun run;
    if (!cli.waitForFinished(timeoutMs)) {
        cli.kill();
        // The killed process must be waited for before its exit status and remaining output are
        // read.
        cli.waitForFinished();
    }
    // A run that was killed or crashed has no exit code of its own and is reported as -1.
    run.status = cli.exitStatus() == QProcess::NormalExit ? cli.exitCode() : -1;
    run.stdoutText = QString::fromUtf8(cli.readAllStandardOutput());
    run.stderrText = QString::fromUtf8(cli.readAllStandardError());
    // Only lines that begin with a brace are parsed; other output is still found in stdoutText.
    for (const QString& line : run.stdoutText.split(u'\n', Qt::SkipEmptyParts))
        if (line.startsWith(u'{'))
            run.lines.append(QJsonDocument::fromJson(line.toUtf8()).object());
    return run;
}

} // namespace testing_support
