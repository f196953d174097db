#pragma once
// A picture the image cache is fetching, shared by every caller that asks for it while the fetch
// runs: each of them waits for the one outcome instead of sending a request of its own.

#include <QCoroTask>
#include <QImage>
#include <QObject>
#include <exception>
#include <memory>

namespace quenna {

class PendingImage : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    bool isFinished() const { return m_finished; }
    void finish(QImage image);
    void fail(std::exception_ptr failure);

    // The picture once the fetch ends, or its failure rethrown. Holds the pending picture for as
    // long as it waits, so that it outlives the cache that started the fetch.
    static QCoro::Task<QImage> result(std::shared_ptr<PendingImage> pending);

Q_SIGNALS:
    void finished();

private:
    bool m_finished = false;
    QImage m_image;
    std::exception_ptr m_failure;
};

} // namespace quenna
