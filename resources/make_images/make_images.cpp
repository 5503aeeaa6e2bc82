// zam_make_images: draws the reference cards and the deck button images into a
// resources folder (by default the source tree's), as 24-bit BMP files.
//
//   zam_make_images [--png DIR] [RESOURCES_DIR]
//
// --png also writes PNG copies into DIR, for looking at the images.
// The output depends only on this program and the DejaVu fonts.
#include "drawing.h"
#include "images.h"

#include <QDir>
#include <QGuiApplication>
#include <QImageWriter>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

bool Save(const QImage& image, const QString& path, const QString& png_dir) {
    // Qt writes a 32-bit image without alpha as a 24-bit BMP.
    const QImage rgb = image.convertToFormat(QImage::Format_RGB32);
    QImageWriter writer(path, "bmp");
    if (!writer.write(rgb)) {
        std::fprintf(stderr, "zam_make_images: cannot write %s: %s\n", qPrintable(path), qPrintable(writer.errorString()));
        return false;
    }
    if (!png_dir.isEmpty()) {
        const QString copy = QDir(png_dir).filePath(QFileInfo(path).completeBaseName() + QStringLiteral(".png"));
        if (!rgb.save(copy, "png")) {
            std::fprintf(stderr, "zam_make_images: cannot write %s\n", qPrintable(copy));
            return false;
        }
    }
    std::printf("%s\n", qPrintable(path));
    return true;
}

} // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);

    QString resources = QStringLiteral(ZAM_RESOURCES_DIR);
    QString png_dir;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--png") == 0 && i + 1 < argc) {
            png_dir = QString::fromLocal8Bit(argv[++i]);
        } else if (argv[i][0] == '-') {
            std::fprintf(stderr, "Usage: zam_make_images [--png DIR] [RESOURCES_DIR]\n");
            return 2;
        } else {
            resources = QString::fromLocal8Bit(argv[i]);
        }
    }
    const QDir dir(resources);
    if (!dir.exists() || !dir.mkpath(QStringLiteral("Images")) || (!png_dir.isEmpty() && !QDir().mkpath(png_dir))) {
        std::fprintf(stderr, "zam_make_images: no folder %s\n", qPrintable(resources));
        return 1;
    }

    bool ok = true;
    for (int n = 1; n <= zam_images::CARD_COUNT; ++n)
        ok &= Save(zam_images::Reference_Card(n),
                   dir.filePath(QStringLiteral("Zanth_ALDL_Monitor_Reference_Card_%1.bmp").arg(n)), png_dir);
    for (const char* name : zam_images::DECK_BUTTONS)
        for (bool active : {true, false})
            ok &= Save(zam_images::Deck_Button(QString::fromLatin1(name), active),
                       dir.filePath(QStringLiteral("Images/Deck_%1_%2.bmp")
                                        .arg(QString::fromLatin1(name), active ? QStringLiteral("Active")
                                                                               : QStringLiteral("Inactive"))),
                       png_dir);
    return ok ? EXIT_SUCCESS : EXIT_FAILURE;
}
