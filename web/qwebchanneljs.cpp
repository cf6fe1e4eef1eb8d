// Build tool: writes the web channel client that Qt WebChannel carries as a
// resource, so the sample page always speaks the same protocol version as
// the library the program links.
#include <QCoreApplication>
#include <QFile>
#include <QSaveFile>
#include <QWebChannel>

#include <cstdio>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    if (argc != 2) {
        fprintf(stderr, "usage: %s OUTPUT\n", argv[0]);
        return 2;
    }
    // Makes sure the library, and with it its resources, is loaded.
    QWebChannel channel;
    QFile source(":/qtwebchannel/qwebchannel.js");
    if (!source.open(QIODevice::ReadOnly)) {
        fprintf(stderr, "cannot read %s\n", qPrintable(source.fileName()));
        return 1;
    }
    QSaveFile output(QString::fromLocal8Bit(argv[1]));
    if (!output.open(QIODevice::WriteOnly) || output.write(source.readAll()) < 0 || !output.commit()) {
        fprintf(stderr, "cannot write %s\n", argv[1]);
        return 1;
    }
    return 0;
}
