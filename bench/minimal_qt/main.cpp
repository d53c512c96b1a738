// The yardstick for start-up time and memory: the smallest Qt Widgets program with a
// window, one label in it.
#include <QApplication>
#include <QLabel>

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    QLabel label(QStringLiteral("Control PPI"));
    label.setWindowTitle(QStringLiteral("Qt mínimo"));
    label.show();
    return app.exec();
}
