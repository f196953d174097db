#pragma once
// One advertisement as the ad pack describes it, plus the path of its cached image.

#include "core/json_text.h"

#include <QObject>
#include <QString>
#include <QUrl>
#include <QtQml/qqmlregistration.h>

namespace quenna {

struct AdItem {
    Q_GADGET
    QML_VALUE_TYPE(adItem)
    Q_PROPERTY(QString mark MEMBER mark)
    Q_PROPERTY(QString title MEMBER title)
    Q_PROPERTY(QString url MEMBER url)
    Q_PROPERTY(QString localPic MEMBER localPic)
    Q_PROPERTY(bool hasLocalImage READ hasLocalImage)
    Q_PROPERTY(QUrl localPicUrl READ localPicUrl)

public:
    QString mark;   // slot code, trimmed and lower-cased; decides the group and identifies the ad
    QString number; // carried and stored, not interpreted
    QString pic;    // address of the ad image
    qint64 picHeight = 0;
    qint64 picWidth = 0;
    QString status;   // "1" means enabled
    QString title;    // shown by text ads
    QString type;     // lower-cased; "text" marks an ad without image
    QString url;      // click target
    QString localPic; // absolute path of the cached image file; empty when there is none

    // Every text field is the value's text form (null reads as empty), trimmed; mark and type are
    // lower-cased. The two sizes are read with lenientInteger.
    static AdItem fromJson(const Json& object);
    // The ten keys in their fixed order: mark, number, pic, pic_height, pic_width, status, title,
    // type, url, _local_pic.
    Json toJson() const;

    bool enabled() const { return status == u"1"; }
    // Looks at the file system on every call: a deleted image makes the ad ineligible at once.
    bool hasLocalImage() const;
    // The cached image as a file address for the views; empty without one.
    QUrl localPicUrl() const { return localPic.isEmpty() ? QUrl() : QUrl::fromLocalFile(localPic); }

    bool operator==(const AdItem&) const = default;
};

} // namespace quenna
