// The gallery over a listed folder, in shown windows (offscreen): its first screen once opened, a page of
// scrolling until repainted, a character typed into its search until repainted, and the memory it takes
// beside the list alone. Each step is timed by hand, wall and CPU time, so that the median and the
// slowest step are told as counters (Google Benchmark's own columns give the mean).
#include "app/tfmain.h"
#include "bench/benchsupport.h"
#include "bench/benchwindow.h"
#include "browse/gallerymodel.h"
#include "browse/tfgallery.h"
#include "ui_FMain.h"

#include <QApplication>
#include <QLineEdit>
#include <QListView>
#include <QScrollBar>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <ctime>
#include <limits>
#include <malloc.h>
#include <memory>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

double SecondsSince(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// The process's CPU time (every thread, user and system), in seconds: on a machine shared with other
// work, wall time also counts the time others had the processor.
double CpuSeconds() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
}

// Wall and CPU time of each timed step: the median and the slowest of each as counters.
struct Steps {
    std::vector<double> wall, cpu;
    void add(double wallSeconds, double cpuSeconds) {
        wall.push_back(wallSeconds * 1e3);
        cpu.push_back(cpuSeconds * 1e3);
    }
    static double Median(std::vector<double> v) {
        if (v.empty())
            return 0;
        std::nth_element(v.begin(), v.begin() + v.size() / 2, v.end());
        return v[v.size() / 2];
    }
    void report(benchmark::State &state) const {
        state.counters["wall_median_ms"] = Median(wall);
        state.counters["wall_max_ms"] = wall.empty() ? 0 : *std::max_element(wall.begin(), wall.end());
        state.counters["cpu_median_ms"] = Median(cpu);
        state.counters["cpu_max_ms"] = cpu.empty() ? 0 : *std::max_element(cpu.begin(), cpu.end());
    }
};

// Resident memory tells of the process as a whole: it keeps what earlier benchmarks left and what an
// earlier run of the same benchmark made. Every benchmark here counts its runs; the memory benchmark
// runs only as the first and only run of its process.
int g_runs = 0;

// A main window over a folder of the benchmark's, shown and listed, as the program is after its start.
struct ListedWindow : bench::MainWindow {
    explicit ListedWindow(const QString &folder) : MainWindow(folder) {
        window->show();
        window->ListFirstFolder();
        // At rest once listed: the files read without a stamp are stamped while the program is idle.
        while (window->snackFolder().stampsPending())
            QApplication::processEvents();
        QApplication::processEvents();
    }
    // Shows the gallery, 720 x 520 as it first opens, and paints it whole.
    TFGallery &openGallery() {
        window->ShowGallery();
        QApplication::processEvents();
        TFGallery &gallery = window->galleryWindow();
        gallery.repaint();
        return gallery;
    }
};

QListView *View(TFGallery &gallery) {
    return gallery.findChild<QListView *>(QStringLiteral("ListGallery"));
}

// From the call that opens the gallery until its first screen is painted, pictures decoded; a new main
// window each time, so that the gallery's own making is timed too (arg 1), or the same one with the
// gallery closed between (arg 0).
void BM_GalleryFirstScreen(benchmark::State &state) {
    ++g_runs;
    const int count = static_cast<int>(state.range(0));
    const bool fresh = state.range(1) != 0;
    const QString folder = bench::FolderOf(count).path();
    std::unique_ptr<ListedWindow> listed;
    Steps steps;
    for (auto _ : state) {
        if (!listed || fresh) {
            listed.reset();
            listed = std::make_unique<ListedWindow>(folder);
        }
        const auto start = Clock::now();
        const double cpu = CpuSeconds();
        TFGallery &gallery = listed->openGallery();
        const double seconds = SecondsSince(start);
        state.SetIterationTime(seconds);
        steps.add(seconds, CpuSeconds() - cpu);
        if (gallery.model().rowCount() != count || gallery.model().picturesKept() == 0) {
            state.SkipWithError("the gallery did not show the folder");
            return;
        }
        gallery.close();
        QApplication::processEvents();
    }
    steps.report(state);
    // The process's first gallery: its controls' style and fonts are set up then.
    state.counters["wall_first_ms"] = steps.wall.front();
    state.counters["cpu_first_ms"] = steps.cpu.front();
}

