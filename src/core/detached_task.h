#pragma once
// Starting work that nobody waits for (a button's action, a timer's tick, a background refresh)
// without losing its failure: a dropped task would swallow it silently.

#include <QCoroTask>

namespace quenna {

// Runs task on to its end; a failure is logged under quenna.tasks with what it was doing.
void runDetached(QCoro::Task<void> task, const char* what);

} // namespace quenna
