// The version check's HTTP/1.0 GET client: connect, send, read the whole answer, never block.
#include "shell/online/HttpGet.h"

#include <QTcpSocket>

namespace tellary {

THTTPGet::THTTPGet(QObject* parent) : QObject(parent) {
    deadline_.setSingleShot(true);
    connect(&deadline_, &QTimer::timeout, this, [this] { Finish(false); });
}

THTTPGet::~THTTPGet() {
    if (socket_) {
        socket_->disconnect(this);
        socket_->abort();
        delete socket_;
    }
}

QByteArray THTTPGet::RequestBytes(const TRequest& r) {
    QByteArray host = r.Host.toLatin1();
    if (r.Port != 80) host += ':' + QByteArray::number(r.Port);
    QByteArray out;
    out += "GET " + r.Path + " HTTP/1.0\r\n";
    out += "Host: " + host + "\r\n";
    out += "User-Agent: " + r.UserAgent + "\r\n";
    out += "Accept: " + r.Accept + "\r\n";
    out += "Referer: " + r.Referer + "\r\n";
    // Neither the server nor a proxy on the way may answer from a cache.
    out += "Pragma: no-cache\r\n";
    out += "Cache-Control: no-cache\r\n";
    out += "\r\n";
    return out;
}

void THTTPGet::Start() {
    if (socket_) return;
    received_.clear();
    bodyStart_ = -1;
    contentLength_ = -1;
    status_ = 0;
    auto* socket = new QTcpSocket(this);
    // The socket buffers no more than the largest answer that is read at all.
    socket->setReadBufferSize(kMaxHead + kMaxBody + 1);
    socket_ = socket;
    connect(socket, &QTcpSocket::connected, this, &THTTPGet::OnConnected);
    connect(socket, &QTcpSocket::readyRead, this, &THTTPGet::OnReadyRead);
    connect(socket, &QTcpSocket::disconnected, this, &THTTPGet::OnDisconnected);
    connect(socket, &QTcpSocket::errorOccurred, this, [this](QAbstractSocket::SocketError e) {
        // The server closing the connection is how an HTTP/1.0 answer ends.
        if (e == QAbstractSocket::RemoteHostClosedError)
            OnDisconnected();
        else
            Finish(false);
    });
    deadline_.start(timeoutMs_);
    socket->connectToHost(request_.Host, request_.Port);
}

void THTTPGet::Abort() {
    if (socket_) Finish(false);
}

void THTTPGet::OnConnected() {
    if (socket_) socket_->write(RequestBytes(request_));
}

void THTTPGet::OnReadyRead() {
    if (!socket_) return;
    const qsizetype limit = (bodyStart_ < 0 ? kMaxHead : bodyStart_) + kMaxBody + 1;
    received_ += socket_->read(std::max<qsizetype>(0, limit - received_.size()));
    if (bodyStart_ < 0 && !ReadHead()) return Finish(false);
    if (bodyStart_ >= 0 && received_.size() - bodyStart_ > kMaxBody) return Finish(false);
    if (bodyStart_ >= 0 && contentLength_ >= 0 && received_.size() - bodyStart_ >= contentLength_)
        return Finish(true);
}

bool THTTPGet::ReadHead() {
    const qsizetype end = received_.indexOf("\r\n\r\n");
    if (end < 0) return received_.size() <= kMaxHead;
    if (end > kMaxHead) return false;
    bodyStart_ = end + 4;
    const QList<QByteArray> lines = received_.left(end).split('\n');
    // "HTTP/1.x 200 OK"
    const QList<QByteArray> statusLine = lines.first().trimmed().split(' ');
    if (statusLine.size() < 2 || !statusLine[0].startsWith("HTTP/")) return false;
    bool ok = false;
    status_ = statusLine[1].toInt(&ok);
    if (!ok) return false;
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const QByteArray& line = lines[i];
        const qsizetype colon = line.indexOf(':');
        if (colon < 0) continue;
        if (line.left(colon).trimmed().toLower() != "content-length") continue;
        const qlonglong n = line.mid(colon + 1).trimmed().toLongLong(&ok);
        if (!ok || n < 0) return false;
        // Announced as too large: dropped before a byte of it is read.
        if (n > kMaxBody) return false;
        contentLength_ = n;
    }
    return true;
}

void THTTPGet::OnDisconnected() {
    if (!socket_) return;
    received_ += socket_->readAll().left(kMaxBody + kMaxHead);
    if (bodyStart_ < 0 && !ReadHead()) return Finish(false);
    // Without a complete head, or shorter than announced, the answer was cut off.
    if (bodyStart_ < 0) return Finish(false);
    if (contentLength_ >= 0 && received_.size() - bodyStart_ < contentLength_) return Finish(false);
    Finish(received_.size() - bodyStart_ <= kMaxBody);
}

void THTTPGet::Finish(bool ok) {
    deadline_.stop();
    if (QTcpSocket* socket = socket_) {
        socket_ = nullptr;
        socket->disconnect(this);
        socket->abort();
        socket->deleteLater();
    }
    QByteArray body;
    if (ok && status_ >= 200 && status_ < 300 && bodyStart_ >= 0) {
        body = received_.mid(bodyStart_);
        if (contentLength_ >= 0) body.truncate(contentLength_);
    }
    received_.clear();
    // Handed over from the event loop, not from inside a socket's signal: the receiver may open a
    // message box.
    QTimer::singleShot(0, this, [this, body] {
        if (body.isEmpty())
            emit Failed();
        else
            emit DoneString(body);
    });
}

} // namespace tellary
