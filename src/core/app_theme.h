#pragma once
// The two visual themes: Material colour roles around the brand blue plus the shapes the views
// use (radii, borders, navigation colours). Both are pure and cheap to call.

#include <QVariantMap>

namespace quenna {

class AppTheme {
public:
    static QVariantMap light();
    static QVariantMap dark();
};

} // namespace quenna
