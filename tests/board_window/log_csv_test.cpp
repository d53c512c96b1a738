// The window's saved log ("Guardar registro…") and `ppi-board --log` are one format: the
// same board, driven once and watched by both, gives the same rows in both, warnings marked.

#include <QFile>
#include <QRegularExpression>
#include <QTest>

#include <memory>
#include <string>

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

QStringList Rows(const QString& csv) {
    QStringList rows = csv.split(QStringLiteral("\r\n"));
    if (rows.value(rows.size() - 1).isEmpty()) {
        rows.removeLast();
    }
    return rows;
}

} // namespace

class LogCsvTest : public QObject {
    Q_OBJECT
private slots:
    void TheWindowAndTheLogFileWriteTheSameRows() {
        TestSupport::TempDir dir;
        // A clock that stands still keeps the LCD busy from its power-on for the whole test.
        const auto clock = std::make_shared<ManualClock>(5'000'000'000);
        VirtualBoard board(clock);
        BenchMount bench(board);
        bench.Load(std::make_shared<Bench>(ParseBench(LcdOnPortA, "lcd.json"), bench.Clock()));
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
        step([&] { TestSupport::Write(board, Wire::RegisterCode::PortC, 0x02); });  // E high
        step([&] { TestSupport::Write(board, Wire::RegisterCode::PortC, 0x00); });  // E falls: a clear, while busy
        step([&] { board.Out(ControlPort, 0x02); });  // /RD low while the PC drives D0-D7
        step([&] { board.Out(ControlPort, 0x00); });
        step([&] { board.Reset(); });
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
        QVERIFY2(written.contains(QStringLiteral(",,,⚠ lcd: instrucción 0x01 con el LCD ocupado")), qPrintable(written));
        QVERIFY2(written.contains(QStringLiteral(",,,\"⚠ conflicto en D0-D7")), qPrintable(written));
        QCOMPARE(fileRows.value(fileRows.size() - 1).mid(13), QStringLiteral(",,RESET"));
        // Only warnings carry the mark.
        QCOMPARE(written.count(QStringLiteral("⚠")), 2);
    }
};

QTEST_MAIN(LogCsvTest)
#include "log_csv_test.moc"
