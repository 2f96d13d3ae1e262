// A small HTTP/1.0 GET client for the version check: one request at a time, the answer's body handed
// over whole on the thread that started it, and nothing ever waits on the network.
#pragma once
#include <QByteArray>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QTcpSocket>
#include <QTimer>

namespace tellary {

class THTTPGet : public QObject {
    Q_OBJECT
  public:
    struct TRequest {
        QString Host;
        quint16 Port = 80;
        QByteArray Path = "/";
        QByteArray UserAgent;
        QByteArray Accept = "*/*";
        QByteArray Referer;
    };

    // Answers above this size are dropped without reading them: the version file is a few lines.
    static constexpr qsizetype kMaxBody = 64 * 1024;
    static constexpr qsizetype kMaxHead = 16 * 1024;

    explicit THTTPGet(QObject* parent = nullptr);
    ~THTTPGet() override;

    void SetRequest(TRequest request) { request_ = std::move(request); }
    const TRequest& Request() const { return request_; }
    // How long a request may take from start to end before it counts as failed.
    void SetTimeoutMs(int ms) { timeoutMs_ = ms; }

    bool Running() const { return socket_ != nullptr; }
    // Starts the request and returns at once; a start while one is running is ignored.
    void Start();
    // Ends a running request without an answer.
    void Abort();

    // The bytes sent for a request: fixed fields, no cache, the connection closed by the server.
    static QByteArray RequestBytes(const TRequest& request);

  signals:
    // A request that ended with status 2xx and a non-empty body.
    void DoneString(const QByteArray& body);
    // Any other end: no connection, an error status, an empty, oversized, cut or late answer.
    void Failed();

  private:
    void OnConnected();
    void OnReadyRead();
    void OnDisconnected();
    void Finish(bool ok);
    // Parses the head once it is complete; false when the answer is to be dropped.
    bool ReadHead();

    TRequest request_;
    int timeoutMs_ = 30000;
    QPointer<QTcpSocket> socket_;
    QTimer deadline_;
    QByteArray received_;
    qsizetype bodyStart_ = -1;
    qsizetype contentLength_ = -1;
    int status_ = 0;
};

} // namespace tellary
