// The picture editor's history in a shown editor (offscreen): one-cell clicks of the pencil on a 16 x 16
// picture and on a 4096 x 976 one (as large as a picture read from a file may be), the moves of one
// stroke, a flip of the large picture, and what the process keeps once the editor is closed. The counters
// give the bytes of pixels the history holds for a step (history_bytes_per_step), the growth of resident
// memory over all the clicks (rss_growth_kib) and for each click after the tenth (rss_kib_per_step), and
// what is left of that growth once the editor closes (rss_kept_kib) and once it is deleted
// (rss_after_delete_kib).
#include "bench/benchsupport.h"
#include "pictures/bitmapchange.h"
#include "pictures/tfpicture.h"
#include "platform/imagecontrol.h"
#include "platform/messagebox.h"

#include <QApplication>
#include <QTest>

#include <benchmark/benchmark.h>

#include <malloc.h>
#include <memory>

namespace {

Bitmap Picture(int width, int height) {
    QImage image(width, height, QImage::Format_Indexed8);
    image.setColorTable(Bitmap::halftoneTable());
    for (int y = 0; y < height; ++y) {
        uchar *row = image.scanLine(y);
        for (int x = 0; x < width; ++x)
            row[x] = uchar((x / 7 + y / 5) % 200);
    }
    return Bitmap(image);
}

// An editor shown over a picture of the size and its mask, with the left colour red.
struct Editor {
    MessageRecorder messages;
    std::unique_ptr<TFPicture> editor = std::make_unique<TFPicture>();

    Editor(int width, int height) {
        const Bitmap picture = Picture(width, height);
        editor->SetSnack(picture, picture, QString());
        editor->show();
        QApplication::processEvents();
        editor->SetSwatch(true, false, qRgb(255, 0, 0));
    }
    void click(int step) {
        const QPoint cell(step % 16, step / 16 % 16);
        QTest::mouseClick(editor->findChild<ImageControl *>(QStringLiteral("Image1")), Qt::LeftButton, {},
                          cell * 12 + QPoint(6, 6));
        QApplication::processEvents();
    }
};

// Memory handed back to the system where the allocator can: what is left is what the program holds.
long SettledResidentKiB() {
    malloc_trim(0);
    return bench::ResidentKiB();
}

void BM_PencilClick(benchmark::State &state) {
    const int width = static_cast<int>(state.range(0));
    const int height = static_cast<int>(state.range(1));
    const long start = SettledResidentKiB();
    long before = 0;
    qsizetype cost = 0;
    int steps = 0;
    {
        Editor e(width, height);
        before = SettledResidentKiB();
        long warm = 0;
        for (auto _ : state) {
            e.click(steps++);
            // The first steps also make the editor's own working copies; after them, only steps remain.
            if (steps == 10) {
                state.PauseTiming();
                warm = SettledResidentKiB();
                state.ResumeTiming();
            }
        }
        if (e.editor->editor().history().count() != std::min(steps, 64) || !e.messages.entries().isEmpty()) {
            state.SkipWithError("the clicks did not make one step each");
            return;
        }
        const long after = SettledResidentKiB();
        cost = e.editor->editor().history().cost();
        state.counters["history_bytes_per_step"] =
            double(cost) / double(e.editor->editor().history().count());
        state.counters["rss_growth_kib"] = double(after - before);
        state.counters["rss_kib_per_step"] = double(after - warm) / double(steps - 10);
        e.editor->done(2);
        QApplication::processEvents();
        state.counters["rss_kept_kib"] = double(SettledResidentKiB() - before);
    }
    state.counters["rss_after_delete_kib"] = double(SettledResidentKiB() - start);
}

// A stroke across the canvas: pressed once, then moved from cell to cell, each move painting one cell.
// The pointer goes along the rows, each one the other way from the one before, down and back up, so
// that each move reaches a neighbour (or, at the turns, stays where it is).
void BM_PencilStrokeMove(benchmark::State &state) {
    Editor e(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
    QWidget *canvas = e.editor->findChild<ImageControl *>(QStringLiteral("Image1"));
    QTest::mousePress(canvas, Qt::LeftButton, {}, QPoint(6, 6));
    int step = 0;
    for (auto _ : state) {
        const int pass = step / 16 % 32;
        const int row = pass < 16 ? pass : 31 - pass;
        const int column = pass % 2 ? 15 - step % 16 : step % 16;
        const QPoint pos(column * 12 + 6, row * 12 + 6);
        QMouseEvent move(QEvent::MouseMove, pos, canvas->mapToGlobal(pos), Qt::NoButton, Qt::LeftButton,
                         Qt::NoModifier);
        QApplication::sendEvent(canvas, &move);
        QApplication::processEvents();
        ++step;
    }
    QTest::mouseRelease(canvas, Qt::LeftButton, {}, QPoint(6, 6));
    if (e.editor->editor().history().count() != 1)
        state.SkipWithError("the stroke did not make one step");
    state.counters["history_bytes_per_step"] = double(e.editor->editor().history().cost());
}

void BM_FlipLarge(benchmark::State &state) {
    Editor e(4096, 976);
    const long before = SettledResidentKiB();
    int steps = 0;
    for (auto _ : state) {
        e.editor->ActionFlipHorizontal->trigger();
        QApplication::processEvents();
        ++steps;
    }
    state.counters["history_bytes_per_step"] = double(e.editor->editor().history().cost()) /
                                               double(std::max(1, e.editor->editor().history().count()));
    state.counters["rss_kib_per_step"] = double(SettledResidentKiB() - before) / double(steps);
}

// The core of a step: finding the changed rectangle of a 4096 x 976 picture after one cell changed.
void BM_BitmapChangeOneCell(benchmark::State &state) {
    const Bitmap before = Picture(4096, 976);
    Bitmap after = before;
    after.setPixel(3, 3, qRgb(255, 0, 0));
    for (auto _ : state) {
        const BitmapChange change(before, after);
        benchmark::DoNotOptimize(change.cost());
    }
}

// Seventy one-cell clicks, as a user who found the old history too costly made them.
BENCHMARK(BM_PencilClick)->Args({16, 16})->Args({4096, 976})->Iterations(70)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PencilStrokeMove)
    ->Args({16, 16})
    ->Args({4096, 976})
    ->Iterations(256)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FlipLarge)->Iterations(10)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BitmapChangeOneCell)->Unit(benchmark::kMillisecond);

} // namespace

TASTRELL_BENCHMARK_MAIN(QApplication)
