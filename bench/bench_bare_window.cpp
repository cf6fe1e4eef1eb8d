// Bare baseline of the start-up benchmark: a Qt widget application that
// shows one top-level window of the main window's kind (a QWidget of the
// same fixed size and title) and does nothing else.
#include <QApplication>
#include <QWidget>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QWidget window;
    window.setWindowTitle("Camlinq");
    window.setFixedSize(891, 664);
    if (!(argc > 1 && !qstrcmp(argv[1], "-hide")))
        window.show();
    return app.exec();
}