// One step of scrolling, a page (every picture on the screen a new one) or a wheel notch, until the
// gallery has repainted; from the top to the bottom and round again.
void BM_GalleryScroll(benchmark::State &state) {
    ++g_runs;
    const int count = static_cast<int>(state.range(0));
    const bool page = state.range(1) != 0;
    ListedWindow listed(bench::FolderOf(count).path());
    TFGallery &gallery = listed.openGallery();
    QScrollBar *bar = View(gallery)->verticalScrollBar();
    const int step = page ? bar->pageStep() : 3 * bar->singleStep();
    Steps steps;
    for (auto _ : state) {
        const auto start = Clock::now();
        const double cpu = CpuSeconds();
        bar->setValue(bar->value() >= bar->maximum() ? 0 : bar->value() + step);
        gallery.repaint();
        const double seconds = SecondsSince(start);
        state.SetIterationTime(seconds);
        steps.add(seconds, CpuSeconds() - cpu);
    }
    steps.report(state);
    state.counters["pictures_kept"] = gallery.model().picturesKept();
}

// A character typed into the search, or erased, until the gallery has repainted: the snacks' names
// ("おやつ1234") typed one character at a time and erased again, round and round, once the gallery has
// been idle long enough to fold every text for the search (arg 0). With arg 1, the first character
// typed at once after the gallery opened, before any text was folded: it finds the first screen's rows,
// and the rest of the search follows while idle (whole_median_ms: from the key until the search is
// whole and the count shown).
void BM_GalleryTypeCharacter(benchmark::State &state) {
    ++g_runs;
    const int count = static_cast<int>(state.range(0));
    const bool first = state.range(1) != 0;
    const QString folder = bench::FolderOf(count).path();
    const QString word = QStringLiteral("おやつ1234");
    std::unique_ptr<ListedWindow> listed;
    int typed = 0;
    bool erasing = false;
    Steps steps;
    std::vector<double> whole;
    for (auto _ : state) {
        if (!listed || first) {
            listed.reset();
            listed = std::make_unique<ListedWindow>(folder);
            const auto opened = Clock::now();
            TFGallery &gallery = listed->openGallery();
            // Left to itself, the gallery folds every text for the search while idle: how long from
            // the call that opened it until every text is folded.
            while (!first && gallery.model().foldSome(0))
                QApplication::processEvents();
            if (!first)
                state.counters["folded_after_open_ms"] = SecondsSince(opened) * 1e3;
        }
        TFGallery &gallery = listed->window->galleryWindow();
        QLineEdit *filter = gallery.findChild<QLineEdit *>(QStringLiteral("EditFilter"));
        const auto start = Clock::now();
        const double cpu = CpuSeconds();
        if (erasing)
            filter->backspace();
        else
            filter->insert(word.mid(typed, 1));
        gallery.repaint();
        const double seconds = SecondsSince(start);
        state.SetIterationTime(seconds);
        steps.add(seconds, CpuSeconds() - cpu);
        if (first) {
            while (gallery.model().searchPending())
                QApplication::processEvents();
            whole.push_back(SecondsSince(start) * 1e3);
            // The rows a search of the whole folder at once finds.
            GalleryModel check;
            check.setEntries(gallery.model().folder(), listed->window->snackFolder().entries());
            check.setFilterText(filter->text());
            if (gallery.model().rowCount() != check.rowCount()) {
                state.SkipWithError("the search did not find what a whole search finds");
                return;
            }
        }
        typed += erasing ? -1 : 1;
        if (typed == word.size())
            erasing = true;
        else if (typed == 0)
            erasing = false;
    }
    steps.report(state);
    if (first)
        state.counters["whole_median_ms"] = Steps::Median(whole);
}

