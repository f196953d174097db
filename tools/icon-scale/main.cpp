// icon-scale: writes an image scaled to a square of the given size, for the installed icon theme.
// Usage: icon-scale INPUT OUTPUT SIZE

#include <QImage>
#include <QString>
#include <cstdio>

int main(int argc, char* argv[]) {
    if (argc != 4) {
        std::fprintf(stderr, "usage: icon-scale INPUT OUTPUT SIZE\n");
        return 2;
    }
    bool ok = false;
    const int size = QString::fromLocal8Bit(argv[3]).toInt(&ok);
    const QImage input(QString::fromLocal8Bit(argv[1]));
    if (!ok || size <= 0 || input.isNull()) {
        std::fprintf(stderr, "icon-scale: cannot read %s or size %s\n", argv[1], argv[3]);
        return 1;
    }
    const QImage scaled = input.scaled(size, size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    if (!scaled.save(QString::fromLocal8Bit(argv[2]), "PNG")) {
        std::fprintf(stderr, "icon-scale: cannot write %s\n", argv[2]);
        return 1;
    }
    return 0;
}
