#include "platform/pending_image.h"

#include <QCoroSignal>

namespace quenna {

void PendingImage::finish(QImage image) {
    m_image = std::move(image);
    m_finished = true;
    Q_EMIT finished();
}

void PendingImage::fail(std::exception_ptr failure) {
    m_failure = std::move(failure);
    m_finished = true;
    Q_EMIT finished();
}

QCoro::Task<QImage> PendingImage::result(std::shared_ptr<PendingImage> pending) {
    if (!pending->m_finished)
        co_await qCoro(pending.get(), &PendingImage::finished);
    if (pending->m_failure)
        std::rethrow_exception(pending->m_failure);
    // A copy: QCoro moves a returned lvalue, and the next waiter needs the picture too.
    QImage image = pending->m_image;
    co_return image;
}

} // namespace quenna

#include "moc_pending_image.cpp"
