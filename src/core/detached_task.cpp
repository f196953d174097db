#include "core/detached_task.h"

#include <QLoggingCategory>
#include <exception>

namespace quenna {

Q_LOGGING_CATEGORY(lcTasks, "quenna.tasks", QtWarningMsg)

namespace {

// Never fails, so the task it returns may be dropped.
QCoro::Task<void> awaitAndLog(QCoro::Task<void> task, const char* what) {
    try {
        co_await std::move(task);
    } catch (const std::exception& error) {
        qCWarning(lcTasks) << what << "failed:" << error.what();
    } catch (...) {
        qCWarning(lcTasks) << what << "failed";
    }
}

} // namespace

void runDetached(QCoro::Task<void> task, const char* what) {
    (void)awaitAndLog(std::move(task), what);
}

} // namespace quenna
