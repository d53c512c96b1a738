#include "picture.h"

#include <QBuffer>
#include <QImage>
#include <QPainter>
#include <QSvgGenerator>
#include <QWidget>

#include "saved_file.h"

namespace Board {

namespace {

constexpr double InchesPerMetre = 39.3701;

QByteArray Png(QWidget& widget)
{
    QImage image(widget.size() * PictureScale, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(PictureScale);
    const int dotsPerMetre = int(PictureDpi * InchesPerMetre + 0.5);
    image.setDotsPerMeterX(dotsPerMetre);
    image.setDotsPerMeterY(dotsPerMetre);
    image.fill(widget.palette().color(QPalette::Window));
    {
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setRenderHint(QPainter::TextAntialiasing);
        widget.render(&painter);
    }
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

QByteArray Svg(QWidget& widget)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    QSvgGenerator svg;
    svg.setOutputDevice(&buffer);
    svg.setSize(widget.size());
    svg.setViewBox(QRect(QPoint(0, 0), widget.size()));
    svg.setTitle(widget.windowTitle().isEmpty() ? QStringLiteral("Placa PPI 8255") : widget.windowTitle());
    svg.setDescription(QStringLiteral("Dibujado por ppi-board"));
    QPainter painter(&svg);
    widget.render(&painter);
    painter.end();
    return bytes;
}

} // namespace

QString SavePicture(QWidget& widget, const QString& path)
{
    const bool svg = path.endsWith(QStringLiteral(".svg"), Qt::CaseInsensitive);
    // Drawn first, into memory: the file is only touched to store a finished picture.
    const QByteArray bytes = svg ? Svg(widget) : Png(widget);
    if (bytes.isEmpty()) {
        return QStringLiteral("No se pudo dibujar la imagen.");
    }
    return SaveFile(path, bytes);
}

} // namespace Board
