// The snack list in a shown window (offscreen): a Down key on the list until the window has repainted,
// the memory after paging through a whole folder, a step onto a snack whose picture is as large as a
// picture may be, and "更新" followed by the time the program goes on working after it.
#include "app/tfmain.h"
#include "bench/benchsupport.h"
#include "bench/benchwindow.h"
#include "snackfile/snackheader.h"
#include "ui_FMain.h"

#include <QApplication>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTest>
#include <QtEndian>

#include <benchmark/benchmark.h>

#include <sys/resource.h>

namespace {

// A window over folder, shown and listed, with the list's scroll bar focused.
struct ListWindow : bench::MainWindow {
    explicit ListWindow(const QString &folder) : MainWindow(folder) {
        window->show();
        QApplication::processEvents();
        window->findChild<QScrollBar *>(QStringLiteral("ScrollBar0"))->setFocus();
        QApplication::processEvents();
    }
    QScrollBar *bar() const { return window->findChild<QScrollBar *>(QStringLiteral("ScrollBar0")); }
};

void BM_StepDown(benchmark::State &state) {
    const int count = static_cast<int>(state.range(0));
    ListWindow list(bench::FolderOf(count).path());
    if (list.window->EntryCount != count + 1) {
        state.SkipWithError("the folder did not list as made");
        return;
    }
    QScrollBar *bar = list.bar();
    for (auto _ : state) {
        if (bar->value() == bar->maximum()) {
            state.PauseTiming();
            bar->setValue(0);
            QApplication::processEvents();
            state.ResumeTiming();
        }
        QTest::keyClick(bar, Qt::Key_Down);
        list.window->repaint();
    }
    if (!list.messages.entries().isEmpty())
        state.SkipWithError("a message box came up");
}

// Resident memory after start-up and after paging through the whole folder, as Page Down does.
void BM_PageThrough(benchmark::State &state) {
    const int count = static_cast<int>(state.range(0));
    QTemporaryDir empty;
    ListWindow list(count > 0 ? bench::FolderOf(count).path() : empty.path());
    const long started = bench::ResidentKiB();
    QScrollBar *bar = list.bar();
    for (auto _ : state) {
        for (int value = 0; value <= bar->maximum(); value += 8)
            bar->setValue(value);
    }
    state.counters["RSS_start_KiB"] = static_cast<double>(started);
    state.counters["RSS_after_KiB"] = static_cast<double>(bench::ResidentKiB());
}

// A snack of about 2 KB whose picture is 4096 x 976 pixels of run-length data that ends at once: every
// pixel it never reaches is colour 0, and its mask, as small, is white all over.
QByteArray LargePictureSnack() {
    const auto bmp = [](int colours, QRgb colour0) {
        const int tableBytes = 4 * colours;
        const int total = 14 + 40 + tableBytes + 2;
        QByteArray b(total, '\0');
        char *p = b.data();
        p[0] = 'B';
        p[1] = 'M';
        qToLittleEndian<qint32>(total, p + 2);
        qToLittleEndian<qint32>(14 + 40 + tableBytes, p + 10);
        char *info = p + 14;
        qToLittleEndian<qint32>(40, info);
        qToLittleEndian<qint32>(4096, info + 4);
        qToLittleEndian<qint32>(976, info + 8);
        qToLittleEndian<quint16>(1, info + 12);
        qToLittleEndian<quint16>(8, info + 14);
        qToLittleEndian<qint32>(1, info + 16); // run-length, 8 bits
        qToLittleEndian<qint32>(2, info + 20);
        qToLittleEndian<qint32>(colours, info + 32);
        for (int i = 0; i < colours; ++i) {
            const QRgb c = i == 0 ? colour0 : qRgb(i, 255 - i, (i * 7) & 255);
            char *entry = p + 54 + 4 * i;
            entry[0] = char(qBlue(c));
            entry[1] = char(qGreen(c));
            entry[2] = char(qRed(c));
        }
        p[total - 2] = 0; // end of the picture
        p[total - 1] = 1;
        return b;
    };
    QByteArray bytes(kNewDocumentSize, '\0');
    CopyNewDocument(reinterpret_cast<uint8_t *>(bytes.data()));
    return bytes.left(kHeaderSize) + bmp(256, qRgb(10, 200, 30)) + bmp(2, qRgb(255, 255, 255));
}

// A step that opens the large snack: its row's icon made and the document opened, as a scroll step does.
void BM_StepOntoLargePicture(benchmark::State &state) {
    QTemporaryDir folder;
    QFile file(folder.filePath(QStringLiteral("large.pac")));
    const QByteArray bytes = LargePictureSnack();
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
        std::abort();
    file.close();
    ListWindow list(folder.path());
    list.window->CurrentRow = 1;
    for (auto _ : state) {
        list.window->ScanFolder(ScanMode::Redraw);
        list.window->OpenSnack(QByteArrayLiteral("large.pac"));
        list.window->repaint();
    }
    if (list.window->picture1Size() != 14 + 40 + 4 * 256 + 2 ||
        list.window->findChild<QLabel *>(QStringLiteral("Label0B"))->isHidden() ||
        !list.messages.entries().isEmpty())
        state.SkipWithError("the large snack did not open");
    state.counters["file_bytes"] = static_cast<double>(bytes.size());
}

// The process's CPU time (every thread, user and system), in ms.
double CpuMs() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return bench::Ms(usage.ru_utime) + bench::Ms(usage.ru_stime);
}

// "更新" on an entry of the folder, the file written and the list read again, until no event is left;
// then the CPU the process uses over the next 100 ms, which is what any work left in the background
// would cost (counter cpu_after_ms, the mean over the iterations).
void BM_UpdateThenIdle(benchmark::State &state) {
    const int count = static_cast<int>(state.range(0));
    ListWindow list(bench::FolderOf(count).path());
    TFMain &w = *list.window;
    w.CurrentRow = 3;
    w.ScanFolder(ScanMode::Redraw);
    if (w.EntryCount != count + 1 || w.currentFileName().isEmpty()) {
        state.SkipWithError("the folder did not list as made");
        return;
    }
    double after = 0;
    for (auto _ : state) {
        state.PauseTiming();
        w.MarkModified();
        state.ResumeTiming();
        QTest::mouseClick(w.findChild<QPushButton *>(QStringLiteral("Button1")), Qt::LeftButton);
        QApplication::processEvents();
        state.PauseTiming();
        const double before = CpuMs();
        QTest::qWait(100);
        after += CpuMs() - before;
        state.ResumeTiming();
    }
    state.counters["cpu_after_ms"] = after / static_cast<double>(state.iterations());
    if (w.findChild<QPushButton *>(QStringLiteral("Button1"))->isEnabled() ||
        !list.messages.entries().isEmpty())
        state.SkipWithError("the update did not go through");
}

BENCHMARK(BM_StepDown)->Arg(100)->Arg(1000)->Arg(10000)->Arg(50000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PageThrough)->Arg(0)->Arg(50000)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StepOntoLargePicture)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_UpdateThenIdle)->Arg(100)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);

} // namespace

TASTRELL_BENCHMARK_MAIN(QApplication)
