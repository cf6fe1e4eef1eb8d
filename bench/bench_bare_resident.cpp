// Bare baseline of the idle benchmark: a Qt widget application that shows
// one window with a line of text, or with "-hide" only a tray icon, and
// does nothing else.
#include <QApplication>
#include <QIcon>
#include <QLabel>
#include <QPixmap>
#include <QSystemTrayIcon>

#include <cstring>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    const bool hide = argc >= 2 && std::strcmp(argv[1], "-hide") == 0;
    QLabel window("Camlinq");
    window.setWindowTitle("Camlinq");
    window.resize(891, 664);
    QPixmap pixmap(128, 128);
    pixmap.fill(Qt::darkCyan);
    QSystemTrayIcon tray{QIcon(pixmap)};
    if (hide)
        tray.show();
    else
        window.show();
    return app.exec();
}
