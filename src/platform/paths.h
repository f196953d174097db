#pragma once
// Where the client keeps its files: the per-user application-data directory and a private
// temporary directory that no other user can read or plant files in.

#include <QString>

namespace quenna {

class Paths {
public:
    // The platform's locations (XDG data directory; a 0700 directory under the system temp path).
    Paths();
    // Everything under one profile directory: DIR/data and DIR/tmp (tests, the CLI, the demo).
    explicit Paths(const QString& profileDir);
    Paths(QString appDataDir, QString tempDir);

    const QString& appDataDir() const { return m_appData; }
    // Created on first use with mode 0700; raises StorageError when it exists with the wrong owner
    // or mode, or is a link.
    QString privateTempDir() const;
    QString preferencesFile() const;

private:
    QString m_appData;
    QString m_temp;
};

} // namespace quenna
