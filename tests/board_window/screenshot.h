#pragma once
// What the screenshot programs share: an application drawn as ppi-board draws it, its
// arguments checked, and a widget saved as it looks on the screen.

#include <QApplication>
#include <QPixmap>
#include <QTextStream>
#include <QWidget>

#include <functional>

#include "board_style.h"

namespace Screenshot {

// Runs draw in an application styled as ppi-board when the program is given `count`
// arguments; else prints the usage line and returns 2.
inline int Run(int argc, char** argv, int count, const char* usage, const std::function<int(QApplication&)>& draw)
{
    QApplication app(argc, argv);
    QApplication::setStyle(new Board::BoardStyle);
    if (argc != count + 1) {
        QTextStream(stderr) << "uso: " << usage << "\n";
        return 2;
    }
    return draw(app);
}

// Saves widget at its size on the screen as a PNG: 0, or 1 with the reason printed.
inline int SaveGrab(QWidget& widget, const char* path)
{
    if (!widget.grab().save(QString::fromLocal8Bit(path))) {
        QTextStream(stderr) << "no se pudo guardar " << path << "\n";
        return 1;
    }
    return 0;
}

} // namespace Screenshot
