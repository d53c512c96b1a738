#pragma once
// The board's log of decoded writes: lines of text painted one under the other, newest at the
// bottom, bounded. Painted directly instead of kept in a text document: the log is appended
// to many times a second and never edited, and a document costs more memory than the lines.
// It follows the newest line unless the user scrolled back to read (wheel, keys, or dragging
// the bar it paints at its right edge); Ctrl+C or the context menu copies the whole log, and
// the context menu also clears it or asks for it to be saved as CSV (time, register, byte,
// text), which whoever owns the view's files does.

#include <QStaticText>
#include <QString>
#include <QWidget>

#include <cstdint>
#include <vector>

#include "log_row.h"

namespace Board {

class LogView : public QWidget {
    Q_OBJECT
public:
    explicit LogView(int capacity, QWidget* parent = nullptr);

    // Adds a line at the bottom; the oldest goes once the view holds `capacity` lines.
    // `fields` are the line's parts for the saved log (the text alone when not given).
    void Append(const QString& text, bool warning, LogRow fields = {});
    void Clear();

    int LineCount() const;
    // Line i, oldest first.
    QString Line(int i) const;
    bool IsWarning(int i) const;
    // All lines, one per row, as the clipboard gets them.
    QString Text() const;
    // The first line on screen, and whether the view follows the newest.
    int FirstVisible() const;
    bool FollowsNewest() const;
    // Shows from line `first` on, within the lines there are.
    void ScrollTo(int first);
    void CopyAll() const;
    // The log as CSV (log_row.h): a header row "tiempo,registro,byte,texto", then a row per
    // line, oldest first.
    QString Csv() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    // The fewest lines the view asks room for (DefaultLeastLines unless set).
    void SetLeastLines(int lines);
    static constexpr int DefaultLeastLines = 5;

signals:
    // The user asked (context menu) to save the log.
    void SaveRequested();

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    struct Entry {
        QString text;
        bool warning = false;
        LogRow fields;
        std::uint64_t serial = 0; // which line this is, since the view was made
    };
    // A line on screen and its layout.
    struct Shown {
        std::uint64_t serial = 0;
        QStaticText text;
    };
    const Entry& At(int i) const;
    int VisibleRows() const;
    int LastFirst() const;
    // The bar is painted, not a QScrollBar: that widget's style pulls in image decoders.
    QRect Track() const;
    QRect Thumb() const;
    void ScrollToY(int y);

    int leastLines_ = DefaultLeastLines;

    int capacity_;
    std::vector<Entry> entries_; // a ring once full
    std::size_t oldest_ = 0;
    int first_ = 0;
    bool follow_ = true;
    std::uint64_t serial_ = 0;
    mutable std::vector<Shown> shown_;
};

} // namespace Board
