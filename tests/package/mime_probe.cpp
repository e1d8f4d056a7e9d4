// mime_probe FILE...: prints, one a line, the MIME type that the shared MIME
// database of XDG_DATA_DIRS gives each file by its name and its content.
#include <QCoreApplication>
#include <QMimeDatabase>

#include <cstdio>

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const QMimeDatabase db;
    for (int i = 1; i < argc; ++i)
        std::printf("%s\n", db.mimeTypeForFile(QString::fromLocal8Bit(argv[i])).name().toUtf8().constData());
    return 0;
}
