/*
 * Runs the Python server as a child process and talks to it through files. The constructor waits
 * for the port on the server's first output line; routes go out in routes.json and received
 * requests come back in requests.log. A failed start leaves the port at 0, so check IsRunning
 * first.
 */
#include "TestHttpServer.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QTcpServer>

#ifndef TEST_PYTHON3
#define TEST_PYTHON3 "python3"
#endif
#ifndef HTTP_TEST_SERVER_SCRIPT
#error "HTTP_TEST_SERVER_SCRIPT must name http_test_server.py"
#endif

CTestHttpServer::CTestHttpServer()
{
    m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    m_process.start(QStringLiteral(TEST_PYTHON3),
                    {QStringLiteral(HTTP_TEST_SERVER_SCRIPT), m_root.path(), m_control.path()});
    if (!m_process.waitForStarted(10000))
        return;
    // Data may arrive in parts, so the wait goes on until a whole line is there.
    while (!m_process.canReadLine()) {
        if (!m_process.waitForReadyRead(10000))
            return;
    }
    // Text that is no number gives 0, which counts as not running.
    m_nPort = m_process.readLine().trimmed().toInt();
}

CTestHttpServer::~CTestHttpServer()
{
    if (m_process.state() != QProcess::NotRunning) {
        m_process.kill();
        // The process should be gone before the member folders it serves from are removed.
        m_process.waitForFinished(5000);
    }
}

void CTestHttpServer::WriteFile(const QString& relPath, const QByteArray& bytes)
{
    const QString path = m_root.filePath(relPath);
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    if (file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        file.write(bytes);
}

void CTestHttpServer::SetRoute(const QString& requestPath, const QJsonObject& rule)
{
    // The whole table is written again each time, so earlier routes stay and a repeated path gets
    // the new rule.
    m_routes.insert(requestPath, rule);
    QFile file(m_control.filePath(QStringLiteral("routes.json")));
    if (file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        file.write(QJsonDocument(m_routes).toJson());
}

QStringList CTestHttpServer::Requests() const
{
    QFile file(m_control.filePath(QStringLiteral("requests.log")));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

int ClosedLocalPort()
{
    // Bind, read the port, release it: nothing listens there afterwards.
    QTcpServer probe;
    // Port 0 lets the system pick a free one.
    probe.listen(QHostAddress::LocalHost, 0);
    const int port = probe.serverPort();
    probe.close();
    return port;
}
