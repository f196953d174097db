#pragma once
// A fresh profile directory for one test: application data and private temp under a QTemporaryDir.

#include "platform/paths.h"

#include <QTemporaryDir>

namespace testing_support {

class TempProfile {
public:
    TempProfile() : m_paths(m_dir.path()) {}
    const quenna::Paths& paths() const { return m_paths; }
    QString dir() const { return m_dir.path(); }

private:
    QTemporaryDir m_dir;
    quenna::Paths m_paths;
};

} // namespace testing_support
