// The yardstick for start-up time and memory: the smallest Qt Widgets program with a
// window, one label in it. An optional WIDTHxHEIGHT gives the label a fixed size, to tell
// what a larger window costs by itself.
#include <QApplication>
#include <QLabel>
#include <QString>

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    QLabel label(QStringLiteral("Control PPI"));
    label.setWindowTitle(QStringLiteral("Qt mínimo"));
    if (argc > 1) {
        const QStringList size = QString::fromLocal8Bit(argv[1]).split(QLatin1Char('x'));
        if (size.size() == 2)
            label.setFixedSize(size[0].toInt(), size[1].toInt());
    }
    label.show();
    return app.exec();
}
