// Bare baseline of the start-up benchmark: the main window's own form (the
// same widgets, fonts, style sheets and resources, built by the same
// generated setupUi) shown as a plain Qt widget application, with none of
// the application's work: no single-instance probe, log, search objects or
// adapter list.
#include "ui_camlinq.h"

#include <QApplication>
#include <QWidget>

namespace
{
class FormOnly : public QWidget, public Ui::Camlinq
{
public:
    FormOnly()
    {
        setupUi(this);
        setFixedSize(891, 664);
    }
};
} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    FormOnly window;
    // "-hide" as the application takes it: the form is built, never shown.
    if (!(argc > 1 && !qstrcmp(argv[1], "-hide")))
        window.show();
    return app.exec();
}
