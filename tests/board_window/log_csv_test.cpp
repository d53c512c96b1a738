// The window's saved log ("Guardar registro…") and `ppi-board --log` are one format: the
// same board, driven once and watched by both, gives the same rows in both, warnings marked.

#include <QFile>
#include <QRegularExpression>
#include <QTest>

#include <chrono>
#include <memory>
#include <string>
#include <thread>

#include "bench_file.h"
#include "bench_mount.h"
#include "board_window.h"
#include "log_file.h"
#include "log_view.h"
#include "temp_dir.h"
#include "virtual_board_port.h"

using namespace Board;

namespace {

constexpr std::string_view LcdOnPortA = R"({
  "banco": 1,
  "perifericos": [
    {"nombre": "lcd", "tipo": "lcd", "filas": 2, "columnas": 16, "datos": "PA0-PA7", "rs": "PC0", "e": "PC1"}
  ]
})";

QStringList Rows(const QString& csv)
{
    QStringList rows = csv.split(QStringLiteral("\r\n"));
    if (rows.value(rows.size() - 1).isEmpty()) {
        rows.removeLast();
    }
    return rows;
}

// A board on its own clock with the LCD on port A, and a folder for the files.
struct LcdBoard {
    TestSupport::TempDir dir;
    std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>(5'000'000'000);
    VirtualBoard board{clock};
    BenchMount bench{board};

    LcdBoard() { bench.LoadAtPowerOn(std::make_shared<Bench>(ParseBench(LcdOnPortA, "lcd.json"), bench.Clock())); }
};

} // namespace

class LogCsvTest : public QObject {
    Q_OBJECT
private slots:
    void TheWindowAndTheLogFileWriteTheSameRows()
    {
        // A clock that stands still keeps the LCD busy from its power-on for the whole test.
        LcdBoard f;
        auto& [dir, clock, board, bench] = f;
        BoardWindow window(board, bench);
        const std::string path = dir.File("registro.csv");
        std::string reason;
        auto log = LogFile::Open(path, board, bench, reason);
        QVERIFY2(log, reason.c_str());

        // Each step seen by the window on its own, as its timer would between them.
        const auto step = [&](auto&& write) {
            write();
            clock->Advance(1000);
            window.Refresh();
        };
        step([&] { TestSupport::Write(board, Wire::RegisterCode::Control, 0x80); });
        step([&] { TestSupport::Write(board, Wire::RegisterCode::PortA, 0x01); });
        step([&] { TestSupport::Write(board, Wire::RegisterCode::PortC, 0x02); }); // E high
        step([&] { TestSupport::Write(board, Wire::RegisterCode::PortC, 0x00); }); // E falls: a clear, while busy
        step([&] { board.Out(ControlPort, 0x02); });                               // /RD low while the PC drives D0-D7
        step([&] { board.Out(ControlPort, 0x00); });
        step([&] { board.Reset(); });
        step([&] { TestSupport::Write(board, Wire::RegisterCode::PortB, 0x55); }); // B is an input since the reset
        log->Finish();

        QFile file(QString::fromStdString(path));
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QString written = QString::fromUtf8(file.readAll());
        const QString saved = window.findChild<LogView*>(QStringLiteral("log"))->Csv();
        const QStringList fileRows = Rows(written);
        const QStringList windowRows = Rows(saved);
        QVERIFY2(written.endsWith(QStringLiteral("\r\n")), qPrintable(written));
        QCOMPARE(fileRows.value(0), QStringLiteral("tiempo,registro,byte,texto"));
        QCOMPARE(fileRows.size(), windowRows.size());
        // Each started at its own moment: the times of day may differ by a millisecond.
        const QRegularExpression time(QStringLiteral("^\\d\\d:\\d\\d:\\d\\d\\.\\d\\d\\d,"));
        for (qsizetype i = 1; i < fileRows.size(); ++i) {
            QVERIFY2(fileRows[i].contains(time), qPrintable(fileRows[i]));
            QCOMPARE(fileRows[i].mid(13), windowRows[i].mid(13));
        }
        QCOMPARE(fileRows.value(1).mid(13), QStringLiteral("CONTROL,0x80,\"modo 0: A, B y C salidas\""));
        QVERIFY2(written.contains(QStringLiteral(",,,\"⚠ lcd: ignorada, ocupada (faltaban ")), qPrintable(written));
        QVERIFY2(written.contains(QStringLiteral(",,,\"⚠ conflicto en D0-D7")), qPrintable(written));
        QCOMPARE(fileRows.value(fileRows.size() - 2).mid(13), QStringLiteral(",,RESET"));
        QCOMPARE(fileRows.value(fileRows.size() - 1).mid(13), QStringLiteral("PORTB,0x55,⚠ PORTB ← 0x55 (B es entrada)"));
        const LogView* view = window.findChild<LogView*>(QStringLiteral("log"));
        QVERIFY2(view->IsWarning(view->LineCount() - 1), "a write to an input is drawn as a warning");
        QVERIFY(!view->IsWarning(view->LineCount() - 2));
        // Only warnings carry the mark.
        QCOMPARE(written.count(QStringLiteral("⚠")), 3);
    }

    // The file looks at the board from its own thread while the writes go on: each part's
    // warning still comes right after the write that caused it, never before it nor after
    // the next one.
    void APartsWarningFollowsItsWriteWhileTheBoardRuns()
    {
        LcdBoard f;
        auto& [dir, clock, board, bench] = f;
        TestSupport::Write(board, Wire::RegisterCode::Control, 0x80);
        const std::string path = dir.File("registro.csv");
        std::string reason;
        auto log = LogFile::Open(path, board, bench, reason);
        QVERIFY2(log, reason.c_str());
        // A microsecond a write on the board's clock: the LCD, busy for 10 ms from power-on,
        // refuses every E pulse. From another thread, at about a client's pace, so the file's
        // looks fall among the writes and the bounded logs never fill.
        constexpr int Pulses = 1500;
        std::thread writer([&] {
            for (int i = 0; i < Pulses; ++i) {
                TestSupport::Write(board, Wire::RegisterCode::PortC, 0x02);
                clock->Advance(1000);
                TestSupport::Write(board, Wire::RegisterCode::PortC, 0x00);
                clock->Advance(1000);
                std::this_thread::sleep_for(std::chrono::microseconds(20));
            }
        });
        writer.join();
        log->Finish();

        QFile file(QString::fromStdString(path));
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QStringList rows = Rows(QString::fromUtf8(file.readAll()));
        int warnings = 0;
        for (qsizetype i = 1; i < rows.size(); ++i) {
            if (!rows[i].contains(QStringLiteral("lcd: ignorada"))) {
                continue;
            }
            ++warnings;
            QVERIFY2(rows[i - 1].mid(13).startsWith(QStringLiteral("PORTC,0x00,")),
                     qPrintable(rows[i - 1] + QStringLiteral(" / ") + rows[i]));
        }
        QCOMPARE(warnings, Pulses);
    }
};

QTEST_MAIN(LogCsvTest)
#include "log_csv_test.moc"
