/*
 * Converts an ad to and from its JSON object and checks for its image on disk. fromJson cleans the
 * fields as it reads them, and toJson writes them back unchanged under the same ten keys. A key
 * renamed in one must be renamed in the other, or stored ads lose that field.
 */
#include "models/ad_item.h"

#include "models/lenient_integer.h"

#include <QFileInfo>

namespace quenna {

namespace {

QString trimmedText(const Json& object, const char* key) {
    return textOf(object, key).trimmed();
}

} // namespace

AdItem AdItem::fromJson(const Json& object) {
    const auto integer = [&](const char* key) {
        const Json* field = fieldOf(object, key);
        // A missing size gives 0, just like one whose text is not a number.
        return field ? lenientInteger(*field) : 0;
    };
    AdItem item;
    item.mark = trimmedText(object, "mark").toLower();
    item.number = trimmedText(object, "number");
    item.pic = trimmedText(object, "pic");
    item.picHeight = integer("pic_height");
    item.picWidth = integer("pic_width");
    item.status = trimmedText(object, "status");
    item.title = trimmedText(object, "title");
    item.type = trimmedText(object, "type").toLower();
    item.url = trimmedText(object, "url");
    item.localPic = trimmedText(object, "_local_pic");
    return item;
}

Json AdItem::toJson() const {
    Json object = Json::object();
    object["mark"] = toStd(mark);
    object["number"] = toStd(number);
    object["pic"] = toStd(pic);
    object["pic_height"] = picHeight;
    object["pic_width"] = picWidth;
    object["status"] = toStd(status);
    object["title"] = toStd(title);
    object["type"] = toStd(type);
    object["url"] = toStd(url);
    object["_local_pic"] = toStd(localPic);
    return object;
}

// An empty path is answered without asking the file system, and a directory at the path does not
// count.
bool AdItem::hasLocalImage() const {
    return !localPic.isEmpty() && QFileInfo(localPic).isFile();
}

} // namespace quenna
