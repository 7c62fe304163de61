// Opening a snack and saving it, in a window that is not shown: OpenSnack (the file read, both pictures
// decoded, the properties and pictures shown) and WriteSnackFile (both pictures stored into the buffer,
// the file written whole through the one writer). Each over the template snack and over one whose two
// pictures are as large as a square pair may be in a snack file with a full colour table.
#include "app/tfmain.h"
#include "bench/benchsupport.h"
#include "platform/messagebox.h"
#include "platform/privatetemp.h"
#include "snackfile/snackheader.h"

#include <QApplication>
#include <QComboBox>
#include <QFile>
#include <QTemporaryDir>
#include <QtEndian>

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <memory>

namespace {

// The side of the large snack's square pictures: two of them, 8 bits a pixel with 256 table colours,
// fill a snack file up to its 65535 bytes as far as a square allows.
constexpr int kLargeSide = 176;

// An uncompressed 8-bit BMP file image of side x side pixels over a 256-colour table.
QByteArray Picture(int side, int seed) {
    const int rowBytes = (side + 3) & ~3;
    const int total = 14 + 40 + 4 * 256 + rowBytes * side;
    QByteArray b(total, '\0');
    char *p = b.data();
    p[0] = 'B';
    p[1] = 'M';
    qToLittleEndian<qint32>(total, p + 2);
    qToLittleEndian<qint32>(14 + 40 + 4 * 256, p + 10);
    char *info = p + 14;
    qToLittleEndian<qint32>(40, info);
    qToLittleEndian<qint32>(side, info + 4);
    qToLittleEndian<qint32>(side, info + 8);
    qToLittleEndian<quint16>(1, info + 12);
    qToLittleEndian<quint16>(8, info + 14);
    qToLittleEndian<qint32>(rowBytes * side, info + 20);
    for (int i = 0; i < 256; ++i) {
        char *entry = p + 54 + 4 * i;
        entry[0] = char(i);
        entry[1] = char((i * 3 + seed) & 255);
        entry[2] = char(255 - i);
    }
    for (int y = 0; y < side; ++y)
        for (int x = 0; x < side; ++x)
            p[54 + 4 * 256 + y * rowBytes + x] = char((x * 7 + y * 13 + seed) & 255);
    return b;
}

QByteArray SnackBytes(bool large) {
    QByteArray bytes(kNewDocumentSize, '\0');
    CopyNewDocument(reinterpret_cast<uint8_t *>(bytes.data()));
    if (!large)
        return bytes;
    return bytes.left(kHeaderSize) + Picture(kLargeSide, 0) + Picture(kLargeSide, 1);
}

// A main window (not shown) over a folder holding one snack file "s.pac", settings left alone, its own
// private temporary folder, message boxes recorded and none shown.
struct Document {
    QTemporaryDir privateFolder;
    QTemporaryDir folder;
    MessageRecorder messages;
    std::unique_ptr<TFMain> window;
    QByteArray bytes;

    explicit Document(bool large) : bytes(SnackBytes(large)) {
        if (bytes.size() > 65535)
            std::abort();
        QFile file(folder.filePath(QStringLiteral("s.pac")));
        if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
            std::abort();
        file.close();
        platform::SetPrivateTempFolder(privateFolder.path());
        window = std::make_unique<TFMain>();
        window->SetRunModes(true, false);
        window->findChild<QComboBox *>(QStringLiteral("ComboBox1"))->setEditText(folder.path());
    }
    ~Document() {
        window.reset();
        platform::SetPrivateTempFolder(QString());
    }
    Document(const Document &) = delete;
    Document &operator=(const Document &) = delete;
};

void BM_OpenSnack(benchmark::State &state) {
    Document d(state.range(0) != 0);
    for (auto _ : state)
        if (!d.window->OpenSnack(QByteArrayLiteral("s.pac")))
            state.SkipWithError("the snack did not open");
    if (d.window->fileSize() != d.bytes.size() || !d.messages.entries().isEmpty())
        state.SkipWithError("the snack did not open as made");
    state.counters["file_bytes"] = static_cast<double>(d.bytes.size());
}

void BM_SaveSnack(benchmark::State &state) {
    Document d(state.range(0) != 0);
    if (!d.window->OpenSnack(QByteArrayLiteral("s.pac"))) {
        state.SkipWithError("the snack did not open");
        return;
    }
    const QString path = d.folder.filePath(QStringLiteral("s.pac"));
    for (auto _ : state) {
        state.PauseTiming();
        d.window->MarkModified();
        state.ResumeTiming();
        if (!d.window->WriteSnackFile(path))
            state.SkipWithError("the snack was not saved");
    }
    QFile saved(path);
    if (!saved.open(QIODevice::ReadOnly) || saved.size() != d.bytes.size() || !d.messages.entries().isEmpty())
        state.SkipWithError("the saved snack is not the one opened");
    state.counters["file_bytes"] = static_cast<double>(d.bytes.size());
}

BENCHMARK(BM_OpenSnack)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SaveSnack)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

} // namespace

TASTRELL_BENCHMARK_MAIN(QApplication)