// Folding every snack's texts for the search (name, comment, file name), as the gallery does while idle
// after it opens (arg 0: a thousand at a time on one thread, timed together), or as the first search
// does before any was folded (arg 1: the model's search for "お", folding on two threads, then
// filtering): the entries made in memory as a scan makes them (the benchmark folders' names and the
// template's texts), no file read, no window.
void BM_GalleryFoldTexts(benchmark::State &state) {
    ++g_runs;
    const int count = static_cast<int>(state.range(0));
    const bool search = state.range(1) != 0;
    auto entries = std::make_shared<SnackFolderCache::Entries>(size_t(count));
    std::vector<uint8_t> bytes(kNewDocumentSize);
    for (int i = 0; i < count; ++i) {
        CopyNewDocument(bytes.data());
        StoreBytes(HeaderOf(bytes.data()).name, ToCp932(QStringLiteral("おやつ%1").arg(i)));
        SnackFolderCache::Entry &entry = (*entries)[size_t(i)];
        entry.name = QStringLiteral("おやつ%1.pac").arg(i, 5, 10, QLatin1Char('0')).toUtf8();
        entry.summary = SnackSummary::Of(HeaderOf(bytes.data()));
    }
    Steps steps;
    for (auto _ : state) {
        GalleryModel model;
        model.setEntries(QStringLiteral("/nonexistent"), entries);
        const auto start = Clock::now();
        const double cpu = CpuSeconds();
        if (search)
            model.setFilterText(QStringLiteral("お"));
        else
            while (model.foldSome(std::numeric_limits<int>::max())) {
            }
        const double seconds = SecondsSince(start);
        state.SetIterationTime(seconds);
        steps.add(seconds, CpuSeconds() - cpu);
    }
    steps.report(state);
}

// Memory in use by the heap (allocated, not yet freed), in KiB: unlike resident memory, it does not keep
// what an earlier benchmark of the same process freed.
long HeapKiB() {
    const struct mallinfo2 info = mallinfo2();
    return static_cast<long>((info.uordblks + info.hblkhd) / 1024);
}

// Resident and heap memory with the list alone, then with the gallery open, paged through from top to
// bottom and searched, then closed again; with 0 files, the program over an empty folder, the measure
// the others are compared with. Each count in its own process (--benchmark_filter='Memory/50000$'):
// a second run in the same process, or a run after another benchmark, is refused.
void BM_GalleryMemory(benchmark::State &state) {
    if (++g_runs != 1) {
        state.SkipWithError("memory is measured alone in its process: run one count, no repetitions");
        for (auto _ : state) {
        }
        return;
    }
    const int count = static_cast<int>(state.range(0));
    QTemporaryDir empty;
    const QString folder = count > 0 ? bench::FolderOf(count).path() : empty.path();
    for (auto _ : state) {
        ListedWindow listed(folder);
        const long listOnly = bench::ResidentKiB();
        const long heapListOnly = HeapKiB();
        state.counters["RSS_list_KiB"] = static_cast<double>(listOnly);
        state.counters["heap_list_KiB"] = static_cast<double>(heapListOnly);
        if (count == 0)
            continue;
        TFGallery &gallery = listed.openGallery();
        QScrollBar *bar = View(gallery)->verticalScrollBar();
        for (int value = 0; value <= bar->maximum(); value += bar->pageStep()) {
            bar->setValue(value);
            gallery.repaint();
        }
        // The search's folded texts too.
        gallery.findChild<QLineEdit *>(QStringLiteral("EditFilter"))->setText(QStringLiteral("おやつ"));
        gallery.repaint();
        const long paged = bench::ResidentKiB();
        const long heapPaged = HeapKiB();
        gallery.close();
        QApplication::processEvents();
        state.counters["heap_gallery_over_list_KiB"] = static_cast<double>(heapPaged - heapListOnly);
        state.counters["heap_closed_over_list_KiB"] = static_cast<double>(HeapKiB() - heapListOnly);
        state.counters["RSS_gallery_KiB"] = static_cast<double>(paged);
        state.counters["gallery_over_list_KiB"] = static_cast<double>(paged - listOnly);
        state.counters["RSS_closed_KiB"] = static_cast<double>(bench::ResidentKiB());
    }
}

BENCHMARK(BM_GalleryFirstScreen)
    ->ArgsProduct({{10000, 50000}, {0, 1}})
    ->Iterations(10)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GalleryScroll)
    ->ArgsProduct({{10000, 50000}, {1, 0}})
    ->Iterations(400)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GalleryTypeCharacter)
    ->Args({10000, 0})
    ->Args({50000, 0})
    ->Iterations(200)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GalleryTypeCharacter)
    ->Args({10000, 1})
    ->Args({50000, 1})
    ->Iterations(5)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GalleryFoldTexts)
    ->Args({50000, 0})
    ->Args({50000, 1})
    ->Iterations(10)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GalleryMemory)->Arg(0)->Arg(10000)->Arg(50000)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace

TASTRELL_BENCHMARK_MAIN(QApplication)
