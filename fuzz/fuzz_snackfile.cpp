// libFuzzer target: every input is written as a snack file and opened by the main window, which reads
// it, finds its pictures, extracts both through the temporary bitmap file and composes the preview.
// The same bytes also go straight to the picture locator, the bitmap decoder and its header probe, the
// checker and the in-memory picture decoder.
#include "app/tfmain.h"
#include "fuzz/fuzzinput.h"
#include "pictures/compose.h"
#include "platform/application.h"
#include "platform/bitmap.h"
#include "platform/messagebox.h"
#include "platform/privatetemp.h"
#include "snackfile/snackcheck.h"
#include "snackfile/snackpictures.h"
#include "ui_FMain.h"

#include <QTemporaryDir>

#include <cstdint>
#include <cstdlib>

namespace {
struct Harness {
    QTemporaryDir folder;
    QTemporaryDir privateFolder;
    MessageRecorder messages;
    TFMain *main = nullptr;
};
Harness *g_harness = nullptr;
} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
    StartFuzzApplication<TApplication>("fuzz_snackfile");
    g_harness = new Harness;
    platform::SetPrivateTempFolder(g_harness->privateFolder.path());
    g_harness->main = new TFMain;
    // Debug mode, so that every diagnostic message path is taken too.
    g_harness->main->SetRunModes(true, true);
    g_harness->main->findChild<QComboBox *>(QStringLiteral("ComboBox1"))
        ->setEditText(g_harness->folder.path());
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    const QByteArray bytes(reinterpret_cast<const char *>(data), static_cast<qsizetype>(size));

    // The locator on its own, over exactly the input's bytes.
    int picture1 = 0, picture2 = 0;
    LocatePictures(data, static_cast<int>(size), static_cast<int>(size), picture1, picture2);
    Bitmap direct;
    const bool loaded = direct.loadBmp(bytes);
    if (loaded)
        ComposePreview(direct, direct, qRgb(255, 255, 255));
    // The header-only answer for common pictures must be the decoder's own.
    const std::optional<QSize> probed = Bitmap::probeBmp(bytes);
    if (probed.has_value() != loaded || (loaded && *probed != QSize(direct.width(), direct.height())))
        abort();
    // The command line's view of the same bytes as a whole snack file.
    CheckSnackBytes(bytes);
    DecodeSnackPictures(bytes);

    WriteFuzzInput(g_harness->folder.filePath(QStringLiteral("input.pac")), data, size);
    g_harness->main->OpenSnack(QByteArrayLiteral("input.pac"));
    g_harness->messages.clear();
    return 0;
}
