#pragma once
// What the client keeps of the server's runtime configuration: the support address and release pages.

#include <QString>
#include <QStringList>

namespace quenna {

struct RuntimeClientConfig {
    QString support;
    QStringList pages;

    bool operator==(const RuntimeClientConfig&) const = default;
};

} // namespace quenna
